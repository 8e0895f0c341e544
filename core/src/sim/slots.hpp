#pragma once
// The one range check of a player slot: slots come from orders, entities and
// saved worlds, and every system that indexes the player list by one asks
// this first.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/src/sim/game.hpp"
#include "data/src/util/fatal.hpp"

namespace core::sim::game {

// Whether a slot names a player of the match.
inline bool valid_slot(const Game& g, std::int32_t slot) {
  return slot >= 0 && static_cast<std::size_t>(slot) < g.players.size();
}

// The player at a slot; a slot outside the player list is fatal.
inline player::Player& player_at(Game& g, std::int32_t slot) {
  if (!valid_slot(g, slot)) ::data::util::fatal("slot " + std::to_string(slot) + " out of range");
  return g.players[static_cast<std::size_t>(slot)];
}
inline const player::Player& player_at(const Game& g, std::int32_t slot) {
  if (!valid_slot(g, slot)) ::data::util::fatal("slot " + std::to_string(slot) + " out of range");
  return g.players[static_cast<std::size_t>(slot)];
}

// The player at a slot, or none, for callers that must tolerate an unknown
// slot (a rebel or neutral owner, a seat not yet taken).
inline player::Player* find_player(Game& g, std::int32_t slot) {
  return valid_slot(g, slot) ? &g.players[static_cast<std::size_t>(slot)] : nullptr;
}
inline const player::Player* find_player(const Game& g, std::int32_t slot) {
  return valid_slot(g, slot) ? &g.players[static_cast<std::size_t>(slot)] : nullptr;
}

}  // namespace core::sim::game
