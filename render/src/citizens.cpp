/*
 * Picks the figure model for a citizen or a captive and returns its name only when that model is
 * loaded. A fixed table gives each nation eight clothing style ids, one per age. age_slot turns an
 * age into an index into that row. figure_variant picks "m" or "f" from the figure id.
 * citizen_model and captive_model build a "citizen:..." name from these, and if_loaded checks the
 * library under the "unit:" prefix. Nothing is cached except the style table, which is built once
 * on first use.
 */
#include "render/src/citizens.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace render::citizens {

namespace {

// One constant row of the style table. It is copied into the ordered map on first use, and its
// views point at string literals, so they stay valid for the whole program.
struct StyleEntry {
  std::string_view nation;
  StyleRow styles;
};

// The "unit:" prefix is added only for the library lookup. The name returned keeps its "citizen:"
// form, and an unloaded model gives an empty optional so the caller can fall back.
std::optional<std::string> if_loaded(const library::ModelLibrary& library, std::string name) {
  if (!library.has("unit:" + name)) return std::nullopt;
  return name;
}

}  // namespace

// The map is a function-local static, built by the lambda on the first call and returned by
// reference afterwards. C++ guarantees its construction runs once even with concurrent first
// calls.
const data::util::OrderedMap<std::string_view, StyleRow>& CITIZEN_STYLES() {
  static const auto table = [] {
    static constexpr StyleEntry ROWS[] = {
        {"british",
         {"nwe_early", "nwe_early", "nwe_med", "nwe_ren", "nwe_ren", "nwe_ind", "west_mod", "west_inf"}},
        {"french",
         {"nwe_early", "nwe_early", "nwe_med", "nwe_ren", "nwe_ren", "nwe_ind", "west_mod", "west_inf"}},
        {"germans",
         {"nwe_early", "nwe_early", "nwe_med", "nwe_ren", "nwe_ren", "nwe_ind", "west_mod", "west_inf"}},
        {"norwegians",
         {"norse_early", "norse_early", "norse_med", "nwe_ren", "nwe_ren", "nwe_ind", "west_mod",
          "west_inf"}},
        {"italians",
         {"med_early", "med_early", "med_med", "med_ren", "med_ren", "med_ind", "west_mod", "west_inf"}},
        {"greeks",
         {"med_early", "med_early", "med_med", "med_ren", "med_ren", "med_ind", "west_mod", "west_inf"}},
        {"spanish",
         {"med_early", "med_early", "med_med", "med_ren", "med_ren", "med_ind", "west_mod", "west_inf"}},
        {"portuguese",
         {"med_early", "med_early", "med_med", "med_ren", "med_ren", "med_ind", "west_mod", "west_inf"}},
        {"russians",
         {"slav_early", "slav_early", "slav_med", "slav_ren", "slav_ren", "slav_ind", "slav_mod",
          "west_inf"}},
        {"americans",
         {"wood_early", "wood_early", "wood_med", "anglo_ren", "anglo_ren", "nam_ind", "west_mod",
          "west_inf"}},
        {"canadians",
         {"wood_early", "wood_early", "wood_med", "habitant_ren", "habitant_ren", "nam_ind", "west_mod",
          "west_inf"}},
        {"mexicans",
         {"meso_early", "meso_early", "meso_med", "latin_ren", "latin_ren", "latin_ind", "west_mod",
          "west_inf"}},
        {"colombians",
         {"andes_early", "andes_early", "andes_med", "latin_ren", "latin_ren", "latin_ind", "west_mod",
          "west_inf"}},
        {"argentineans",
         {"andes_early", "andes_early", "andes_med", "latin_ren", "latin_ren", "latin_ind", "west_mod",
          "west_inf"}},
        {"brazilians",
         {"tupi_early", "tupi_early", "tupi_early", "latin_ren", "latin_ren", "latin_ind", "west_mod",
          "west_inf"}},
        {"egyptians",
         {"egypt_early", "egypt_early", "mena_med", "mena_ren", "mena_ren", "mena_ind", "mena_mod",
          "mena_mod"}},
        {"turks",
         {"mena_early", "mena_early", "mena_med", "mena_ren", "mena_ren", "mena_ind", "mena_mod",
          "mena_mod"}},
        {"iranians",
         {"mena_early", "mena_early", "mena_med", "mena_ren", "mena_ren", "mena_ind", "mena_mod",
          "mena_mod"}},
        {"saudiarabians",
         {"mena_early", "mena_early", "mena_med", "mena_ren", "mena_ren", "mena_ind", "mena_mod",
          "mena_mod"}},
        {"algerians",
         {"mena_early", "mena_early", "mena_med", "mena_ren", "mena_ren", "mena_ind", "mena_mod",
          "mena_mod"}},
        {"moroccans",
         {"mena_early", "mena_early", "mena_med", "mena_ren", "mena_ren", "mena_ind", "mena_mod",
          "mena_mod"}},
        {"indians",
         {"sasia_early", "sasia_early", "sasia_med", "sasia_ren", "sasia_ren", "sasia_ind", "sasia_mod",
          "sasia_mod"}},
        {"pakistanis",
         {"sasia_early", "sasia_early", "sasia_med", "sasia_ren", "sasia_ren", "sasia_ind", "sasia_mod",
          "sasia_mod"}},
        {"chinese",
         {"china_early", "china_early", "china_med", "china_ren", "china_ren", "china_ind", "easia_mod",
          "easia_mod"}},
        {"koreans",
         {"china_early", "china_early", "korea_med", "korea_ren", "korea_ren", "korea_ind", "easia_mod",
          "easia_mod"}},
        {"japanese",
         {"japan_early", "japan_early", "japan_med", "japan_ren", "japan_ren", "japan_ind", "easia_mod",
          "easia_mod"}},
        {"mongolians",
         {"steppe_early", "steppe_early", "steppe_med", "steppe_ren", "steppe_ren", "steppe_ren",
          "steppe_mod", "steppe_mod"}},
        {"vietnamese",
         {"sea_early", "sea_early", "sea_med", "sea_ren", "sea_ren", "sea_ind", "sea_mod", "sea_mod"}},
        {"thai",
         {"sea_early", "sea_early", "sea_med", "sea_ren", "sea_ren", "sea_ind", "sea_mod", "sea_mod"}},
        {"indonesians",
         {"sea_early", "sea_early", "sea_med", "sea_ren", "sea_ren", "sea_ind", "sea_mod", "sea_mod"}},
        {"nigerians",
         {"wafr_early", "wafr_early", "wafr_med", "wafr_ren", "wafr_ren", "wafr_ind", "wafr_mod",
          "wafr_mod"}},
        {"southafricans",
         {"nguni_early", "nguni_early", "nguni_early", "nguni_ren", "nguni_ren", "safr_ind", "west_mod",
          "west_inf"}},
    };
    // Keys are views into the literals of ROWS, which live for the whole program, so the map never
    // points at freed text.
    data::util::OrderedMap<std::string_view, StyleRow> map;
    for (const auto& row : ROWS) map.emplace(row.nation, row.styles);
    return map;
  }();
  return table;
}

// Clamps first and subtracts 1 after, so age 3 gives slot 2, age 0 or -inf gives slot 0, and age
// 12 or +inf gives slot 7. A fraction is rejected only after clamping: age 2.5 gives 1.5 and
// returns none, but age 0.5 clamps to 1 and returns slot 0.
std::optional<int> age_slot(double age) {
  if (std::isnan(age)) return std::nullopt;
  const double slot = std::min(std::max(age, 1.0), 8.0) - 1.0;
  if (slot != std::floor(slot)) return std::nullopt;
  return static_cast<int>(slot);
}

// Only bit 16 of the wrapped product decides. For id 1 the product is 96689 (0x179B1), which has
// bit 16 set and gives "f". Id 0 gives 0 and "m". The cast to unsigned makes negative ids wrap in
// a defined way.
std::string_view figure_variant(std::int32_t id) {
  // Wrapping product in unsigned 32 bits: the same figure always gets the
  // same variant, about half of all ids each.
  const std::uint32_t product = static_cast<std::uint32_t>(id) * 96689u;
  return (product & 65536u) != 0 ? "f" : "m";
}

// Fails quietly at each step: an unknown nation, a NaN age or a fractional age inside 1..8 gives
// none before any lookup. For example, "british" at age 3 is slot 2, "nwe_med", and with id 1 this
// gives "citizen:nwe_med:f", which is looked up as "unit:citizen:nwe_med:f".
std::optional<std::string> citizen_model(const library::ModelLibrary& library, std::string_view nation,
                                         std::int32_t id, double age) {
  const auto& styles = CITIZEN_STYLES();
  const auto row = styles.find(nation);
  if (row == styles.end()) return std::nullopt;
  const auto slot = age_slot(age);
  if (!slot) return std::nullopt;
  std::string name = "citizen:";
  // age_slot returns 0..7 after clamping, so the index always falls inside the eight-entry row.
  name += row->second[static_cast<std::size_t>(*slot)];
  name += ':';
  name += figure_variant(id);
  return if_loaded(library, std::move(name));
}

// No nation and no whole-age rule here: ages up to 3 are "early", above 3 up to 5 are "mid", and
// the rest are "late". Age 4.5 gives "citizen:captive_mid:" plus the id's variant.
std::optional<std::string> captive_model(const library::ModelLibrary& library, std::int32_t id, double age) {
  // A NaN age fails both tests and takes the last stage.
  const std::string_view stage = age <= 3 ? "early" : (age > 3 && age <= 5) ? "mid" : "late";
  std::string name = "citizen:captive_";
  name += stage;
  name += ':';
  name += figure_variant(id);
  return if_loaded(library, std::move(name));
}

}  // namespace render::citizens
