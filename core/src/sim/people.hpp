#pragma once
// People: captives, prisoners, transports and the subject populations of a
// nation. Only the calls the entity lifecycle makes are declared so far.

#include <cstdint>
#include <optional>

#include <string_view>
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

// Custody and captives, as the commands use them.
bool can_capture(const game::Game& game, std::int32_t player, std::uint32_t target);
void release_captive(game::Game& game, std::uint32_t unit);
bool holds_prisoners(bool tactics, std::string_view building_type);
bool escort_to_prison(game::Game& game, std::uint32_t captive, std::uint32_t prison);
void execute_prisoners(game::Game& game, std::uint32_t prison);
void release_prisoners(game::Game& game, std::uint32_t prison);
// The consequences of a harsh policy toward captives and subjects.
void harsh_policy(game::Game& game, std::int32_t player);
// Records that the player ordered civilians shot.
void shoot_orders(game::Game& game, std::int32_t player);

}  // namespace core::sim::people
