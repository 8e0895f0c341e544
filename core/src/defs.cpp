/*
 * Looks definitions up by id in the data tables. The `_opt` lookups return null on a miss, and the
 * plain unit and building lookups build on them and turn a miss into a fatal error.
 * `line_successor` returns text that outlives the call.
 */
#include "core/src/defs.hpp"

#include <string>

#include "core/src/state/codec.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/fatal.hpp"

namespace core::defs {

namespace units = ::data::data::units;

const types::UnitDef& unit_def(std::string_view id) {
  const types::UnitDef* def = unit_def_opt(id);
  if (!def) data::util::fatal("unknown unit " + std::string(id));
  return *def;
}

// Returns a pointer into the table entry, or null when the id is unknown.
const types::UnitDef* unit_def_opt(std::string_view id) {
  const auto& table = units::UNIT_DEFS();
  const auto it = table.find(id);
  return it == table.end() ? nullptr : &it->second;
}

const types::TechDef& tech_def(std::string_view id) {
  const auto& table = data::data::techs::TECH_DEFS();
  const auto it = table.find(id);
  if (it == table.end()) data::util::fatal("unknown tech " + std::string(id));
  return it->second;
}

const types::UnitLine& unit_line(std::string_view id) {
  const auto& table = units::UNIT_LINES();
  const auto it = table.find(id);
  if (it == table.end()) data::util::fatal("unknown unit line " + std::string(id));
  return it->second;
}

const types::BuildingDef& building_def(std::string_view id) {
  const types::BuildingDef* def = building_def_opt(id);
  if (!def) data::util::fatal("unknown building " + std::string(id));
  return *def;
}

const types::BuildingDef* building_def_opt(std::string_view id) {
  const auto& table = data::data::buildings::BUILDING_DEFS();
  const auto it = table.find(id);
  // The building table stores pointers, so the entry is returned as it is.
  return it == table.end() ? nullptr : it->second;
}

const data::data::nations::RareResourceDef* rare_resource_def(std::string_view id) {
  return data::data::nations::find_rare_resource(id);
}

std::string_view line_successor(std::string_view line, double age) {
  // The walk (and its guard against a cycle of successors, which is fatal)
  // belongs to the line table; here the answer only gets a lasting text.
  const std::string reached = units::line_successor(line, age);
  const auto& table = units::UNIT_LINES();
  if (const auto it = table.find(reached); it != table.end()) return it->first;
  return state::codec::intern(reached).view();
}

}  // namespace core::defs
