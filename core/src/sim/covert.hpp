#pragma once
// Covert agents: spies and their operations. Only the call the entity
// lifecycle makes is declared so far.

#include <cstdint>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::covert {

// Reports the death of an always-hidden unit; `killer` is the killing
// player or -1.
void covert_death(game::Game& game, std::uint32_t unit, std::int32_t killer);

}  // namespace core::sim::covert
