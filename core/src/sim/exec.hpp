#pragma once
// Command execution: validating and carrying out the commands of a tick.

#include <cstdint>
#include <utility>

#include "core/src/sim/commands.hpp"
#include "core/src/sim/entities.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::exec {

namespace entities = core::sim::entities;

// Whether the entity with this id is a living producer of `player`, and its
// id: a living own building (under construction too), or a living own unit
// whose definition trains units (an empty list counts). Anything else,
// including an empty slot or an id past the end, is (false, id).
std::pair<bool, std::uint32_t> own_producer(const entities::Entities& ents, std::int32_t player,
                                            std::uint32_t id);

// Validates and carries out one command of `player`. A broken rule of the
// world ends it with a fatal error, which the tick contains.
void exec_command(game::Game& game, std::int32_t player, const commands::Command& command);

}  // namespace core::sim::exec
