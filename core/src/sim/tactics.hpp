#pragma once
// Line tactics: battle lines that companies form, hold and advance in.

#include <array>
#include <cstdint>
#include <limits>

#include "data/src/util/collections.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::tactics {

// One battle line. Offsets are in the line's own frame: lateral along the
// front, depth behind the front rank.
struct Line {
  double dx = 0;  // facing
  double dz = 0;
  double cx = 0;  // front-rank centre
  double cz = 0;
  // Per member unit id, in slot order: (lateral offset, depth).
  ::data::util::OrderedMap<std::uint32_t, std::array<double, 2>> slots{};
  double formed = 0;                                        // tick of forming
  double seen = 0;                                          // last tick a member stepped with the line
  double fired = -std::numeric_limits<double>::infinity();  // last tick a member was within reach
  double stepped = 0;                                       // last tick the advance was considered
  double speed = 0;                                         // slowest member speed
  bool melee = false;                                       // short-range line
};

// Per-tick upkeep, run by the tick after the unit hash is rebuilt when line
// tactics are on: calls for aid that have run out are dropped, and so are
// lines left without members or not stepped with for more than 40 ticks.
// The remaining entries keep their order.
void tick(game::Game& game);

}  // namespace core::sim::tactics
