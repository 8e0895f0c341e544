#pragma once
// Two yes/no tests about units near a point: whether a hiding unit is
// exposed to a viewing player by a detector of that player or of an ally,
// and whether enemy jammers blind anti-aircraft fire at a point. Both are
// radius queries on the world's spatial hashes; neither keeps state.

#include <cstdint>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::entities {
struct Unit;
}  // namespace core::sim::entities

namespace core::sim::stealth {

// Whether `unit` (hiding) is exposed to `viewer`: a live detector unit not
// inside anything within its range (at most 12), or a finished fort or tower
// within half its size + 10 (at most 13), owned by the viewer or an ally.
bool detected(const game::Game& game, std::int32_t viewer, const entities::Unit& unit);

// Whether the unit hides now: its type has a hide rule, its reveal has run
// out, and it always hides or has stood still for 30 ticks.
bool hidden_now(const game::Game& game, const entities::Unit& unit);

// Whether (x, z) lies within 8 of a live jammer, not inside anything, of a
// player at war with `player`. A slot outside the players is never jammed.
bool jammed(const game::Game& game, std::int32_t player, double x, double z);

}  // namespace core::sim::stealth
