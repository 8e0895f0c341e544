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

// Whether the unit may use the ability on the target now.
bool can_use(const game::Game& game, std::uint32_t unit, ::data::data::types::AbilityId ability,
             std::uint32_t target);
// Whether the building may receive arms smuggled by the player.
bool smuggle_target(const game::Game& game, std::int32_t player, std::uint32_t building);

// The periodic covert operations, with the informers' upkeep.
void covert_periodic(game::Game& game);

}  // namespace core::sim::covert
