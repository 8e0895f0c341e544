/*
 * Groups the nation table by world region for the picker, and orders display names with a fixed
 * collation. REGION_ROWS lists each region's member ids. NATION_REGIONS walks the nation table
 * once per region, marks each member as placed and sorts each group with locale_compare through a
 * stable sort. Nations that no row names are collected into a trailing "Other" group.
 * locale_compare splits each text into code points with the data text utility, then compares a
 * folded form, then case, then raw bytes.
 */
#include "client/src/ui/nations.hpp"

#include <algorithm>
#include <array>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "data/src/util/text.hpp"

namespace client::ui::nations {

namespace {

namespace text = data::util::text;
using data::data::nations::NationDef;

// A region's id, its display name and the ids of its nations. An id that is absent from the nation
// table places nothing.
struct RegionRow {
  std::string_view id;
  std::string_view name;
  std::vector<std::string_view> nations;
};

// Built on the first call and kept afterwards. Its order is the region order of NATION_REGIONS,
// and Europe being first makes it the fallback of region_of.
const std::array<RegionRow, 5>& REGION_ROWS() {
  static const std::array<RegionRow, 5> rows = {{
      {"europe",
       "Europe",
       {"british", "french", "germans", "greeks", "norwegians", "portuguese", "italians", "russians",
        "spanish"}},
      {"africa", "Africa", {"algerians", "egyptians", "moroccans", "nigerians", "southafricans"}},
      {"middleEast", "Middle East", {"iranians", "saudiarabians", "turks"}},
      {"asia",
       "Asia",
       {"chinese", "indians", "indonesians", "japanese", "koreans", "mongolians", "pakistanis", "thai",
        "vietnamese"}},
      {"americas",
       "Americas",
       {"americans", "argentineans", "mexicans", "brazilians", "canadians", "colombians"}},
  }};
  return rows;
}

std::vector<char32_t> chars_of(std::string_view s) {
  std::vector<char32_t> out;
  text::for_each_char(s, [&](char32_t c, std::size_t, std::size_t) { out.push_back(c); });
  return out;
}

// The first character of the full lower-case mapping, in the root locale.
char32_t lower_first(char32_t c) {
  icu::UnicodeString u(static_cast<UChar32>(c));
  u.toLower(icu::Locale::getRoot());
  return u.isEmpty() ? c : static_cast<char32_t>(u.char32At(0));
}

// The character without case and, for the lower-case Latin-1 letters, its
// accent.
char32_t base_of(char32_t c) {
  // Below 0xC0, only the ASCII capitals fold, and digits and punctuation compare as themselves.
  // From 0xC0 up, the character is lowered first, so À and à both land in the range mapped to 'a'.
  // Code points outside the listed ranges keep their lowered value.
  if (c < 0xC0) return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  c = lower_first(c);
  if (c >= 0xE0 && c <= 0xE5) return 'a';
  if (c == 0xE7) return 'c';
  if (c >= 0xE8 && c <= 0xEB) return 'e';
  if (c >= 0xEC && c <= 0xEF) return 'i';
  if (c == 0xF1) return 'n';
  if (c >= 0xF2 && c <= 0xF6) return 'o';
  if (c >= 0xF9 && c <= 0xFC) return 'u';
  return c;
}

bool upper_case(char32_t c) {
  // Code points 0x80 to 0xBF count as not upper case without asking ICU. From 0xC0 up, the Unicode
  // Uppercase property decides.
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  if (c < 0xC0) return false;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

// Element by element, then the shorter first.
template <class T, class Less>
std::strong_ordering compare_lists(const std::vector<T>& a, const std::vector<T>& b, Less less) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (less(a[i], b[i])) return std::strong_ordering::less;
    if (less(b[i], a[i])) return std::strong_ordering::greater;
  }
  // When all common elements are equal, the shorter list sorts first, so "ab" comes before "abc".
  return a.size() <=> b.size();
}

std::vector<const NationDef*> sorted(std::vector<const NationDef*> list) {
  // Stable, but locale_compare reports equal only for identical bytes, so only duplicate names
  // keep their table order.
  std::stable_sort(list.begin(), list.end(), [](const NationDef* x, const NationDef* y) {
    return locale_compare(x->name, y->name) < 0;
  });
  return list;
}

}  // namespace

std::strong_ordering locale_compare(std::string_view a, std::string_view b) {
  const std::vector<char32_t> ca = chars_of(a), cb = chars_of(b);
  std::vector<char32_t> pa(ca.size()), pb(cb.size());
  std::transform(ca.begin(), ca.end(), pa.begin(), base_of);
  std::transform(cb.begin(), cb.end(), pb.begin(), base_of);
  // Pass one: "eclair" and "Éclair" both fold to e, c, l, a, i, r, so they tie here and go on to
  // the next pass.
  if (auto order = compare_lists(pa, pb, std::less<char32_t>()); order != 0) return order;

  // Pass two compares case flags position by position. A tie in pass one means equal lengths, so
  // only the flags decide: the first flag of "eclair" is false against true, so "eclair" sorts
  // before "Éclair".
  std::vector<bool> ua(ca.size()), ub(cb.size());
  std::transform(ca.begin(), ca.end(), ua.begin(), upper_case);
  std::transform(cb.begin(), cb.end(), ub.begin(), upper_case);
  // Lower case before upper case.
  if (auto order = compare_lists(ua, ub, [](bool x, bool y) { return !x && y; }); order != 0) return order;

  const int bytes = a.compare(b);  // char_traits<char> compares as unsigned char
  return bytes < 0   ? std::strong_ordering::less
         : bytes > 0 ? std::strong_ordering::greater
                     : std::strong_ordering::equal;
}

const std::vector<NationRegion>& NATION_REGIONS() {
  static const std::vector<NationRegion> regions = [] {
    const auto& table = data::data::nations::NATION_LIST();
    std::vector<NationRegion> out;
    // Marks each table entry claimed by some region, so the leftovers can be gathered after every
    // row is done.
    std::vector<bool> placed(table.size(), false);
    for (const RegionRow& row : REGION_ROWS()) {
      std::vector<const NationDef*> members;
      for (std::size_t i = 0; i < table.size(); ++i) {
        // Members are collected in nation-table order, not in the row's listed order; the sort
        // then sets the final order.
        if (std::find(row.nations.begin(), row.nations.end(), table[i].id) == row.nations.end()) continue;
        members.push_back(&table[i]);
        placed[i] = true;
      }
      out.push_back({.nations = sorted(std::move(members)), .id = row.id, .name = row.name});
    }
    std::vector<const NationDef*> rest;
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (!placed[i]) rest.push_back(&table[i]);
    }
    // "Other" is appended only when at least one nation was left unplaced.
    if (!rest.empty()) out.push_back({.nations = sorted(std::move(rest)), .id = "other", .name = "Other"});
    return out;
  }();
  return regions;
}

std::string_view region_of(std::string_view nation_id) {
  for (const NationRegion& region : NATION_REGIONS()) {
    for (const NationDef* n : region.nations) {
      if (n->id == nation_id) return region.id;
    }
  }
  // An id found in no group falls back to the first region, whose row is Europe.
  return NATION_REGIONS().front().id;
}

}  // namespace client::ui::nations
