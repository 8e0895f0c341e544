#pragma once
// Covert agents: spies and their operations, and the smuggling of arms.

#include <cstdint>
#include <string>

#include "core/src/sim/entities.hpp"
#include "data/src/util/collections.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::covert {

// A spy ability: the craft it costs and its reach in tiles (half a target
// building's size is added to it).
struct AbilitySpec {
  std::string name{};
  double cost = 0;
  double range = 0;
};
// Every ability, in id order; built once.
const data::util::OrderedMap<::data::data::types::AbilityId, AbilitySpec>& ABILITIES();
// The price of one load of smuggled arms, paid at a fort.
const ::data::data::types::Cost& SHIPMENT_COST();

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
// The smuggler hands its load over at the building.
void deliver(game::Game& game, std::uint32_t unit, std::uint32_t building);

// Whether the player knows where the building stands: explored or in
// sight, with tactics on, and not hidden by a rebel camp.
bool known_building(const game::Game& game, std::int32_t player, std::uint32_t target);
// Walks the unit toward the target under the order `oid`; what following
// the path gives.
std::uint8_t approach(game::Game& game, std::uint32_t unit, std::uint32_t target, std::uint32_t oid);
// Carries the ability out on the target, spending the agent's craft.
void perform(game::Game& game, std::uint32_t unit, ::data::data::types::AbilityId ability,
             std::uint32_t target);

// The periodic covert operations, with the informers' upkeep.
void covert_periodic(game::Game& game);

}  // namespace core::sim::covert
