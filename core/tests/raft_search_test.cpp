// The crossing search and the planning queries on small drawn maps: a
// channel between two land masses with a lake, a bay, and a shore shaped so
// that two search tiles tie.

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/defs.hpp"
#include "core/src/sim/raft.hpp"
#include "core/tests/game_fixture.hpp"

namespace raft_search_test {

namespace {

namespace raft = core::sim::raft;
namespace ents = core::sim::entities;
using game_fixture::World;

// Land on the left (with a lake) and on the right, a channel between.
const std::vector<std::string_view> CHANNEL = {
    "......~~~~......",  //
    "......~~~~......",  //
    "..~~..~~~~......",  //
    "..~~..~~~~......",  //
    "......~~~~......",  //
    "......~~~~......",  //
    "......~~~~......",  //
    "......~~~~......",  //
};

ents::Crossing crossing(double lx, double lz, double wx, double wz) { return {lx, lz, wx, wz}; }

std::uint64_t searches() { return raft::searches_run(); }

TEST(EmbarkPoint, WaterTargetsOnly) {
  World w(CHANNEL, 2);
  const auto u = w.add_unit(0, "hoplite", 1.5, 5.5);
  w.add_building(0, "barracks", 7, 6);  // standing on the channel
  struct Case {
    double x, z;
    bool found;
  };
  const std::vector<Case> cases = {
      {7.5, 5.5, true},    // channel water
      {12.5, 5.5, false},  // land
      {7.5, 6.5, false},   // water under a building
      {-3, 5.5, false},    // off the map
      {std::nan(""), 5.5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(raft::embark_point(w.g, u, nullptr, c.x, c.z).has_value(), c.found);
  }
  // From the middle of the left land the shore tile straight toward the unit
  // wins: land (5, 5), water (6, 5).
  EXPECT_EQ(raft::embark_point(w.g, u, nullptr, 8.5, 5.5), crossing(5.5, 5.5, 6.5, 5.5));
}

TEST(EmbarkPoint, BesideTheSeaTheUnitEmbarksWhereItStands) {
  World w(CHANNEL, 2);
  const auto u = w.add_unit(0, "hoplite", 5.25, 4.75);
  const auto memo = ents::new_crossing_memo();
  const auto before = searches();
  EXPECT_EQ(raft::embark_point(w.g, u, memo, 8.5, 4.5), crossing(5.25, 4.75, 6.5, 4.5));
  EXPECT_EQ(searches(), before);
  EXPECT_TRUE(memo->map.empty());
}

TEST(EmbarkPoint, OneSearchPerBlockThroughTheMemo) {
  World w(CHANNEL, 2);
  // (0.5, 5.5) and (2.5, 4.5) share the block floor(x / 3), floor(z / 3) = (0, 1).
  const auto a = w.add_unit(0, "hoplite", 0.5, 5.5);
  const auto b = w.add_unit(0, "hoplite", 2.5, 4.5);
  const auto memo = ents::new_crossing_memo();
  const auto before = searches();
  const auto first = raft::embark_point(w.g, a, memo, 7.5, 5.5);
  const auto second = raft::embark_point(w.g, b, memo, 8.5, 0.5);
  ASSERT_TRUE(first);
  EXPECT_EQ(second, first);
  EXPECT_EQ(searches(), before + 1);
  EXPECT_EQ(memo->map.size(), 1u);

  // Without a memo every call searches.
  raft::embark_point(w.g, a, nullptr, 7.5, 5.5);
  raft::embark_point(w.g, a, nullptr, 7.5, 5.5);
  EXPECT_EQ(searches(), before + 3);
}

TEST(EmbarkPoint, AnEmptyResultIsRememberedToo) {
  World w(CHANNEL, 2);
  // The lake touches only the left land: from the right land no crossing.
  const auto u = w.add_unit(0, "hoplite", 13.5, 2.5);
  const auto memo = ents::new_crossing_memo();
  const auto before = searches();
  EXPECT_FALSE(raft::embark_point(w.g, u, memo, 2.5, 2.5));
  EXPECT_FALSE(raft::embark_point(w.g, u, memo, 3.5, 3.5));
  EXPECT_EQ(searches(), before + 1);
  ASSERT_EQ(memo->map.size(), 1u);
  EXPECT_FALSE(memo->map.begin()->second.has_value());
}

TEST(LandingPoint, TheBoatLandsNearestItself) {
  World w(CHANNEL, 2);
  const auto boat = w.add_unit(0, "raft", 7.5, 1.5);
  // Target deep in the right land: land at (10, 1) from water (9, 1).
  EXPECT_EQ(raft::landing_point(w.g, boat, nullptr, 14.5, 1.5, 4), crossing(10.5, 1.5, 9.5, 1.5));
  // A target on water with no land near it: none.
  EXPECT_FALSE(raft::landing_point(w.g, boat, nullptr, 7.5, 6.5, 0));
  // An entity target: a land unit is reached within 4 of it.
  const auto walker = w.add_unit(1, "hoplite", 14.5, 1.5);
  EXPECT_EQ(raft::landing_for(w.g, boat, walker, nullptr), crossing(10.5, 1.5, 9.5, 1.5));
  EXPECT_FALSE(raft::landing_for(w.g, boat, 9999, nullptr));
}

// Shore tiles (3, 2) and (3, 4) reach the land at equal cost around the rock
// at (3, 3): the fast search cannot tell them apart by order alone.
const std::vector<std::string_view> TIE = {
    "##########",  //
    "##########",  //
    "...~~~~###",  //
    "...#~~~###",  //
    "...~~~~###",  //
    "##########",  //
    "##########",  //
};

TEST(BestCrossing, TiesFromTwoSearchTilesGoToTheExactSearch) {
  World w(TIE, 1);
  w.g.nav.refresh_components();
  const std::int32_t land = w.g.nav.comp(core::sim::nav::Domain::land, 3 * 10 + 1);
  const std::int32_t sea = w.g.nav.comp(core::sim::nav::Domain::sea, 3 * 10 + 4);
  const raft::CrossingSearch s{.stop = raft::TileKind::land,
                               .stop_comp = land,
                               .search = raft::TileKind::water,
                               .search_comp = sea,
                               .x = 1.5,
                               .z = 3.5,
                               .start = 3 * 10 + 4};
  const auto before = searches();
  const auto fast = raft::best_crossing(w.g, s);
  EXPECT_EQ(searches(), before + 2);  // the fast one gave way to the exact one
  ASSERT_TRUE(fast);
  EXPECT_EQ(fast, raft::best_crossing_exact(w.g, s));
  // Alike on every run, fresh arrays or not.
  raft::SCRATCH.reset();
  EXPECT_EQ(raft::best_crossing(w.g, s), fast);

  // Without the rock the straight way is unique: one search.
  World open({"..~~~~", "..~~~~", "..~~~~"}, 1);
  const auto u = open.add_unit(0, "hoplite", 0.5, 1.5);
  const auto mid = searches();
  EXPECT_EQ(raft::embark_point(open.g, u, nullptr, 4.5, 1.5), crossing(1.5, 1.5, 2.5, 1.5));
  EXPECT_EQ(searches(), mid + 1);
}

TEST(BestCrossing, AGenerationRestartForgetsOldStamps) {
  World w(CHANNEL, 2);
  const auto u = w.add_unit(0, "hoplite", 1.5, 5.5);
  const auto want = raft::embark_point(w.g, u, nullptr, 9.5, 5.5);
  ASSERT_TRUE(want);
  // The first search of new arrays stamps the shore tiles with generation
  // 1 and low costs; after the restart those stamps must not stand in the
  // way of the next search.
  raft::SCRATCH.reset();
  raft::embark_point(w.g, u, nullptr, 6.5, 5.5);
  raft::SCRATCH->generation = raft::GENERATION_RESTART - 1;
  EXPECT_EQ(raft::embark_point(w.g, u, nullptr, 9.5, 5.5), want);
  EXPECT_EQ(raft::SCRATCH->generation, 1u);
  EXPECT_THROW(raft::best_crossing(w.g, {.start = 16 * 8}), data::util::Fatal);
}

TEST(SeaCompAt, NearestWaterWithinThree) {
  World w(CHANNEL, 2);
  w.g.nav.refresh_components();
  const std::int32_t channel = w.g.nav.comp(core::sim::nav::Domain::sea, 6);
  const std::int32_t lake = w.g.nav.comp(core::sim::nav::Domain::sea, 2 * 16 + 2);
  struct Case {
    double x, z;
    std::int32_t want;
  };
  const std::vector<Case> cases = {
      {7.5, 4.5, channel},                           // on it
      {4.5, 6.5, channel},                           // two tiles off
      {0.5, 7.5, 0},                                 // too far from any water
      {1.5, 1.5, lake},       {6.5, -1.5, channel},  // off the map, within 3 of the channel
      {std::nan(""), 7.5, 0}, {std::numeric_limits<double>::infinity(), 4.5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(raft::sea_comp_at(w.g, c.x, c.z), c.want);
  }
}

// A bay reaching into one land mass; the way around it ends `around` tiles
// to the right.
std::vector<std::string> bay(int around) {
  std::vector<std::string> rows(20, std::string(30, '.'));
  for (int z = 2; z < 18; ++z) {
    for (int x = 0; x < around; ++x) rows[static_cast<std::size_t>(z)][static_cast<std::size_t>(x)] = '~';
  }
  return rows;
}

TEST(FerryPoint, SailOnlyWhenItIsClearlyShorter) {
  struct Case {
    const char* name;
    int around;
    double tx, tz;
    bool ferry;
  };
  const std::vector<Case> cases = {
      {"wide bay: sail", 26, 2.5, 19.5, true},
      {"narrow bay: walk round", 5, 2.5, 19.5, false},
      {"no water on the way", 26, 28.5, 0.5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rows = bay(c.around);
    World w(std::vector<std::string_view>(rows.begin(), rows.end()), 1);
    const auto u = w.add_unit(0, "hoplite", 2.5, 0.5);
    const auto got = raft::ferry_point(w.g, u, c.tx, c.tz, core::defs::unit_def("raft").speed);
    EXPECT_EQ(got.has_value(), c.ferry);
    if (got) {
      EXPECT_TRUE(w.g.nav.passable_at(core::sim::nav::Domain::sea, got->first, got->second));
    }
  }
  // A river one tile wide meets the straight line at two samples only.
  std::vector<std::string> river(12, std::string(24, '.'));
  for (int z = 0; z < 11; ++z) river[static_cast<std::size_t>(z)][10] = '~';
  World w(std::vector<std::string_view>(river.begin(), river.end()), 1);
  const auto u = w.add_unit(0, "hoplite", 5.5, 0.5);
  EXPECT_FALSE(raft::ferry_point(w.g, u, 15.5, 0.5, 1));
}

TEST(CanFerry, ScoutsAlwaysOthersWithRaftsAndADock) {
  struct Case {
    const char* name;
    const char* type;
    bool rafts;
    int dock;  // 0 none, 1 finished, 2 unfinished, 3 another player's
    bool want;
  };
  const std::vector<Case> cases = {
      {"scout without anything", "scout", false, 0, true},
      {"infantry without rafts", "hoplite", true, 0, false},
      {"infantry with a dock but no rafts", "hoplite", false, 1, false},
      {"infantry with both", "hoplite", true, 1, true},
      {"unfinished dock", "hoplite", true, 2, false},
      {"another player's dock", "hoplite", true, 3, false},
      {"a ship never", "trireme", true, 1, false},
      {"an aircraft never", "biplane", true, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w(CHANNEL, 2);
    if (c.rafts) w.g.players[0].techs.insert("rafts");
    if (c.dock != 0) {
      const auto d = w.add_building(c.dock == 3 ? 1 : 0, "dock", 6, 3);
      w.g.bm(d).built = c.dock != 2;
    }
    EXPECT_EQ(raft::can_ferry(w.g, 0, core::defs::unit_def(c.type)), c.want);
  }
}

TEST(AfloatAfter, FollowsTheQueuedMoves) {
  namespace ok = ents::order_kind;
  const auto move = [](double x, double z, bool raft, std::optional<std::uint32_t> then = std::nullopt) {
    return ents::Order(ok::Move{.x = x, .z = z, .raft = raft, .then = then});
  };
  struct Case {
    const char* name;
    bool boat;
    std::vector<ents::Order> orders;
    bool want;
  };
  const std::vector<Case> cases = {
      {"a land unit", false, {}, false},
      {"a land unit then water by raft", false, {move(7.5, 1.5, true)}, true},
      {"a land unit then water without raft", false, {move(7.5, 1.5, false)}, false},
      {"a boat", true, {}, true},
      {"a boat then water", true, {move(7.5, 1.5, false)}, true},
      {"a boat then land", true, {move(12.5, 1.5, false)}, false},
      {"a boat then onto an entity", true, {move(7.5, 1.5, false, 3)}, false},
      {"by raft and back to land", false, {move(7.5, 1.5, true), move(12.5, 1.5, false)}, false},
      {"other orders change nothing", true, {ents::Order(ok::Attack{.target = 3})}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w(CHANNEL, 2);
    const auto u = w.add_unit(0, "hoplite", 4.5, 1.5);
    if (c.boat) w.g.um(u).raft_of = core::state::codec::intern("spear");
    for (std::size_t i = 0; i < c.orders.size(); ++i) {
      if (i == 0) {
        w.g.um(u).order = c.orders[i];
      } else {
        w.g.um(u).queue.push_back(c.orders[i]);
      }
    }
    EXPECT_EQ(raft::afloat_after(w.g, u), c.want);
  }
}

}  // namespace

}  // namespace raft_search_test
