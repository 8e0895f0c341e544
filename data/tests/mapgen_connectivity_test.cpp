// Land connectivity: joining the land of a region, and corridors between
// starts.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/map/genkit.hpp"
#include "data/src/map/land_connectivity.hpp"
#include "data/src/map/terrain.hpp"

namespace mapgen_connectivity_test {

namespace {

namespace g = data::map::genkit;
namespace t = data::map::terrain;

g::MapDraft water_draft(std::int32_t w, std::int32_t h) {
  return g::MapDraft(w, h, 1, 0, t::Biome::temperate);
}

void paint(g::MapDraft& d, std::int32_t x0, std::int32_t z0, std::int32_t x1, std::int32_t z1,
           std::uint8_t code) {
  for (std::int32_t z = z0; z <= z1; ++z) {
    for (std::int32_t x = x0; x <= x1; ++x) d.tiles[d.idx(x, z)] = code;
  }
}

std::size_t walkable_components(const g::MapDraft& d) {
  return g::components(d.w, d.h, [&](std::int32_t i) { return t::is_walkable_tile(d.tiles[i]); })
             .sizes.size() -
         1;
}

// Indices of tiles whose code differs.
std::vector<std::size_t> changed(const std::vector<std::uint8_t>& before,
                                 const std::vector<std::uint8_t>& after) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] != after[i]) out.push_back(i);
  }
  return out;
}

// A 40 x 20 sea with the main mass in columns 0..9 and an island of `size`
// tiles in rows 9 and 10 from column 20 on.
g::MapDraft island_fixture(int size) {
  g::MapDraft d = water_draft(40, 20);
  paint(d, 0, 0, 9, 19, t::TILE_GRASS);
  for (int k = 0; k < size; ++k) d.tiles[d.idx(20 + k / 2, 9 + k % 2)] = t::TILE_GRASS;
  return d;
}

TEST(UnifyLand, OneMassPerRegionChangesNothing) {
  g::MapDraft d = water_draft(30, 20);
  paint(d, 2, 2, 20, 15, t::TILE_GRASS);
  paint(d, 5, 5, 7, 7, t::TILE_FOREST);
  const auto before = d.tiles;
  g::unify_land(d, std::vector<std::int32_t>(600, 0));
  EXPECT_EQ(d.tiles, before);
}

TEST(UnifyLand, SpecksBecomeForestLargerIslandsAreJoined) {
  {
    g::MapDraft d = island_fixture(13);
    const auto before = d.tiles;
    g::unify_land(d, std::vector<std::int32_t>(800, 0));
    const auto diff = changed(before, d.tiles);
    ASSERT_EQ(diff.size(), 13u);
    for (std::size_t i : diff) EXPECT_EQ(d.tiles[i], t::TILE_FOREST);
  }
  {
    g::MapDraft d = island_fixture(14);
    const auto before = d.tiles;
    g::unify_land(d, std::vector<std::int32_t>(800, 0));
    // The cheapest way is straight across the ten water tiles of the gap.
    const auto diff = changed(before, d.tiles);
    EXPECT_EQ(diff.size(), 10u);
    for (std::size_t i : diff) {
      EXPECT_EQ(d.tiles[i], t::TILE_GRASS);
      EXPECT_GE(d.elev[i], 0.54f);
    }
    EXPECT_EQ(walkable_components(d), 1u);
  }
}

TEST(UnifyLand, DigsTheCheapestKindOfTerrain) {
  struct Case {
    const char* name;
    std::uint8_t row9;   // strip in row 9 between island and mass
    std::uint8_t row10;  // strip in row 10
    int dug_row;         // the row the path runs along
  };
  const Case cases[] = {
      {"forest before water", t::TILE_FOREST, t::TILE_DEEP_WATER, 9},
      {"water before mountain", t::TILE_MOUNTAIN, t::TILE_SHALLOW_WATER, 10},
      {"forest before mountain", t::TILE_MOUNTAIN, t::TILE_FOREST, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g::MapDraft d = island_fixture(14);
    paint(d, 10, 9, 19, 9, c.row9);
    paint(d, 10, 10, 19, 10, c.row10);
    const auto before = d.tiles;
    g::unify_land(d, std::vector<std::int32_t>(800, 0));
    const auto diff = changed(before, d.tiles);
    ASSERT_EQ(diff.size(), 10u);
    for (std::size_t i : diff) EXPECT_EQ(static_cast<int>(i) / 40, c.dug_row);
    EXPECT_EQ(walkable_components(d), 1u);
  }
}

TEST(UnifyLand, JoinsOnlyWithinARegion) {
  // The island's own region holds no other land: it is that region's main
  // mass and stays as it is.
  {
    g::MapDraft d = island_fixture(14);
    std::vector<std::int32_t> region(800, 0);
    for (std::int32_t z = 0; z < 20; ++z) {
      for (std::int32_t x = 15; x < 40; ++x) region[d.idx(x, z)] = 1;
    }
    const auto before = d.tiles;
    g::unify_land(d, region);
    EXPECT_EQ(d.tiles, before);
  }
  // Same region as the mass but cut off from it by a strip of another
  // region: the search runs out and nothing changes.
  {
    g::MapDraft d = island_fixture(14);
    std::vector<std::int32_t> region(800, 0);
    for (std::int32_t z = 0; z < 20; ++z) region[d.idx(15, z)] = 1;
    const auto before = d.tiles;
    g::unify_land(d, region);
    EXPECT_EQ(d.tiles, before);
  }
}

TEST(UnifyLand, NeverDigsUnderANodeFootprint) {
  // A metal node's footprint lies across the gap; the path goes round it.
  g::MapDraft d = island_fixture(14);
  d.add_node(t::NodeKind::metal, 14, 8, std::nullopt, false);
  const auto fp = d.node_footprints();
  g::unify_land(d, std::vector<std::int32_t>(800, 0));
  for (std::size_t i = 0; i < fp.size(); ++i) {
    if (fp[i]) {
      EXPECT_EQ(d.tiles[i], t::TILE_DEEP_WATER);
    }
  }
  EXPECT_EQ(walkable_components(d), 1u);
}

// Two grass blobs around starts (10, 15) and (50, 15) in a 60 x 30 sea.
g::MapDraft two_shores() {
  g::MapDraft d = water_draft(60, 30);
  paint(d, 5, 10, 15, 20, t::TILE_GRASS);
  paint(d, 45, 10, 55, 20, t::TILE_GRASS);
  d.starts = {{10, 15}, {50, 15}};
  return d;
}

bool starts_joined(const g::MapDraft& d) {
  const auto c = g::components(d.w, d.h, [&](std::int32_t i) { return t::is_walkable_tile(d.tiles[i]); });
  const auto label = [&](const t::Start& s) {
    return c.labels[d.idx(static_cast<int>(s.x), static_cast<int>(s.z))];
  };
  for (const t::Start& s : d.starts) {
    if (label(s) != label(d.starts.front())) return false;
  }
  return true;
}

TEST(EnsureConnectivity, NothingToDoLeavesTheDraftAlone) {
  struct Case {
    const char* name;
    std::vector<t::Start> starts;
  };
  const Case cases[] = {
      {"no start", {}},
      {"one start", {{10, 15}}},
      {"starts already joined", {{6, 11}, {10, 15}, {14, 19}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g::MapDraft d = two_shores();
    d.starts = c.starts;
    const auto before = d.tiles;
    int asked = 0;
    g::ensure_connectivity(d, std::vector<std::uint8_t>(d.tiles.size(), 0), [&](std::int32_t) {
      ++asked;
      return true;
    });
    EXPECT_EQ(d.tiles, before);
    EXPECT_EQ(asked, 0);
  }
}

TEST(EnsureConnectivity, DigsAStraightCorridorThreeTilesWide) {
  g::MapDraft d = two_shores();
  const auto before = d.tiles;
  g::ensure_connectivity(d, std::vector<std::uint8_t>(d.tiles.size(), 0), nullptr);
  EXPECT_TRUE(starts_joined(d));
  const auto diff = changed(before, d.tiles);
  EXPECT_EQ(diff.size(), 29u * 3);  // the water of columns 16..44 in rows 14..16
  for (std::size_t i : diff) {
    EXPECT_GE(i / 60, 14u);
    EXPECT_LE(i / 60, 16u);
    EXPECT_EQ(d.tiles[i], t::TILE_GRASS);
    EXPECT_GE(d.elev[i], 0.54f);
  }
}

TEST(EnsureConnectivity, RespectsPermissionFootprintsAndTheEdge) {
  {
    SCOPED_TRACE("permission refused everywhere");
    g::MapDraft d = two_shores();
    const auto before = d.tiles;
    g::ensure_connectivity(d, std::vector<std::uint8_t>(d.tiles.size(), 0),
                           [](std::int32_t) { return false; });
    EXPECT_EQ(d.tiles, before);
  }
  {
    SCOPED_TRACE("a wall of footprints: gives up, start stays cut off");
    g::MapDraft d = two_shores();
    std::vector<std::uint8_t> fp(d.tiles.size(), 0);
    for (std::int32_t z = 0; z < 30; ++z) fp[d.idx(30, z)] = 1;
    g::ensure_connectivity(d, fp, nullptr);
    for (std::int32_t z = 0; z < 30; ++z) EXPECT_EQ(d.tiles[d.idx(30, z)], t::TILE_DEEP_WATER);
    EXPECT_FALSE(starts_joined(d));
    EXPECT_TRUE(t::is_walkable_tile(d.tiles[d.idx(29, 15)]));  // dug up to the wall
  }
  {
    SCOPED_TRACE("starts on the edge row: the outermost ring stays");
    g::MapDraft d = water_draft(60, 30);
    paint(d, 5, 0, 15, 5, t::TILE_GRASS);
    paint(d, 45, 0, 55, 5, t::TILE_GRASS);
    d.starts = {{10, 0.5}, {50, 0.5}};
    g::ensure_connectivity(d, std::vector<std::uint8_t>(d.tiles.size(), 0), nullptr);
    for (std::int32_t x = 16; x < 45; ++x) {
      EXPECT_EQ(d.tiles[d.idx(x, 0)], t::TILE_DEEP_WATER);
      EXPECT_EQ(d.tiles[d.idx(x, 1)], t::TILE_GRASS);
    }
    EXPECT_TRUE(starts_joined(d));
  }
}

TEST(EnsureConnectivity, JoinsEveryStartToTheNearestReachedOne) {
  // The third shore is nearer the second start than the first: its corridor
  // runs to the second, and the water on the line to the first stays.
  g::MapDraft d = water_draft(100, 40);
  paint(d, 5, 10, 15, 20, t::TILE_GRASS);
  paint(d, 45, 10, 55, 20, t::TILE_GRASS);
  paint(d, 75, 20, 85, 30, t::TILE_GRASS);
  d.starts = {{10, 15}, {50, 15}, {80, 25}};
  g::ensure_connectivity(d, std::vector<std::uint8_t>(d.tiles.size(), 0), nullptr);
  EXPECT_TRUE(starts_joined(d));
  EXPECT_EQ(d.tiles[d.idx(30, 18)], t::TILE_DEEP_WATER);
  EXPECT_EQ(d.tiles[d.idx(65, 20)], t::TILE_GRASS);
}

}  // namespace

}  // namespace mapgen_connectivity_test
