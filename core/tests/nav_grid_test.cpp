// Navigation grid: construction, passability, occupancy, full relabel and
// pockets.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/nav.hpp"
#include "core/tests/grid_fixture.hpp"
#include "data/src/util/fatal.hpp"

namespace nav_grid_test {

namespace {

namespace nav = core::sim::nav;
using data::map::terrain::GameMap;
using data::map::terrain::NodeKind;
using grid_fixture::nav_grid;
using nav::Domain;
using nav::NavGrid;
using Labels = std::vector<std::int32_t>;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(NavGrid, BuildsClassesFromTerrainCodesAndStartsDirty) {
  GameMap map;
  map.w = 5;
  map.h = 2;
  map.tiles = {0, 1, 2, 3, 4, 5, 6, 7, 8, 255, 3};  // one code more than the grid needs
  const NavGrid g(map);
  // Only the first w * h = 10 codes are kept in tiles, and each of them gets a class in terrain.
  EXPECT_EQ(g.terrain, (std::vector<std::uint8_t>{2, 2, 1, 1, 1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(g.tiles, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 255}));
  // Every per-tile layer starts at zero, and each size list holds a single zero entry for label 0.
  for (const auto* layer : {&g.occ, &g.bld, &g.node, &g.node_block, &g.land_comp, &g.sea_comp, &g.base_comp})
    EXPECT_EQ(*layer, Labels(10, 0));
  for (const auto* sizes : {&g.land_comp_size, &g.sea_comp_size, &g.base_comp_size})
    EXPECT_EQ(*sizes, Labels{0});
  // A new grid has no labels yet, so the first reader must relabel.
  EXPECT_TRUE(g.comp_dirty);
  EXPECT_EQ(g.version, 0u);
  EXPECT_EQ(g.base_comp_size_gen, 0u);
  EXPECT_TRUE(g.changed.empty());

  // Nine codes are fewer than the 5 * 2 tiles, so construction fails.
  map.tiles.resize(9);
  EXPECT_THROW(NavGrid{map}, data::util::Fatal);
}

TEST(NavGrid, TellsPassabilityPerDomain) {
  NavGrid g = nav_grid({
      ".~MO",
      "RU#F",
      "B.W=",
  });
  struct Case {
    Domain d;
    double x, z;
    bool pass;
    const char* what;
  };
  const std::vector<Case> cases = {
      {Domain::land, 0.5, 0.5, true, "grass"},
      {Domain::land, -0.5, 0.5, false, "floor of -0.5 is column -1"},
      {Domain::land, 3.999, 0.5, true, "just short of the width: last column (oil)"},
      {Domain::land, 4.0, 0.5, false, "the width itself"},
      {Domain::land, NaN, 0.5, false, "NaN column"},
      {Domain::land, 0.5, NaN, false, "NaN row"},
      {Domain::land, 1.5, 0.5, false, "water"},
      {Domain::land, 2.5, 0.5, false, "metal node blocks"},
      {Domain::land, 0.5, 1.5, true, "rare node does not block"},
      {Domain::land, 1.5, 1.5, true, "ruins do not block"},
      {Domain::land, 2.5, 1.5, false, "mountain"},
      {Domain::land, 3.5, 1.5, false, "forest"},
      {Domain::land, 0.5, 2.5, false, "non-walkable building"},
      {Domain::land, 2.5, 2.5, true, "walkable building"},
      {Domain::sea, 1.5, 0.5, true, "shallow water"},
      {Domain::sea, 3.5, 2.5, true, "deep water"},
      {Domain::sea, 0.5, 0.5, false, "land for a ship"},
      {Domain::air, 0.5, 2.5, true, "air over a building"},
      {Domain::air, 1.5, 0.5, true, "air over water"},
      {Domain::air, 2.5, 1.5, true, "air over a mountain"},
      {Domain::air, -0.5, 0.5, false, "air off the grid"},
      {Domain::air, 0.5, 3.0, false, "air below the last row"},
      {Domain::air, NaN, NaN, false, "air at NaN"},
  };
  // passable_at floors each coordinate to a tile, so 3.999 is column 3 and 4.0 is the column past
  // the edge. NaN and off-grid points are refused in every domain.
  for (const auto& c : cases) EXPECT_EQ(g.passable_at(c.d, c.x, c.z), c.pass) << c.what;

  // A metal node on water blocks land movement there, never ships.
  g.set_node(77, NodeKind::metal, 1, 0, 1);
  EXPECT_TRUE(g.passable_at(Domain::sea, 1.5, 0.5));
  // Tile (1, 0) is index 1. The node is recorded there as blocking, while sea passability stays
  // unchanged.
  EXPECT_EQ(g.node_block[1], 77);
}

TEST(NavGrid, MarksNodesOverTheirFootprintOnTheGrid) {
  NavGrid g = nav_grid({"....", "....", "...."});
  g.set_node(5, NodeKind::metal, 2, 1, 3);  // runs off the right and bottom edges
  g.set_node(6, NodeKind::oil, -1, -1, 2);  // only tile (0, 0) is on the grid
  g.set_node(7, NodeKind::rare, 0, 2, 0);   // no tiles
  // Node 5 spans x 2..4 and z 1..3, clipped to x 2..3 and z 1..2, which gives tiles 6, 7, 10 and
  // 11. Only node 5 appears in node_block.
  EXPECT_EQ(g.node, (Labels{6, 0, 0, 0, 0, 0, 5, 5, 0, 0, 5, 5}));
  EXPECT_EQ(g.node_block, (Labels{0, 0, 0, 0, 0, 0, 5, 5, 0, 0, 5, 5}));
  // Marking nodes neither bumps version nor queues tiles.
  EXPECT_EQ(g.version, 0u);
  EXPECT_TRUE(g.changed.empty());

  EXPECT_TRUE(g.in_bounds(0, 0));
  EXPECT_TRUE(g.in_bounds(3, 2));
  EXPECT_FALSE(g.in_bounds(4, 0));
  EXPECT_FALSE(g.in_bounds(0, 3));
  EXPECT_FALSE(g.in_bounds(-1, 1));
  // The lowest int64 row is refused rather than wrapped onto the grid.
  EXPECT_FALSE(g.in_bounds(1, std::numeric_limits<std::int64_t>::min()));
}

TEST(NavGrid, SetsAndClearsBuildingsQueueingOccupancySwitches) {
  constexpr std::int32_t BIG = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t LOW = std::numeric_limits<std::int32_t>::min();
  struct Step {
    std::uint32_t id;
    std::int32_t x, z, size;
    bool walkable, place;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    Labels occ, bld;
    std::vector<std::size_t> changed;
  };
  const Labels none(9, 0);
  // Size 2 at (1, 1) covers tiles 4, 5, 7 and 8. From LOW, LOW + BIG is -1, so that footprint ends
  // before column 0. The queue gets only tiles whose occupancy switched: building 5 takes tile 4,
  // which 4 already blocks, so tile 4 is queued once. Clearing 4 then queues 0, 1 and 3, but not
  // tile 4, which is now 5's.
  const std::vector<Case> cases = {
      {"walkable sets bld only", {{4, 1, 1, 2, true, true}}, none, {0, 0, 0, 0, 4, 4, 0, 4, 4}, {}},
      {"non-walkable",
       {{4, 1, 1, 2, false, true}},
       {0, 0, 0, 0, 4, 4, 0, 4, 4},
       {0, 0, 0, 0, 4, 4, 0, 4, 4},
       {4, 5, 7, 8}},
      {"size 0", {{4, 1, 1, 0, false, true}}, none, none, {}},
      {"negative size", {{4, 1, 1, -3, false, true}}, none, none, {}},
      {"wholly off the grid", {{4, 3, 0, 2, false, true}, {4, -2, -2, 2, false, true}}, none, none, {}},
      {"huge footprint clipped to the grid",
       {{4, 0, 0, BIG, false, true}},
       Labels(9, 4),
       Labels(9, 4),
       {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"huge footprint from far away", {{4, LOW, LOW, BIG, false, true}}, none, none, {}},
      {"clearing keeps another building's tiles",
       {{4, 0, 0, 2, false, true}, {5, 1, 1, 2, false, true}, {4, 0, 0, 2, false, false}},
       {0, 0, 0, 0, 5, 5, 0, 5, 5},
       {0, 0, 0, 0, 5, 5, 0, 5, 5},
       {0, 1, 3, 4, 5, 7, 8, 0, 1, 3}},
      {"clearing a walkable building", {{4, 0, 0, 2, true, true}, {4, 0, 0, 2, true, false}}, none, none, {}},
      {"place then remove queues each tile twice",
       {{4, 0, 0, 1, false, true}, {4, 0, 0, 1, false, false}},
       none,
       none,
       {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NavGrid g = nav_grid({"...", "...", "..."});
    // version counts every call, even calls that touch no tile.
    for (const auto& s : c.steps) g.set_building(s.id, s.x, s.z, s.size, s.walkable, s.place);
    EXPECT_EQ(g.occ, c.occ);
    EXPECT_EQ(g.bld, c.bld);
    EXPECT_EQ(g.changed, c.changed);
    EXPECT_EQ(g.version, c.steps.size());
    EXPECT_TRUE(g.comp_dirty);  // labels untouched until a reader refreshes
    EXPECT_EQ(g.land_comp, none);
  }
}

TEST(NavGrid, FullRelabelNumbersComponentsByTheirLowestTile) {
  NavGrid g = nav_grid({
      "..~..",
      "~~~..",
      "B.~~~",
      ".#...",
  });
  // Components are numbered in the order of their lowest tile, so the first open tile in scan
  // order gets label 1.
  g.refresh_components();
  EXPECT_FALSE(g.comp_dirty);
  EXPECT_EQ(g.base_comp_size_gen, 1u);
  EXPECT_EQ(g.land_comp, (Labels{1, 1, 0, 2, 2, 0, 0, 0, 2, 2, 0, 3, 0, 0, 0, 4, 0, 5, 5, 5}));
  EXPECT_EQ(g.land_comp_size, (Labels{0, 2, 4, 1, 1, 3}));
  EXPECT_EQ(g.sea_comp, (Labels{0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(g.sea_comp_size, (Labels{0, 7}));
  // The land masses as they would be without buildings.
  EXPECT_EQ(g.base_comp, (Labels{1, 1, 0, 2, 2, 0, 0, 0, 2, 2, 3, 3, 0, 0, 0, 3, 0, 4, 4, 4}));
  EXPECT_EQ(g.base_comp_size, (Labels{0, 2, 4, 3, 3}));

  // Asked for air, comp gives the same label as for land at this tile.
  EXPECT_EQ(g.comp(Domain::air, 17), 5);
  EXPECT_EQ(g.comp(Domain::land, 17), 5);
  EXPECT_EQ(g.comp(Domain::sea, 2), 1);
  EXPECT_EQ(g.comp(Domain::sea, 17), 0);
  // The grid has 20 tiles, so tile 20 is out of range and the call is fatal.
  EXPECT_THROW(g.comp(Domain::land, 20), data::util::Fatal);
  EXPECT_THROW(g.is_pocket(20), data::util::Fatal);

  // Working buffers keep their size; the relabel reuses them.
  EXPECT_EQ(g.mask.size(), 20u);
  EXPECT_GE(g.stack.capacity(), 20u);
}

TEST(NavGrid, RelabelsFullyAfterMoreThanTwentyThousandQueuedSwitches) {
  // With extra 0, exactly 20000 switches are queued and repaired. With extra 1 the count passes
  // 20000 and forces a full relabel.
  for (const std::size_t extra : {0, 1}) {
    NavGrid g = nav_grid({"....", "...."});
    g.refresh_components();
    for (int i = 0; i < 10000; ++i) {
      g.set_building(9, 1, 0, 1, false, true);
      g.set_building(9, 1, 0, 1, false, false);
    }
    if (extra) g.set_building(9, 1, 0, 1, false, true);
    ASSERT_EQ(g.changed.size(), 20000 + extra);
    g.refresh_components();
    EXPECT_EQ(g.base_comp_size_gen, 1 + extra) << extra;  // a full relabel counts itself
    EXPECT_TRUE(g.changed.empty());
    // Only the extra run leaves building 9 on tile 1, so seven of the eight tiles remain in tile
    // 0's mass.
    EXPECT_EQ(g.land_comp_size[g.land_comp[0]], extra ? 7 : 8);
  }
}

TEST(NavGrid, RefreshRepairsQueuedChangesAndForestFellingForcesAFullRelabel) {
  NavGrid g = nav_grid({"...", "...", "..."});
  // The comma operator refreshes first, then copies the labels.
  const Labels before = (g.refresh_components(), g.land_comp);
  const Labels sizes = g.land_comp_size;
  g.set_building(3, 1, 1, 1, false, true);
  g.set_building(3, 1, 1, 1, false, false);
  // A place and a removal on one tile leave the labels and sizes as before, repaired without a
  // full relabel.
  g.refresh_components();
  EXPECT_EQ(g.land_comp, before);
  EXPECT_EQ(g.land_comp_size, sizes);
  EXPECT_EQ(g.base_comp_size_gen, 1u);

  // Felled forest and exhausted nodes set the dirty flag.
  for (std::int32_t x = 0; x < 3; ++x)
    g.set_building(4 + x, x, 1, 1, false, true);  // a wall across the middle
  // Setting the flag forces the next reader into a full relabel, which sees the middle row as a
  // wall.
  g.comp_dirty = true;
  // Tile 8 is in the bottom row, whose lowest tile comes after the top row's, so it gets label 2.
  // The two parts have sizes 3 and 3.
  EXPECT_EQ(g.comp(Domain::land, 8), 2);
  EXPECT_EQ(g.base_comp_size_gen, 2u);
  EXPECT_EQ(g.land_comp_size, (Labels{0, 3, 3}));
}

// One row of land, `wall` a building: the parts on either side are sealed
// from each other but belong to one land mass.
NavGrid strip(std::size_t length, std::int32_t wall) {
  GameMap map;
  map.w = length;
  map.h = 1;
  map.tiles.assign(length, data::map::terrain::TILE_GRASS);
  NavGrid g(map);
  // A wall past the strip's end, as in the 63-tile island case, places nothing, so the whole strip
  // stays one area.
  g.set_building(1, wall, 0, 1, false, true);
  return g;
}

TEST(NavGrid, PocketsAreSmallAreasSealedInsideASizeableLandMass) {
  struct Case {
    std::size_t length;
    std::int32_t wall;
    std::size_t tile;
    bool pocket;
    const char* what;
  };
  // A wall at 63 leaves tiles 0 to 62 (63 tiles) on one side and 64 onward on the other. The cases
  // bracket the rule: 63 sealed tiles in a 128-tile mass form a pocket, but 64 tiles, or a
  // 127-tile mass, do not.
  const std::vector<Case> cases = {
      {128, 63, 0, true, "63 tiles sealed in a mass of 128"},
      {128, 63, 100, false, "the 64 tiles on the other side"},
      {129, 64, 0, false, "64 tiles sealed in a mass of 129"},
      {127, 63, 0, false, "63 tiles in a mass of 127"},
      {63, 70, 0, false, "an island of 63 tiles"},
      {128, 63, 63, false, "the building tile itself has no land label"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip(c.length, c.wall).is_pocket(c.tile), c.pocket) << c.what;
}

}  // namespace

}  // namespace nav_grid_test
