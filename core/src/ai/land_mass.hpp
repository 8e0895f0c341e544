#pragma once
// The land mass a unit stands on, as every planner asks it: one radius, one
// function, so that the planners agree on where a unit is.

#include <cstdint>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::ai {

// How far around a unit's tile its land mass is looked for: a unit beside
// the water, on a raft by the shore or between two buildings still counts
// as standing on the land it is at.
inline constexpr double UNIT_MASS_RADIUS = 3;

// The land mass of a unit, or of any point a unit would stand at: the first
// land mass found within UNIT_MASS_RADIUS tiles of (x, z), 0 when none is.
// The grid's labels must be fresh (a turn refreshes them first); stale ones
// are fatal.
std::int32_t unit_mass(const sim::game::Game& game, double x, double z);

}  // namespace core::ai
