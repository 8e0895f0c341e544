#pragma once
// Government: senates, capitals and patriots. Only the call the entity
// lifecycle makes is declared so far.

#include <cstdint>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::government {

// The rule run when a senate is finished: the capital moves to its city.
void senate_built(game::Game& game, std::uint32_t senate);

}  // namespace core::sim::government
