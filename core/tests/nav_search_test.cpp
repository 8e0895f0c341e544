// Nearest-tile searches and line tests of the navigation grid.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/nav.hpp"
#include "core/tests/grid_fixture.hpp"

namespace nav_search_test {

namespace {

namespace nav = core::sim::nav;
using grid_fixture::grid_of;
using grid_fixture::nav_grid;
using nav::Domain;
using nav::NavGrid;

// A NaN coordinate or an infinite end is expected to give no tile (-1) or a blocked line. A NaN
// half-width in clear_line instead falls back to the centre line.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
// Even at the largest int32 radius the search is expected to give tile 0 for a point a billion
// tiles left of the grid. It gives -1 for a point 1e12 away or when nothing is passable.
constexpr std::int32_t BIG = std::numeric_limits<std::int32_t>::max();

// `height` rows of `width` characters `fill`.
std::vector<std::string> rows_of(std::size_t width, std::size_t height, char fill) {
  return std::vector<std::string>(height, std::string(width, fill));
}

// Tiles are numbered z * width + x, and distances run from the query point to tile centres. In the
// tie cases tiles 1, 3 and 5 all lie exactly 1 from (1.5, 1.5), so the first met in scan order
// wins. In ".##", "##.", tile 0 is sqrt(2) away but tile 5 only 1, so the later tile replaces it.
TEST(NavSearch, NearestPassableScansRingsInOrderAndStopsWhenNoNearerTileCanFollow) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    std::int32_t radius;
    double x, z;
    std::int32_t tile;
  };
  // In the 7-wide cases the point lies in tile (3, 3). At x 3.4, ring-1 tile 23 is 0.9 away and no
  // ring-2 tile comes that close. At x 3.99, ring-1 tile 16 is about 1.79 away and ring-2 tile 26
  // is 1.51, so the search must go past ring 1. Off-grid points still search: radius 3 reaches
  // tile 0 from x -2.0 but not from -4.5.
  const std::vector<Case> cases = {
      {"radius 0 on a passable tile", {"...", "...", "..."}, 0, 1.5, 1.5, 4},
      {"radius 0 on a blocked tile", {"...", ".#.", "..."}, 0, 1.5, 1.5, -1},
      {"on the centre of a passable tile", {"...", "...", "..."}, 5, 1.5, 1.5, 4},
      {"ties: the upper row first", {"#.#", ".#.", "###"}, 1, 1.5, 1.5, 1},
      {"ties: the left end of a middle row first", {"###", ".#.", "###"}, 1, 1.5, 1.5, 3},
      {"ties: left before right in a full row", {"###", "###", ".#."}, 1, 1.5, 1.5, 6},
      {"a later, strictly nearer tile replaces", {".##", "##.", "###"}, 1, 1.5, 1.5, 5},
      {"0.9 in ring 1 ends the search",
       {"#######", "#######", "#######", "#..####", "#######"},
       5,
       3.4,
       3.5,
       23},
      {"1.8 in ring 1 loses to 1.5 in ring 2",
       {"#######", "#######", "##.####", "#####.#", "#######"},
       5,
       3.99,
       3.5,
       26},
      {"outside the radius", {".######", "#######"}, 5, 6.5, 1.5, -1},
      {"negative radius", {"..."}, -1, 0.5, 0.5, -1},
      {"left of the grid, within reach", {"..."}, 3, -2.0, 0.5, 0},
      {"left of the grid beyond radius + 1", {"..."}, 3, -4.5, 0.5, -1},
      {"below the grid, within reach", {"...", "..."}, 2, 0.5, 3.0, 3},
      {"NaN", {"..."}, 3, NaN, 0.5, -1},
      {"far away with a huge radius", {"...", "..."}, BIG, -1e9, 0.5, 0},
      {"beyond any radius", {"..."}, BIG, 1e12, 0.5, -1},
      {"nothing passable, huge radius", {"###", "###"}, BIG, 0.5, 0.5, -1},
  };
  // Component 0 asks for any passable land tile, with no label filter.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NavGrid g = grid_of(c.rows);
    EXPECT_EQ(g.nearest_passable(Domain::land, 0, c.radius, c.x, c.z), c.tile);
  }
}

TEST(NavSearch, NearestPassableWithAComponentSkipsOtherComponents) {
  // Column 3 is '#' in both rows, splitting land tiles 0-2 from 4-6 and water tiles 7-9 from
  // 11-13. Label 2 is the right-hand part in both layers.
  NavGrid g = nav_grid({"...#...", "~~~#~~~"});
  // The grid has not been labelled yet: the search refreshes it first.
  EXPECT_EQ(g.nearest_passable(Domain::land, 2, 3, 2.5, 0.5), 4);
  EXPECT_FALSE(g.comp_dirty);
  // With component 0 the tile under the point, 2, is returned although it is not in label 2.
  EXPECT_EQ(g.nearest_passable(Domain::land, 0, 3, 2.5, 0.5), 2);
  EXPECT_EQ(g.nearest_passable(Domain::land, 1, 3, 5.5, 0.5), 2);
  EXPECT_EQ(g.nearest_passable(Domain::air, 2, 3, 2.5, 0.5), 4);  // air filters by land label
  EXPECT_EQ(g.nearest_passable(Domain::sea, 2, 3, 2.5, 1.5), 11);
  // A label no component carries yields -1.
  EXPECT_EQ(g.nearest_passable(Domain::land, 9, 3, 2.5, 0.5), -1);

  // Occupancy queued since the last refresh is repaired before labels are read.
  g.set_building(1, 3, 0, 1, true, true);
  g.set_building(2, 4, 0, 1, false, true);
  // The unwalkable building on tile 4 removes it from component 2, so the nearest tile of that
  // label moves on to 5. The emptied changed queue shows the search drained it.
  EXPECT_EQ(g.nearest_passable(Domain::land, 2, 3, 2.5, 0.5), 5);
  EXPECT_TRUE(g.changed.empty());
}

// Two land masses split by a column of water; buildings stand on the left
// one next to the water.
std::vector<std::string> two_masses() {
  // Left mass: columns 0-13 less 28 building tiles, 112 free. Right mass: columns 15-29, 150
  // tiles.
  auto rows = rows_of(30, 10, '.');
  for (auto& r : rows) r[14] = '~';
  for (std::size_t z = 2; z <= 8; ++z) rows[z].replace(10, 4, "BBBB");
  return rows;
}

// A 9-tile pocket walled in by buildings inside a land mass of 144 tiles.
std::vector<std::string> walled_pocket() {
  // The border of the top-left 5 by 5 block is buildings, cutting off its 3 by 3 interior.
  auto rows = rows_of(12, 12, '.');
  rows[0].replace(0, 5, "BBBBB");
  rows[4].replace(0, 5, "BBBBB");
  for (std::size_t z = 1; z <= 3; ++z) rows[z][0] = rows[z][4] = 'B';
  return rows;
}

// An island of 63 tiles, a channel, and an island of 99.
std::vector<std::string> small_and_large_island() {
  auto rows = rows_of(20, 9, '.');
  for (auto& r : rows) r.replace(7, 2, "~~");
  return rows;
}

TEST(NavSearch, NearestFreeLandStaysOnTheLandMassAndOutOfSmallComponents) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    std::int32_t radius;
    double x, z;
    std::int32_t tile;
  };
  // From building tile (13, 5) the right mass is 2 away, yet tile 43, (13, 1), 4 away on its own
  // mass, is returned. From water, tile 165 on the right mass at distance 1 is allowed. From the
  // pocket centre, (5, 2) and (2, 5) are both 3 away, and the earlier row gives 29. From water,
  // tile 86 on the 63-tile island is 1 away, but 89 on the 99-tile island is chosen.
  const std::vector<Case> cases = {
      {"from land: never the nearer other mass", two_masses(), 24, 13.5, 5.5, 43},
      {"from water: any mass", two_masses(), 24, 14.5, 5.5, 165},
      {"out of a walled pocket", walled_pocket(), 24, 2.5, 2.5, 29},
      {"from water: past an island of 63 tiles", small_and_large_island(), 24, 7.5, 4.5, 89},
      {"on an island of 63 tiles: nothing", small_and_large_island(), 24, 3.5, 4.5, -1},
      {"start clamped onto the grid, distance from the point", small_and_large_island(), 24, 25.0, -3.0, 19},
      {"radius 0 on free land", small_and_large_island(), 0, 12.5, 4.5, 92},
      {"negative radius", small_and_large_island(), -1, 12.5, 4.5, -1},
      {"NaN", small_and_large_island(), 24, 12.5, NaN, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NavGrid g = grid_of(c.rows);
    EXPECT_EQ(g.nearest_free_land(c.radius, c.x, c.z), c.tile);
    EXPECT_FALSE(g.comp_dirty);  // labels are refreshed in every case
  }
}

TEST(NavSearch, ClearLineSamplesTheSegmentAndBothSidesOfEachSample) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    Domain d;
    double x0, z0, x1, z1, half;
    bool clear;
  };
  const std::vector<std::string> left_wall = {"#...", "#...", "#..."};
  const std::vector<std::string> upper = {"..#.", "....", "...."};
  const std::vector<std::string> lower = {"....", "....", "..#."};
  // Column 0 of left_wall is blocked and the start is not sampled, so 0.9 to 3.5 is clear while
  // the reverse fails at its end. A segment of 0.35 is sampled only at its end; 0.36 also gets its
  // midpoint, x 0.98, on the wall. With half-width 0.7 the end's side samples reach z 0.8 or 2.2,
  // onto the '#' of upper or lower; 0.4 keeps them in row 1.
  const std::vector<Case> cases = {
      {"equal points on a blocked tile", left_wall, Domain::land, 0.5, 0.5, 0.5, 0.5, 0, true},
      {"the start is never tested", left_wall, Domain::land, 0.9, 1.5, 3.5, 1.5, 0, true},
      {"the end always is", left_wall, Domain::land, 3.5, 1.5, 0.5, 1.5, 0, false},
      {"length 0.35: the end only", left_wall, Domain::land, 0.9, 0.5, 1.25, 0.5, 0, true},
      {"length 0.36: midpoint and end", left_wall, Domain::land, 0.8, 0.5, 1.16, 0.5, 0, false},
      {"half-width 0: the centre line only", upper, Domain::land, 0.5, 1.5, 2.1, 1.5, 0, true},
      {"narrow body passes", upper, Domain::land, 0.5, 1.5, 2.1, 1.5, 0.4, true},
      {"wide body: side of the end point", upper, Domain::land, 0.5, 1.5, 2.1, 1.5, 0.7, false},
      {"wide body: the other side", lower, Domain::land, 0.5, 1.5, 2.1, 1.5, 0.7, false},
      {"negative half-width tests the centre line", upper, Domain::land, 0.5, 1.5, 2.1, 1.5, -0.7, true},
      {"NaN half-width tests the centre line", upper, Domain::land, 0.5, 1.5, 2.1, 1.5, NaN, true},
      {"air over blocked tiles", left_wall, Domain::air, 3.5, 1.5, 0.5, 1.5, 0, true},
      {"air leaving the grid", left_wall, Domain::air, 3.5, 1.5, 4.5, 1.5, 0, false},
      {"NaN end", left_wall, Domain::land, 1.5, 1.5, NaN, 1.5, 0, false},
      {"infinite end", left_wall, Domain::air, 1.5, 1.5, INF, 1.5, 0, false},
      {"too long to count its samples", left_wall, Domain::air, 1.5, 1.5, 1e308, 1.5, 0, false},
      {"very long", left_wall, Domain::air, 1.5, 1.5, 1e300, 1.5, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const NavGrid g = grid_of(c.rows);
    // Air passes the wall but not the grid's edge.
    EXPECT_EQ(g.clear_line(c.d, c.x0, c.z0, c.x1, c.z1, c.half), c.clear);
  }
}

}  // namespace

}  // namespace nav_search_test
