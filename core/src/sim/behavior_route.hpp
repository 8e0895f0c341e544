#pragma once
// Questions about a unit's route that several of the behaviour's sources ask.
// Defined in behavior_walk.cpp, so that this header costs its includers
// nothing of the entity records.

#include <cstdint>

namespace core::sim::entities {
struct Unit;
}  // namespace core::sim::entities

namespace core::sim::behavior {

// Whether the unit's route (held or asked for) belongs to order `oid`.
bool serves(const entities::Unit& u, std::uint32_t oid);

// Whether the unit holds a route with waypoints still ahead (the route holds
// x and z of each). Compared as doubles, so that no index read from a saved
// world overflows into a waypoint.
bool path_left(const entities::Unit& u);

}  // namespace core::sim::behavior
