// The archipelago generator: pinned digests at every size, the island
// geometry's edge cases, the layout families, and invariants of terrain,
// starts and resources over a sweep of seeds.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/data/nations.hpp"
#include "data/src/map/archipelago.hpp"
#include "data/src/map/archipelago_common.hpp"
#include "data/src/map/digest.hpp"
#include "data/src/map/genkit.hpp"
#include "data/src/map/mapgen.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/js.hpp"
#include "data/tests/map_fixture.hpp"

namespace archipelago_test {

namespace {

namespace ar = data::map::archipelago;
namespace g = data::map::genkit;
namespace t = data::map::terrain;
namespace mg = data::map::mapgen;
namespace js = data::util::js;

using ar::IslandBounty;
using ar::IslandKind;
using t::NodeKind;

constexpr double PI = std::numbers::pi;

mg::MapGenOptions options(t::MapSize size, double seed, std::size_t players) {
  return map_fixture::options(t::MapType::archipelago, size, seed, players);
}

using data::map::digest::map_digest;

TEST(Archipelago, SameOptionsSameMapOnAnyThread) {
  mg::MapGenOptions o = options(t::MapSize::small, 77, 3);
  o.distribution = t::Distribution::clustered;
  const t::GameMap first = ar::generate_archipelago(o);
  std::vector<t::GameMap> maps(3);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < maps.size(); ++i)
    threads.emplace_back([&, i] { maps[i] = ar::generate_archipelago(o); });
  for (std::thread& th : threads) th.join();
  for (const t::GameMap& m : maps) EXPECT_EQ(m, first);
  // The entry hands the map over unchanged; the stages one by one give it
  // too.
  EXPECT_EQ(mg::generate_map(o), first);
  ar::Run r = ar::begin_run(o);
  ar::lay_out_islands(r);
  ar::build_terrain(r);
  ar::place_starts(r);
  ar::place_resources(r);
  ar::join_island_land(r);
  ar::open_beach(r);
  EXPECT_EQ(ar::finish_map(r), first);
  o.seed = 78;
  EXPECT_NE(ar::generate_archipelago(o).tiles, first.tiles);
}

TEST(Archipelago, SeedsGoThroughToInt32) {
  struct Case {
    const char* name;
    double a;
    double b;
  };
  const Case cases[] = {
      {"not a number acts as 0", std::nan(""), 0},
      {"infinity acts as 0", std::numeric_limits<double>::infinity(), 0},
      {"wraps modulo 2^32", 4294967296.0 + 12, 12},
      {"fraction truncated", -5.75, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ar::generate_archipelago(options(t::MapSize::tiny, c.a, 2)),
              ar::generate_archipelago(options(t::MapSize::tiny, c.b, 2)));
  }
  // A seed that is not finite uses the generator state of seed 0.
  const ar::Run run = ar::begin_run(options(t::MapSize::tiny, std::nan(""), 2));
  EXPECT_EQ(run.S, 0.0);
  mg::MapGenOptions given = options(t::MapSize::tiny, 0, 2);
  given.biome = run.biome;
  g::Rng rng(0x1F83D9ABu);
  for (int k = 0; k < (run.biome == t::Biome::temperate ? 1 : 2); ++k) rng.next();
  EXPECT_EQ(run.draft.rng, rng);
}

// ---------------------------------------------------------------------------
// Run set-up and geometry

TEST(ArchipelagoRun, ChosenBiomeTakesOneOrTwoDraws) {
  std::array<int, 3> seen{};
  for (double seed = 1; seed <= 40; ++seed) {
    mg::MapGenOptions o = options(t::MapSize::tiny, seed, 2);
    const ar::Run chosen = ar::begin_run(o);
    o.biome = chosen.biome;
    const ar::Run given = ar::begin_run(o);
    g::Rng rng = given.draft.rng;
    const int draws = chosen.biome == t::Biome::temperate ? 1 : 2;
    for (int k = 0; k < draws; ++k) rng.next();
    EXPECT_EQ(rng, chosen.draft.rng) << "seed " << seed;
    // The first draw alone decides temperate.
    g::Rng first(given.draft.rng);
    EXPECT_EQ(first.next() < 0.6, chosen.biome == t::Biome::temperate) << "seed " << seed;
    ++seen[static_cast<std::size_t>(chosen.biome)];
  }
  for (int n : seen) EXPECT_GT(n, 0);
}

TEST(ArchipelagoGeometry, ShapeDrawsFiveInRange) {
  g::Rng rng(12345);
  for (int k = 0; k < 200; ++k) {
    g::Rng copy = rng;
    const ar::Shape s = ar::shape(rng, 1.8, 0.2);
    for (int d = 0; d < 5; ++d) copy.next();
    ASSERT_EQ(copy, rng);
    EXPECT_GE(s.stretch, 1);
    EXPECT_LT(s.stretch, 1.8);
    EXPECT_GE(s.heading, 0);
    EXPECT_LT(s.heading, PI);
    EXPECT_TRUE(s.lobes == 2 || s.lobes == 3);
    EXPECT_GE(s.lobe_depth, 0.06);
    EXPECT_LT(s.lobe_depth, 0.2);
    EXPECT_LT(s.lobe_phase, 2 * PI);
  }
}

ar::Island island_at(double x, double z, double radius, IslandKind kind, double stretch = 1.2,
                     double heading = 0.4) {
  ar::Island is;
  is.x = x;
  is.z = z;
  is.radius = radius;
  is.stretch = stretch;
  is.heading = heading;
  is.lobes = 3;
  is.lobe_depth = 0.1;
  is.lobe_phase = 1.0;
  is.kind = kind;
  return is;
}

TEST(ArchipelagoGeometry, ReachBoundsTheOutlineAndExtent) {
  // The reach bounds every extent and, stretched outlines aside, every inside
  // tile; the outline test agrees with its shortcut-free form.
  for (const double stretch : {1.0, 1.3, 1.8}) {
    ar::Island is = island_at(60.5, 50.25, 7, IslandKind::Islet, stretch, 2.2);
    const double reach = ar::reach(is);
    EXPECT_DOUBLE_EQ(reach, 1.1 * 7 * stretch + 1.5);
    for (double dir = -4; dir < 4; dir += 0.05) EXPECT_LE(ar::extent(is, dir), reach + 1e-9);
    // Along the heading and across it the extent is the ellipse's half-axes.
    EXPECT_NEAR(ar::extent(is, 2.2), 1.1 * 7 * stretch + 1.5, 1e-9);
    EXPECT_NEAR(ar::extent(is, 2.2 + PI / 2), 1.1 * 7 / stretch + 1.5, 1e-9);
    std::int64_t count = 0;
    for (std::int32_t z = 20; z < 80; ++z) {
      for (std::int32_t x = 30; x < 90; ++x) {
        if (!ar::inside(is, x, z, 99)) continue;
        ++count;
        // The noise wobble can push the edge half a wobble past the lobes.
        EXPECT_LT(js::hypot(x + 0.5 - is.x, z + 0.5 - is.z), reach + 1.5 * stretch);
      }
    }
    EXPECT_EQ(ar::island_area(is, 224, 99), count);
    EXPECT_NEAR(static_cast<double>(count), PI * 49, PI * 49 * 0.35);
  }
}

TEST(ArchipelagoGeometry, OutlineShortcutsAgreeWithTheFullTest) {
  // Tiles decided from the distance alone get the answer the full test
  // (angle, lobes and noise) gives.
  g::Rng rng(2718);
  std::int64_t inside = 0, outside = 0;
  for (int k = 0; k < 60; ++k) {
    const double radius = rng.range(1.4, 16);
    const ar::Shape sh = ar::shape(rng, 1.8, 0.2);
    ar::Island is = island_at(rng.range(40, 60), rng.range(40, 60), radius, IslandKind::Islet);
    is.stretch = sh.stretch;
    is.heading = sh.heading;
    is.lobes = sh.lobes;
    is.lobe_depth = sh.lobe_depth;
    is.lobe_phase = sh.lobe_phase;
    const double S = rng.range(-1000, 1000);
    const ar::common::Outline outline(is, S);
    for (std::int32_t z = 10; z < 90; ++z) {
      for (std::int32_t x = 10; x < 90; ++x) {
        const bool in = outline.inside(x, z);
        ASSERT_EQ(in, outline.exact(x, z)) << k << ": " << x << "," << z;
        ++(in ? inside : outside);
      }
    }
  }
  EXPECT_GT(inside, 1000);
  EXPECT_GT(outside, 1000);
}

TEST(ArchipelagoGeometry, IslandAreaSkipsTheBorderRing) {
  const ar::Island is = island_at(3, 3, 6, IslandKind::Islet);
  std::int64_t inner = 0;
  for (std::int32_t z = 1; z < 95; ++z) {
    for (std::int32_t x = 1; x < 95; ++x) inner += ar::inside(is, x, z, 5) ? 1 : 0;
  }
  EXPECT_TRUE(ar::inside(is, 0, 3, 5));
  EXPECT_EQ(ar::island_area(is, 96, 5), inner);
}

TEST(ArchipelagoGeometry, SizeToReachesTheTarget) {
  for (const double target : {350.0, 500.0, 750.0}) {
    ar::Island is = island_at(112, 112, 12, IslandKind::Home, 1.28, 0.9);
    ar::size_to(is, target, 224, 3);
    const auto area = static_cast<double>(ar::island_area(is, 224, 3));
    EXPECT_LT(std::fabs(area - target), 0.06 * target) << target;
  }
}

TEST(ArchipelagoGeometry, FitsWithAnEmptyListTestsOnlyTheBorder) {
  const std::vector<ar::Island> none;
  struct Case {
    double x, z;
    double edge;
    bool fits;
  };
  const ar::Island probe = island_at(0, 0, 5, IslandKind::Rock);
  const double r = ar::reach(probe);
  const Case cases[] = {
      {50, 50, 2, true},               // middle of the map
      {r + 2, 50, 2, true},            // reach exactly at the margin
      {r + 1.99, 50, 2, false},        // crosses the margin on the west
      {50, r + 1.99, 2, false},        // north
      {100 - r - 1.99, 50, 2, false},  // east
      {50, 100 - r - 2, 2, true},      // south, exactly at the margin
      {50, 100 - r - 1.99, 2, false},  // south
      {r + 0.5, 50, 0, true},          // no margin
  };
  for (const Case& c : cases) {
    ar::Island is = probe;
    is.x = c.x;
    is.z = c.z;
    EXPECT_EQ(ar::fits(none, is, 100, 100, 1000, c.edge), c.fits) << c.x << "," << c.z;
  }
}

TEST(ArchipelagoGeometry, BigIslandsKeepFiveApart) {
  // Two islands whose bounding ellipses are `clear` apart along the x axis.
  const auto pair = [](IslandKind a, IslandKind b, double clear, double gap) {
    const ar::Island e = island_at(100, 100, 8, a, 1.3, 0);
    ar::Island c = island_at(0, 100, 6, b, 1.2, PI / 2);
    c.x = 100 + ((ar::extent(e, 0) + ar::extent(c, PI)) + clear);
    return ar::fits({e}, c, 300, 300, gap, 2);
  };
  struct Case {
    IslandKind a, b;
    double clear, gap;
    bool fits;
  };
  const Case cases[] = {
      {IslandKind::Small, IslandKind::Islet, 3.01, 3, true},
      {IslandKind::Small, IslandKind::Islet, 2.99, 3, false},
      {IslandKind::Large, IslandKind::Islet, 3.01, 3, false},  // raised to 5
      {IslandKind::Islet, IslandKind::Home, 4.99, 3, false},
      {IslandKind::Home, IslandKind::Large, 5.01, 3, true},
      {IslandKind::Large, IslandKind::Large, 5.99, 6, false},  // a wider gap stays
      {IslandKind::Large, IslandKind::Large, 6.01, 6, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pair(c.a, c.b, c.clear, c.gap), c.fits)
        << static_cast<int>(c.a) << "/" << static_cast<int>(c.b) << " clear " << c.clear;
  }
}

// ---------------------------------------------------------------------------
// Layout

constexpr std::array<IslandBounty, 10> ISLET_CYCLE{
    IslandBounty::Metal, IslandBounty::Metal, IslandBounty::Oil,   IslandBounty::Woods, IslandBounty::Woods,
    IslandBounty::Ruins, IslandBounty::Rare,  IslandBounty::Metal, IslandBounty::Oil,   IslandBounty::Woods};

// Position of a kind's family in the layout order (satellites come before
// large islands).
int family_rank(IslandKind kind) {
  constexpr std::array<int, 6> RANK{0, 2, 1, 3, 4, 5};
  return RANK[static_cast<std::size_t>(kind)];
}

std::size_t count_kind(const ar::Run& r, IslandKind kind) {
  return static_cast<std::size_t>(std::count_if(r.islands.begin(), r.islands.end(),
                                                [&](const ar::Island& is) { return is.kind == kind; }));
}

TEST(ArchipelagoLayout, FamiliesInOrderWithTheirRules) {
  std::array<int, 2> satellites{};  // runs without and with satellites
  for (const t::MapSize size : {t::MapSize::tiny, t::MapSize::small, t::MapSize::medium, t::MapSize::large}) {
    for (const std::size_t players : {1u, 2u, 4u, 5u, 8u}) {
      for (double seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(std::string(t::as_str(size)) + " players " + std::to_string(players) + " seed " +
                     std::to_string(seed));
        ar::Run r = ar::begin_run(options(size, seed, players));
        ar::lay_out_islands(r);
        const std::size_t np = std::max<std::size_t>(players, 1);
        ASSERT_GE(r.islands.size(), np);
        ASSERT_EQ(r.home_spots.size(), np);
        // Kinds appear in family order.
        for (std::size_t k = 0; k < r.islands.size(); ++k) {
          EXPECT_EQ(r.islands[k].kind == IslandKind::Home, k < np);
          if (k > 0) {
            EXPECT_LE(family_rank(r.islands[k - 1].kind), family_rank(r.islands[k].kind));
          }
          EXPECT_EQ(r.islands[k].rich, 0);
        }
        const std::size_t sats = count_kind(r, IslandKind::Satellite);
        EXPECT_TRUE(sats == 0 || sats == np) << sats;
        ++satellites[sats == 0 ? 0 : 1];
        if (size == t::MapSize::tiny) {
          EXPECT_EQ(count_kind(r, IslandKind::Large), 0u);
        }
        // Islets take their bounty from the cycle by the number placed.
        std::size_t j = 0;
        for (const ar::Island& is : r.islands) {
          if (is.kind != IslandKind::Islet) continue;
          EXPECT_EQ(is.bounty, ISLET_CYCLE[j % 10]) << j;
          if (is.bounty == IslandBounty::Metal) {
            EXPECT_GE(is.radius, 3.6);
          }
          ++j;
        }
        // Homes: the long axis points away from the centre, spots on it.
        for (std::size_t i = 0; i < np; ++i) {
          const ar::Island& h = r.islands[i];
          EXPECT_EQ(h.stretch, 1.28);
          const ar::HomeSpots& s = r.home_spots[i];
          EXPECT_NEAR(js::hypot(s.outer.x - r.half, s.outer.z - r.half),
                      js::hypot(h.x - r.half, h.z - r.half) + js::hypot(s.outer.x - h.x, s.outer.z - h.z),
                      1e-9);
          EXPECT_LE(js::hypot(s.outer.x - h.x, s.outer.z - h.z), 7.5 + 1e-12);
        }
        // Every island after the homes fits beside those before it.
        for (std::size_t k = np; k < r.islands.size(); ++k) {
          const ar::Island& is = r.islands[k];
          const std::vector<ar::Island> before(r.islands.begin(), r.islands.begin() + static_cast<long>(k));
          const double gap = is.kind == IslandKind::Satellite ? 3
                             : is.kind == IslandKind::Large   ? 6
                             : is.kind == IslandKind::Small   ? 4
                             : is.kind == IslandKind::Islet   ? 3
                                                              : 2.5;
          const double edge = is.kind == IslandKind::Satellite ? 1 : 2;
          // Satellites are tested against the islands before the family.
          std::vector<ar::Island> against = before;
          if (is.kind == IslandKind::Satellite)
            std::erase_if(against, [](const ar::Island& e) { return e.kind == IslandKind::Satellite; });
          EXPECT_TRUE(ar::fits(against, is, r.sidef, r.sidef, gap, edge)) << k;
        }
      }
    }
  }
  EXPECT_GT(satellites[1], 0);
}

TEST(ArchipelagoLayout, OnePlayer) {
  ar::Run r = ar::begin_run(options(t::MapSize::medium, 5, 1));
  ar::lay_out_islands(r);
  ASSERT_EQ(r.ring.size(), 1u);
  EXPECT_EQ(r.ring[0].distance, 0.3 * 224);
  EXPECT_EQ(r.ring[0].angle, 0);
  EXPECT_EQ(r.home_radius, 15.5);
  EXPECT_FALSE(r.tight);
}

TEST(ArchipelagoLayout, TightRingAlternates) {
  for (const std::size_t players : {5u, 6u, 7u, 8u}) {
    ar::Run r = ar::begin_run(options(t::MapSize::tiny, 3, players));
    ar::lay_out_islands(r);
    ASSERT_TRUE(r.tight) << players;
    for (std::size_t i = 0; i < players; ++i) {
      const double expected = players % 2 == 1 && i == players - 1 ? 0.28 * 96
                              : i % 2 == 1                         ? 0.2 * 96
                                                                   : 0.36 * 96;
      EXPECT_NEAR(r.ring[i].distance, expected, 1e-12) << players << "/" << i;
      const ar::Island& h = r.islands[i];
      const double d = js::hypot(h.x - r.half, h.z - r.half);
      EXPECT_GE(d, expected * 0.97 - 1e-9);
      EXPECT_LT(d, expected * 1.03 + 1e-9);
    }
    EXPECT_EQ(r.home_radius, 10.5);
  }
  // Medium maps have room: one ring.
  ar::Run r = ar::begin_run(options(t::MapSize::medium, 3, 5));
  ar::lay_out_islands(r);
  EXPECT_FALSE(r.tight);
}

TEST(ArchipelagoLayout, ManySeatHomesKeepHalfTheRingSpacing) {
  // At 24 seats the wobble of a home (0.16 radian) is wider than half the
  // angle between neighbours; homes still keep half the distance between the
  // nearest two ring positions. The homes alone are laid out: the other
  // families would take most of the time and cannot move a home. Without the
  // mend nearly every seed here has a pair too close; the opt-in sweep in
  // map_crowding_test.cpp checks whole islands and starts over these seeds.
  for (double seed = 1; seed <= 50; ++seed) {
    SCOPED_TRACE("seed " + js::js_number(seed));
    ar::Run r = ar::begin_run(options(t::MapSize::gigantic, seed, 24));
    ar::lay_out_home_ring(r);
    ASSERT_EQ(r.islands.size(), 24u);
    EXPECT_NEAR(r.ring_gap, 2 * r.ring_radius * js::sin(PI / 24), 1e-9);
    for (std::size_t i = 0; i < 24; ++i) {
      for (std::size_t j = i + 1; j < 24; ++j) {
        const ar::Island &a = r.islands[i], &b = r.islands[j];
        EXPECT_GE(js::hypot(a.x - b.x, a.z - b.z), r.ring_gap / 2) << i << " and " << j;
      }
    }
  }
}

TEST(ArchipelagoLayout, ManySeatHomesHoldOneStartEach) {
  // Seed 1 at 24 seats once merged two home islands, with starts 15 tiles
  // apart on one of them.
  ar::Run r = ar::begin_run(options(t::MapSize::gigantic, 1, 24));
  ar::Run homes_only = r;
  ar::lay_out_home_ring(homes_only);
  ar::lay_out_islands(r);
  // The homes alone are the first islands of the whole layout.
  for (std::size_t i = 0; i < 24; ++i) {
    const ar::Island &a = homes_only.islands.at(i), &b = r.islands.at(i);
    EXPECT_TRUE(a.x == b.x && a.z == b.z && a.radius == b.radius && a.heading == b.heading) << i;
  }
  ar::build_terrain(r);
  ar::place_starts(r);
  const std::vector<t::Start>& starts = r.draft.starts;
  ASSERT_EQ(starts.size(), 24u);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const auto x = static_cast<std::int32_t>(starts[i].x), z = static_cast<std::int32_t>(starts[i].z);
    EXPECT_EQ(r.island_at[r.draft.idx(x, z)], static_cast<std::int32_t>(i));
    for (std::size_t j = i + 1; j < starts.size(); ++j) {
      EXPECT_GE(js::hypot(starts[i].x - starts[j].x, starts[i].z - starts[j].z), r.ring_gap / 2)
          << i << " and " << j;
    }
  }
}

// ---------------------------------------------------------------------------
// Terrain

TEST(ArchipelagoTerrain, EnclosedLakeBecomesLand) {
  ar::Run r = ar::begin_run(options(t::MapSize::tiny, 9, 1));
  // A ring of overlapping islands around the centre encloses a lake.
  for (int k = 0; k < 8; ++k) {
    const double a = k * PI / 4;
    r.islands.push_back(island_at(48 + 12 * js::cos(a), 48 + 12 * js::sin(a), 6, IslandKind::Small, 1.0, 0));
  }
  ar::build_terrain(r);
  const std::size_t centre = 48 * 96 + 48;
  ASSERT_GE(r.island_at[centre], 0);
  EXPECT_TRUE(t::is_walkable_tile(r.draft.tiles[centre]));
  // Every enclosed tile went to one of the ring's islands, and the sea
  // outside stayed water.
  EXPECT_LT(r.island_at[0], 0);
  EXPECT_LT(r.island_at[10 * 96 + 10], 0);
}

TEST(ArchipelagoFinish, OpenBeachLeavesNoWalledPocket) {
  // A square island with a start near its north coast, and a band of forest
  // along that coast, two tiles deep and walled off by one more row. The
  // clearing around the beach would make a pocket of grass that no walkable
  // tile touches; it stays forest. With a gap in the wall it opens.
  for (const bool gap : {false, true}) {
    mg::MapGenOptions o = options(t::MapSize::tiny, 4, 1);
    o.biome = t::Biome::temperate;
    ar::Run r = ar::begin_run(o);
    g::MapDraft& d = r.draft;
    for (std::int32_t z = 20; z <= 40; ++z) {
      for (std::int32_t x = 20; x <= 40; ++x) {
        d.tiles[d.idx(x, z)] = z <= 22 && x >= 25 && x <= 33 ? t::TILE_FOREST : t::TILE_GRASS;
        d.elev[d.idx(x, z)] = 0.5f;
      }
    }
    if (gap) d.tiles[d.idx(29, 22)] = t::TILE_GRASS;
    d.starts = {{30, 26}};
    ar::open_beach(r);
    // The beach is (29, 19); the clearing covers columns 27..31 of rows 20, 21.
    for (std::int32_t z = 20; z <= 21; ++z) {
      for (std::int32_t x = 27; x <= 31; ++x) {
        EXPECT_EQ(d.tiles[d.idx(x, z)], gap ? t::TILE_GRASS : t::TILE_FOREST)
            << x << "," << z << " gap " << gap;
        EXPECT_EQ(d.elev[d.idx(x, z)], gap ? 0.54f : 0.5f);
      }
    }
    EXPECT_EQ(d.tiles[d.idx(26, 20)], t::TILE_FOREST);  // outside the clearing
  }
}

// ---------------------------------------------------------------------------
// Whole runs

struct Generated {
  ar::Run run;
  std::vector<std::uint8_t> cleared;  // tiles after the clearings
  t::GameMap map;
};

Generated generate(const mg::MapGenOptions& o) {
  Generated out{ar::begin_run(o), {}, {}};
  ar::lay_out_islands(out.run);
  ar::build_terrain(out.run);
  ar::place_starts(out.run);
  out.cleared = out.run.draft.tiles;
  ar::place_resources(out.run);
  ar::join_island_land(out.run);
  ar::open_beach(out.run);
  out.map = ar::finish_map(out.run);
  return out;
}

// Grid distance (4-neighbourhood) from the tiles that pass, capped.
std::vector<std::uint8_t> distance(const t::GameMap& m, bool (*seed)(std::uint8_t), std::uint8_t cap) {
  const auto w = static_cast<std::int32_t>(m.w);
  return g::distance_from(
      w, w, [&](std::int32_t i) { return seed(m.tiles[static_cast<std::size_t>(i)]); }, cap);
}

bool is_water(std::uint8_t c) { return t::is_water_tile(c); }
bool is_land(std::uint8_t c) { return !t::is_water_tile(c); }

void check_invariants(const Generated& gen, const mg::MapGenOptions& o) {
  const ar::Run& r = gen.run;
  const t::GameMap& m = gen.map;
  const std::int32_t side = r.side;
  const auto idx = [side](std::int32_t x, std::int32_t z) {
    return static_cast<std::size_t>(z) * static_cast<std::size_t>(side) + static_cast<std::size_t>(x);
  };
  const bool clustered = o.distribution == t::Distribution::clustered;
  const bool even = o.distribution == t::Distribution::even;

  // Layout.
  const std::size_t sats = count_kind(r, IslandKind::Satellite);
  EXPECT_TRUE(sats == 0 || sats == r.np);
  if (o.size == t::MapSize::tiny) {
    EXPECT_EQ(count_kind(r, IslandKind::Large), 0u);
  }

  // Border water, shallow rims, every land mass of the grid at least 4 tiles.
  for (std::int32_t k = 0; k < side; ++k) {
    for (const std::size_t i : {idx(k, 0), idx(k, side - 1), idx(0, k), idx(side - 1, k)}) {
      ASSERT_TRUE(t::is_water_tile(m.tiles[i]));
      ASSERT_LT(r.island_at[i], 0);
    }
  }
  const std::vector<std::uint8_t> to_land = distance(m, is_land, 4);
  const std::vector<std::uint8_t> to_water = distance(m, is_water, 4);
  for (std::size_t i = 0; i < m.tiles.size(); ++i) {
    EXPECT_EQ(t::is_water_tile(m.tiles[i]), r.island_at[i] < 0) << i;
    if (t::is_water_tile(m.tiles[i]) && to_land[i] <= 2) {
      ASSERT_EQ(m.tiles[i], t::TILE_SHALLOW_WATER) << i;
    }
    if (m.tiles[i] == t::TILE_SNOW) {
      ASSERT_GT(to_water[i], 2) << i;
    }
    ASSERT_GE(r.sea_zone[i], 0);
    if (r.island_at[i] >= 0) {
      ASSERT_EQ(r.sea_zone[i], r.island_at[i]);
    }
  }
  {
    const g::Components land = g::components(
        side, side, [&](std::int32_t i) { return r.island_at[static_cast<std::size_t>(i)] >= 0; });
    for (std::size_t k = 1; k < land.sizes.size(); ++k) EXPECT_GE(land.sizes[k], 4u);
  }

  // One start per home, on that home, with no water within 4.7 unless every
  // candidate was refused (then it is the rounded outer spot).
  ASSERT_EQ(m.starts.size(), r.np);
  for (std::size_t i = 0; i < r.np; ++i) {
    const t::Start& s = m.starts[i];
    const ar::Point outer = r.home_spots[i].outer;
    const bool fallback = s.x == js::round(outer.x) && s.z == js::round(outer.z);
    bool dry = true;
    const auto sx = static_cast<std::int32_t>(s.x), sz = static_cast<std::int32_t>(s.z);
    for (std::int32_t z = std::max(0, sz - 6); z <= std::min(side - 1, sz + 6); ++z) {
      for (std::int32_t x = std::max(0, sx - 6); x <= std::min(side - 1, sx + 6); ++x) {
        if (t::is_water_tile(m.tiles[idx(x, z)]) && js::hypot(x + 0.5 - s.x, z + 0.5 - s.z) < 4.7)
          dry = false;
      }
    }
    EXPECT_TRUE(dry || fallback) << "start " << i;
    if (dry) {
      const std::int32_t owner =
          r.island_at[idx(static_cast<std::int32_t>(s.x), static_cast<std::int32_t>(s.z))];
      ASSERT_GE(owner, 0);
      EXPECT_EQ(r.islands[static_cast<std::size_t>(owner)].kind, IslandKind::Home) << "start " << i;
    }
    EXPECT_LE(js::hypot(s.x - outer.x, s.z - outer.z), 4 * std::numbers::sqrt2 + 1) << "start " << i;
  }

  // Clearings: no snow, forest or mountain within 6.5 of a start or site
  // once they are made.
  std::vector<ar::Point> clear_points;
  for (const t::Start& s : m.starts) clear_points.push_back({s.x, s.z});
  clear_points.insert(clear_points.end(), r.sites.begin(), r.sites.end());
  for (const ar::Point& p : clear_points) {
    for (std::int32_t z = std::max(0, static_cast<std::int32_t>(p.z) - 8);
         z <= std::min(side - 1, static_cast<std::int32_t>(p.z) + 8); ++z) {
      for (std::int32_t x = std::max(0, static_cast<std::int32_t>(p.x) - 8);
           x <= std::min(side - 1, static_cast<std::int32_t>(p.x) + 8); ++x) {
        if (js::hypot(x + 0.5 - p.x, z + 0.5 - p.z) >= 6.5) continue;
        const std::uint8_t c = gen.cleared[idx(x, z)];
        EXPECT_TRUE(c != t::TILE_SNOW && c != t::TILE_FOREST && c != t::TILE_MOUNTAIN) << x << "," << z;
      }
    }
  }

  // Nodes: on the map, kinds on the right ground, rules of the distribution.
  const auto home_of = [&](std::int32_t x, std::int32_t z) {
    const std::int32_t k = r.island_at[idx(x, z)];
    return k >= 0 && r.islands[static_cast<std::size_t>(k)].kind == IslandKind::Home;
  };
  std::vector<const t::MapNode*> fish;
  for (const t::MapNode& n : m.nodes) {
    const auto x0 = static_cast<std::int32_t>(n.tx), z0 = static_cast<std::int32_t>(n.tz);
    const auto size = static_cast<std::int32_t>(n.size);
    ASSERT_GE(x0, 0);
    ASSERT_GE(z0, 0);
    ASSERT_LE(x0 + size, side);
    ASSERT_LE(z0 + size, side);
    bool on_water = false, on_home = false;
    for (std::int32_t z = z0; z < z0 + size; ++z) {
      for (std::int32_t x = x0; x < x0 + size; ++x) {
        on_water = on_water || t::is_water_tile(m.tiles[idx(x, z)]);
        on_home = on_home || home_of(x, z);
      }
    }
    if (even) {
      EXPECT_FALSE(n.rich.has_value());
    }
    if (n.rich) {
      EXPECT_EQ(*n.rich, 2);
    }
    switch (n.kind) {
      case NodeKind::fish:
        EXPECT_TRUE(on_water);
        fish.push_back(&n);
        break;
      case NodeKind::oil:
        if (clustered) {
          // No oil at the starts and none offshore: only rich oil on islands.
          EXPECT_FALSE(on_water);
          EXPECT_FALSE(on_home);
          EXPECT_TRUE(n.rich.has_value());
        }
        break;
      case NodeKind::ruins: {
        EXPECT_FALSE(on_home);
        EXPECT_FALSE(on_water);
        for (const ar::Point& p : r.sites) EXPECT_GE(js::hypot(n.tx + 0.5 - p.x, n.tz + 0.5 - p.z), 6);
        break;
      }
      default:
        EXPECT_FALSE(on_water);
        break;
    }
    EXPECT_EQ(n.rare.has_value(), n.kind == NodeKind::rare);
  }
  for (std::size_t a = 0; a < fish.size(); ++a) {
    for (std::size_t b = a + 1; b < fish.size(); ++b) {
      EXPECT_GE(js::hypot(fish[a]->tx - fish[b]->tx, fish[a]->tz - fish[b]->tz), 5);
    }
  }
  if (even) {
    EXPECT_TRUE(r.oil_centres.empty());
    EXPECT_TRUE(r.metal_centres.empty());
    std::size_t j = 0;
    for (const ar::Island& is : r.islands) {
      if (is.kind == IslandKind::Islet) {
        EXPECT_EQ(is.bounty, ISLET_CYCLE[j++ % 10]);
      }
      EXPECT_EQ(is.rich, 0);
    }
  } else {
    // Centres sit on the centres of large, small and minor islands (not
    // rocks), 1.6 cluster radii apart within and across the two lists.
    std::vector<ar::Point> all = r.oil_centres;
    all.insert(all.end(), r.metal_centres.begin(), r.metal_centres.end());
    for (std::size_t a = 0; a < all.size(); ++a) {
      const bool on_island = std::any_of(r.islands.begin(), r.islands.end(), [&](const ar::Island& is) {
        return is.x == all[a].x && is.z == all[a].z && is.kind != IslandKind::Home &&
               is.kind != IslandKind::Rock;
      });
      EXPECT_TRUE(on_island);
      for (std::size_t b = a + 1; b < all.size(); ++b) {
        EXPECT_GE(js::hypot(all[a].x - all[b].x, all[a].z - all[b].z), 1.6 * r.min_d);
      }
    }
  }

  // Each island's walkable land is one mass. Node footprints (metal, rare,
  // ruins) are not walkable and no path is dug under them, so a node may cut
  // a narrow islet in two; any two walkable pieces that could be joined
  // without crossing a footprint are one. Home islands are one mass outright.
  {
    std::vector<std::uint8_t> fp(m.tiles.size(), 0);
    for (const t::MapNode& n : m.nodes) {
      if (n.kind != NodeKind::metal && n.kind != NodeKind::rare && n.kind != NodeKind::ruins) continue;
      for (std::int32_t z = static_cast<std::int32_t>(n.tz); z < n.tz + n.size; ++z) {
        for (std::int32_t x = static_cast<std::int32_t>(n.tx); x < n.tx + n.size; ++x) fp[idx(x, z)] = 1;
      }
    }
    const g::Components joinable = g::components(side, side, [&](std::int32_t i) {
      const auto u = static_cast<std::size_t>(i);
      return m.tiles[u] > 1 && fp[u] == 0;
    });
    const g::Components walk = g::components(side, side, [&](std::int32_t i) {
      const auto u = static_cast<std::size_t>(i);
      return t::is_walkable_tile(m.tiles[u]) && fp[u] == 0;
    });
    std::vector<std::int32_t> mass_of(joinable.sizes.size(), 0);
    std::vector<std::int32_t> home_mass(r.np, 0);
    for (std::size_t i = 0; i < m.tiles.size(); ++i) {
      const std::int32_t k = walk.labels[i];
      if (k == 0) continue;
      std::int32_t& mass = mass_of[static_cast<std::size_t>(joinable.labels[i])];
      if (mass == 0) mass = k;
      ASSERT_EQ(mass, k) << "tile " << i;
      const std::int32_t owner = r.island_at[i];
      if (owner >= 0 && static_cast<std::size_t>(owner) < r.np) {
        std::int32_t& home = home_mass[static_cast<std::size_t>(owner)];
        if (home == 0) home = k;
        ASSERT_EQ(home, k) << "tile " << i << " on home " << owner;
      }
    }
  }
}

struct SweepCase {
  t::MapSize size;
  std::size_t players;
  std::optional<t::Distribution> dist;
  std::optional<t::Biome> biome;
};

TEST(ArchipelagoSweep, InvariantsHold) {
  const SweepCase cases[] = {
      {t::MapSize::tiny, 1, std::nullopt, std::nullopt},
      {t::MapSize::tiny, 2, t::Distribution::even, t::Biome::tundra},
      {t::MapSize::tiny, 5, t::Distribution::clustered, std::nullopt},
      {t::MapSize::tiny, 8, t::Distribution::pockets, t::Biome::arid},
      {t::MapSize::small, 3, t::Distribution::clustered, t::Biome::tundra},
      {t::MapSize::small, 4, t::Distribution::even, std::nullopt},
      {t::MapSize::small, 8, std::nullopt, t::Biome::temperate},
      {t::MapSize::medium, 2, t::Distribution::clustered, std::nullopt},
      {t::MapSize::medium, 6, t::Distribution::even, t::Biome::tundra},
      {t::MapSize::large, 8, t::Distribution::clustered, t::Biome::arid},
  };
  for (const SweepCase& c : cases) {
    for (double seed = 1; seed <= 8; ++seed) {
      mg::MapGenOptions o = options(c.size, seed * 7919 - 3, c.players);
      o.distribution = c.dist;
      o.biome = c.biome;
      SCOPED_TRACE(std::string(t::as_str(c.size)) + " players " + std::to_string(c.players) + " seed " +
                   std::to_string(o.seed));
      const Generated gen = generate(o);
      check_invariants(gen, o);
      if (HasFailure()) return;
    }
  }
}

// ---------------------------------------------------------------------------
// Pinned digests

struct Pin {
  t::MapSize size;
  std::size_t players;
  std::uint64_t digest;
};

// Seed 20240611, biome and distribution left to the generator.
const Pin PINS[] = {
    {t::MapSize::tiny, 1, 0x647b8a9900d6b7edULL},     {t::MapSize::tiny, 2, 0x52350f2229e26c1eULL},
    {t::MapSize::tiny, 5, 0x4b75ca747e7d30a1ULL},     {t::MapSize::tiny, 8, 0x198897273219da48ULL},
    {t::MapSize::small, 1, 0xfcaf12bebf127233ULL},    {t::MapSize::small, 2, 0xafd0acdf8278b3edULL},
    {t::MapSize::small, 5, 0x46fd8f121877c44eULL},    {t::MapSize::small, 8, 0x0ce104a4d400e5b6ULL},
    {t::MapSize::medium, 1, 0xdc6213194421a17aULL},   {t::MapSize::medium, 2, 0xf761ced342b9e98bULL},
    {t::MapSize::medium, 5, 0xda0124d2022a6484ULL},   {t::MapSize::medium, 8, 0x5be7bd4e6e6a3d83ULL},
    {t::MapSize::large, 1, 0xebdbc5309c441d87ULL},    {t::MapSize::large, 2, 0x8e53750d762f6660ULL},
    {t::MapSize::large, 5, 0xce81759befbe5313ULL},    {t::MapSize::large, 8, 0x49aac3e0d6f7953fULL},
    {t::MapSize::huge, 1, 0xf18d0a894e48e855ULL},     {t::MapSize::huge, 2, 0xa0ac43531dc3d2dbULL},
    {t::MapSize::huge, 5, 0xd67b361049c65017ULL},     {t::MapSize::huge, 8, 0x29351666c17dd9a3ULL},
    {t::MapSize::gigantic, 1, 0xf3292f63d2679e63ULL}, {t::MapSize::gigantic, 2, 0x4e6a374e7ef78ad3ULL},
    {t::MapSize::gigantic, 5, 0x2c084d690588bf37ULL}, {t::MapSize::gigantic, 8, 0x428b1c253c8e6158ULL},
};

// The pinned maps pass the invariants as well.
class ArchipelagoDigest : public testing::TestWithParam<t::MapSize> {};

TEST_P(ArchipelagoDigest, StableAtEverySize) {
  for (const Pin& pin : PINS) {
    if (pin.size != GetParam()) continue;
    const mg::MapGenOptions o = options(pin.size, 20240611, pin.players);
    SCOPED_TRACE(std::string(t::as_str(pin.size)) + " players " + std::to_string(pin.players));
    const Generated gen = generate(o);
    check_invariants(gen, o);
    const t::GameMap& m = gen.map;
    const auto side = static_cast<std::uint64_t>(t::map_size_tiles(pin.size));
    EXPECT_EQ(m.w, side);
    EXPECT_EQ(m.h, side);
    EXPECT_EQ(m.starts.size(), std::max<std::size_t>(pin.players, 1));
    EXPECT_EQ(m.map_type, t::MapType::archipelago);
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%016llx", static_cast<unsigned long long>(map_digest(m)));
    EXPECT_EQ(map_digest(m), pin.digest) << t::as_str(pin.size) << " players " << pin.players << ": " << hex;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ArchipelagoDigest, testing::ValuesIn(t::ALL_MAP_SIZES),
                         [](const testing::TestParamInfo<t::MapSize>& info) {
                           return std::string(t::as_str(info.param));
                         });

}  // namespace

}  // namespace archipelago_test
