#pragma once
// Hidden units and the detectors that expose them, and radar jamming.

#include <cstdint>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::stealth {

// Whether a detector unit of `viewer` exposes the hidden unit.
bool detected(const game::Game& game, std::int32_t viewer, std::uint32_t unit);

}  // namespace core::sim::stealth
