#pragma once
// Every building type of the game. The base rows (30 ordinary buildings,
// then the 14 wonders) and the rebel headquarters are compiled in; the final
// list fills each base row's research list from the technology table.
//
// A row's position in `BUILDING_LIST` is the building type's number in
// snapshots, so the row order is fixed.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "data/src/data/id_set.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/collections.hpp"

namespace data::data::buildings {

namespace types = ::data::data::types;

// The 44 base rows, each with an empty research list: positions 0 to 43.
const std::vector<types::BuildingDef>& BUILDING_BASE();
// The extra rows: the rebel headquarters, with `godot` set.
const std::vector<types::BuildingDef>& GODOT_BUILDINGS();

// One wonder row: model "wonder", placed in territory, 400 × age + 3500 hit
// points, territory 7, one to a nation.
types::BuildingDef wonder(std::string id, std::string name, types::Cost cost, double age, double build_time,
                          types::WonderInfo info, std::string description);

// The 45 rows: the base rows with their research lists, then the extra rows.
const std::vector<types::BuildingDef>& BUILDING_LIST();
// Id to row, in list order.
const util::OrderedMap<std::string_view, const types::BuildingDef*>& BUILDING_DEFS();
// Id to position in `BUILDING_LIST`.
const util::OrderedMap<std::string_view, std::size_t>& BUILDING_INDEX();
// Position to id.
const std::vector<std::string_view>& BUILDING_IDS();
// Ids of the wonder rows, in list order.
const std::vector<std::string_view>& WONDER_IDS();

// The row of a building type; an id that no row has is a fatal error
// "Unknown building <id>".
const types::BuildingDef& building_def(std::string_view id);

// Whether buildings of this type get a rally point: those that train (the
// airport aside, whose aircraft fly from it) and the wonders that bring
// forth units.
bool has_rally_point(const types::BuildingDef& def);

// The anti-air emplacement a nation with these technologies builds.
template <class Set>
std::string_view aa_type_for(const Set& techs) {
  if (id_set::contains(techs, "sam_missiles")) return "sam_site";
  if (id_set::contains(techs, "flak_guns")) return "flak_battery";
  return "aa_nest";
}

}  // namespace data::data::buildings
