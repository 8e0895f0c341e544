// Picking where an exploring unit goes next.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/explore.hpp"
#include "core/tests/behavior_fixture.hpp"

namespace explore_test {

namespace {

namespace explore = core::sim::explore;
using explore::Domain;
using game_fixture::World;

// Marks tiles x0..x1 (inclusive) of every row explored in the team grid of
// player 0.
void explored_columns(World& w, std::size_t x0, std::size_t x1) {
  // Player 0's vision grid is stored row-major, so tile (x, z) sits at data[z * w + x]; a value of
  // 1 marks the tile explored.
  auto& grid = w.g.player_vision(0);
  for (std::size_t z = 0; z < grid.h; ++z) {
    // No bounds check is made: x1 must be below grid.w, or the write runs into the next row or
    // past the end of the data.
    for (std::size_t x = x0; x <= x1; ++x) grid.data[z * grid.w + x] = 1;
  }
}

// At (0.5, 0.5) only two of the five sample points lie on the 10 x 10 grid, yet the divisor stays
// five, so the result is 2 / 5 = 0.4 rather than 1.
TEST(ExploreTargets, UnexploredFractionCountsFivePointsOnTheGrid) {
  World w(std::vector<std::string_view>(10, ".........."), 1);
  // Filling with 0 leaves every tile unexplored, as the first expectation of 1 shows.
  behavior_fixture::give_vision(w.g, 0);
  auto& grid = w.g.player_vision(0);
  EXPECT_EQ(explore::unexplored_fraction(grid, 5, 5), 1);
  EXPECT_EQ(explore::unexplored_fraction(grid, 0.5, 0.5), 0.4) << "points off the grid do not count";
  grid.data[6 * 10 + 6] = 2;  // the point at (+1.6, +1.6)
  // A value of 2 on that tile no longer counts as unexplored, which leaves 4 of 5 points: 0.8.
  EXPECT_EQ(explore::unexplored_fraction(grid, 5, 5), 0.8);
  grid.data[5 * 10 + 5] = 1;
  // A value of 1 on the centre tile also counts as explored: 3 / 5 = 0.6.
  EXPECT_EQ(explore::unexplored_fraction(grid, 5, 5), 0.6);
}

TEST(ExploreTargets, CompAtReadsTheLabelsOrZero) {
  // Two rows of six tiles, indexed row-major, so the map has 12 tiles; the land at columns 0-1 and
  // 4-5 forms two separate components split by the water at 2-3.
  World w({"..~~..", "..~~.."}, 1);
  // Land labels count from 1. With the flag true, index 2 on the water reads label 1. Water asked
  // for as land, index 12 (past the 12 tiles) and index -1 all read 0.
  EXPECT_EQ(explore::comp_at(w.g, false, 0), 1);
  EXPECT_EQ(explore::comp_at(w.g, false, 5), 2);
  EXPECT_EQ(explore::comp_at(w.g, true, 2), 1);
  EXPECT_EQ(explore::comp_at(w.g, false, 2), 0);
  EXPECT_EQ(explore::comp_at(w.g, false, 12), 0);
  EXPECT_EQ(explore::comp_at(w.g, false, -1), 0);
}

// Land A on columns 0-11, water 12-14, land B 15-29; the unit stands on A
// at (11.5, 2.5). Cell 1 (columns 5-9) is explored, so the dark cells are
// cell 0 on A (9 away), cell 2 on the water and cells 3-5 on B (cell 3: 6
// away).
const std::vector<std::string_view> ISLANDS(5, "............~~~...............");

// Each case builds a fresh world, so the explored cell and the unit's explore_home flag never
// carry over between cases; every case here expects some point.
TEST(ExploreTargets, RegionsAndDomains) {
  struct Case {
    const char* what;
    Domain domain;
    bool soft, explore_home;
    std::optional<double> x;
  };
  const Case cases[] = {
      {"strict, anywhere: the nearer cell across the water", Domain::land, false, false, 17.5},
      {"strict, from home: only its own land", Domain::land, false, true, 2.5},
      {"soft: other land costs more", Domain::land, true, false, 2.5},
      {"soft at sea: the one water cell", Domain::sea, true, false, 12.5},
      {"strict at sea from home: a land unit has no sea region", Domain::sea, false, true, 12.5},
  };
  for (const Case& c : cases) {
    World w(ISLANDS, 1);
    behavior_fixture::give_vision(w.g, 0);
    explored_columns(w, 5, 9);
    const std::uint32_t u = w.add_unit(0, "hoplite", 11.5, 2.5);
    w.g.um(u).explore_home = c.explore_home;
    // The empty Tried set means no cell has been given up on.
    const auto p = explore::pick_in(w.g, u, {}, c.domain, c.soft);
    ASSERT_EQ(p.has_value(), c.x.has_value()) << c.what;
    if (p) {
      EXPECT_EQ(p->first, *c.x) << c.what;
      // The 5-row map holds a single row of cells, so every pick is centred at z 2.5.
      EXPECT_EQ(p->second, 2.5) << c.what;
    }
  }
}

TEST(ExploreTargets, PickingRules) {
  // Cells are 5 tiles square. The 12 columns give three cell columns, the last covering only tiles
  // 10-11, and the 20 rows give four cell rows; index = row * 3 + column.
  const std::vector<std::string_view> open(20, "............");  // 12 x 20: cells 3 x 4
  {
    World w(open, 1);
    // Filling with 1 marks every tile explored, so there is nothing to pick.
    behavior_fixture::give_vision(w.g, 1);
    const std::uint32_t u = w.add_unit(0, "hoplite", 5.5, 5.5);
    EXPECT_EQ(explore::pick_in(w.g, u, {}, Domain::land, false), std::nullopt) << "all explored";
  }
  {
    World w(open, 1);
    behavior_fixture::give_vision(w.g, 0);
    // Cells 3 and 4 are columns 0 and 1 of cell row 1, centred at x 2.5 and 7.5; x 5 lies inside
    // cell 4, yet both centres are 2.5 away.
    const std::uint32_t u = w.add_unit(0, "hoplite", 5, 7.5);  // 2.5 from cells 0 and 1 of row 1
    EXPECT_EQ(explore::pick_in(w.g, u, {}, Domain::land, false), (explore::Point{2.5, 7.5}))
        << "a tie goes to the smaller index, though the unit's own cell came first";
    explore::Tried tried;
    // With cell 3 marked as tried, cell 4 at (7.5, 7.5) is the nearest dark cell.
    tried.insert(3);
    EXPECT_EQ(explore::pick_in(w.g, u, tried, Domain::land, false), (explore::Point{7.5, 7.5}))
        << "a cell given up on is skipped";
  }
  {
    World w(open, 1);
    behavior_fixture::give_vision(w.g, 0);
    // Tiles 0-8 of every row are explored, so only tiles 9-11 stay dark.
    explored_columns(w, 0, 8);
    const std::uint32_t u = w.add_unit(0, "hoplite", 10.5, 2.5);
    const auto p = explore::pick_in(w.g, u, {}, Domain::land, false);
    // The partial cell's nominal centre, x 12.5, lies off the 12-tile grid; the pick lands on x 11
    // instead.
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->first, 11) << "the last, partial column aims at the last tile column";
  }
  {
    World w(open, 2);
    // Relation 1 between players 0 and 1 is the hostile case here; it is set back to 0 further
    // down.
    w.set_relation(0, 1, 1);
    behavior_fixture::give_vision(w.g, 0);
    const std::uint32_t u = w.add_unit(0, "hoplite", 2.5, 2.5);
    w.g.territory.owner[2 * 12 + 2] = 2;  // the unit's cell centre, held by player 1
    const auto at_war = explore::pick_in(w.g, u, {}, Domain::land, false);
    // Only inequality is checked, so which other cell is chosen while at war is left open.
    EXPECT_NE(at_war, (explore::Point{2.5, 2.5})) << "never a cell on a hostile tile";
    w.set_relation(0, 1, 0);
    EXPECT_EQ(explore::pick_in(w.g, u, {}, Domain::land, false), (explore::Point{2.5, 2.5}));
  }
  {
    World w(open, 1);
    behavior_fixture::give_vision(w.g, 0);
    // x -30 lies far to the left of the map; z 12.5 falls in cell row 2, whose column-0 centre is
    // (2.5, 12.5).
    const std::uint32_t u = w.add_unit(0, "hoplite", -30, 12.5);
    EXPECT_EQ(explore::pick_in(w.g, u, {}, Domain::land, false), (explore::Point{2.5, 12.5}))
        << "a unit off the map still finds the nearest cell";
  }
}

TEST(ExploreTargets, TheUnitMustExist) {
  World w(std::vector<std::string_view>(5, "....."), 1);
  behavior_fixture::give_vision(w.g, 0);
  // Only data::util::Fatal is caught; any other exception type escapes and fails the test through
  // gtest.
  try {
    explore::pick_in(w.g, 42, {}, Domain::land, false);
    ADD_FAILURE() << "no error";
  } catch (const data::util::Fatal& e) {
    EXPECT_STREQ(e.what(), "no unit 42");
  }
}

}  // namespace

}  // namespace explore_test
