#pragma once
// Government beyond its modifiers: the one-time grant and the patriot a
// government brings, the patriot's aura over the troops, buildings and
// cities around it, its return after it falls, and the capital that a
// senate sets and a captured city can cost.

#include <cstdint>
#include <optional>
#include <string_view>

#include "data/src/data/types_base.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::player {
struct Player;
}  // namespace core::sim::player

namespace core::sim::government {

// Every effect of an aura lasts this long; auras are renewed every 10 ticks,
// so a steady aura outlasts the next renewal by two and never lapses.
inline constexpr double AURA_TICKS = 12;

// Turns a player's units of a line into the line's current variant.
using ConvertLine = void (*)(game::Game& game, std::int32_t player, std::string_view line);

// A government technology came into force for `player` (its modifiers
// already refreshed): its grant, the patriot line's tier and unit, and a
// notice; `convert` turns a living patriot into the new government's.
void government_chosen(game::Game& game, std::int32_t player, std::string_view tech, ConvertLine convert);

// Every 10 ticks: a fallen patriot is due again 300 ticks after its fall
// was noticed, and returns at the first run at or after that.
void government_periodic(game::Game& game);

// The aura of the patriot `unit` (a living unit outside any carrier): it
// inspires, supplies, rallies and heals the troops around it, and boosts,
// heals, assimilates or enriches its nation's buildings in reach.
void patriot_aura(game::Game& game, std::uint32_t unit);

// The patriot unit type of the first government the nation holds, in the
// order socialism, capitalism, monarchy, democracy, despotism, republic.
std::optional<std::string_view> patriot_type(const player::Player& player);

// The nation's first living patriot in creation order (a patriot crossing
// water as a raft included).
std::optional<std::uint32_t> patriot_of(const game::Game& game, std::int32_t slot);

// The nation's first living, finished senate in building order.
std::optional<std::uint32_t> senate_of(const game::Game& game, std::int32_t slot);

// Places the nation's patriot by its senate, else its capital, else its
// first city; none when there is nowhere free to stand.
std::optional<std::uint32_t> spawn_patriot(game::Game& game, std::int32_t player);

// Whether a patriot of `player` whose healing reaches `where` may heal at
// the point, by who owns the land there.
bool heals_here(const game::Game& game, std::int32_t player, data::data::types::HealWhere where, double x,
                double z);

// A senate was finished: its city (or the owner's nearest finished city)
// becomes the capital.
void senate_built(game::Game& game, std::uint32_t senate);

// Makes `city` the player's capital, with an alert.
void move_capital(game::Game& game, std::int32_t player, std::uint32_t city);

// A city was captured from `owner`: the senates of that city fall.
void city_lost(game::Game& game, std::uint32_t city, std::int32_t owner);

}  // namespace core::sim::government
