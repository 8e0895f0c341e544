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

// How alike two nations are, 0 to 1.
inline double alignment(const game::Game&, std::int32_t, std::int32_t) {
  // pending: "Unions of breakaway states, meddling, foreign agitation and recognition" (nobody is alike)
  return 0;
}

// How the parent takes the breakaway's fate: 0 amicable, 1 strained, 2
// bitter.
inline int split_of(const game::Game&, std::int32_t, std::int32_t) {
  // pending: "Unions of breakaway states, meddling, foreign agitation and recognition" (always amicable)
  return 0;
}

}  // namespace core::sim::unions
