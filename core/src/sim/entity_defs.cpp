/*
 * Gives units and buildings one lookup for their definition. A pointer set on the entity takes
 * precedence over the table entry for its type.
 */
#include "core/src/sim/entity_defs.hpp"

#include "core/src/defs.hpp"
#include "core/src/sim/entities.hpp"
#include "data/src/data/types.hpp"

namespace core::sim::entities {

const ::data::data::types::UnitDef& def_of(const Unit& u) {
  return u.def != nullptr ? *u.def : core::defs::unit_def(u.typ);
}

const ::data::data::types::BuildingDef& def_of(const Building& b) {
  return b.def != nullptr ? *b.def : core::defs::building_def(b.typ);
}

}  // namespace core::sim::entities
