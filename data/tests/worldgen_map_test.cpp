// The Earth map as a whole: stable results, seeds, sizes and homelands.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "data/src/data/nations.hpp"
#include "data/src/map/digest.hpp"
#include "data/src/map/mapgen.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/map/world_data.hpp"
#include "data/src/map/world_gen.hpp"
#include "data/src/map/world_starts.hpp"
#include "data/tests/sanitized.hpp"

namespace worldgen_map_test {

namespace {

namespace wd = data::map::world;
namespace t = data::map::terrain;
namespace mg = data::map::mapgen;

using data::map::digest::map_digest;

mg::MapGenOptions world(double seed, std::size_t players = 1) {
  mg::MapGenOptions o;
  o.map_type = t::MapType::world;
  o.size = t::MapSize::medium;
  o.seed = seed;
  o.players = players;
  o.rares = ::data::data::nations::rare_resource_ids();
  return o;
}

const std::vector<std::string> TWELVE = {"americans", "mexicans", "british",   "french",
                                         "spanish",   "germans",  "italians",  "greeks",
                                         "turks",     "russians", "egyptians", "chinese"};

// Generating twice from identical options must give equal maps, and each case pins a digest of the
// result. The two cases differ only in random_starts, so each start mode has its own expected
// digest.
TEST(WorldMap, MediumMapDigestsAreStable) {
  struct Case {
    const char* name;
    bool random;
    std::uint64_t digest;
  };
  for (const Case c : {Case{"twelve nations", false, 0x699d6d5c7f79a715ULL},
                       Case{"random starts", true, 0xe85449b6b0850f6fULL}}) {
    SCOPED_TRACE(c.name);
    mg::MapGenOptions o = world(1, 12);
    o.nation_ids = TWELVE;
    o.random_starts = c.random;
    const t::GameMap a = mg::generate_map(o);
    const t::GameMap b = mg::generate_map(o);
    EXPECT_EQ(a, b);
    // On failure the actual digest is printed in hex, in the same form as the constants above.
    EXPECT_EQ(map_digest(a), c.digest) << std::hex << map_digest(a);
    EXPECT_EQ(a.w, 1080u);
    EXPECT_EQ(a.h, 540u);
    EXPECT_EQ(a.starts.size(), 12u);
    // The height grid has one more sample than tiles in each direction: 1080 + 1 by 540 + 1.
    EXPECT_EQ(a.heights.size(), 1081u * 541u);
    EXPECT_EQ(a.map_type, t::MapType::world);
  }
}

// The land grid is traced with 23 and 24 tiles on each side of the size cutoff. Rows 2, 5 and 8
// are separated by untouched rows, and column 0 stays untouched, so each painted run forms its own
// region.
TEST(WorldMap, SpecksSinkAndPuddlesFillUnlessPaintedByBridgesOrStraits) {
  const std::int32_t w = 40, h = 20;
  // Rows of tiles: row y, columns 1 .. len; `mark` on columns 1 and 2.
  struct Row {
    std::int32_t y, len;
    std::uint8_t mark;
  };
  // Writes v to columns 1 through len of row y, and writes the row's mark only at columns 1 and 2.
  // The index is y * w + x.
  const auto paint = [&](std::vector<std::uint8_t>& grid, std::vector<std::uint8_t>& marks, Row r,
                         std::uint8_t v) {
    for (std::int32_t x = 1; x <= r.len; ++x) {
      grid[static_cast<std::size_t>(r.y * w + x)] = v;
      if (x <= 2) marks[static_cast<std::size_t>(r.y * w + x)] = r.mark;
    }
  };
  // Counts the cells of one whole row, all w columns, that equal v.
  const auto count = [&](const std::vector<std::uint8_t>& grid, std::int32_t y, std::uint8_t v) {
    return std::count(grid.begin() + y * w, grid.begin() + (y + 1) * w, v);
  };
  // Islands in open sea: 23 tiles sink but for the two a bridge painted; 24 stay.
  std::vector<std::uint8_t> land(w * h, 0), marks(w * h, 0);
  // Mark 2 lands on two tiles of this island, and those two are expected to survive while its
  // other 21 sink.
  paint(land, marks, {2, 23, 2}, 1);
  paint(land, marks, {5, 23, 0}, 1);
  paint(land, marks, {8, 24, 0}, 1);
  wd::sink_specks_fill_puddles(land, marks, w, h);
  EXPECT_EQ(count(land, 2, 1), 2);
  EXPECT_EQ(count(land, 5, 1), 0);
  EXPECT_EQ(count(land, 8, 1), 24);
  // Lakes in a continent: 23 tiles fill in unless a strait runs through them; 24 stay.
  std::vector<std::uint8_t> lakes(w * h, 1), straits(w * h, 0);
  // Here the strait mark keeps all 23 water tiles, not only the two marked ones, unlike the bridge
  // case above.
  paint(lakes, straits, {2, 23, 1}, 0);
  paint(lakes, straits, {5, 23, 0}, 0);
  paint(lakes, straits, {8, 24, 0}, 0);
  wd::sink_specks_fill_puddles(lakes, straits, w, h);
  EXPECT_EQ(count(lakes, 2, 0), 23);
  EXPECT_EQ(count(lakes, 5, 0), 0);
  EXPECT_EQ(count(lakes, 8, 0), 24);
}

// A NaN seed gives the same generator state, tiles and seed value as seed 0. Seeds of 2^32 or more
// wrap modulo 2^32 into the signed range.
TEST(WorldMap, SeedsActAsSigned32BitIntegers) {
  const wd::WorldTerrain zero = wd::world_terrain(world(0));
  EXPECT_EQ(zero.ground.draft.rng.s, 0x3C6EF372u);
  const wd::WorldTerrain nan = wd::world_terrain(world(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(nan.ground.draft.rng.s, 0x3C6EF372u);
  EXPECT_EQ(nan.ground.draft.tiles, zero.ground.draft.tiles);
  EXPECT_EQ(nan.s, 0.0);
  // The seed that cancels the mix starts the draft's generator from the golden-ratio state.
  EXPECT_EQ(wd::world_terrain(world(1013904242)).ground.draft.rng.s, 0x9E3779B9u);
  // 4294967296 - 3 is 0xFFFFFFFD, which reads as -3 when taken as a signed 32-bit value.
  const wd::WorldTerrain high = wd::world_terrain(world(4294967296.0 - 3));
  EXPECT_EQ(high.s, -3.0);
  EXPECT_EQ(high.ground.draft.seed, -3);
  // 4294967296 + 5 wraps past 2^32 to 5.
  const wd::WorldTerrain wrapped = wd::world_terrain(world(4294967296.0 + 5));
  EXPECT_EQ(wrapped.s, 5.0);
}

TEST(WorldMap, EveryHomelandHasAUsableSiteWithinTwoAndAHalfRadii) {
  // One seed under the sanitizers, where each takes some seconds.
  const std::vector<double> seeds =
      sanitized::SANITIZED ? std::vector<double>{1.0} : std::vector<double>{1.0, 2.0, 3.0, 4.0, 5.0};
  for (const double seed : seeds) {
    // Only the terrain stage is built here, with no full map, so each homeland is checked directly
    // against the ground.
    wd::WorldTerrain terrain = wd::world_terrain(world(seed));
    wd::Ground& g = terrain.ground;
    for (const auto& [id, def] : data::map::world_data::HOMELANDS()) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " " << id);
      // homeland_of is dereferenced without a check, so the test expects every HOMELANDS id to
      // resolve at this map size.
      const wd::Homeland home = *wd::homeland_of(id, g.draft.w, g.draft.h);
      const std::vector<wd::Site> near = wd::sites_near(g, 0, home.x, home.y, 2.5 * home.radius);
      EXPECT_FALSE(near.empty());
      // A start's x and z are compared with the homeland's x and y, both on the map plane.
      const t::Start s = wd::homeland_starts(g, {id}, 1)[0];
      EXPECT_LE(std::hypot(s.x - home.x, s.z - home.y), 2.5 * home.radius);
      // The start coordinates are truncated to whole tiles before the site is scored.
      EXPECT_GE(wd::site_quality(g, static_cast<std::int32_t>(s.x), static_cast<std::int32_t>(s.z)), 0);
    }
  }
}

// Arid biome and clustered distribution are requested, but the world map reports temperate and sea
// level 0.
TEST(WorldMap, GiganticMapDoublesTheTileScales) {
  mg::MapGenOptions o = world(9, 2);
  o.size = t::MapSize::gigantic;
  o.nation_ids = {"japanese", "brazilians"};
  o.biome = t::Biome::arid;
  o.distribution = t::Distribution::clustered;
  const t::GameMap m = mg::generate_map(o);
  EXPECT_EQ(m.w, 2160u);
  EXPECT_EQ(m.h, 1080u);
  EXPECT_EQ(m.biome, t::Biome::temperate);
  EXPECT_EQ(m.sea_level, 0.0);
  // At 2160 by 1080 the size factor is 6, so each homeland radius is its table radius times 6.
  EXPECT_DOUBLE_EQ(wd::size_factor(2160, 1080), 6.0);
  ASSERT_EQ(m.starts.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const wd::Homeland home = *wd::homeland_of(o.nation_ids[i], 2160, 1080);
    EXPECT_DOUBLE_EQ(home.radius, data::map::world_data::HOMELANDS().at(o.nation_ids[i]).radius * 6);
    EXPECT_LE(std::hypot(m.starts[i].x - home.x, m.starts[i].z - home.y), 2.5 * home.radius);
  }
}

}  // namespace

}  // namespace worldgen_map_test
