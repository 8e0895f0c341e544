// `cv defs` tables of buildings, technologies, ages, paces and resources.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "data/src/data/ages.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/resources.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/record_value.hpp"
#include "tools/cv/defs.hpp"

namespace {

namespace ages = data::data::ages;
namespace buildings = data::data::buildings;
namespace resources = data::data::resources;
namespace techs = data::data::techs;
namespace types = data::data::types;
namespace rec = data::util::record;
using nlohmann::json;

// Buildings and technologies keep table order, so their tables are arrays.
json list_buildings() {
  json out = json::array();
  // BUILDING_LIST gives the rows in order; the id lookup below uses BUILDING_DEFS instead.
  for (const auto& b : buildings::BUILDING_LIST()) out.push_back(types::to_json(b));
  return out;
}

std::optional<json> find_building(const std::string& id) {
  const auto& defs = buildings::BUILDING_DEFS();
  auto it = defs.find(id);
  if (it == defs.end()) return std::nullopt;
  // BUILDING_DEFS maps each id to a pointer, which is dereferenced here; TECH_DEFS below maps ids
  // to the definitions themselves.
  return types::to_json(*it->second);
}

json list_techs() {
  json out = json::array();
  // The array follows the iteration order of TECH_DEFS.
  for (const auto& [id, t] : techs::TECH_DEFS()) out.push_back(types::to_json(t));
  return out;
}

std::optional<json> find_tech(const std::string& id) {
  const auto& defs = techs::TECH_DEFS();
  auto it = defs.find(id);
  if (it == defs.end()) return std::nullopt;
  return types::to_json(it->second);
}

// The whole age row: what the interface lists, plus the advance's cost and time.
json age_json(const types::AgeDef& a) { return rec::to_value(a); }

json list_ages() {
  json out = json::array();
  for (const auto& a : ages::AGES()) out.push_back(age_json(a));
  return out;
}

// An age is found by its number ("3") or its name ("Medieval").
std::optional<json> find_age(const std::string& key) {
  for (const auto& a : ages::AGES()) {
    // A name matches as a whole. A number matches only as a single character equal to '0' plus the
    // index: "3" finds the age with index 3, while an index of 10 or more cannot be reached by
    // number. The first age that matches is returned.
    if (a.name == key || (key.size() == 1 && key[0] == '0' + static_cast<int>(a.index))) return age_json(a);
  }
  return std::nullopt;
}

json list_paces() {
  json out = json::array();
  for (const auto& p : ages::PACES()) out.push_back(ages::to_json(p));
  return out;
}

std::optional<json> find_pace(const std::string& id) {
  for (const auto& p : ages::PACES()) {
    // A pace is compared by the string form of its id, so the key must be spelled as as_str spells
    // it.
    if (ages::as_str(p.id) == id) return ages::to_json(p);
  }
  return std::nullopt;
}

json list_resources() {
  json out = json::array();
  for (const auto& r : resources::RESOURCE_INFO()) out.push_back(resources::to_json(r));
  return out;
}

std::optional<json> find_resource(const std::string& id) {
  // An id that parse_res does not recognise gives no row.
  auto r = types::parse_res(id);
  if (!r) return std::nullopt;
  // RESOURCE_INFO is indexed by the resource's idx, so the parsed resource picks its row directly.
  return resources::to_json(resources::RESOURCE_INFO()[types::idx(*r)]);
}

// Each object registers, during static initialisation, a plural table name (list only) and a
// singular row name (list and find) in the defs registry.
const tools::cv::DefsKind building_kind{"buildings", "building", list_buildings, find_building};
const tools::cv::DefsKind tech_kind{"techs", "tech", list_techs, find_tech};
const tools::cv::DefsKind age_kind{"ages", "age", list_ages, find_age};
const tools::cv::DefsKind pace_kind{"paces", "pace", list_paces, find_pace};
const tools::cv::DefsKind resource_kind{"resources", "resource", list_resources, find_resource};

}  // namespace
