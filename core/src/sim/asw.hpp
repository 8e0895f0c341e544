#pragma once
// Anti-submarine warfare: when a submerged ship counts as surfaced, and
// which viewers' hunters have found it.

#include <cstdint>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::asw {

// Whether the submerged ship counts as surfaced.
bool surfaced(const game::Game& game, std::uint32_t unit);
// Whether the anti-submarine units of `viewer` have found the submerged ship.
bool found(const game::Game& game, std::int32_t viewer, std::uint32_t unit);

// The periodic anti-submarine search.
void asw_periodic(game::Game& game);

}  // namespace core::sim::asw
