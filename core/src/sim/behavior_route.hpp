#pragma once
// Questions about a unit's route that several of the behaviour's sources ask.

#include <cstdint>
#include <variant>

#include "core/src/sim/entities.hpp"

namespace core::sim::behavior {

// Whether the unit's route (held or asked for) belongs to order `oid`.
inline bool serves(const entities::PathFor& path_for, std::uint32_t oid) {
  const auto* o = std::get_if<entities::path_for::Order>(&path_for);
  return o != nullptr && o->oid == oid;
}

// Whether the unit holds a route with waypoints still ahead (the route holds
// x and z of each). Compared as doubles, so that no index read from a saved
// world overflows into a waypoint.
inline bool path_left(const entities::Unit& u) {
  return u.path && static_cast<double>(u.path_idx) * 2 < static_cast<double>(u.path->size());
}

}  // namespace core::sim::behavior
