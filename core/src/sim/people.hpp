#pragma once
// People: captives, prisoners, transports and the subject populations of a
// nation. Only the calls the entity lifecycle makes are declared so far.

#include <cstdint>
#include <optional>

#include "data/src/data/types.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::people {

// Puts the passengers and captives of a dying transport out; `killer` is the
// killing player or -1.
void unload_all(game::Game& game, std::uint32_t transport, std::int32_t killer);

// Frees the prisoners of a destroyed prison; `taker` is the destroying
// player or -1.
void prison_fell(game::Game& game, std::uint32_t prison, std::int32_t taker);

// Whether units of this type count as people (civilians).
bool is_person(const data::data::types::UnitDef& unit);

// The reaction to a person of `victim`'s nation killed by `killer`; nothing
// when either slot is negative or they are the same.
void civilian_killed(game::Game& game, std::int32_t killer, std::int32_t victim);

// The nearest unit within `radius` that the seeker may seize, or none.
std::optional<std::uint32_t> find_seizable(game::Game& game, std::uint32_t seeker, double radius);

}  // namespace core::sim::people
