// Walking solved paths on drawn corridors, steering toward targets, and the
// Move order: attack-moves, formation and arrival pacing, headings and
// exploring moves.

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/behavior.hpp"
#include "core/tests/behavior_fixture.hpp"

namespace behavior_walk_test {

namespace {

namespace behavior = core::sim::behavior;
namespace ents = core::sim::entities;
namespace ok = core::sim::entities::order_kind;
using behavior_fixture::move_to;
using behavior_fixture::order_as;
using game_fixture::World;

// A strip of land three rows deep and ten columns wide, with no blocked tiles.
const std::vector<std::string_view> CORRIDOR = {
    "..........",
    "..........",
    "..........",
};

// Every unit of `slot` walks at `speed` tiles per second.
void set_speed(World& w, std::int32_t slot, double speed) {
  // A mod with mult 0 and add = speed; the speed-0 tests expect the unit never to move, so the
  // stat ends up equal to `speed`.
  w.g.players[static_cast<std::size_t>(slot)].mods.unit_stats.push_back(
      {.stat = data::data::types::UnitStat::speed, .mult = 0, .add = speed});
}

// Gives the unit `order` and a solved path through `points`.
void walk(World& w, std::uint32_t u, ents::Order order, std::vector<double> points) {
  behavior::set_order(w.g, u, std::move(order), false);
  auto& unit = w.g.um(u);
  // The path is a flat x, z list, and path_idx 0 points at its first waypoint.
  unit.path = std::move(points);
  unit.path_idx = 0;
}

// Ticks until the walker reports `until`, at most `limit`; -1 when never.
int ticks_until(World& w, std::uint32_t u, std::uint8_t until, int limit = 200) {
  // Call t sees g.tick = t - 1, because the tick is advanced only after follow_path, so tick-based
  // checks line up with this count.
  for (int t = 1; t <= limit; ++t) {
    const std::uint8_t r = behavior::follow_path(w.g, u);
    w.g.tick += 1;
    if (r == until) return t;
  }
  return -1;
}

// ---------------------------------------------------------------- walking

TEST(Walking, ArrivesInTheTickItsStepBudgetGives) {
  struct Case {
    const char* what;
    ents::OrderKind order;
    bool charging;
    bool pinned;
    double typical;  // formation pace, 0 for none
    int ticks;
  };
  // Walking 5 tiles at 10 ticks a second: 5 / 0.175 ≈ 28.6 gives 29 ticks; at 0.12 a tick, 41.7
  // gives 42; charging 0.21875 gives 23; pinned 0.11375 gives 44; a formation pace of 0.22 gives
  // 23; a formation pace of 1 below the unit's own 1.75 still gives 29.
  const Case cases[] = {
      {"own speed 1.75: 0.175 a tick over 5 tiles", ok::Move{.x = 6.5, .z = 1.5}, false, false, 0, 29},
      {"move paced at 1.2", ok::Move{.x = 6.5, .z = 1.5, .speed = 1.2}, false, false, 0, 42},
      {"follow paced at 1.2", ok::Follow{.target = 99, .speed = 1.2}, false, false, 0, 42},
      {"charging: 1.25 times", ok::Move{.x = 6.5, .z = 1.5}, true, false, 0, 23},
      {"pinned: 0.65 times", ok::Move{.x = 6.5, .z = 1.5}, false, true, 0, 44},
      {"formation marching at 2.2", ok::Move{.x = 6.5, .z = 1.5, .fid = 1}, false, false, 2.2, 23},
      {"formation slower than the unit", ok::Move{.x = 6.5, .z = 1.5, .fid = 1}, false, false, 1, 29},
  };
  for (const Case& c : cases) {
    World w(CORRIDOR, 1);
    const std::uint32_t u = w.add_unit(0, "hoplite", 1.5, 1.5);
    // The formation exists only when a typical pace is given; the Move's fid = 1 refers to it.
    if (c.typical > 0) w.g.formations.insert({1, ents::Formation{.id = 1, .typical = c.typical}});
    walk(w, u, ents::Order(c.order), {6.5, 1.5});
    w.g.um(u).charging = c.charging;
    if (c.pinned) w.g.um(u).pinned_until = 1000;
    EXPECT_EQ(ticks_until(w, u, behavior::ARRIVED), c.ticks) << c.what;
    // The last step lands exactly on the waypoint instead of overshooting it.
    EXPECT_EQ(w.g.u(u).x, 6.5) << c.what;
  }
}

TEST(Walking, BlockedStepsSlideWaitOrWalkOut) {
  struct Case {
    const char* what;
    std::vector<std::string_view> rows;
    const char* type;
    double x, z, wx, wz;
    std::uint8_t result;
    bool x_moves, z_moves, asks_again;
  };
  // Rows are indexed by z and characters by x, so "#" at row 1, column 1 blocks tile (1, 1).
  const Case cases[] = {
      {"a diagonal between two blocked tiles waits",
       {".#..", "#...", "...."},
       "hoplite",
       0.9,
       0.9,
       1.5,
       1.5,
       behavior::WAITING,
       false,
       false,
       true},
      {"a blocked tile ahead: slide along x",
       {"....", ".#..", "...."},
       "hoplite",
       1.5,
       0.9,
       1.9,
       2.5,
       behavior::WALKING,
       true,
       false,
       true},
      {"a blocked tile ahead: slide along z",
       {"....", ".#..", "...."},
       "hoplite",
       0.9,
       1.5,
       2.5,
       1.9,
       behavior::WALKING,
       false,
       true,
       true},
      {"an open diagonal corner lets the step through",
       {".#..", "....", "...."},
       "hoplite",
       0.9,
       0.9,
       1.5,
       1.5,
       behavior::WALKING,
       true,
       true,
       false},
      {"blocked ground is walked out of",
       {"....", ".#..", "...."},
       "hoplite",
       1.5,
       1.2,
       1.5,
       1.9,
       behavior::WALKING,
       false,
       true,
       false},
      {"aircraft never slide",
       {"....", ".#..", "...."},
       "fighter",
       1.5,
       0.9,
       1.9,
       2.5,
       behavior::WALKING,
       true,
       true,
       false},
  };
  for (const Case& c : cases) {
    World w(c.rows, 1);
    const std::uint32_t u = w.add_unit(0, c.type, c.x, c.z);
    walk(w, u, move_to(c.wx, c.wz), {c.wx, c.wz});
    // A point goal is set, so a re-request made by follow_path has a target.
    w.g.um(u).goal = core::sim::game::point_goal(c.wx, c.wz);
    EXPECT_EQ(behavior::follow_path(w.g, u), c.result) << c.what;
    const auto& unit = w.g.u(u);
    EXPECT_EQ(unit.x != c.x, c.x_moves) << c.what;
    EXPECT_EQ(unit.z != c.z, c.z_moves) << c.what;
    EXPECT_EQ(unit.path_pending, c.asks_again) << c.what;
    // moving is false only when the walker waits; sliding or walking out of blocked ground both
    // count as moving.
    EXPECT_EQ(unit.moving, c.result != behavior::WAITING) << c.what;
  }
}

TEST(Walking, AUnitThatCannotMoveGivesUpAfterSixChecks) {
  World w(CORRIDOR, 1);
  set_speed(w, 0, 0);
  const std::uint32_t u = w.add_unit(0, "hoplite", 1.5, 1.5);
  walk(w, u, move_to(6.5, 1.5), {6.5, 1.5});
  // Call 61 runs at tick 60, the sixth failed stuck check; the unit then gives up and reports
  // ARRIVED without having moved.
  EXPECT_EQ(ticks_until(w, u, behavior::ARRIVED), 61);  // checks at ticks 10, 20, ... 60
  const auto& unit = w.g.u(u);
  EXPECT_EQ(unit.x, 1.5);
  EXPECT_EQ(unit.stuck, 6);
  EXPECT_FALSE(unit.path.has_value());
  EXPECT_FALSE(unit.moving);
}

TEST(Walking, TheSecondFailedCheckAsksForTheGoalAgain) {
  World w(CORRIDOR, 1);
  set_speed(w, 0, 0);
  const std::uint32_t u = w.add_unit(0, "hoplite", 1.5, 1.5);
  walk(w, u, move_to(6.5, 1.5), {6.5, 1.5});
  w.g.um(u).goal = core::sim::game::point_goal(6.5, 1.5);
  // Eleven calls cover ticks 0 to 10: one failed check so far, and still no new request.
  EXPECT_EQ(ticks_until(w, u, behavior::ARRIVED, 11), -1);
  EXPECT_EQ(w.g.u(u).stuck, 1);
  EXPECT_FALSE(w.g.u(u).path_pending);
  // Ten more calls reach tick 20: the second failure puts exactly one request in path_queue.
  EXPECT_EQ(ticks_until(w, u, behavior::ARRIVED, 10), -1);
  EXPECT_EQ(w.g.u(u).stuck, 2);
  EXPECT_TRUE(w.g.u(u).path_pending);
  EXPECT_EQ(w.g.path_queue.size(), 1u);
}

TEST(Walking, AWaypointUnderTheUnitIsTakenWithoutTurning) {
  World w(CORRIDOR, 1);
  const std::uint32_t u = w.add_unit(0, "hoplite", 2.5, 1.5);
  w.g.um(u).facing = 1;
  walk(w, u, move_to(2.5, 1.5), {2.5, 1.5});
  EXPECT_EQ(behavior::follow_path(w.g, u), behavior::ARRIVED);
  EXPECT_EQ(w.g.u(u).facing, 1);
  // path_idx counts waypoints, not numbers: the single pair is passed, so the index is 1.
  EXPECT_EQ(w.g.u(u).path_idx, 1u);
}

TEST(Walking, PartialPathsAreContinuedAtMostTwelveTimes) {
  struct Case {
    const char* what;
    bool large;
    std::uint64_t idx;  // of 5 waypoints
    double legs;
    bool asks;
    std::uint8_t result;
  };
  const Case cases[] = {
      {"large match, three waypoints left", true, 2, 0, true, behavior::WALKING},
      {"large match, four waypoints left", true, 1, 0, false, behavior::WALKING},
      {"small match, three waypoints left", false, 2, 0, false, behavior::WALKING},
      {"small match, path run out", false, 5, 0, true, behavior::WAITING},
      {"twelve legs already", false, 5, 12, false, behavior::ARRIVED},
      {"large match, twelve legs already", true, 2, 12, false, behavior::WALKING},
  };
  for (const Case& c : cases) {
    World w(CORRIDOR, 1);
    // Thirteen seats make the match large.
    if (c.large) w.g.seats = 13;
    const std::uint32_t u = w.add_unit(0, "hoplite", 1.5, 1.5);
    // The goal (9.5, 1.5) lies beyond the five waypoints, so the path is partial.
    walk(w, u, move_to(9.5, 1.5), {2.5, 1.5, 3.5, 1.5, 4.5, 1.5, 5.5, 1.5, 6.5, 1.5});
    auto& unit = w.g.um(u);
    unit.path_idx = c.idx;
    // The unit stands on the waypoint just before index idx: 3.5 for idx 2, and 6.5 for idx 5.
    if (c.idx > 0) unit.x = 1.5 + static_cast<double>(c.idx);
    unit.path_partial = true;
    unit.path_legs = c.legs;
    unit.goal = core::sim::game::point_goal(9.5, 1.5);
    EXPECT_EQ(behavior::follow_path(w.g, u), c.result) << c.what;
    EXPECT_EQ(w.g.u(u).path_pending, c.asks) << c.what;
    // Every continuation request raises path_legs by one. Large matches ask ahead, at three
    // waypoints left; small ones ask only once the path runs out, and give up at twelve legs.
    EXPECT_EQ(w.g.u(u).path_legs, c.legs + (c.asks ? 1 : 0)) << c.what;
  }
}

TEST(Walking, WalkLeftSumsTheRouteOrEstimates) {
  World w(CORRIDOR, 1);
  const std::uint32_t u = w.add_unit(0, "hoplite", 0, 0);
  auto& unit = w.g.um(u);
  // With no path, the estimate is 1.15 times the straight distance: 1.15 × hypot(3, 4) = 1.15 × 5.
  EXPECT_DOUBLE_EQ(behavior::walk_left(unit, 3, 4), 1.15 * 5) << "no path";
  unit.path = std::vector<double>{3, 4, 3, 10};
  // The route from (0, 0): 5 to (3, 4), then 6 to (3, 10), for 11 in all; the point passed in is
  // ignored.
  EXPECT_DOUBLE_EQ(behavior::walk_left(unit, 9, 9), 11) << "the route, not the point";
  unit.path_pending = true;
  EXPECT_DOUBLE_EQ(behavior::walk_left(unit, 9, 9), 11) << "a pending request keeps the old route";
  unit.path_idx = 2;
  // path_idx 2 is past the last of the two waypoints, so the pending request falls back to the
  // estimate.
  EXPECT_DOUBLE_EQ(behavior::walk_left(unit, 3, 4), 1.15 * 5) << "pending with the route walked";
  unit.path_pending = false;
  EXPECT_EQ(behavior::walk_left(unit, 3, 4), 0) << "walked and nothing asked";
}

TEST(Walking, SteeringAsksAgainOnlyWhenDue) {
  World w(CORRIDOR, 2);
  const std::uint32_t u = w.add_unit(0, "hoplite", 1.5, 1.5);
  const std::uint32_t quarry = w.add_unit(1, "hoplite", 7.25, 1.75);
  const std::uint32_t barracks = w.add_building(1, "barracks", 6, 0);
  const ents::Order chase_order = move_to(0, 0);
  behavior::set_order(w.g, u, chase_order, false);

  behavior::chase(w.g, u, quarry, chase_order.oid);
  ASSERT_TRUE(w.g.u(u).goal.has_value());
  EXPECT_EQ(*w.g.u(u).goal, core::sim::game::point_goal(7.25, 1.75));
  // For a unit target the next request is due 8 ticks on, so 0 + 8 = 8.
  EXPECT_EQ(w.g.u(u).repath_at, 8);
  // Clears the pending request, so only the repath tick can hold back the next ask.
  w.g.process_paths();
  w.g.um(quarry).x = 8.25;
  w.g.tick = 7;
  behavior::chase(w.g, u, quarry, chase_order.oid);
  EXPECT_FALSE(w.g.u(u).path_pending) << "a unit target is asked for again after 8 ticks only";
  w.g.tick = 8;
  behavior::chase(w.g, u, quarry, chase_order.oid);
  EXPECT_EQ(w.g.u(u).goal->px, 8.25);

  // A fixed target: its footprint grown by one, asked again after 40 ticks.
  const ents::Order at_building = move_to(0, 0);
  behavior::set_order(w.g, u, at_building, false);
  w.g.process_paths();
  behavior::chase(w.g, u, barracks, at_building.oid);
  EXPECT_EQ(w.g.u(u).goal, w.g.entity_goal(barracks, 1));
  // For a building the next request is due 40 ticks on, and the tick is 8 here, so 8 + 40 = 48.
  EXPECT_EQ(w.g.u(u).repath_at, 48);

  // A moving point: again when due and nothing is pending.
  const ents::Order toward = move_to(0, 0);
  behavior::set_order(w.g, u, toward, false);
  w.g.process_paths();
  behavior::walk_to_unit(w.g, u, toward.oid, 5.5, 2.5);
  EXPECT_TRUE(w.g.u(u).path_pending);
  w.g.tick = 20;
  behavior::walk_to_unit(w.g, u, toward.oid, 6.5, 2.5);
  // A request is still queued from tick 0, so the new point is not asked for.
  EXPECT_EQ(w.g.u(u).goal->px, 5.5) << "nothing new while a request waits";
  w.g.process_paths();
  behavior::walk_to_unit(w.g, u, toward.oid, 6.5, 2.5);
  EXPECT_EQ(w.g.u(u).goal->px, 6.5);
}

TEST(Walking, StandStillDropsThePath) {
  World w(CORRIDOR, 1);
  const std::uint32_t u = w.add_unit(0, "hoplite", 1.5, 1.5);
  walk(w, u, move_to(6.5, 1.5), {6.5, 1.5});
  auto& unit = w.g.um(u);
  unit.moving = true;
  unit.stuck = 3;
  unit.anim = 1;
  behavior::stand_still(unit);
  EXPECT_FALSE(unit.path.has_value());
  EXPECT_TRUE(std::holds_alternative<ents::path_for::None>(unit.path_for));
  EXPECT_FALSE(unit.moving);
  EXPECT_EQ(unit.stuck, 0);
  EXPECT_EQ(unit.anim, 0);
}

// ---------------------------------------------------------------- the Move order

const std::vector<std::string_view> FIELD(20, "....................");

TEST(MoveOrder, AnAttackMoveEngagesAndThenWalksOn) {
  World w(FIELD, 2);
  w.set_relation(0, 1, 1);
  behavior_fixture::give_vision(w.g);
  const std::uint32_t u = w.add_unit(0, "hoplite", 2.5, 2.5);
  const std::uint32_t foe = w.add_unit(1, "hoplite", 6.5, 2.5);
  const ents::Order march(ok::Move{.x = 15.5, .z = 15.5, .attack_move = true});
  behavior::set_order(w.g, u, march, false);
  // scan_at 0 makes the scan run in this do_move call.
  w.g.um(u).scan_at = 0;
  behavior_fixture::rehash(w.g);
  behavior::do_move(w.g, u);
  const auto* attack = order_as<ok::Attack>(w.g, u);
  ASSERT_NE(attack, nullptr);
  EXPECT_EQ(attack->target, foe);
  EXPECT_EQ(attack->auto_, true);
  EXPECT_EQ(attack->ox, 2.5);
  ASSERT_EQ(w.g.u(u).queue.size(), 1u);
  // The march is kept at the front of the queue, so finishing the attack resumes it.
  EXPECT_EQ(w.g.u(u).queue.front(), march);
  behavior::finish_order(w.g, u);
  EXPECT_EQ(w.g.u(u).order, march) << "the move resumes with its own id";
}

TEST(MoveOrder, FormationPaceFollowsTheStragglerByAtMostPointTwelve) {
  World w(FIELD, 1);
  const std::uint32_t ahead = w.add_unit(0, "hoplite", 10.5, 10.5);
  const std::uint32_t behind = w.add_unit(0, "hoplite", 1.5, 10.5);
  ents::Formation f{.id = 4, .typical = 2};
  f.slots.insert({ahead, {}});
  f.slots.insert({behind, {}});
  w.g.formations.insert({4, f});
  // Both march to x = 12.5: 2 tiles to go ahead, 11 behind.
  behavior::set_order(w.g, ahead, ents::Order(ok::Move{.x = 12.5, .z = 10.5, .speed = 2, .fid = 4}), false);
  behavior::set_order(w.g, behind, ents::Order(ok::Move{.x = 12.5, .z = 10.5, .fid = 4}), false);
  // eta = 1.15 x 11 / 2; the leader's goal is max(0.3 x 2, 1.15 x 2 / eta) = 0.6.
  double last = 2;
  // Worked numbers: eta = 1.15 × 11 / 2 = 6.325; 1.15 × 2 / 6.325 ≈ 0.36, below 0.6. Going from 2
  // down to 0.6 at most 0.12 a call takes 12 calls, so 14 calls end at 0.6.
  for (int t = 0; t < 14; ++t) {
    behavior::group_pace(w.g, ahead);
    const double now = *order_as<ok::Move>(w.g, ahead)->speed;
    EXPECT_LE(last - now, 0.12 + 1e-12);
    last = now;
    w.g.tick += 1;
  }
  EXPECT_DOUBLE_EQ(last, 0.6);
  EXPECT_NEAR(w.g.formations.at(4u).eta, 1.15 * 11 / 2, 1e-12);

  // A stuck straggler no longer holds the others back.
  w.g.um(behind).stuck = 2;
  behavior::group_pace(w.g, ahead);
  EXPECT_DOUBLE_EQ(*order_as<ok::Move>(w.g, ahead)->speed, 0.72);

  // The formation gone: the order drops it and its pace.
  w.g.formations.erase(4u);
  // group_pace clears both fid and speed once its formation is missing from g.formations.
  behavior::group_pace(w.g, ahead);
  EXPECT_FALSE(order_as<ok::Move>(w.g, ahead)->fid.has_value());
  EXPECT_FALSE(order_as<ok::Move>(w.g, ahead)->speed.has_value());
}

TEST(MoveOrder, ArrivalPacing) {
  struct Case {
    const char* what;
    double arrive;  // tick now 100
    double to;      // route length along x
    double speed;
  };
  // arrive is in ticks at 10 a second. Worked numbers: 100 ticks for 10 tiles gives 1; a deadline
  // in the past leaves 0.5 s, so 10 / 0.5 = 20 is capped at 1.75, and 0.4 / 0.5 = 0.8; 1 tile in
  // 90 s is floored at 0.3 × 1.75.
  const Case cases[] = {
      {"in the past: half a second left, full speed", 50, 10, 1.75},
      {"in the past, a short route", 50, 0.4, 0.8},
      {"10 seconds for 10 tiles", 200, 10, 1},
      {"plenty of time: at least 0.3 of full speed", 1000, 1, 0.3 * 1.75},
  };
  for (const Case& c : cases) {
    World w(FIELD, 1);
    w.g.tick = 100;
    const std::uint32_t u = w.add_unit(0, "hoplite", 1.5, 1.5);
    walk(w, u, ents::Order(ok::Move{.x = 1.5 + c.to, .z = 1.5, .arrive = c.arrive}), {1.5 + c.to, 1.5});
    // Marks the written path as made for this order's id, so do_move walks it instead of asking
    // for a new one.
    w.g.um(u).path_for = ents::path_for::Order{w.g.u(u).order.oid};
    behavior::do_move(w.g, u);
    const auto* m = order_as<ok::Move>(w.g, u);
    ASSERT_NE(m, nullptr) << c.what;
    EXPECT_DOUBLE_EQ(*m->speed, c.speed) << c.what;
  }
}

TEST(MoveOrder, FaceAppliesInTheTickOfArrival) {
  World w(FIELD, 1);
  const std::uint32_t u = w.add_unit(0, "hoplite", 1.5, 1.5);
  // The 0.1-tile step fits in one tick's 0.175, so the unit arrives, goes idle and takes facing 2
  // in this same call.
  walk(w, u, ents::Order(ok::Move{.x = 1.6, .z = 1.5, .face = 2}), {1.6, 1.5});
  w.g.um(u).path_for = ents::path_for::Order{w.g.u(u).order.oid};
  behavior::do_move(w.g, u);
  EXPECT_NE(order_as<ok::Idle>(w.g, u), nullptr);
  EXPECT_EQ(w.g.u(u).facing, 2);
  EXPECT_EQ(w.g.u(u).x, 1.6);
}

TEST(MoveOrder, ARequestIsMadeOncePerOrder) {
  World w(FIELD, 1);
  const std::uint32_t u = w.add_unit(0, "hoplite", 1.5, 1.5);
  behavior::set_order(w.g, u, move_to(9.25, 4.75), false);
  behavior::do_move(w.g, u);
  EXPECT_EQ(w.g.u(u).goal, core::sim::game::point_goal(9.25, 4.75));
  // The first do_move sets the goal and queues exactly one request.
  EXPECT_EQ(w.g.path_queue.size(), 1u);
  w.g.process_paths();
  behavior::do_move(w.g, u);
  // Once the path is delivered, the second call walks it and queues no new request.
  EXPECT_TRUE(w.g.path_queue.empty());
  EXPECT_TRUE(w.g.u(u).moving);
}

TEST(MoveOrder, AnExploringMoveEndsOnceItsPointIsMostlyExplored) {
  struct Case {
    const char* what;
    std::uint8_t vision;  // 0 dark, 1 explored
    bool raft;
    double tick;  // the unit has id 1: checks at ticks 9, 19, ...
    bool ends;
  };
  const Case cases[] = {
      {"explored, the unit's check tick", 1, false, 9, true},
      {"explored, another tick", 1, false, 10, false},
      {"dark", 0, false, 9, false},
      {"explored, on a raft", 1, true, 9, false},
  };
  for (const Case& c : cases) {
    World w(FIELD, 1);
    behavior_fixture::give_vision(w.g, c.vision);
    const std::uint32_t u = w.add_unit(0, "scout", 1.5, 1.5);
    // The check ticks depend on the id, because (id + tick) must be a multiple of 10; so id 1 is
    // asserted.
    ASSERT_EQ(u, 1u);
    w.g.tick = c.tick;
    behavior::set_order(w.g, u, ents::Order(ok::Move{.x = 10.5, .z = 10.5, .explore = true, .raft = c.raft}),
                        false);
    behavior::do_move(w.g, u);
    // The move ends only on a check tick, only when the point is explored, and never for a move
    // made on a raft.
    EXPECT_EQ(order_as<ok::Idle>(w.g, u) != nullptr, c.ends) << c.what;
  }
}

}  // namespace

}  // namespace behavior_walk_test
