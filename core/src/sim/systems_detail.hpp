#pragma once
// Small lookups shared by the per-tick systems' sources.

#include <cstdint>
#include <string>

#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/fatal.hpp"

namespace core::sim::systems {

// The player at a slot; a slot outside the player list is fatal.
inline player::Player& player_at(game::Game& g, std::int32_t slot) {
  if (slot < 0) ::data::util::fatal("slot " + std::to_string(slot) + " out of range");
  return ::data::util::slot_at(g.players, static_cast<std::size_t>(slot));
}
inline const player::Player& player_at(const game::Game& g, std::int32_t slot) {
  if (slot < 0) ::data::util::fatal("slot " + std::to_string(slot) + " out of range");
  return ::data::util::slot_at(g.players, static_cast<std::size_t>(slot));
}

}  // namespace core::sim::systems
