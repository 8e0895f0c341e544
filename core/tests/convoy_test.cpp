// Shared path computation: the pool and its size, how requests are grouped
// and ordered, how members derive their paths from a trunk, what a call
// writes and puts back into the queue, and that a crowded gigantic world
// gets the same paths from pools of 1 and 6 threads.

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/sim/convoy.hpp"
#include "core/src/sim/game.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/grid_fixture.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/rng.hpp"

namespace convoy_test {

namespace {

namespace convoy = core::sim::convoy;
namespace game = core::sim::game;
namespace nav = core::sim::nav;
using convoy::Req;
using convoy::Trunk;
using game_fixture::rect;
using game_fixture::World;
using nav::Domain;
using nav::Goal;

// ---------------------------------------------------------------- the pool

TEST(ConvoyPool, SizeFromProcessorsAndSetting) {
  constexpr unsigned UNKNOWN = 0;
  struct Case {
    std::optional<std::string_view> setting;
    unsigned processors;
    std::size_t want;
  };
  const Case cases[] = {
      {std::nullopt, 8, 6},
      {std::nullopt, 4, 2},
      {std::nullopt, 2, 1},
      {std::nullopt, 1, 1},
      {std::nullopt, UNKNOWN, 2},
      {"+3", 8, 3},
      {"3", 1, 3},
      {"0", 8, 1},
      {"99", 8, 6},
      {"-1", 5, 3},
      {"abc", 5, 3},
      {"", 5, 3},
      {"+", 5, 3},
      {"3 ", 5, 3},
      {"0x3", 5, 3},
      {"++3", 5, 3},
      {"18446744073709551615", 5, 6},
      {"18446744073709551616", 5, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convoy::pool_size(c.setting, c.processors), c.want)
        << "setting \"" << c.setting.value_or("(unset)") << "\", " << c.processors << " processors";
  }
}

std::string thread_name() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST(ConvoyPool, EveryWorkerRunsUnderItsName) {
  convoy::Pool pool(3);
  ASSERT_EQ(pool.size(), 3u);
  // Each task waits for the other two, so the three run on three workers.
  std::barrier meet(3);
  std::mutex m;
  std::set<std::string> names;
  auto task = [&](std::size_t) {
    meet.arrive_and_wait();
    const std::lock_guard lock(m);
    names.insert(thread_name());
  };
  pool.run(3, task);
  EXPECT_EQ(names, (std::set<std::string>{"convoy-0", "convoy-1", "convoy-2"}));
}

TEST(ConvoyPool, FailureReachesTheCallerAfterTheLoop) {
  convoy::Pool pool(4);
  std::atomic<int> ran{0};
  auto task = [&](std::size_t i) {
    ++ran;
    if (i == 60 || i == 37) data::util::fatal("task " + std::to_string(i));
  };
  try {
    pool.run(100, task);
    FAIL() << "no failure reached the caller";
  } catch (const data::util::Fatal& e) {
    EXPECT_STREQ(e.what(), "task 37");  // the earliest task's, whatever ran first
  }
  EXPECT_EQ(ran.load(), 100);
  // The pool goes on working.
  std::vector<std::size_t> out(50, 0);
  auto square = [&](std::size_t i) { out[i] = i * i; };
  pool.run(out.size(), square);
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], i * i);
}

// ---------------------------------------------------------------- grouping and order

TEST(ConvoyPlan, AlternatesShortestAndEarliest) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> trips;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {{}, {}},
      {{5}, {0}},
      {{40, 10, 30, 20}, {1, 0, 3, 2}},
      {{5, 4, 3, 2, 1}, {4, 0, 3, 1, 2}},
      {{7, 7, 7}, {0, 1, 2}},    // ties keep their order
      {{NaN, 1, 2}, {1, 0, 2}},  // not a number sorts last
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> got;
    convoy::alternate(c.trips, got);
    EXPECT_EQ(got, c.want) << "case of " << c.trips.size() << " trips";
  }
}

Req req(std::int32_t owner, double x, double z, Goal goal, Domain domain = Domain::land) {
  return Req{.x = x, .z = z, .goal = goal, .unit = 0, .owner = owner, .domain = domain};
}

TEST(ConvoyPlan, GroupsByOwnerDomainAndCells) {
  const Req base = req(0, 10.5, 10.5, rect(40, 40, 40, 40));
  struct Case {
    const char* what;
    Req other;
    bool together;
  };
  const Case cases[] = {
      {"another rectangle in the goal cell", req(0, 1.5, 30.5, rect(60, 35, 62, 36)), true},
      {"the start one cell over", req(0, 32, 10.5, rect(40, 40, 40, 40)), false},
      {"the start at the cell's last fraction", req(0, 31.99, 10.5, rect(40, 40, 40, 40)), true},
      {"a goal centred on the cell's edge from inside", req(0, 10.5, 10.5, rect(63, 40, 64, 40)), true},
      {"a goal in the next cell", req(0, 10.5, 10.5, rect(64, 40, 64, 40)), false},
      {"another owner", req(1, 10.5, 10.5, rect(40, 40, 40, 40)), false},
      {"another domain", req(0, 10.5, 10.5, rect(40, 40, 40, 40), Domain::sea), false},
  };
  const Req below_zero = req(0, 0.5, 0.5, rect(40, 40, 40, 40));
  const data::util::OrderedMap<std::int32_t, std::size_t> queued{{0, 2}, {1, 1}};
  convoy::Plan plan;
  for (const Case& c : cases) {
    const std::vector<Req> reqs{base, c.other};
    convoy::plan_groups(reqs, queued, plan);
    EXPECT_EQ(plan.group_count, c.together ? 1u : 2u) << c.what;
  }
  // Cells are floored: a start just left of the map's edge is a cell of its
  // own.
  const std::vector<Req> edge{below_zero, req(0, -0.5, 0.5, rect(40, 40, 40, 40))};
  convoy::plan_groups(edge, queued, plan);
  EXPECT_EQ(plan.group_count, 2u);
}

TEST(ConvoyPlan, OwnersWithFewerRequestsFirstThenRoundByRound) {
  // Owner 0: groups A, B, C, D with trips 40, 10, 30, 20, and a sea group G
  // with A's trip; owner 1: E (trip 5) and F (trip 1). Creation order:
  // A 0, E 1, B 2, C 3, D 4, F 5, G 6.
  const std::vector<Req> reqs{
      req(0, 0.5, 0.5, rect(40, 0, 41, 1)),               // A
      req(1, 0.5, 0.5, rect(5, 0, 6, 1)),                 // E
      req(0, 100.5, 0.5, rect(110, 0, 111, 1)),           // B
      req(0, 10.5, 20.5, rect(50, 5, 50, 5)),             // A again
      req(0, 200.5, 0.5, rect(230, 0, 231, 1)),           // C
      req(0, 300.5, 0.5, rect(320, 0, 321, 1)),           // D
      req(1, 100.5, 0.5, rect(101, 0, 102, 1)),           // F
      req(0, 0.5, 0.5, rect(40, 0, 41, 1), Domain::sea),  // G
  };
  const data::util::OrderedMap<std::int32_t, std::size_t> queued{{0, 10}, {1, 3}};
  convoy::Plan plan;
  convoy::plan_groups(reqs, queued, plan);
  ASSERT_EQ(plan.group_count, 7u);
  EXPECT_EQ(plan.groups[0], (std::vector<std::size_t>{0, 3}));
  // Owner 1 first (fewer queued): F, E; owner 0: B, A, D, C, G.
  EXPECT_EQ(plan.order, (std::vector<std::size_t>{5, 2, 1, 0, 4, 3, 6}));
  // A plan is reused without traces of the last one.
  convoy::plan_groups(std::vector<Req>{reqs[1]}, queued, plan);
  EXPECT_EQ(plan.group_count, 1u);
  EXPECT_EQ(plan.groups[0], (std::vector<std::size_t>{0}));
  EXPECT_EQ(plan.order, (std::vector<std::size_t>{0}));
}

TEST(ConvoyPlan, LeaderIsNearestTheCentroidEarlierOnTies) {
  const std::vector<Req> reqs{
      req(0, 0.5, 0.5, {}), req(0, 4.5, 0.5, {}), req(0, 2.5, 0.5, {}),
      req(0, 6.5, 0.5, {}), req(0, 2.5, 2.5, {}),
  };
  // Centroid of 0..3 is (3.5, 0.5): 2 and 1 are both 1 away, 2 is first.
  EXPECT_EQ(convoy::leader_of(reqs, std::vector<std::size_t>{0, 2, 1, 3}), 2u);
  EXPECT_EQ(convoy::leader_of(reqs, std::vector<std::size_t>{0, 1, 2, 3}), 1u);
  EXPECT_EQ(convoy::leader_of(reqs, std::vector<std::size_t>{4}), 4u);
}

// ---------------------------------------------------------------- members

// 24 x 8 grass; a wall on row 5 from column 0 to 10 hides the bottom left
// corner from row 2.
const std::vector<std::string_view> FIELD = {
    "........................", "........................", "........................",
    "........................", "........................", "###########.............",
    "........................", "........................",
};

struct MemberCase : ::testing::Test {
  nav::NavGrid grid = grid_fixture::nav_grid(FIELD);
  // Along row 2 from column 2 to 20, every other tile.
  std::vector<double> points() const {
    std::vector<double> p;
    for (int x = 2; x <= 20; x += 2) {
      p.push_back(x + 0.5);
      p.push_back(2.5);
    }
    return p;
  }
  Trunk trunk(bool partial = false) const {
    return Trunk{.path = points(), .leader = 0, .nodes = 500, .partial = partial};
  }
  // The trunk's points from point i on.
  std::vector<double> from(std::size_t i) const {
    const std::vector<double> p = points();
    return {p.begin() + static_cast<std::ptrdiff_t>(2 * i), p.end()};
  }
  const Goal leader_goal = rect(20, 2, 20, 2);
};

TEST_F(MemberCase, LeaderTakesTheTrunkAndAFailedTrunkServesOnlyTheLeader) {
  const std::vector<Req> reqs{req(0, 1.5, 2.5, leader_goal), req(0, 1.5, 4.5, leader_goal)};
  for (const bool partial : {false, true}) {
    const convoy::MemberPath lead = convoy::member(grid, reqs, trunk(partial), 0);
    EXPECT_TRUE(lead.got);
    EXPECT_EQ(lead.path, points());
    EXPECT_EQ(lead.partial, partial);
    EXPECT_EQ(lead.nodes, 0u);
  }
  const Trunk failed{.path = std::nullopt, .leader = 0, .nodes = 7, .partial = false};
  const convoy::MemberPath lead = convoy::member(grid, reqs, failed, 0);
  EXPECT_TRUE(lead.got);
  EXPECT_TRUE(lead.path.empty());
  EXPECT_FALSE(lead.partial);
  EXPECT_FALSE(convoy::member(grid, reqs, failed, 1).got);
  // A trunk that is already at its goal has no point to join.
  const Trunk empty{.path = std::vector<double>{}, .leader = 0};
  EXPECT_TRUE(convoy::member(grid, reqs, empty, 0).got);
  EXPECT_FALSE(convoy::member(grid, reqs, empty, 1).got);
}

TEST_F(MemberCase, StraightJoinsAndGoals) {
  struct Case {
    const char* what;
    Goal goal;
    bool partial_trunk;
    std::vector<double> want;
    bool want_partial;
  };
  std::vector<double> to_point = from(3);
  to_point.resize(2 * 4);  // up to (14.5, 2.5), the first of the last four that sees the point
  to_point.insert(to_point.end(), {21.3, 3.7});
  const Case cases[] = {
      // Joined at the farthest of the first four points.
      {"the leader's rectangle", leader_goal, false, from(3), false},
      {"a partial trunk", rect(22, 6, 23, 7), true, from(3), true},
      {"a point goal seen from the path's end", game::point_goal(21.3, 3.7), false, to_point, false},
  };
  for (const Case& c : cases) {
    const std::vector<Req> reqs{req(0, 1.5, 2.5, leader_goal), req(0, 1.5, 4.5, c.goal)};
    const convoy::MemberPath got = convoy::member(grid, reqs, trunk(c.partial_trunk), 1);
    EXPECT_TRUE(got.got) << c.what;
    EXPECT_EQ(got.path, c.want) << c.what;
    EXPECT_EQ(got.partial, c.want_partial) << c.what;
    EXPECT_EQ(got.nodes, 0u) << c.what;
  }
}

TEST_F(MemberCase, SearchesAHeadBehindAWallAndATailToAnotherRectangle) {
  const Goal other = rect(22, 6, 23, 7);
  const std::vector<Req> reqs{req(0, 1.5, 2.5, leader_goal), req(0, 1.5, 6.5, other)};
  const convoy::MemberPath got = convoy::member(grid, reqs, trunk(), 1);

  // No straight line over the wall: a head search to the fourth point, which
  // it ends on, and then a tail search from the trunk's end.
  const convoy::Found head = convoy::search(grid, Domain::land, game::point_goal(8.5, 2.5), 1.5, 6.5, 3000);
  const convoy::Found tail = convoy::search(grid, Domain::land, other, 20.5, 2.5, 3000);
  ASSERT_TRUE(head.path && tail.path);
  ASSERT_GE(head.path->size(), 4u);
  EXPECT_EQ((std::vector<double>(head.path->end() - 2, head.path->end())), (std::vector<double>{8.5, 2.5}));
  std::vector<double> want(head.path->begin(), head.path->end() - 2);
  const std::vector<double> rest = from(3);
  want.insert(want.end(), rest.begin(), rest.end());
  want.insert(want.end(), tail.path->begin(), tail.path->end());
  EXPECT_TRUE(got.got);
  EXPECT_EQ(got.path, want);
  EXPECT_FALSE(got.partial);
  EXPECT_EQ(got.nodes, head.nodes + tail.nodes);
  EXPECT_GT(head.nodes, 0u);
}

// ---------------------------------------------------------------- a call on a world

TEST(ConvoyApplies, GiganticMapsAndCrowdedMatches) {
  struct Case {
    data::map::terrain::MapSize size;
    std::size_t seats;
    bool want;
  };
  using data::map::terrain::MapSize;
  for (const Case& c : {Case{MapSize::gigantic, 2, true}, Case{MapSize::huge, 12, false},
                        Case{MapSize::huge, 13, true}, Case{MapSize::tiny, 0, false}}) {
    World w({"...."});
    w.g.settings.map_size = c.size;
    w.g.seats = c.seats;
    EXPECT_EQ(convoy::applies(w.g), c.want) << c.seats << " seats";
  }
}

std::vector<std::string_view> views(const std::vector<std::string>& rows) {
  return {rows.begin(), rows.end()};
}

TEST(ConvoyCall, QuotasLeaveTheLargestOwnersRestQueued) {
  const std::vector<std::string> rows(64, std::string(64, '.'));
  World w(views(rows), 2);
  std::vector<std::uint32_t> first_owner;
  for (int i = 0; i < 5010; ++i) {
    // Owner 1's ten requests come early in the queue.
    const std::int32_t owner = i % 501 == 7 ? 1 : 0;
    const std::uint32_t id = w.add_unit(owner, "hoplite", 1.5 + i % 20, 1.5 + (i / 20) % 20);
    if (owner == 0) first_owner.push_back(id);
    w.g.request_path(id, rect(50, 50, 50, 50));
  }
  ASSERT_EQ(first_owner.size(), 5000u);
  convoy::ScopedPool pool(2);
  convoy::share_paths(w.g);
  // 10 for owner 1, 3990 for owner 0: 1010 stay queued, in order.
  const std::vector<std::uint32_t> left(first_owner.begin() + 3990, first_owner.end());
  EXPECT_EQ(std::vector<std::uint32_t>(w.g.path_queue.begin(), w.g.path_queue.end()), left);
  for (const std::uint32_t id : w.g.units) {
    const bool waits = std::find(left.begin(), left.end(), id) != left.end();
    const auto& u = w.g.u(id);
    EXPECT_EQ(u.path_pending, waits) << id;
    if (!waits) {
      ASSERT_TRUE(u.path && !u.path->empty()) << id;
      EXPECT_EQ(u.path->back(), 50.5) << id;
    }
  }
}

TEST(ConvoyCall, RunsOnlyForMoreThanATicksSingleSearchesLeft) {
  // The tick's own searches take 40; what is left is shared only when more
  // than 40 remain.
  for (const auto& [queued, left] : {std::pair{80, 40}, std::pair{81, 0}}) {
    const std::vector<std::string> rows(64, std::string(64, '.'));
    World w(views(rows), 1);
    w.g.settings.map_size = data::map::terrain::MapSize::gigantic;
    for (int i = 0; i < queued; ++i)
      w.g.request_path(w.add_unit(0, "hoplite", 1.5 + i % 9, 1.5 + i / 9), rect(40, 40, 40, 40));
    convoy::ScopedPool pool(1);
    w.g.process_paths();
    EXPECT_EQ(w.g.path_queue.size(), static_cast<std::size_t>(left)) << queued << " queued";
  }
}

// 32 x 32 grass with a 9 x 9 mountain block from (6, 6) to (14, 14).
std::vector<std::string> block_rows() {
  std::vector<std::string> rows(32, std::string(32, '.'));
  for (int z = 6; z <= 14; ++z) {
    for (int x = 6; x <= 14; ++x) rows[z][x] = '#';
  }
  return rows;
}

TEST(ConvoyCall, WhatGoesBackToTheQueue) {
  const std::vector<std::string> rows = block_rows();
  World w(views(rows), 2);
  w.set_relation(0, 1, 1);  // at war: caravans must avoid hostile land
  const Goal goal = rect(28, 28, 28, 28);
  auto queued = [&](std::string_view type, double x, double z) {
    const std::uint32_t id = w.add_unit(0, type, x, z);
    w.g.request_path(id, goal);
    return id;
  };
  const std::uint32_t dead = queued("hoplite", 1.5, 1.5);
  w.g.um(dead).alive = false;
  const std::uint32_t aimless = queued("hoplite", 1.5, 2.5);
  w.g.um(aimless).goal.reset();
  const std::uint32_t plane = w.add_unit(0, "fighter", 2.5, 2.5);
  w.g.um(plane).goal = goal;
  w.g.um(plane).path_pending = true;
  w.g.path_queue.push_back(plane);
  const std::uint32_t caravan = queued("caravan", 3.5, 3.5);
  w.g.path_queue.push_back(999999);  // a unit that is gone
  // Walled in: the search from the block's middle finds nothing, and the
  // two beside the block, in its cell, go back to the queue.
  const std::uint32_t west = queued("hoplite", 4.5, 10.5);
  const std::uint32_t walled = queued("hoplite", 10.5, 10.5);
  const std::uint32_t east = queued("hoplite", 16.5, 10.5);
  w.g.um(walled).path_legs = 3;
  w.g.um(walled).path_partial = true;
  // Another owner's unit in the same cells has a group of its own.
  const std::uint32_t free = w.add_unit(1, "hoplite", 20.5, 1.5);
  w.g.request_path(free, goal);

  convoy::ScopedPool pool(1);
  convoy::share_paths(w.g);

  EXPECT_EQ(std::vector<std::uint32_t>(w.g.path_queue.begin(), w.g.path_queue.end()),
            (std::vector<std::uint32_t>{west, east, plane, caravan}));
  for (const std::uint32_t id : {west, east, plane, caravan}) EXPECT_TRUE(w.g.u(id).path_pending) << id;
  for (const std::uint32_t id : {dead, aimless, walled, free}) EXPECT_FALSE(w.g.u(id).path_pending) << id;
  // The walled-in unit gets what a failed single search gives.
  const auto& stuck = w.g.u(walled);
  ASSERT_TRUE(stuck.path.has_value());
  EXPECT_TRUE(stuck.path->empty());
  EXPECT_FALSE(stuck.path_partial);
  EXPECT_EQ(stuck.path_legs, 0);
  ASSERT_TRUE(w.g.u(free).path.has_value());
  EXPECT_EQ(w.g.u(free).path->back(), 28.5);
}

// ---------------------------------------------------------------- pool sizes

// A 1528 x 1528 world with mountain ridges and a sea in its middle, and
// about 3000 queued requests of 4 owners in crowds, some with point goals,
// some ships, some with goals beyond one trunk's budget.
World crowded_world() {
  constexpr int N = 1528;
  std::vector<std::string> rows(N, std::string(N, '.'));
  data::util::rng::Rng rng(17);
  for (int k = 0; k < 400; ++k) {
    const int x = static_cast<int>(rng.int_(N - 40)), z = static_cast<int>(rng.int_(N - 40));
    const bool across = rng.next() < 0.5;
    for (int i = 0; i < 36; ++i) rows[across ? z : z + i][across ? x + i : x] = '#';
  }
  for (int z = 600; z < 900; ++z) {
    for (int x = 600; x < 900; ++x) rows[z][x] = '=';
  }
  World w(views(rows), 4);
  w.g.settings.map_size = data::map::terrain::MapSize::gigantic;
  w.g.pathfinder.max_nodes = 100000;
  for (int crowd = 0; crowd < 60; ++crowd) {
    const auto owner = static_cast<std::int32_t>(crowd % 4);
    const bool ships = crowd % 10 == 3;
    const double sx = ships ? 620 + rng.int_(240) : rng.int_(N - 64) + 8;
    const double sz = ships ? 620 + rng.int_(240) : rng.int_(N - 64) + 8;
    const double gx = ships ? 620 + rng.int_(240) : rng.int_(N - 64) + 8;
    const double gz = ships ? 620 + rng.int_(240) : rng.int_(N - 64) + 8;
    for (int m = 0; m < 50; ++m) {
      const std::uint32_t id =
          w.add_unit(owner, ships ? "trireme" : "hoplite", sx + rng.int_(12) + 0.5, sz + rng.int_(12) + 0.5);
      const double dx = rng.int_(6), dz = rng.int_(6);
      const Goal goal = crowd % 3 == 0   ? game::point_goal(gx + dx + 0.25, gz + dz + 0.75)
                        : crowd % 3 == 1 ? rect(gx, gz, gx + 1, gz + 1)
                                         : rect(gx + dx, gz, gx + dx + 2, gz + 2);
      w.g.um(id).path_legs = 2;
      w.g.request_path(id, goal);
    }
  }
  return w;
}

struct Outcome {
  std::vector<std::uint32_t> queue;
  std::vector<std::optional<std::vector<double>>> paths;
  std::vector<std::optional<Goal>> goals;
  std::vector<int> flags;  // pending, partial per unit
  std::vector<double> legs;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome outcome(const game::Game& g) {
  Outcome out;
  out.queue.assign(g.path_queue.begin(), g.path_queue.end());
  for (const std::uint32_t id : g.units) {
    const auto& u = g.u(id);
    out.paths.push_back(u.path);
    out.goals.push_back(u.goal);
    out.flags.push_back(u.path_pending * 2 + u.path_partial);
    out.legs.push_back(u.path_legs);
  }
  return out;
}

TEST(ConvoyCall, PoolSizeDoesNotChangeTheOutcome) {
  World w = crowded_world();
  std::vector<core::sim::entities::Unit> before;
  for (const std::uint32_t id : w.g.units) before.push_back(w.g.u(id));
  const game::PathQueue queue = w.g.path_queue;
  auto share = [&](convoy::ScopedPool&) {
    for (std::size_t i = 0; i < before.size(); ++i) w.g.um(w.g.units[i]) = before[i];
    w.g.path_queue = queue;
    convoy::share_paths(w.g);
    return outcome(w.g);
  };
  convoy::ScopedPool pool_of_one(1);
  const Outcome one = share(pool_of_one);
  // The work is real: paths were written, some partial, and the node total
  // left groups for the next tick.
  std::size_t served = 0, partial = 0;
  for (std::size_t i = 0; i < one.flags.size(); ++i) {
    served += one.flags[i] < 2 ? 1 : 0;
    partial += one.flags[i] == 1 ? 1 : 0;
  }
  EXPECT_GT(served, 1000u);
  EXPECT_GT(partial, 100u);
  EXPECT_GT(one.queue.size(), 1000u);
  convoy::ScopedPool pool_of_six(6);
  const Outcome six = share(pool_of_six);
  EXPECT_TRUE(one == six);
  EXPECT_TRUE(six == share(pool_of_six));
}

}  // namespace

}  // namespace convoy_test
