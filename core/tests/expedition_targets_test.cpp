// Land masses, the expedition target search, the exclusion set and the dock
// question.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/src/ai/expedition.hpp"
#include "core/src/ai/stable_sort.hpp"
#include "core/src/sim/nav.hpp"
#include "core/tests/expedition_fixture.hpp"

// Counts the allocations of this thread while `counting` is set, so that a
// test can tell that a search allocates nothing.
namespace expedition_targets_test {
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
}  // namespace expedition_targets_test

void* operator new(std::size_t n) {
  if (expedition_targets_test::counting) ++expedition_targets_test::allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// Out of line, so that the compiler does not pair a `new` it sees with the
// `free` inside.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The library's temporary buffers (a stable sort's) take the non-throwing
// form: it must come from the same heap as the `delete` above frees to.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (expedition_targets_test::counting) ++expedition_targets_test::allocations;
  return std::malloc(n == 0 ? 1 : n);
}
__attribute__((noinline)) void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace expedition_targets_test {
namespace {

namespace ex = core::ai::expedition;
using expedition_fixture::Chart;
using expedition_fixture::Isles;
using expedition_fixture::MASS_A;
using expedition_fixture::MASS_B;
using expedition_fixture::MASS_C;
using expedition_fixture::tile;
using Set = data::util::OrderedSet<std::int32_t>;

std::vector<std::int32_t> masses_of(const std::vector<ex::ExpeditionTarget>& targets) {
  std::vector<std::int32_t> out;
  for (const auto& t : targets) out.push_back(t.mass);
  return out;
}

TEST(ExpeditionTargets, TheLandMassTableSamplesEveryThirdTileAndSkipsSmallMassesAndCode7) {
  // P and Q have 5 x 7 samples; two of P's and one of Q's are turned to
  // code 7, leaving 33 (297 tiles: no mass) and 34 (306: a mass). R is code 7
  // throughout.
  Chart c(48, 24);
  c.paint(0, 0, 13, 19).paint(18, 0, 31, 19).paint(36, 0, 47, 19);
  game_fixture::World w(c.views(), 1);
  auto& tiles = w.g.map.tiles;
  tiles.at(tile(1, 1, 48)) = 7;
  tiles.at(tile(4, 1, 48)) = 7;
  tiles.at(tile(19, 1, 48)) = 7;
  for (std::size_t z = 0; z <= 19; ++z) {
    for (std::size_t x = 36; x <= 47; ++x) tiles.at(tile(x, z, 48)) = 7;
  }
  w.g.nav.refresh_components();  // as a turn does before its planners
  const ex::MassTable table = ex::land_masses(w.g);
  ASSERT_EQ(table.size(), 1U);
  const auto& [id, q] = *table.begin();
  EXPECT_EQ(id, 2);
  ASSERT_EQ(q.tiles.size(), 34U);
  EXPECT_EQ(q.tiles.front(), tile(22, 1, 48));
  EXPECT_EQ(q.tiles.back(), tile(31, 19, 48));
}

TEST(ExpeditionTargets, UnexploredAreaDecidesWhichMassesAreCandidates) {
  Isles s;
  s.leave_unseen(MASS_B, 22);
  s.leave_unseen(MASS_C, 23);
  const ex::MassTable table = ex::land_masses(s.g);
  EXPECT_EQ(ex::unexplored_of(s.g, 0, table.at(MASS_B)), 198);
  EXPECT_EQ(ex::unexplored_of(s.g, 0, table.at(MASS_C)), 207);
  Set exclude;
  exclude.insert(MASS_A);
  const auto targets = ex::expedition_targets(s.g, 0, tile(14, 9, 48), exclude);
  EXPECT_EQ(masses_of(targets), std::vector<std::int32_t>{MASS_C});
  // Another team's fog counts for nothing.
  EXPECT_EQ(masses_of(ex::expedition_targets(s.g, 1, tile(14, 9, 48), exclude)),
            (std::vector<std::int32_t>{MASS_B, MASS_C}));
}

TEST(ExpeditionTargets, RoutesAreCountedInWaterStepsAndScored) {
  Isles s;
  // Beside the start, A is reached at once; C and B across the strait.
  const auto targets = ex::expedition_targets(s.g, 0, tile(14, 20, 48), {});
  ASSERT_EQ(masses_of(targets), (std::vector<std::int32_t>{MASS_A, MASS_C, MASS_B}));
  const ex::ExpeditionTarget& a = targets[0];
  EXPECT_EQ(a.distance, 0);
  EXPECT_EQ(a.water, (ex::Spot{.x = 14.5, .z = 20.5}));
  EXPECT_EQ(a.shore, (ex::Spot{.x = 13.5, .z = 20.5}));
  EXPECT_EQ(a.unexplored, 540);
  EXPECT_EQ(a.score, std::sqrt(540.0) / 40);
  const ex::ExpeditionTarget& c = targets[1];
  EXPECT_EQ(c.distance, 13);  // straight east across the strait
  const ex::ExpeditionTarget& b = targets[2];
  EXPECT_EQ(b.distance, 13 + 3);  // and three rows up to B
  EXPECT_EQ(b.unexplored, 378);
  EXPECT_EQ(b.score, std::sqrt(378.0) / (0.8 * 16 + 40));
  EXPECT_GT(c.score, b.score);
  // A limit stops the search at the first masses found.
  EXPECT_EQ(masses_of(ex::expedition_targets(s.g, 0, tile(14, 20, 48), {}, 1)),
            std::vector<std::int32_t>{MASS_A});
}

TEST(ExpeditionTargets, AHugeMassIsScoredAsIfItHad30000Unexplored) {
  // 67 x 67 samples: 40401 unexplored.
  Chart c(204, 202);
  c.paint(0, 0, 199, 201);
  game_fixture::World w(c.views(), 1);
  w.add_fog_grids();
  w.g.nav.refresh_components();
  const auto targets = ex::expedition_targets(w.g, 0, tile(202, 50, 204), {});
  ASSERT_EQ(targets.size(), 1U);
  EXPECT_EQ(targets[0].unexplored, 40401);
  EXPECT_EQ(targets[0].distance, 2);
  EXPECT_EQ(targets[0].score, std::sqrt(30000.0) / (0.8 * 2 + 40));
}

TEST(ExpeditionTargets, EqualScoresComeOutByMassIdWhateverTheSearchOrder) {
  // Y (mass 1, x 17-39) and X (mass 2, x 0-15 below row 15) on both sides
  // of a one-tile channel; the search meets X first (west before east).
  Chart c(40, 37);
  c.paint(0, 15, 15, 36).paint(17, 0, 39, 36);
  game_fixture::World w(c.views(), 1);
  w.add_fog_grids();
  w.g.nav.refresh_components();
  const ex::MassTable table = ex::land_masses(w.g);
  ASSERT_EQ(table.at(2).tiles.size(), 35U);
  // Y seen but for 35 samples: both 315 unexplored, both beside the start.
  const auto& y = table.at(1).tiles;
  for (std::size_t i = 35; i < y.size(); ++i) w.g.player_vision(0).data.at(y[i]) = 1;
  const auto targets = ex::expedition_targets(w.g, 0, tile(16, 20, 40), {});
  ASSERT_EQ(masses_of(targets), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(targets[0].score, targets[1].score);
  EXPECT_EQ(targets[1].shore, (ex::Spot{.x = 15.5, .z = 20.5}));
}

TEST(ExpeditionTargets, ShoresNoUnitCanStandOnAreSkippedForLaterOnes) {
  // Open water on the left, mass M from column 11; the start's east
  // neighbour (11, 10) is a building, a metal node, or in a pocket fenced
  // by buildings.
  const auto chart = [](char at) {
    Chart c(40, 30);
    c.paint(11, 0, 39, 29);
    if (at == 'P') {
      c.paint(11, 8, 13, 8, 'B').paint(11, 12, 13, 12, 'B').paint(13, 9, 13, 11, 'B');
    } else {
      c.paint(11, 10, 11, 10, at);
    }
    return c;
  };
  for (const char at : {'.', 'B', 'M', 'P'}) {
    game_fixture::World w(chart(at).views(), 1);
    w.add_fog_grids();
    w.g.nav.refresh_components();
    const auto targets = ex::expedition_targets(w.g, 0, tile(10, 10, 40), {});
    ASSERT_EQ(targets.size(), 1U) << at;
    if (at == '.') {
      EXPECT_EQ(targets[0].distance, 0);
      EXPECT_EQ(targets[0].shore, (ex::Spot{.x = 11.5, .z = 10.5}));
    } else {
      EXPECT_GT(targets[0].distance, 0) << at;
      EXPECT_NE(targets[0].shore, (ex::Spot{.x = 11.5, .z = 10.5})) << at;
    }
  }
}

TEST(ExpeditionTargets, AStartOffTheWaterGivesNothing) {
  Isles s;
  const std::int64_t start = tile(14, 20, 48);
  s.g.nav.set_building(999, 14, 20, 1, false, true);  // an offshore building on the start tile
  for (const std::int64_t at :
       {start, std::int64_t{-1}, std::int64_t{48 * 37}, static_cast<std::int64_t>(tile(5, 5, 48))})
    EXPECT_TRUE(ex::expedition_targets(s.g, 0, at, {}).empty()) << at;
}

TEST(ExpeditionTargets, TheSearchBuffersAreReusedAndTheirStampsWrap) {
  Isles s;
  const std::vector<ex::Candidate> wanted{{.mass = MASS_B, .unexplored = 378},
                                          {.mass = MASS_C, .unexplored = 378}};
  std::vector<ex::Reached> reached;
  ex::reach_masses(s.g, tile(14, 9, 48), wanted, 2, reached);
  ASSERT_EQ(reached.size(), 2U);
  const std::vector<ex::Reached> first = reached;

  allocations = 0;
  counting = true;
  ex::reach_masses(s.g, tile(14, 9, 48), wanted, 2, reached);
  counting = false;
  EXPECT_EQ(allocations, 0U);
  ASSERT_EQ(reached.size(), 2U);
  EXPECT_EQ(reached[1].shore, first[1].shore);

  // Past the last generation the stamps start over from zero: stale stamps
  // of the next generation would otherwise hide every tile.
  ex::SCRATCH.generation = core::sim::nav::MAX_STAMP;
  std::fill(ex::SCRATCH.stamp.begin(), ex::SCRATCH.stamp.end(), 1U);
  ex::reach_masses(s.g, tile(14, 9, 48), wanted, 2, reached);
  EXPECT_EQ(ex::SCRATCH.generation, 1U);
  EXPECT_EQ(reached.size(), 2U);
}

TEST(ExpeditionTargets, TheStableSortKeepsTiesAndNaNsInPlace) {
  const double nan = std::nan("");
  std::vector<std::pair<double, int>> v{{3, 0}, {nan, 1}, {1, 2}, {3, 3}, {nan, 4}, {0, 5}, {1, 6}};
  core::ai::stable_sort(v, [](const auto& a, const auto& b) { return a.first - b.first < 0; });
  std::vector<int> order;
  for (const auto& [k, i] : v) order.push_back(i);
  // One fixed order, whatever NaN does to the comparisons; equal keys keep
  // their order.
  EXPECT_EQ(order, (std::vector<int>{2, 0, 1, 3, 4, 5, 6}));
  std::vector<std::pair<double, int>> plain{{3, 0}, {1, 1}, {2, 2}, {1, 3}, {3, 4}};
  core::ai::stable_sort(plain, [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<int> plain_order;
  for (const auto& [k, i] : plain) plain_order.push_back(i);
  EXPECT_EQ(plain_order, (std::vector<int>{1, 3, 2, 0, 4}));
}

TEST(ExpeditionTargets, HomeWaterAndTheExclusionSet) {
  Isles s;
  const std::int64_t water = ex::Expeditions(0, core::sim::player::AiLevel::easy).home_water(s.g, s.host);
  ASSERT_GE(water, 0);
  EXPECT_TRUE(s.g.nav.passable(core::sim::nav::Domain::sea, static_cast<std::size_t>(water)));
  EXPECT_LE(std::abs(static_cast<double>(water % 48) - 12.5), 6.5);

  ex::Expeditions e(0, core::sim::player::AiLevel::moderate);
  s.g.tick = 1000;
  e.avoid.emplace(7, 900);
  e.avoid.emplace(MASS_C, 1001);
  e.avoid.emplace(8, 1000);
  e.avoid.emplace(9, 5000);
  // A scout exploring B, which is small: B is left out too.
  const std::uint32_t scout = s.w.add_unit(0, "scout", 35.5, 5.5);
  s.g.um(scout).explore = true;
  const Set skip = e.skip(s.g, s.host);
  EXPECT_EQ(std::vector<std::int32_t>(skip.begin(), skip.end()),
            (std::vector<std::int32_t>{MASS_A, MASS_C, 9, MASS_B}));
  std::vector<std::int32_t> kept;
  for (const auto& [m, t] : e.avoid) kept.push_back(m);
  EXPECT_EQ(kept, (std::vector<std::int32_t>{MASS_C, 9}));

  // Without a capital, 0 stands for the home mass.
  s.g.bm(s.city).alive = false;
  e.avoid.clear();
  s.g.um(scout).explore = false;
  const Set bare = e.skip(s.g, s.host);
  EXPECT_EQ(std::vector<std::int32_t>(bare.begin(), bare.end()), std::vector<std::int32_t>{0});

  // Without a dock the dock site is asked; without that there is no water.
  s.g.bm(s.dock).alive = false;
  EXPECT_EQ(e.home_water(s.g, s.host), -1);
  s.host.site = ex::Spot{.x = 12.5, .z = 25.5};
  EXPECT_GE(e.home_water(s.g, s.host), 0);
}

TEST(ExpeditionTargets, TheDockQuestion) {
  using core::sim::player::AiLevel;
  {
    Isles s;
    s.me().techs.insert("rafts");
    ex::Expeditions e(0, AiLevel::moderate);
    // Launch cap 3, 4, 5, 6, 6 at 1499, 1500, 2100, 2700, 3300 s.
    const std::pair<double, double> caps[] = {{1499, 3}, {1500, 4}, {2100, 5}, {2700, 6}, {3300, 6}};
    for (const auto& [seconds, cap] : caps) {
      s.g.tick = seconds * 10;
      e.prospect.reset();
      e.stats.launched = cap;
      EXPECT_FALSE(e.wants_dock(s.g, s.host)) << seconds;
      EXPECT_FALSE(e.prospect) << seconds;
      e.stats.launched = cap - 1;
      EXPECT_TRUE(e.wants_dock(s.g, s.host)) << seconds;
      ASSERT_TRUE(e.prospect);
      EXPECT_EQ(*e.prospect, (ex::Prospect{.at = s.g.tick, .any = true}));
    }
  }
  {
    // The memo answers for 200 ticks after a yes and 600 after a no.
    Isles s;
    s.me().techs.insert("rafts");
    ex::Expeditions e(0, AiLevel::moderate);
    s.g.tick = 5000;
    e.prospect = ex::Prospect{.at = 4850, .any = false};
    EXPECT_FALSE(e.wants_dock(s.g, s.host));
    EXPECT_EQ(e.prospect->at, 4850);
    e.prospect = ex::Prospect{.at = 4401, .any = false};
    EXPECT_FALSE(e.wants_dock(s.g, s.host));
    e.prospect = ex::Prospect{.at = 4400, .any = false};
    EXPECT_TRUE(e.wants_dock(s.g, s.host));
    EXPECT_EQ(e.prospect->at, 5000);
    s.leave_unseen(MASS_B, 0);
    s.leave_unseen(MASS_C, 0);
    s.g.tick = 5150;
    EXPECT_TRUE(e.wants_dock(s.g, s.host));
    EXPECT_EQ(e.prospect->at, 5000);
    s.g.tick = 5200;
    EXPECT_FALSE(e.wants_dock(s.g, s.host));
    EXPECT_EQ(*e.prospect, (ex::Prospect{.at = 5200, .any = false}));
  }
  {
    // "rafts" comes in the second age on this map type, the first on the
    // world map.
    for (const auto type : {data::map::terrain::MapType::continental, data::map::terrain::MapType::world}) {
      core::sim::game::GameSettings settings;
      settings.map_type = type;
      Isles s(settings);
      ex::Expeditions e(0, AiLevel::moderate);
      EXPECT_EQ(e.wants_dock(s.g, s.host), type == data::map::terrain::MapType::world);
      s.me().age = 2;
      EXPECT_TRUE(e.wants_dock(s.g, s.host));
    }
  }
}

}  // namespace
}  // namespace expedition_targets_test
