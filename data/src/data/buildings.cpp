/*
 * Builds the building table once and derives every lookup from it. `build_list` takes the base
 * rows, gives each the ids of the technologies researched there, then appends the extra rows. The
 * other accessors each build their map or vector on first call from that one static list.
 * `BUILDING_DEFS` holds pointers into that vector, which stay valid because the list is never
 * changed after it is built.
 */
#include "data/src/data/buildings.hpp"

#include "data/src/data/techs.hpp"
#include "data/src/util/fatal.hpp"

namespace data::data::buildings {

namespace {

using types::BuildingDef;

// Walks `TECH_IDS` in order, so each research list keeps technology-table order. It is fatal if an
// id is missing from `TECH_DEFS` or if a technology names a building that no base row has.
std::vector<BuildingDef> build_list() {
  std::vector<BuildingDef> list = BUILDING_BASE();
  const std::size_t base_count = list.size();
  const auto& techs = techs::TECH_DEFS();
  for (std::string_view id : techs::TECH_IDS()) {
    auto it = techs.find(id);
    if (it == techs.end()) util::fatal("no entry found for key");
    const std::string& building = it->second.building;
    // Only the base rows research anything; the extra rows come after.
    std::size_t row = 0;
    while (row < base_count && list[row].id != building) ++row;
    if (row == base_count) util::fatal("tech on unknown building");
    list[row].researches.emplace_back(id);
  }
  // The extra rows are appended only after the research pass, so they take positions from
  // `base_count` on.
  for (const BuildingDef& extra : GODOT_BUILDINGS()) list.push_back(extra);
  return list;
}

}  // namespace

const std::vector<BuildingDef>& BUILDING_LIST() {
  static const std::vector<BuildingDef> list = build_list();
  return list;
}

const util::OrderedMap<std::string_view, const BuildingDef*>& BUILDING_DEFS() {
  static const auto defs = [] {
    util::OrderedMap<std::string_view, const BuildingDef*> m;
    // With `insert_or_assign`, a repeated id would map to the later row.
    for (const BuildingDef& b : BUILDING_LIST()) m.insert_or_assign(b.id, &b);
    return m;
  }();
  return defs;
}

const util::OrderedMap<std::string_view, std::size_t>& BUILDING_INDEX() {
  static const auto index = [] {
    util::OrderedMap<std::string_view, std::size_t> m;
    const auto& list = BUILDING_LIST();
    // Likewise, a repeated id would keep the later position.
    for (std::size_t i = 0; i < list.size(); ++i) m.insert_or_assign(list[i].id, i);
    return m;
  }();
  return index;
}

const std::vector<std::string_view>& BUILDING_IDS() {
  static const auto ids = [] {
    std::vector<std::string_view> v;
    for (const BuildingDef& b : BUILDING_LIST()) v.emplace_back(b.id);
    return v;
  }();
  return ids;
}

const std::vector<std::string_view>& WONDER_IDS() {
  static const auto ids = [] {
    std::vector<std::string_view> v;
    for (const BuildingDef& b : BUILDING_LIST()) {
      if (b.wonder) v.emplace_back(b.id);
    }
    return v;
  }();
  return ids;
}

const BuildingDef& building_def(std::string_view id) {
  const auto& defs = BUILDING_DEFS();
  auto it = defs.find(id);
  if (it == defs.end()) util::fatal("Unknown building " + std::string(id));
  return *it->second;
}

bool has_rally_point(const BuildingDef& def) {
  // The airport trains but gets no rally point. A wonder qualifies only if its `spawns_line` is
  // present and non-empty.
  if (!def.trains.empty() && def.id != "airport") return true;
  return def.wonder && def.wonder->spawns_line && !def.wonder->spawns_line->empty();
}

}  // namespace data::data::buildings
