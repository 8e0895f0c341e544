/*
 * Looks up players by slot index in the world's player list. valid_slot is the only bounds test:
 * player_at turns a failed test into a fatal error through unknown_slot, and find_player turns it
 * into null.
 */
#include "core/src/sim/slots.hpp"

#include <cstddef>
#include <string>

#include "core/src/sim/game.hpp"
#include "data/src/util/fatal.hpp"

namespace core::sim::game {

namespace {

// Never returns. The message names both the slot and the player count, e.g. "slot 5 out of range
// (3 players)".
[[noreturn]] void unknown_slot(const Game& g, std::int32_t slot) {
  ::data::util::fatal("slot " + std::to_string(slot) + " out of range (" + std::to_string(g.players.size()) +
                      " players)");
}

}  // namespace

bool valid_slot(const Game& g, std::int32_t slot) {
  // The sign is checked before the cast, so a negative slot cannot wrap to a huge size_t.
  return slot >= 0 && static_cast<std::size_t>(slot) < g.players.size();
}

player::Player& player_at(Game& g, std::int32_t slot) {
  if (!valid_slot(g, slot)) unknown_slot(g, slot);
  return g.players[static_cast<std::size_t>(slot)];
}

const player::Player& player_at(const Game& g, std::int32_t slot) {
  if (!valid_slot(g, slot)) unknown_slot(g, slot);
  return g.players[static_cast<std::size_t>(slot)];
}

player::Player* find_player(Game& g, std::int32_t slot) {
  return valid_slot(g, slot) ? &g.players[static_cast<std::size_t>(slot)] : nullptr;
}

const player::Player* find_player(const Game& g, std::int32_t slot) {
  return valid_slot(g, slot) ? &g.players[static_cast<std::size_t>(slot)] : nullptr;
}

}  // namespace core::sim::game
