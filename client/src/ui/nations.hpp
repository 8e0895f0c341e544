#pragma once
// The nation picker's grouping: every nation by world region, each region's
// nations in an order of their display names that is the same on every
// machine and in every locale.

#include <compare>
#include <string_view>
#include <vector>

#include "data/src/data/nations.hpp"

namespace client::ui::nations {

// One region of the picker: its nations (pointers into the nation table) in
// display order, its id and its name.
struct NationRegion {
  std::vector<const data::data::nations::NationDef*> nations{};
  std::string_view id{};
  std::string_view name{};
};

// Europe, Africa, Middle East, Asia and the Americas, then "Other" only
// when some nation is in none of them. Built once on first use.
const std::vector<NationRegion>& NATION_REGIONS();

// The region id of the nation id (exact bytes), "europe" for an unknown id.
std::string_view region_of(std::string_view nation_id);

// A collation in three passes: letters without case and without the common
// Latin-1 accents; then lower case before upper case; then the UTF-8 bytes.
// Reads the Unicode data alone, never the process locale.
std::strong_ordering locale_compare(std::string_view a, std::string_view b);

}  // namespace client::ui::nations
