#pragma once
// The definition an entity was made from: the pointer it keeps, or, when
// that is not set, its type's entry in the definition tables (fatal for an
// unknown type, as every lookup of core::defs is). Defined in
// entity_defs.cpp, so that this header costs its includers neither the
// entity records nor the definition tables.

namespace data::data::types {
struct UnitDef;
struct BuildingDef;
}  // namespace data::data::types

namespace core::sim::entities {

struct Unit;
struct Building;

const ::data::data::types::UnitDef& def_of(const Unit& u);
const ::data::data::types::BuildingDef& def_of(const Building& b);

}  // namespace core::sim::entities
