#pragma once
// Anti-submarine detection, with the match's tactics on: a submerged ship
// in deep water is seen only by those whose hunters (destroyers, cruisers,
// submarines, aircraft of the last age, and any unit of their own side
// close by) or watch buildings (towers, forts, docks) find it, and its
// owner hears when an enemy first sees it.

#include <cstdint>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::asw {

// Whether the submerged ship counts as surfaced: it is off the map or over
// a tile that is not deep water. A missing unit is fatal ("no unit 7").
bool surfaced(const game::Game& game, std::uint32_t unit);
// Whether the units or watch buildings of `viewer`, its team or its allies
// have found the submerged ship. A missing unit is fatal.
bool found(const game::Game& game, std::int32_t viewer, std::uint32_t unit);

// The periodic search (every 10 ticks): keeps each submerged ship's
// `spotted` flag (some enemy sees it) and warns its owner, at most every
// 200 ticks per ship, when an enemy first sees it while it is neither
// surfaced nor revealed.
void asw_periodic(game::Game& game);

}  // namespace core::sim::asw
