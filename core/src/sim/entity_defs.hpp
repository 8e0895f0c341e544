#pragma once
// The definition an entity was made from: the pointer it keeps, or, when
// that is not set, its type's entry in the definition tables (fatal for an
// unknown type, as every lookup of core::defs is).

#include "core/src/defs.hpp"
#include "core/src/sim/entities.hpp"

namespace core::sim::entities {

inline const ::data::data::types::UnitDef& def_of(const Unit& u) {
  return u.def != nullptr ? *u.def : core::defs::unit_def(u.typ);
}

inline const ::data::data::types::BuildingDef& def_of(const Building& b) {
  return b.def != nullptr ? *b.def : core::defs::building_def(b.typ);
}

}  // namespace core::sim::entities
