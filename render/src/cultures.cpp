/*
 * Maps nation ids to an architectural culture for each age slot, from one fixed table of rows.
 * ARCH_CULTURE builds that table once, on first use. arch_culture looks up one nation and picks
 * the entry at the slot citizens::age_slot gives for an age. cultures_of gathers every distinct
 * culture that any of the listed nations has in any slot. Missing cultures are empty optionals, so
 * a known nation can still yield none.
 */
#include "render/src/cultures.hpp"

#include "render/src/citizens.hpp"

namespace render::cultures {

namespace {

// An age without a culture of its own.
constexpr std::optional<std::string_view> NO = std::nullopt;

// One table row: a nation id and its eight culture entries, with slot 0 first.
struct CultureEntry {
  std::string_view nation;
  CultureRow cultures;
};

}  // namespace

// The map is built inside a function-local static, so it is initialised once, even when first
// calls run at the same time. Its keys and values are views of string literals and stay valid for
// the whole program.
const data::util::OrderedMap<std::string_view, CultureRow>& ARCH_CULTURE() {
  static const auto table = [] {
    static constexpr CultureEntry ROWS[] = {
        {"british", {"celt", "celt", NO, "british", "british", "british", "british", "british"}},
        {"french", {"celt", "celt", NO, NO, NO, NO, NO, NO}},
        {"germans", {"celt", "celt", NO, NO, NO, NO, NO, NO}},
        {"norwegians", {"norse", "norse", "norse", NO, NO, NO, NO, NO}},
        {"italians", {NO, NO, "med", "med", "med", NO, NO, NO}},
        {"greeks", {NO, NO, "med", "med", "med", NO, NO, NO}},
        {"spanish", {NO, NO, "med", "med", "med", NO, NO, NO}},
        {"portuguese", {NO, NO, "med", "med", "med", NO, NO, NO}},
        {"russians", {"slav", "slav", "slav", "slav", "slav", "slav", "slav", "slav"}},
        {"egyptians", {"egypt", "egypt", "islamic", "islamic", "islamic", "islamic", "islamic", "islamic"}},
        {"turks", {NO, NO, "islamic", "islamic", "islamic", "islamic", "islamic", "islamic"}},
        {"iranians", {NO, NO, "islamic", "islamic", "islamic", "islamic", "islamic", "islamic"}},
        {"saudiarabians", {NO, NO, "islamic", "islamic", "islamic", "islamic", "islamic", "islamic"}},
        {"algerians", {NO, NO, "islamic", "islamic", "islamic", "islamic", "islamic", "islamic"}},
        {"moroccans", {NO, NO, "islamic", "islamic", "islamic", "islamic", "islamic", "islamic"}},
        {"indians", {"indic", "indic", "indic", "indic", "indic", "indic", "indic", "indic"}},
        {"pakistanis", {"indic", "indic", "indic", "islamic", "islamic", "islamic", "islamic", "islamic"}},
        {"chinese", {"sinic", "sinic", "sinic", "sinic", "sinic", "sinic", "sinic", "sinic"}},
        {"koreans", {"sinic", "sinic", "sinic", "sinic", "sinic", "sinic", "sinic", "sinic"}},
        {"japanese", {"japan", "japan", "japan", "japan", "japan", "japan", "japan", "japan"}},
        {"mongolians", {"steppe", "steppe", "steppe", "steppe", "steppe", "steppe", "steppe", "steppe"}},
        {"vietnamese", {"sea", "sea", "sea", "sea", "sea", "sea", "sea", "sea"}},
        {"thai", {"sea", "sea", "sea", "sea", "sea", "sea", "sea", "sea"}},
        {"indonesians", {"sea", "sea", "sea", "sea", "sea", "sea", "sea", "sea"}},
        {"nigerians", {"sahel", "sahel", "sahel", "sahel", "sahel", "sahel", "sahel", "sahel"}},
        {"southafricans", {"nguni", "nguni", "nguni", "nguni", "nguni", "cape", NO, NO}},
        {"americans", {"woodland", "woodland", "woodland", "colonial", "colonial", NO, NO, NO}},
        {"canadians", {"woodland", "woodland", "woodland", "colonial", "colonial", NO, NO, NO}},
        {"mexicans", {"meso", "meso", "meso", "hispanic", "hispanic", "hispanic", NO, NO}},
        {"colombians", {"andean", "andean", "andean", "hispanic", "hispanic", "hispanic", NO, NO}},
        {"argentineans", {"andean", "andean", "andean", "hispanic", "hispanic", "hispanic", NO, NO}},
        {"brazilians", {"tupi", "tupi", "tupi", "hispanic", "hispanic", "hispanic", NO, NO}},
    };
    data::util::OrderedMap<std::string_view, CultureRow> map;
    for (const auto& row : ROWS) map.emplace(row.nation, row.cultures);
    return map;
  }();
  return table;
}

std::optional<std::string_view> arch_culture(std::optional<std::string_view> nation, double age) {
  // A missing nation and an empty id both give no culture, with no table lookup.
  if (!nation || nation->empty()) return std::nullopt;
  const auto& table = ARCH_CULTURE();
  const auto row = table.find(*nation);
  if (row == table.end()) return std::nullopt;
  const auto slot = citizens::age_slot(age);
  // An age that falls in no slot gives no culture, even for a known nation.
  if (!slot) return std::nullopt;
  // For example, "pakistanis" gives "indic" at slot 2 and "islamic" at slot 3, while "french" at
  // slot 2 gives an empty optional.
  return row->second[static_cast<std::size_t>(*slot)];
}

std::vector<std::string_view> cultures_of(std::span<const std::string> nation_ids) {
  const auto& table = ARCH_CULTURE();
  // The set drops repeats, so "chinese" and "koreans" together add "sinic" only once.
  data::util::OrderedSet<std::string_view> seen;
  for (const auto& nation : nation_ids) {
    const auto row = table.find(std::string_view(nation));
    // Unknown nation ids are skipped rather than treated as errors; an empty span, or one with no
    // known nation, gives an empty vector.
    if (row == table.end()) continue;
    for (const auto& culture : row->second) {
      // Empty entries add nothing.
      if (culture) seen.insert(*culture);
    }
  }
  return {seen.begin(), seen.end()};
}

}  // namespace render::cultures
