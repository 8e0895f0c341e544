#pragma once
// Where an exploring unit goes next: the map is cut into cells of 5 x 5
// tiles, and the nearest well-hidden cell that the unit may reach and has
// not given up on wins. No random numbers: a fixed ring scan and explicit
// tie keys decide.

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "data/src/data/types_base.hpp"
#include "data/src/util/collections.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game
namespace core::sim::vision {
struct VisionGrid;
}  // namespace core::sim::vision

namespace core::sim::explore {

using Domain = ::data::data::types::Domain;
// Cell indices a unit has given up on.
using Tried = ::data::util::OrderedSet<std::int64_t>;
using Point = std::pair<double, double>;

// Edge of an exploration cell, in tiles.
inline constexpr double CELL = 5;

// The state of one search: the best cell so far and what the tests of a
// cell need.
struct Search {
  bool found = false;
  double px = 0;  // best target point
  double pz = 0;
  double ux = 0;  // the unit's position
  double uz = 0;
  std::int64_t cols = 0;  // cells per row
  double best = std::numeric_limits<double>::infinity();
  double best_key = std::numeric_limits<double>::infinity();
  std::int32_t owner = 0;
  std::int32_t team = 0;
  Domain home = Domain::land;    // the unit's own domain
  Domain domain = Domain::land;  // the domain searched
  bool soft = false;             // other regions cost more instead of being excluded
  std::optional<std::int32_t> home_comp{};
  std::optional<std::int32_t> required{};
};

// The exploration cell (row-major index over cells of 5 tiles) of a point.
std::int64_t cell_of(const game::Game& game, double x, double z);

// The best cell to explore for the unit in `domain`, or none; `soft` makes
// other regions and domains merely dearer. Fatal "no unit <id>".
std::optional<Point> pick_in(game::Game& game, std::uint32_t unit, const Tried& tried, Domain domain,
                             bool soft);
// Tests cell (cx, cz) and makes it the search's best when it scores better.
void look(game::Game& game, Search& search, const Tried& tried, std::int64_t cx, std::int64_t cz);
// The share of five points around (x, z) (the point and four at +-1.6) that
// fall on never-explored tiles: 0, 0.2, ... 1.
double unexplored_fraction(const vision::VisionGrid& grid, double x, double z);
// The sea or land component of tile `i`, 0 off the grid.
std::int32_t comp_at(game::Game& game, bool sea, double i);
// The next exploration target: a scout on foot searches land and then the
// sea, both softly; any other unit its own domain strictly.
std::optional<Point> pick_explore_target(game::Game& game, std::uint32_t unit, const Tried& tried,
                                         bool scout_on_foot);

}  // namespace core::sim::explore
