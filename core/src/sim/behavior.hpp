#pragma once
// Unit behaviour: what units do each tick by their order.

#include <cstdint>
#include <span>

#include "core/src/sim/entities.hpp"

namespace core::sim::behavior {

namespace entities = core::sim::entities;

// The cached work-spot list of the entity with this id (a node's or a
// building's), four numbers per spot: empty for a unit, an empty slot, an id
// past the end or a cache not computed yet. Nothing is computed here; the
// view lasts until the entity's cache changes.
std::span<const double> spots_of(const entities::Entities& ents, std::uint32_t id);

}  // namespace core::sim::behavior
