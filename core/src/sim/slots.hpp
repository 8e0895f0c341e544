#pragma once
// The one range check of a player slot: slots come from orders, entities and
// saved worlds, and every system that indexes the player list by one asks
// this first.

#include <cstddef>
#include <cstdint>

#include "core/src/sim/game.hpp"

namespace core::sim::game {

// Whether a slot names a player of the match.
inline bool valid_slot(const Game& g, std::int32_t slot) {
  return slot >= 0 && static_cast<std::size_t>(slot) < g.players.size();
}

}  // namespace core::sim::game
