#pragma once
// Rebel camps: their headquarters and how they fall. Only the call the
// entity lifecycle makes is declared so far.

#include <cstdint>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::camp {

// Called for every destroyed building: the camp whose headquarters it was
// falls, credited to `attacker` (-1 for none).
void hq_destroyed(game::Game& game, std::uint32_t building, std::int32_t attacker);

}  // namespace core::sim::camp
