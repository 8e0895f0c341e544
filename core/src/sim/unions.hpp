#pragma once
// Unions of breakaway nations with another nation: whether a nation born of
// a rising may give up its separate existence and join its parent or a
// like-minded neighbour, how the parent takes the breakaway's fate, and the
// union itself, which hands over the breakaway's wars, treasury, cities,
// buildings and people and empties its slot.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::unions {

// How far apart two cities may stand, on one land mass, for a union.
inline constexpr double UNION_REACH = 40;

// Whether the player in `slot` is a nation born of a rising: a living
// player, not a rising itself, with a parent and at least one city. Any
// slot may be asked.
bool is_breakaway(const game::Game& game, std::int32_t slot);

// The living cities of `slot`, in building-list order.
std::vector<std::uint32_t> cities_of(const game::Game& game, std::int32_t slot);

// Whether a city of `other` stands within 40 tiles of a city of the
// breakaway on the same land mass. The mass is the building-free label of
// the navigation grid: buildings would give a city's own blocked tile label
// 0 and make every two cities look alike. A tile off the grid has no land.
bool near(const game::Game& game, std::int32_t breakaway, std::int32_t other);

// How alike two nations are, 0 to 1, from their governments, a pact between
// them and their faiths. Both must be players (fatal otherwise).
double alignment(const game::Game& game, std::int32_t a, std::int32_t b);

// How the parent takes the breakaway's fate: 0 amicable, 1 strained, 2
// bitter (an opinion of -30 or less, or war). 0 for a parent that is not a
// living player.
int split_of(const game::Game& game, std::int32_t parent, std::int32_t breakaway);

// Why the breakaway may not join `other` (the first failing check), or none
// when it may. Never fails; any slots may be asked.
std::optional<std::string> why_not(const game::Game& game, std::int32_t breakaway, std::int32_t other);

// The breakaway joins `other`; the caller has just asked `why_not`. Both
// must be players (fatal otherwise).
void unite(game::Game& game, std::int32_t breakaway, std::int32_t other);

}  // namespace core::sim::unions
