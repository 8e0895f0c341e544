#pragma once
// Covert agents: spies and their operations. Only the call the entity
// lifecycle makes is declared so far.

#include <cstdint>

#include "core/src/sim/entities.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::covert {

// Reports the death of an always-hidden unit; `killer` is the killing
// player or -1.
void covert_death(game::Game& game, std::uint32_t unit, std::int32_t killer);

// One tick of an agent's Ability or Smuggle order, handed a copy of it; they
// may finish the order.
void do_ability(game::Game& game, std::uint32_t unit, entities::Order order);
void do_smuggle(game::Game& game, std::uint32_t unit, entities::Order order);

}  // namespace core::sim::covert
