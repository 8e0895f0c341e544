#pragma once
// Unions of breakaway nations with another nation.

#include <cstdint>
#include <optional>
#include <string>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::unions {

// Whether the player in `slot` is a nation born of a rising.
bool is_breakaway(const game::Game& game, std::int32_t slot);

// Why the breakaway nation may not join `other`, or none when it may.
std::optional<std::string> why_not(const game::Game& game, std::int32_t breakaway, std::int32_t other);

// The breakaway nation joins `other`.
void unite(game::Game& game, std::int32_t breakaway, std::int32_t other);

}  // namespace core::sim::unions
