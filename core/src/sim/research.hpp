#pragma once
// Research: technology items in building queues. Only the call the entity
// lifecycle makes is declared so far.

#include <cstdint>
#include <span>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::research {

// Empties a lost building's queue: technologies move to the owner's other
// buildings of the same type (none of `exclude`), everything else is
// refunded.
void release_queue(game::Game& game, std::uint32_t building, std::span<const std::uint32_t> exclude);

}  // namespace core::sim::research
