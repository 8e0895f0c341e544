// Homeland and random starts on the Earth map, and the start areas.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/src/data/nations.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/map/world_data.hpp"
#include "data/src/map/world_gen.hpp"
#include "data/src/map/world_starts.hpp"
#include "data/src/map/world_survey.hpp"
#include "data/tests/map_fixture.hpp"

namespace worldgen_starts_test {

namespace {

namespace wd = data::map::world;
namespace g = data::map::genkit;
namespace t = data::map::terrain;
namespace mg = data::map::mapgen;
using map_fixture::make_ground;

// Tests how player starts are placed on the Earth map: random_starts, homeland_starts, and the
// start-area passes start_resources and clear_starts. Small grounds built by make_ground check the
// fallbacks and size thresholds directly. One generated world terrain is built once and shared by
// the WorldStarts cases, which check spacing, nation order and repeatability. dist is the
// straight-line distance between two starts on x and z, used for the forty-tile spacing checks.
double dist(const t::Start& a, const t::Start& b) { return std::hypot(a.x - b.x, a.z - b.z); }

TEST(WorldRandomStarts, NoUsableSiteSpreadsThePlayersAlongTheMiddleRow) {
  wd::Ground gr = make_ground(1080, 540, [](auto, auto) { return t::TILE_DEEP_WATER; });
  const std::vector<t::Start> starts = wd::random_starts(gr, 3);
  // With no usable site, players are spread evenly along the middle row: on a 1080 x 540 map,
  // three players sit at 1080 x 1/4, 2/4 and 3/4, which gives 270, 540 and 810, all on row 540 / 2
  // = 270.
  EXPECT_EQ(starts, (std::vector<t::Start>{{270, 270}, {540, 270}, {810, 270}}));
  // Zero players gives an empty list, not a fallback row.
  EXPECT_TRUE(wd::random_starts(gr, 0).empty());
  // Homelands with no usable site fall back to their rounded centres.
  const std::vector<t::Start> home = wd::homeland_starts(gr, {"french", "japanese"}, 2);
  EXPECT_EQ(home, (std::vector<t::Start>{{492, 162}, {1059, 144}}));
}

TEST(WorldRandomStarts, LandMassNeedsTwentyFiveHundredTiles) {
  // A 50 x 50 island, whole or less one far corner tile.
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "2500 tiles" : "2499 tiles");
    // The island spans x 30..79 and y 25..74, so it has 50 x 50 = 2500 tiles; dropping corner tile
    // (30, 25) leaves 2499.
    wd::Ground gr = make_ground(120, 100, [&](std::int32_t x, std::int32_t y) {
      const bool in = x >= 30 && x < 80 && y >= 25 && y < 75 && (whole || !(x == 30 && y == 25));
      return in ? t::TILE_GRASS : t::TILE_DEEP_WATER;
    });
    const std::vector<t::Start> starts = wd::random_starts(gr, 2);
    // This is the fallback spread for this ground: 120 / 3 gives x = 40 and 80, and 100 / 2 gives
    // row 50.
    const std::vector<t::Start> spread{{40, 50}, {80, 50}};
    if (whole) {
      for (const t::Start& s : starts) {
        EXPECT_GE(wd::site_quality(gr, static_cast<std::int32_t>(s.x), static_cast<std::int32_t>(s.z)), 0);
      }
      // At 2500 tiles the mass qualifies, so the starts are real sites, which differ from the
      // evenly spaced fallback.
      EXPECT_NE(starts, spread);
    } else {
      // site_quality accepts the island's centre, random starts do not.
      EXPECT_GE(wd::site_quality(gr, 55, 50), 0);
      // At 2499 tiles the mass is below the random-start minimum, so the fallback spread is used
      // even though a usable site exists.
      EXPECT_EQ(starts, spread);
    }
  }
}

// One medium Earth terrain, surveyed, shared by the homeland cases.
class WorldStarts : public testing::Test {
 protected:
  // Builds the world once with a fixed seed so every case sees the same ground; the heap object is
  // deleted in TearDownTestSuite.
  static void SetUpTestSuite() {
    mg::MapGenOptions o;
    o.map_type = t::MapType::world;
    o.seed = 1;
    o.rares = ::data::data::nations::rare_resource_ids();
    terrain_ = new wd::WorldTerrain(wd::world_terrain(o));
  }
  static void TearDownTestSuite() {
    delete terrain_;
    terrain_ = nullptr;
  }
  // The ground is shared by every case in the suite, so anything a call caches on it, such as the
  // memo that site_quality writes, carries over between cases.
  static wd::Ground& ground() { return terrain_->ground; }
  static wd::WorldTerrain* terrain_;
};
wd::WorldTerrain* WorldStarts::terrain_ = nullptr;

TEST_F(WorldStarts, TwoPlayersOfOneNationStartAtLeastFortyApart) {
  for (const char* id : {"russians", "british", "chinese"}) {
    SCOPED_TRACE(id);
    const std::vector<t::Start> alone = wd::homeland_starts(ground(), {id}, 1);
    const std::vector<t::Start> pair = wd::homeland_starts(ground(), {id, id}, 2);
    ASSERT_EQ(pair.size(), 2u);
    // Two players of one nation must still end up at least 40 tiles apart.
    EXPECT_GE(dist(pair[0], pair[1]), 40);
    // Equal losses: the first of the pair moves, the second keeps the best site.
    EXPECT_EQ(pair[1], alone[0]);
  }
}

TEST_F(WorldStarts, TwelveNationsAreSpreadAndKeepTheirOrder) {
  const std::vector<std::string> ids = {"americans", "mexicans", "british",   "french",
                                        "spanish",   "germans",  "italians",  "greeks",
                                        "turks",     "russians", "egyptians", "chinese"};
  // Twelve ids for twelve players, so every player gets a homeland start and none needs a random
  // one.
  const std::vector<t::Start> starts = wd::homeland_starts(ground(), ids, 12);
  ASSERT_EQ(starts.size(), 12u);
  for (std::size_t a = 0; a < 12; ++a) {
    // All 66 pairs are checked, not just neighbours in the list.
    for (std::size_t b = a + 1; b < 12; ++b) EXPECT_GE(dist(starts[a], starts[b]), 40) << a << " " << b;
  }
  // The Americans start in North America, the Chinese in eastern Asia.
  EXPECT_LT(starts[0].x, 400);
  // Index 11 is the Chinese entry, so this also checks that the result keeps the order of ids.
  EXPECT_GT(starts[11].x, 800);
}

TEST_F(WorldStarts, UnknownAndMissingNationsTakeRandomStartsAlike) {
  const std::vector<t::Start> none = wd::homeland_starts(ground(), {}, 3);
  // An empty string and unknown ids behave exactly like passing no ids at all.
  const std::vector<t::Start> unknown = wd::homeland_starts(ground(), {"atlanteans", "", "lemurians"}, 3);
  EXPECT_EQ(none, unknown);
  // A homeland table row and an unknown id mix: the known nation keeps its homeland start.
  const std::vector<t::Start> mixed = wd::homeland_starts(ground(), {"egyptians", "atlanteans"}, 2);
  const std::vector<t::Start> egypt = wd::homeland_starts(ground(), {"egyptians"}, 1);
  // The Egyptian start is compared only when the two starts are at least 40 apart; otherwise it
  // may have been moved to keep the spacing.
  if (dist(mixed[0], mixed[1]) >= 40) {
    EXPECT_EQ(mixed[0], egypt[0]);
  }
}

TEST_F(WorldStarts, RandomStartsAreUsableSitesOnLargeMasses) {
  const std::vector<t::Start> starts = wd::random_starts(ground(), 8);
  ASSERT_EQ(starts.size(), 8u);
  for (const t::Start& s : starts) {
    const auto x = static_cast<std::int32_t>(s.x), y = static_cast<std::int32_t>(s.z);
    EXPECT_GE(wd::site_quality(ground(), x, y), 0);
    // Labels are read at index (y - 1) x 1080 + (x - 1), which is the tile up and to the left of
    // the start corner.
    const std::int32_t lab = ground().masses.labels[static_cast<std::size_t>(y - 1) * 1080 + x - 1];
    EXPECT_GE(ground().masses.sizes[lab], 2500u);
  }
  // Two calls on the same ground give the same starts.
  EXPECT_EQ(starts, wd::random_starts(ground(), 8));
}

TEST(WorldStartAreas, FishNeedThirtyOneWaterTilesInTheSquare) {
  // A start on open grass with a lake of 30 or 31 tiles 7 to 11 tiles east.
  for (const int lake : {30, 31}) {
    SCOPED_TRACE(lake);
    g::MapDraft d(60, 60, 5, 5, t::Biome::temperate);
    d.rares = ::data::data::nations::rare_resource_ids();
    for (auto& c : d.tiles) c = t::TILE_GRASS;
    int placed = 0;
    // Fills a block 5 tiles wide (x 37..41) row by row from y = 27; 30 tiles fill exactly rows
    // 27..32.
    for (std::int32_t y = 27; y < 33 && placed < lake; ++y) {
      for (std::int32_t x = 37; x < 42 && placed < lake; ++x, ++placed)
        d.tiles[d.idx(x, y)] = t::TILE_SHALLOW_WATER;
    }
    // The 31st tile has no room in the block, so it goes at (37, 33), keeping the lake connected.
    if (placed < lake) d.tiles[d.idx(37, 33)] = t::TILE_SHALLOW_WATER;
    d.starts = {{30, 30}};
    // The lake lies 37 - 30 = 7 to 41 - 30 = 11 tiles east of the start at (30, 30).
    wd::start_resources(d, t::Distribution::clustered);
    const auto fish = std::count_if(d.nodes.begin(), d.nodes.end(),
                                    [](const t::MapNode& n) { return n.kind == t::NodeKind::fish; });
    if (lake == 30) {
      // A lake of 30 water tiles gets no fish node; one more tile is enough to get at least one.
      EXPECT_EQ(fish, 0);
    } else {
      EXPECT_GE(fish, 1);
    }
    // Clustered: no oil next to the start.
    EXPECT_EQ(std::count_if(d.nodes.begin(), d.nodes.end(),
                            [](const t::MapNode& n) { return n.kind == t::NodeKind::oil; }),
              0);
  }
}

TEST(WorldStartAreas, ClearingTurnsCloseForestMountainSandAndSnowToPlainLand) {
  g::MapDraft d(40, 40, 5, 5, t::Biome::temperate);
  d.starts = {{20, 20}};
  struct Case {
    std::uint8_t code;
    std::int32_t x;  // tile (x, 19): centre distance x + 0.5 - 20 (plus 0.5 vertically)
    bool cleared;
  };
  // Tile centres lie about x + 0.5 - 20 from the start: a forest at 28 (8.5) is cleared but one at
  // 29 (9.5) is not; the limits for mountain, sand and snow fall between 7.5 and 8.5, 5.5 and 6.5,
  // and 4.5 and 5.5. Water next to the start is never cleared.
  const std::vector<Case> cases = {
      {t::TILE_FOREST, 28, true},    {t::TILE_FOREST, 29, false}, {t::TILE_MOUNTAIN, 27, true},
      {t::TILE_MOUNTAIN, 28, false}, {t::TILE_SAND, 25, true},    {t::TILE_SAND, 26, false},
      {t::TILE_SNOW, 24, true},      {t::TILE_SNOW, 25, false},   {t::TILE_SHALLOW_WATER, 21, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.code) << " at " << c.x);
    // The tiles are reset each case because clear_starts changed the previous case's tile;
    // elevation is set only on the tile under test.
    for (auto& v : d.tiles) v = t::TILE_GRASS;
    d.tiles[d.idx(c.x, 19)] = c.code;
    d.elev[d.idx(c.x, 19)] = 0.5f;
    wd::clear_starts(d);
    EXPECT_EQ(d.tiles[d.idx(c.x, 19)] != c.code, c.cleared);
    if (c.cleared) {
      // A cleared tile's elevation goes from 0.5 to exactly 0.54.
      EXPECT_EQ(d.elev[d.idx(c.x, 19)], 0.54f);
    }
  }
}

}  // namespace

}  // namespace worldgen_starts_test
