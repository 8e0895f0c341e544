// The map generation entry and the square maps: determinism, the order of
// the first draws, start placement, and an invariant sweep over many seeds.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/data/nations.hpp"
#include "data/src/map/genkit.hpp"
#include "data/src/map/mapgen.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/tests/map_fixture.hpp"

namespace mapgen_square_test {

namespace {

namespace g = data::map::genkit;
namespace t = data::map::terrain;
namespace mg = data::map::mapgen;
namespace js = data::util::js;
using map_fixture::closest_pair;
using map_fixture::options;

// The four square map types. The ring and sweep tests loop over these.
constexpr std::array<t::MapType, 4> SQUARE_TYPES{t::MapType::continental, t::MapType::lakes,
                                                 t::MapType::highlands, t::MapType::mediterranean};

// Generation must depend only on its options. Four threads generating at once must produce maps
// equal to the one made here, which fails if calls share mutable state.
TEST(GenerateMap, SameOptionsSameMapOnAnyThread) {
  mg::MapGenOptions o = options(t::MapType::mediterranean, t::MapSize::small, 9001, 4);
  const t::GameMap first = mg::generate_map(o);
  std::vector<t::GameMap> maps(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < maps.size(); ++i)
    threads.emplace_back([&, i] { maps[i] = mg::generate_map(o); });
  for (std::thread& th : threads) th.join();
  for (const t::GameMap& m : maps) EXPECT_EQ(m, first);

  // Only the Earth map reads the nations and the random-starts switch.
  o.nation_ids = {"a", "b", "c", "d"};
  o.random_starts = true;
  EXPECT_EQ(mg::generate_map(o), first);
  // Changing only the seed must change the tiles.
  o.seed = 9002;
  EXPECT_NE(mg::generate_map(o).tiles, first.tiles);
}

// Each pair of seeds must give equal maps. The double seed is converted like a JS ToInt32: it is
// truncated toward zero and wrapped modulo 2^32, and NaN or infinity becomes 0.
TEST(GenerateMap, SeedsGoThroughToInt32) {
  struct Case {
    const char* name;
    double a;
    double b;
  };
  const Case cases[] = {
      {"fraction truncated", 77.9, 77},
      {"wraps modulo 2^32", 4294967296.0 + 5, 5},
      {"negative", -3.5, -3},
      {"not a number acts as 0", std::nan(""), 0},
      {"infinity acts as 0", std::numeric_limits<double>::infinity(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mg::generate_map(options(t::MapType::lakes, t::MapSize::tiny, c.a, 2)),
              mg::generate_map(options(t::MapType::lakes, t::MapSize::tiny, c.b, 2)));
  }
}

// Each type's tiny map must carry that type, the dimensions map_dims gives for it, and one start
// per player.
TEST(GenerateMap, EveryTypeGoesToItsGenerator) {
  for (const t::MapType type : t::ALL_MAP_TYPES) {
    SCOPED_TRACE(t::as_str(type));
    const t::GameMap m = mg::generate_map(options(type, t::MapSize::tiny, 1, 2));
    const auto [w, h] = t::map_dims(type, t::MapSize::tiny);
    EXPECT_EQ(m.map_type, type);
    EXPECT_EQ(m.w, static_cast<std::uint64_t>(w));
    EXPECT_EQ(m.h, static_cast<std::uint64_t>(h));
    EXPECT_EQ(m.starts.size(), 2u);
  }
}

TEST(SquareTerrain, ChosenBiomeTakesOneOrTwoDrawsBeforeTheRotation) {
  // The terrain stage draws the same numbers after the biome whether it was
  // given or chosen, so the chosen case is the given case advanced by the
  // biome draws: one for temperate, two otherwise.
  std::array<int, 3> seen{};
  // Forty seeds are enough for each of the three biomes to be chosen at least once, which the loop
  // at the end checks.
  for (double seed = 1; seed <= 40; ++seed) {
    mg::MapGenOptions o = options(t::MapType::highlands, t::MapSize::tiny, seed, 3);
    const g::MapDraft chosen = mg::square_terrain(o);
    o.biome = chosen.biome;
    const g::MapDraft given = mg::square_terrain(o);
    // A copy of the given run's generator is advanced by the biome draws. It must then equal the
    // chosen run's generator state.
    g::Rng rng = given.rng;
    const int draws = chosen.biome == t::Biome::temperate ? 1 : 2;
    for (int k = 0; k < draws; ++k) rng.next();
    EXPECT_EQ(rng, chosen.rng) << "seed " << seed;
    // The biome is used as an index into seen, so the three biomes must be numbered 0 to 2.
    ++seen[static_cast<std::size_t>(chosen.biome)];
  }
  for (int n : seen) EXPECT_GT(n, 0);  // every biome is chosen by some seed
}

TEST(SquareTerrain, StartsSitOnTheRing) {
  const double two_pi = 2 * std::numbers::pi;
  for (const t::MapType type : SQUARE_TYPES) {
    for (std::size_t players : {1u, 2u, 3u, 5u, 8u}) {
      SCOPED_TRACE(std::string(t::as_str(type)) + " " + std::to_string(players));
      const g::MapDraft d = mg::square_terrain(options(type, t::MapSize::small, 31337, players));
      ASSERT_EQ(d.starts.size(), players);
      // Small maps are 160 tiles a side, so the ring centre is at 80. Two opposite starts then sum
      // to 160 in each coordinate, within one tile of rounding.
      const double half = 80;
      if (players == 2) {  // opposite, no jitter
        EXPECT_LE(std::fabs(d.starts[0].x + d.starts[1].x - 160), 1);
        EXPECT_LE(std::fabs(d.starts[0].z + d.starts[1].z - 160), 1);
      }
      // Angles step by a whole turn over the player count, give or take
      // the jitter (0.12 either way, from three players on) and rounding.
      const double slack = (players >= 3 ? 0.24 : 0) + 0.05;
      for (std::size_t k = 1; k < players; ++k) {
        const double a0 = js::atan2(d.starts[k - 1].z - half, d.starts[k - 1].x - half);
        const double a1 = js::atan2(d.starts[k].z - half, d.starts[k].x - half);
        // Adding two whole turns before fmod keeps the difference positive, so the step lies in
        // [0, 2π). For example, 3 players must step about 2.094 radians, within 0.29.
        double step = std::fmod(a1 - a0 + 2 * two_pi, two_pi);
        EXPECT_NEAR(step, two_pi / static_cast<double>(players), slack);
      }
    }
  }
  // No players still gives one start.
  EXPECT_EQ(mg::square_terrain(options(t::MapType::lakes, t::MapSize::tiny, 5, 0)).starts.size(), 1u);
}

TEST(SquareStarts, ManySeatsKeepHalfTheEvenSpacing) {
  // Gigantic rings of Continental and Mediterranean maps: no two capitals
  // closer than half the distance between neighbours on an even ring; the
  // same draws as the plain jittered ring, and where that ring has no pair so
  // close, exactly its starts.
  constexpr double side = 1528;
  int clamped = 0;
  for (const double factor : {0.29, 0.355}) {
    for (const std::size_t n : {14u, 20u, 24u}) {
      const double radius = side * factor;
      // keep is half the chord between neighbours on an even ring: the chord is 2r·sin(π/n), so
      // keep is r·sin(π/n). For factor 0.29 and 24 seats, radius is 443.12 and keep is about 57.8
      // tiles.
      const double keep = radius * js::sin(std::numbers::pi / static_cast<double>(n));
      for (std::uint32_t seed = 1; seed <= 50; ++seed) {
        SCOPED_TRACE("ring " + js::js_number(factor) + ", " + std::to_string(n) + " seats, seed " +
                     std::to_string(seed));
        g::Rng rng(seed * 2654435761u);
        // Both generators start from the same state, so the draws of ring_starts can be compared
        // one for one with the plain rule.
        g::Rng plain_rng = rng;
        const std::vector<t::Start> starts = mg::ring_starts(rng, n, side, radius);
        ASSERT_EQ(starts.size(), n);
        EXPECT_GE(closest_pair(starts), keep);

        // The plain rule, drawn alongside.
        const double rot = plain_rng.next() * std::numbers::pi;
        std::vector<t::Start> plain;
        for (std::size_t k = 0; k < n; ++k) {
          const double a = ((static_cast<double>(k) * std::numbers::pi) * 2) / static_cast<double>(n) +
                           rot * 2 + (plain_rng.next() * 0.24 - 0.12);
          plain.push_back(
              {js::round(js::cos(a) * radius + side / 2), js::round(js::sin(a) * radius + side / 2)});
        }
        // ring_starts must consume exactly as many draws as the plain rule, even when it moves
        // crowded starts apart.
        EXPECT_EQ(rng, plain_rng);
        // Where the plain ring already keeps the spacing, ring_starts must return it unchanged.
        // Otherwise the ring counts as clamped.
        if (closest_pair(plain) >= keep) {
          EXPECT_EQ(starts, plain);
        } else {
          ++clamped;
        }
      }
    }
  }
  EXPECT_GT(clamped, 0);  // the sweep does reach crowded rings
}

TEST(SquareStarts, CrowdedGiganticMapsSpreadTheirCapitals) {
  // Seed 2 at 24 seats once put two Continental capitals 22 tiles apart.
  for (const t::MapType type : {t::MapType::continental, t::MapType::mediterranean}) {
    SCOPED_TRACE(t::as_str(type));
    const g::MapDraft d = mg::square_terrain(options(type, t::MapSize::gigantic, 2, 24));
    // Continental rings use 0.29 of the 1528-tile side and Mediterranean rings 0.355, as in the
    // sweep above.
    const double radius = 1528 * (type == t::MapType::continental ? 0.29 : 0.355);
    EXPECT_GE(closest_pair(d.starts), radius * js::sin(std::numbers::pi / 24));
  }
}

TEST(SquareTerrain, MapsLargerThanMediumKeepTheMediumFeatureSize) {
  // The noise scale stops at 224, so the top-left corner of a huge map is the
  // top-left corner of a medium map (elevation before the type's radial
  // shaping, which Highlands does not have), away from the starts.
  const g::MapDraft medium = mg::square_terrain(options(t::MapType::highlands, t::MapSize::medium, 4, 1));
  const g::MapDraft huge = mg::square_terrain(options(t::MapType::highlands, t::MapSize::huge, 4, 1));
  // Only the 40 x 40 corner is compared, and the elevations there must be exactly equal.
  for (std::int32_t z = 0; z < 40; ++z) {
    for (std::int32_t x = 0; x < 40; ++x) {
      EXPECT_EQ(medium.elev[medium.idx(x, z)], huge.elev[huge.idx(x, z)]);
    }
  }
}

// ---------------------------------------------------------------------------
// Invariant sweep

struct Sweep {
  // Tallies shared across one sweep's maps, printed by report.
  int maps = 0;
  int cut_off = 0;  // maps whose corridors gave up with a start cut off
};

// The Euclidean distance to the nearest start, or infinity when there are none. Callers pass tile
// centres, x + 0.5 and z + 0.5.
double centre_dist(const t::GameMap& m, double x, double z) {
  double best = std::numeric_limits<double>::infinity();
  for (const t::Start& s : m.starts) best = std::min(best, js::hypot(x - s.x, z - s.z));
  return best;
}

// Marks the tiles under every node except oil and fish. These blocking footprints are excluded
// from the walk below, while oil and fish nodes never block it.
std::vector<std::uint8_t> footprints(const t::GameMap& m) {
  std::vector<std::uint8_t> fp(m.tiles.size(), 0);
  for (const t::MapNode& n : m.nodes) {
    if (n.kind == t::NodeKind::oil || n.kind == t::NodeKind::fish) continue;
    for (double z = n.tz; z < n.tz + n.size; ++z) {
      for (double x = n.tx; x < n.tx + n.size; ++x) fp[static_cast<std::size_t>(z * m.w + x)] = 1;
    }
  }
  return fp;
}

// A depth-first fill from the first start over walkable tiles outside the footprints, followed by
// a check that every start's tile was reached. It reads starts.front(), and check_map asserts at
// least one start before calling it.
bool all_starts_joined(const t::GameMap& m) {
  const auto w = static_cast<std::int32_t>(m.w), h = static_cast<std::int32_t>(m.h);
  const std::vector<std::uint8_t> fp = footprints(m);
  std::vector<std::uint8_t> seen(m.tiles.size(), 0);
  const auto tile = [&](const t::Start& s) {
    // Start coordinates are truncated to the tile that holds them.
    return static_cast<std::int32_t>(s.z) * w + static_cast<std::int32_t>(s.x);
  };
  std::vector<std::int32_t> stack{tile(m.starts.front())};
  seen[static_cast<std::size_t>(stack.back())] = 1;
  while (!stack.empty()) {
    const std::int32_t i = stack.back();
    stack.pop_back();
    g::detail::for_each_neighbour(i, w, h, [&](std::int32_t n) {
      if (seen[n] || fp[n] || !t::is_walkable_tile(m.tiles[n])) return;
      seen[n] = 1;
      stack.push_back(n);
    });
  }
  for (const t::Start& s : m.starts) {
    if (!seen[static_cast<std::size_t>(tile(s))]) return false;
  }
  return true;
}

// Generates one map and checks its invariants: sizes, starts at least 12 tiles from the edge and
// on walkable tiles, the Continental sea rim, clear ground near starts, node placement and oil
// counts, and a round trip through the text form. A start left cut off is tallied rather than
// failed.
void check_map(const mg::MapGenOptions& o, Sweep& sweep) {
  const t::GameMap m = mg::generate_map(o);
  const auto side = static_cast<std::uint64_t>(t::map_size_tiles(o.size));
  ASSERT_EQ(m.w, side);
  ASSERT_EQ(m.h, side);
  ASSERT_EQ(m.tiles.size(), side * side);
  // heights is a corner grid, one wider than tiles on each side, for example 161 x 161 for a
  // 160-tile small map.
  ASSERT_EQ(m.heights.size(), (side + 1) * (side + 1));
  // Zero players still yields one start.
  ASSERT_EQ(m.starts.size(), std::max<std::size_t>(o.players, 1));
  EXPECT_EQ(m.map_type, o.map_type);
  EXPECT_EQ(m.sea_level, 0);
  if (o.biome) {
    EXPECT_EQ(m.biome, *o.biome);
  }
  ++sweep.maps;

  const double sidef = static_cast<double>(side);
  for (const t::Start& s : m.starts) {
    EXPECT_GE(s.x, 12);
    EXPECT_LE(s.x, sidef - 12);
    EXPECT_GE(s.z, 12);
    EXPECT_LE(s.z, sidef - 12);
    EXPECT_TRUE(t::is_walkable_tile(*t::tile_at_f(m, s.x, s.z))) << "start " << s.x << "," << s.z;
  }

  // On Continental maps, every tile of the outermost rows and columns is deep water.
  if (o.map_type == t::MapType::continental) {
    for (std::uint64_t k = 0; k < side; ++k) {
      EXPECT_EQ(m.tiles[k], t::TILE_DEEP_WATER);
      EXPECT_EQ(m.tiles[(side - 1) * side + k], t::TILE_DEEP_WATER);
      EXPECT_EQ(m.tiles[k * side], t::TILE_DEEP_WATER);
      EXPECT_EQ(m.tiles[k * side + side - 1], t::TILE_DEEP_WATER);
    }
  }

  // Mountains never within 14 tiles of a start; forest (the noise forest and
  // the start patches alike) never within 7.5.
  for (std::uint64_t z = 0; z < side; ++z) {
    for (std::uint64_t x = 0; x < side; ++x) {
      const std::uint8_t c = m.tiles[z * side + x];
      if (c != t::TILE_MOUNTAIN && c != t::TILE_FOREST) continue;
      const double d = centre_dist(m, x + 0.5, z + 0.5);
      if (c == t::TILE_MOUNTAIN) {
        EXPECT_GT(d, 14) << "mountain at " << x << "," << z;
      }
      if (c == t::TILE_FOREST) {
        EXPECT_GT(d, 7.5) << "forest at " << x << "," << z;
      }
    }
  }

  const bool clustered = o.distribution == t::Distribution::clustered;
  // nf counts the starts rather than o.players, so zero players counts as one here.
  const double nf = static_cast<double>(m.starts.size()), area = sidef * sidef;
  std::size_t oil = 0;
  for (const t::MapNode& n : m.nodes) {
    ASSERT_GE(n.tx, 0);
    ASSERT_GE(n.tz, 0);
    ASSERT_LE(n.tx + n.size, sidef);
    ASSERT_LE(n.tz + n.size, sidef);
    EXPECT_EQ(n.size, t::node_size(n.kind));
    EXPECT_EQ(n.rare.has_value(), n.kind == t::NodeKind::rare);
    if (n.rich) {
      EXPECT_EQ(*n.rich, 2.0);
      EXPECT_TRUE(n.kind == t::NodeKind::metal || n.kind == t::NodeKind::oil);
    }
    if (n.kind == t::NodeKind::fish) {
      bool land = false;
      // A fish node's 2 x 2 block must be water throughout.
      for (double z = n.tz; z < n.tz + 2; ++z) {
        for (double x = n.tx; x < n.tx + 2; ++x)
          land |= !t::is_water_tile(m.tiles[static_cast<std::size_t>(z * sidef + x)]);
      }
      EXPECT_FALSE(land) << "fish node on land at " << n.tx << "," << n.tz;
    }
    if (n.kind != t::NodeKind::oil) continue;
    ++oil;
    if (clustered) {
      // Clustered oil is field nodes and singles on land, 16 and 17 tiles
      // from the starts: no start's own oil and nothing offshore.
      EXPECT_GE(centre_dist(m, n.tx + 1.5, n.tz + 1.5), 16);
      for (double z = n.tz; z < n.tz + 2; ++z) {
        for (double x = n.tx; x < n.tx + 2; ++x) {
          EXPECT_FALSE(t::is_water_tile(m.tiles[static_cast<std::size_t>(z * sidef + x)]));
        }
      }
    }
  }
  if (clustered) {
    // Clustered oil may not exceed the fields plus the leftovers. For a tiny 96-tile map with 2
    // starts, round(9216/8192 + 5.2) = 6 and round(1.6) = 2, so the bound is 8.
    const double n_fields = js::round(area / 8192 + (1.6 * nf + 2));
    const double leftover = js::round(0.3 * nf + 1);
    EXPECT_LE(static_cast<double>(oil), n_fields + leftover);
  }

  // A start left cut off is only counted for the report, not treated as a failure.
  if (!all_starts_joined(m)) ++sweep.cut_off;

  // The text form gives the map back, heights quantised to 1/256.
  const t::GameMap back = t::deserialize_map(t::serialize_map(m));
  EXPECT_EQ(back.tiles, m.tiles);
  EXPECT_EQ(back.nodes, m.nodes);
  EXPECT_EQ(back.starts, m.starts);
  EXPECT_EQ(back.map_type, m.map_type);
  EXPECT_EQ(back.biome, m.biome);
  ASSERT_EQ(back.heights.size(), m.heights.size());
  for (std::size_t i = 0; i < m.heights.size(); ++i) {
    // Each height must equal its value rounded to the nearest 1/256. For example, 0.3 becomes
    // 77/256, about 0.30078.
    ASSERT_EQ(back.heights[i], static_cast<float>(js::round(static_cast<double>(m.heights[i]) * 256) / 256))
        << i;
  }
}

// Prints the tally and records it as test properties, so it appears in the test's report output.
void report(const char* what, const Sweep& s) {
  std::printf("[ sweep    ] %s: %d maps, %d with a start left cut off\n", what, s.maps, s.cut_off);
  ::testing::Test::RecordProperty("maps", s.maps);
  ::testing::Test::RecordProperty("cut_off", s.cut_off);
}

TEST(SquareSweep, TinyAndSmallOverManySeeds) {
  Sweep sweep;
  constexpr std::array<t::Distribution, 3> dists{t::Distribution::even, t::Distribution::pockets,
                                                 t::Distribution::clustered};
  int k = 0;
  for (const t::MapSize size : {t::MapSize::tiny, t::MapSize::small}) {
    for (const t::MapType type : SQUARE_TYPES) {
      // k runs across all maps, so the options vary together. Seeds go from -32081 to 118380,
      // which covers negative values. Players cycle from 1 to 8.
      for (int seed = 1; seed <= 20; ++seed, ++k) {
        mg::MapGenOptions o = options(type, size, seed * 7919.0 - 40000, 1 + static_cast<std::size_t>(k % 8));
        // Three maps in four set a distribution in turn; when k % 4 is 3 the default is kept.
        // Every fifth map fixes a biome in turn.
        if (k % 4 != 3) o.distribution = dists[static_cast<std::size_t>(k % 3)];
        if (k % 5 == 0) o.biome = t::ALL_BIOMES[static_cast<std::size_t>(k / 5 % 3)];
        SCOPED_TRACE(std::string(t::as_str(type)) + " " + std::string(t::as_str(size)) + " seed " +
                     js::js_number(o.seed) + " players " + std::to_string(o.players));
        check_map(o, sweep);
      }
    }
  }
  report("tiny and small", sweep);
}

TEST(SquareSweep, LargerSizes) {
  Sweep sweep;
  // One run each at medium, huge and gigantic, with 6, 12 and 24 players.
  const std::array<mg::MapGenOptions, 3> runs{
      options(t::MapType::continental, t::MapSize::medium, 12, 6),
      options(t::MapType::mediterranean, t::MapSize::huge, 34, 12),
      options(t::MapType::highlands, t::MapSize::gigantic, 56, 24),
  };
  for (const mg::MapGenOptions& o : runs) {
    SCOPED_TRACE(t::as_str(o.size));
    check_map(o, sweep);
  }
  report("medium, huge, gigantic", sweep);
}

}  // namespace

}  // namespace mapgen_square_test
