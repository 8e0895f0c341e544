// The grid pathfinder: arrival, corners, budget, unreachable goals,
// smoothing, extra costs, stamps, saved form and private per-thread use.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "data/tests/msgpack_bytes.hpp"

#include "core/src/sim/nav.hpp"
#include "core/tests/grid_fixture.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/record.hpp"

namespace nav_path_test {

namespace {

namespace rec = data::util::record;
namespace mp = data::util::msgpack;
using core::sim::nav::Domain;
using core::sim::nav::Goal;
using core::sim::nav::NavGrid;
using core::sim::nav::Pathfinder;
using grid_fixture::grid_of;
using Route = std::optional<std::vector<double>>;
using testing_bytes::build;
using testing_bytes::Bytes;

// A one-tile goal. The rectangle from (x0, z0) to (x1, z1) collapses to that tile, and point false
// asks for no exact end point.
Goal tile_goal(double x, double z) {
  return Goal{.x0 = x, .z0 = z, .x1 = x, .z1 = z, .px = 0, .pz = 0, .point = false};
}

// The same tile goal, with an exact end point (px, pz) to finish on.
Goal point_goal(double x, double z, double px, double pz) {
  Goal g = tile_goal(x, z);
  g.px = px;
  g.pz = pz;
  g.point = true;
  return g;
}

// An open grass map with `#` drawn where `blocked` says.
std::vector<std::string> open_rows(std::size_t w, std::size_t h) {
  // h rows, each of w open grass tiles.
  return std::vector<std::string>(h, std::string(w, '.'));
}

TEST(Pathfinder, RoutesOnSmallMaps) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    Domain domain;
    Goal goal;
    double x, z;
    Route want;
  };
  // Routes are flat lists of x, z waypoint pairs after the start. An empty list means the start is
  // already in the goal, and nullopt means no step is possible.
  const std::vector<Case> cases = {
      {"start in the goal", {"..."}, Domain::land, tile_goal(0, 0), 0.5, 0.5, std::vector<double>{}},
      {"start in the goal, exact point",
       {"..."},
       Domain::land,
       point_goal(0, 0, 0.2, 0.7),
       0.5,
       0.5,
       std::vector<double>{0.2, 0.7}},
      {"two tiles in a line smooth to the second centre",
       {"...", "...", "..."},
       Domain::land,
       tile_goal(2, 1),
       0.5,
       1.5,
       std::vector<double>{2.5, 1.5}},
      {"no diagonal between two blocked tiles on land",
       {".#", "#."},
       Domain::land,
       tile_goal(1, 1),
       0.5,
       0.5,
       std::nullopt},
      {"nor at sea", {"~#", "#~"}, Domain::sea, tile_goal(1, 1), 0.5, 0.5, std::nullopt},
      {"aircraft cut the corner",
       {".#", "#."},
       Domain::air,
       tile_goal(1, 1),
       0.5,
       0.5,
       std::vector<double>{1.5, 1.5}},
      {"unreachable goal: the nearest reached tile, earliest on ties",
       {"....#..", "....#..", "....#.."},
       Domain::land,
       Goal{.x0 = 6, .z0 = 0, .x1 = 6, .z1 = 2, .px = 0, .pz = 0, .point = false},
       1.5,
       1.5,
       std::vector<double>{3.5, 1.5}},
      {"unreachable goal, nothing nearer than the start",
       {"....#..", "....#..", "....#.."},
       Domain::land,
       tile_goal(6, 1),
       3.5,
       1.5,
       std::nullopt},
      {"point on a blocked tile: the last centre",
       {"....#"},
       Domain::land,
       point_goal(3, 0, 4.5, 0.5),
       0.5,
       0.5,
       std::vector<double>{3.5, 0.5}},
      {"point on an open tile replaces the last centre",
       {".....", ".....", "....."},
       Domain::land,
       point_goal(3, 1, 3.25, 1.75),
       0.5,
       1.5,
       std::vector<double>{3.25, 1.75}},
      {"start off the grid: clamped, first step taken untested",
       {"....."},
       Domain::land,
       tile_goal(4, 0),
       -7,
       0.5,
       std::vector<double>{1.5, 0.5, 4.5, 0.5}},
  };
  // Each case gets a fresh grid and pathfinder, and none may end the search as partial.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const NavGrid g = grid_of(c.rows);
    Pathfinder pf(g);
    // In the unreachable case, the wall in column 4 stops the search. The column 3 tiles tie on
    // distance to goal column 6, and (3, 1) is returned. Starting on (3, 1) itself leaves nothing
    // nearer, so the result is nullopt.
    EXPECT_EQ(pf.find(g, c.domain, c.goal, std::nullopt, c.x, c.z), c.want);
    EXPECT_FALSE(pf.partial);
  }
}

TEST(Pathfinder, LongStraightRouteSmoothsIntoLegsOfFortySteps) {
  const NavGrid g = grid_of(open_rows(101, 3));
  Pathfinder pf(g);
  const Route r = pf.find(g, Domain::land, tile_goal(100, 1), std::nullopt, 0.5, 1.5);
  // The 100 steps smooth into legs ending at x 40.5, 80.5 and the goal, none longer than 40 tiles.
  EXPECT_EQ(r, (std::vector<double>{40.5, 1.5, 80.5, 1.5, 100.5, 1.5}));
}

TEST(Pathfinder, BudgetStopsWithPartialRouteToTheNearestTile) {
  // 130 x 130 tiles get the smallest default budget; the goal is walled off.
  std::vector<std::string> rows = open_rows(130, 130);
  // The bottom-right corner gets a blocked top row and left column, sealing the goal tile (129,
  // 129). The search therefore runs until its budget is spent.
  rows[127].replace(127, 3, "###");
  rows[128][127] = '#';
  rows[129][127] = '#';
  const NavGrid g = grid_of(rows);
  Pathfinder pf(g);
  ASSERT_EQ(pf.max_nodes, 14000);
  // expansions accumulates across searches. The preset 5 exposes the amount added, which is one
  // more than max_nodes.
  pf.expansions = 5;
  const Route r = pf.find(g, Domain::land, tile_goal(129, 129), std::nullopt, 0.5, 0.5);
  EXPECT_TRUE(pf.partial);
  EXPECT_EQ(pf.expansions, 5u + 14001u);
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->empty());
  // A later search with a budget of its own resets the flag.
  pf.find(g, Domain::land, tile_goal(3, 0), 1e9, 0.5, 0.5);
  EXPECT_FALSE(pf.partial);
}

TEST(Pathfinder, DefaultBudgetFollowsTheGridSize) {
  struct Case {
    std::size_t w, h;
    double want;
  };
  // Grids of 200 x 200 and smaller share the least budget of 14000. Larger grids get more as the
  // tile count grows.
  for (const Case c : {Case{200, 200, 14000}, Case{224, 224, 17562}, Case{1528, 1528, 817174}}) {
    EXPECT_EQ(Pathfinder::default_max_nodes(c.w, c.h), c.want) << c.w;
  }
}

TEST(Pathfinder, ShortcutsCrossCostlyTilesOnlyWhereTheRouteDid) {
  const NavGrid g = grid_of(open_rows(9, 7));
  const Goal goal = tile_goal(8, 3);
  // One costly tile on the straight line: the route goes round it, and so
  // must every shortcut.
  const auto one_tile = [](std::size_t t) { return t == 3 * 9 + 4 ? 100.0 : 0.0; };
  Pathfinder pf(g);
  const Route round = pf.find(g, Domain::land, goal, std::nullopt, 0.5, 3.5, one_tile);
  ASSERT_TRUE(round.has_value());
  EXPECT_GT(round->size(), 2u);
  // No waypoint may sit on (4.5, 3.5), the centre of the costly tile.
  for (std::size_t i = 0; i + 1 < round->size(); i += 2) {
    EXPECT_FALSE((*round)[i] == 4.5 && (*round)[i + 1] == 3.5);
  }
  // A costly column the route must cross: the straight shortcut crosses it
  // where the route did.
  const auto column = [](std::size_t t) { return t % 9 == 4 ? 5.0 : 0.0; };
  EXPECT_EQ(pf.find(g, Domain::land, goal, std::nullopt, 0.5, 3.5, column), (std::vector<double>{8.5, 3.5}));
  // Without extra costs the straight line is taken.
  EXPECT_EQ(pf.find(g, Domain::land, goal, std::nullopt, 0.5, 3.5), (std::vector<double>{8.5, 3.5}));
  // A cost that is not a number or negative would break the open list's
  // order: refused.
  for (const double bad : {std::numeric_limits<double>::quiet_NaN(), -1.0}) {
    // Tile (2, 3) lies on the start row between the start and the costly column.
    const auto broken = [bad](std::size_t t) { return t == 3 * 9 + 2 ? bad : 0.0; };
    EXPECT_THROW(pf.find(g, Domain::land, goal, std::nullopt, 0.5, 3.5, broken), data::util::Fatal);
  }
  // An infinite cost is accepted, and a route still comes back even though every way east crosses
  // column 4.
  const auto endless = [](std::size_t t) { return t % 9 == 4 ? HUGE_VAL : 0.0; };
  EXPECT_TRUE(pf.find(g, Domain::land, goal, std::nullopt, 0.5, 3.5, endless).has_value());
}

std::vector<std::string> maze() {
  return {"..........", ".########.", "........#.", "######..#.", "..........", ".##.###...", ".........."};
}

TEST(Pathfinder, StampWrapsToOneAndFindsTheSameRoute) {
  const NavGrid g = grid_of(maze());
  const Goal goal = tile_goal(0, 6);
  Pathfinder pf(g);
  const Route first = pf.find(g, Domain::land, goal, std::nullopt, 0.5, 0.5);
  ASSERT_TRUE(first.has_value());
  ASSERT_FALSE(first->empty());
  // The records of the last search carry stamp 1; after the wrap they must
  // not count as current.
  pf.stamp = core::sim::nav::MAX_STAMP;
  // Setting the stamp to MAX_STAMP makes this search wrap it to 1.
  EXPECT_EQ(pf.find(g, Domain::land, goal, std::nullopt, 0.5, 0.5), first);
  EXPECT_EQ(pf.stamp, 1u);
  // A saved stamp at the top of the 32-bit range wraps the same way.
  Pathfinder restored = rec::from_msgpack<Pathfinder>(build([](mp::Writer& w) {
    w.map(4);
    w.str("stamp");
    w.uint(4294967295u);
    w.str("expansions");
    w.uint(7);
    w.str("max_nodes");
    w.f64(14000);
    w.str("partial");
    w.boolean(false);
  }));
  restored.reset_nodes(g.w * g.h);
  EXPECT_EQ(restored.find(g, Domain::land, goal, std::nullopt, 0.5, 0.5), first);
  EXPECT_EQ(restored.stamp, 1u);
}

TEST(Pathfinder, SavedFormsReadBackAndRestoreTheSameSearches) {
  const NavGrid g = grid_of(maze());
  Pathfinder pf(g);
  // A budget of 3 stops the maze search early, so the saved state has partial set.
  pf.find(g, Domain::land, tile_goal(0, 6), 3, 0.5, 0.5);
  ASSERT_TRUE(pf.partial);
  // Writes the four saved fields in order, with keys first when named: stamp and expansions as
  // unsigned ints, max_nodes as a float, and partial as a boolean.
  const auto put = [&](mp::Writer& w, bool named) {
    if (named) w.str("stamp");
    w.uint(pf.stamp);
    if (named) w.str("expansions");
    w.uint(pf.expansions);
    if (named) w.str("max_nodes");
    w.f64(pf.max_nodes);
    if (named) w.str("partial");
    w.boolean(pf.partial);
  };
  const Bytes named = build([&](mp::Writer& w) {
    w.map(4);
    put(w, true);
  });
  const Bytes positional = build([&](mp::Writer& w) {
    w.array(4);
    put(w, false);
  });
  EXPECT_EQ(rec::to_msgpack(pf), named);
  EXPECT_EQ(rec::to_msgpack(pf, false), positional);
  for (const Bytes& b : {named, positional}) {
    Pathfinder back = rec::from_msgpack<Pathfinder>(b);
    EXPECT_EQ(static_cast<const core::sim::nav::PathfinderState&>(back),
              static_cast<const core::sim::nav::PathfinderState&>(pf));
    // A restored pathfinder has no node records until reset_nodes sizes them for the grid.
    EXPECT_TRUE(back.nodes.empty());
    back.reset_nodes(g.w * g.h);
    // A copy of the original runs the same searches, so routes and expansion counts must agree
    // after each goal.
    Pathfinder copy = pf;
    for (const Goal& goal : {tile_goal(0, 6), tile_goal(9, 6), point_goal(5, 2, 5.1, 2.9)}) {
      EXPECT_EQ(back.find(g, Domain::land, goal, std::nullopt, 0.5, 0.5),
                copy.find(g, Domain::land, goal, std::nullopt, 0.5, 0.5));
      EXPECT_EQ(back.expansions, copy.expansions);
    }
  }
  std::string error;
  try {
    // Three elements where four are expected.
    rec::from_msgpack<Pathfinder>(build([](mp::Writer& w) {
      w.array(3);
      w.uint(1);
      w.uint(2);
      w.f64(3);
    }));
  } catch (const data::util::DecodeError& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "invalid length 3, expected struct PathfinderState with 4 elements");
}

TEST(Pathfinder, PrivatePathfindersShareOneGridAcrossThreads) {
  const NavGrid g = grid_of(maze());
  const std::vector<Goal> goals = {tile_goal(0, 6), tile_goal(9, 6), tile_goal(9, 0), tile_goal(4, 2)};
  // Each thread builds its own pathfinder over the shared const grid and records 50 rounds of four
  // goals, 200 routes in all.
  const auto run = [&](std::vector<Route>& out) {
    Pathfinder pf(g);
    for (int k = 0; k < 50; ++k) {
      for (const Goal& goal : goals) out.push_back(pf.find(g, Domain::land, goal, std::nullopt, 0.5, 0.5));
    }
  };
  std::vector<Route> a, b;
  std::thread ta(run, std::ref(a)), tb(run, std::ref(b));
  ta.join();
  tb.join();
  // Both threads must produce identical routes in the same order.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.size(), 200u);
}

}  // namespace

}  // namespace nav_path_test
