#pragma once
// The one way the simulation looks its definitions up by id, so that every
// caller gets the same answer and the same failure. A miss of a unit type, a
// technology, a unit line or (through `building_def`) a building type is a
// broken invariant (fatal, "unknown unit x", "unknown tech x", "unknown unit
// line x", "unknown building x"); a rare resource may be absent.
//
// Each hit is one query of the table's fast hash, without allocation. The
// tables are built once by whichever thread asks first and read without
// locks afterwards.

#include <string_view>

#include "data/src/data/types.hpp"

namespace data::data::nations {
struct RareResourceDef;  // data/src/data/nations.hpp
}  // namespace data::data::nations

namespace core::defs {

namespace types = ::data::data::types;

const types::UnitDef& unit_def(std::string_view id);
// Null when no unit type has this id (not an error: a conversion to it does
// nothing).
const types::UnitDef* unit_def_opt(std::string_view id);
const types::TechDef& tech_def(std::string_view id);
const types::UnitLine& unit_line(std::string_view id);
// The world's lookup of a building type it is asked to make: fatal
// "unknown building x" (lower case, like the other lookups here).
const types::BuildingDef& building_def(std::string_view id);
// Null when no building type has this id (not an error: placement refuses it).
const types::BuildingDef* building_def_opt(std::string_view id);

// Null when the table has no such rare resource.
const data::data::nations::RareResourceDef* rare_resource_def(std::string_view id);

// The line that stands in for `line` at `age`, following retired lines to
// their successors. Never fails: an id that names no line comes back
// unchanged. The text lives as long as the program (the table's own id, or
// an interned copy of an unknown one).
std::string_view line_successor(std::string_view line, double age);

}  // namespace core::defs
