// The per-tick unit update: shared upkeep, arrests, the idle order with its
// scans, exploring and escorts, and a repeatable match of moving armies.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/digest.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/player_setup.hpp"
#include "core/tests/behavior_fixture.hpp"

namespace behavior_update_test {

namespace {

namespace behavior = core::sim::behavior;
namespace ents = core::sim::entities;
namespace ok = core::sim::entities::order_kind;
using behavior_fixture::move_to;
using behavior_fixture::order_as;
using game_fixture::World;

// Thirty rows of thirty open land tiles, so nothing in these tests blocks a move, a scan or an
// escort's reach; each test builds its own World from it.
const std::vector<std::string_view> FIELD(30, "..............................");

TEST(UnitUpdate, SharedUpkeepAndAircraft) {
  struct Case {
    const char* what;
    const char* type;
    // Because the tick is 10, a value of 11 pins the unit for this update and 0 leaves it free.
    double pinned_until;  // tick is 10
    double cooldown;
    // anim_until is expected to be cleared to 0 when it is at or before tick 10, and kept when it
    // is later, as 12 is.
    double anim_until;
    double cooldown_after;
    double anim_until_after;
  };
  // Worked numbers: 1 - 0.1 = 0.9; pinned halves the step, so 1 - 0.05 = 0.95; 0.05 - 0.1 = -0.05,
  // with no clamp at zero; the fighter keeps the full 0.1 step although it is pinned.
  const Case cases[] = {
      {"a soldier reloads 0.1 a tick", "hoplite", 0, 1, 10, 0.9, 0},
      {"pinned: half as fast", "hoplite", 11, 1, 12, 0.95, 12},
      {"a spent weapon goes below 0", "hoplite", 0, 0.05, 0, 0.05 - 0.1, 0},
      {"aircraft reload in the air rules, never pinned", "fighter", 11, 1, 10, 0.9, 0},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh world, so no cooldown or tick carries over from one case to the next.
    World w(FIELD, 1);
    behavior_fixture::give_vision(w.g);
    w.g.tick = 10;
    const std::uint32_t u = w.add_unit(0, c.type, 5.5, 5.5);
    auto& unit = w.g.um(u);
    unit.pinned_until = c.pinned_until;
    unit.cooldown = c.cooldown;
    unit.anim_until = c.anim_until;
    behavior::update_unit(w.g, u);
    EXPECT_DOUBLE_EQ(w.g.u(u).cooldown, c.cooldown_after) << c.what;
    EXPECT_EQ(w.g.u(u).anim_until, c.anim_until_after) << c.what;
  }
}

TEST(UnitUpdate, AnArrestHoldsOnlyWhileTheCaptorKeepsIt) {
  struct Case {
    const char* what;
    bool captor_captures;
    bool captor_alive;
    bool held;
  };
  const Case cases[] = {
      {"held", true, true, true},
      {"the captor turned to something else", false, true, false},
      {"the captor died", true, false, false},
  };
  for (const Case& c : cases) {
    World w(FIELD, 2);
    behavior_fixture::give_vision(w.g);
    const std::uint32_t captive = w.add_unit(1, "citizen", 5.5, 5.5);
    const std::uint32_t captor = w.add_unit(0, "hoplite", 6.5, 5.5);
    // Only a Capture order that names the captive keeps the arrest; a move order, like a dead
    // captor, releases it.
    w.g.um(captor).order = c.captor_captures ? ents::Order(ok::Capture{.target = captive}) : move_to(9, 9);
    w.g.um(captor).alive = c.captor_alive;
    // The move is given before arrested_by is set, so a released captive has a pending order that
    // this same update can start.
    behavior::set_order(w.g, captive, move_to(20.5, 5.5), false);
    w.g.um(captive).arrested_by = captor;
    behavior::update_unit(w.g, captive);
    const auto& u = w.g.u(captive);
    EXPECT_EQ(u.arrested_by != 0, c.held) << c.what;
    // A held captive asks for no path, while a freed one has its move request pending right after
    // update_unit returns.
    EXPECT_EQ(u.path_pending, !c.held) << c.what << ": the move runs in the same update";
  }
}

TEST(UnitUpdate, AnIdleSoldierScansAtOnceThenEveryFiveTicks) {
  World w(FIELD, 2);
  w.set_relation(0, 1, 1);
  behavior_fixture::give_vision(w.g);
  const std::uint32_t u = w.add_unit(0, "hoplite", 5.5, 5.5);
  w.g.um(u).scan_at = 0;
  // Called after every unit is added, so the scan sees the world as it is now.
  behavior_fixture::rehash(w.g);
  behavior::update_unit(w.g, u);  // tick 0: scans, nothing there
  // A scan at tick 0 sets the next scan to tick 0 + 5.
  EXPECT_EQ(w.g.u(u).scan_at, 5);
  const std::uint32_t foe = w.add_unit(1, "hoplite", 9.5, 5.5);
  behavior_fixture::rehash(w.g);
  // At ticks 1 to 4 the foe stands only 4 tiles away, yet the soldier stays idle because no scan
  // is due.
  for (double t = 1; t < 5; ++t) {
    w.g.tick = t;
    behavior::update_unit(w.g, u);
    EXPECT_NE(order_as<ok::Idle>(w.g, u), nullptr) << "tick " << t;
  }
  w.g.tick = 5;
  behavior::update_unit(w.g, u);
  const auto* attack = order_as<ok::Attack>(w.g, u);
  ASSERT_NE(attack, nullptr);
  EXPECT_EQ(attack->target, foe);
  EXPECT_EQ(attack->auto_, true);
  // ox and oz hold the soldier's position at the moment the scan switched it to the attack.
  EXPECT_EQ(attack->ox, 5.5);
  EXPECT_EQ(attack->oz, 5.5);
  EXPECT_EQ(w.g.u(u).scan_at, 10);
}

TEST(UnitUpdate, StillSinceFollowsUnitsHiddenWhileIdle) {
  struct Case {
    const char* what;
    const char* type;
    bool move;
    double still_since;  // tick 40, made at 0
  };
  // Only a moving unit of a kind that is hidden while idle has still_since raised to the current
  // tick, 40; the other units keep their creation tick, 0.
  const Case cases[] = {
      {"idle, hidden while idle", "explorer", false, 0},
      {"moving, hidden while idle", "explorer", true, 40},
      {"moving, never hidden", "scout", true, 0},
  };
  for (const Case& c : cases) {
    World w(FIELD, 1);
    behavior_fixture::give_vision(w.g);
    const std::uint32_t u = w.add_unit(0, c.type, 5.5, 5.5);
    w.g.tick = 40;
    if (c.move) behavior::set_order(w.g, u, move_to(20.5, 5.5), false);
    behavior::update_unit(w.g, u);
    EXPECT_EQ(w.g.u(u).still_since, c.still_since) << c.what;
  }
}

TEST(UnitUpdate, ExploringPicksACellOrReportsNothingLeft) {
  {
    World w(FIELD, 1);
    // Vision 1 marks every cell as explored, so nothing is left to pick and the exploring unit
    // stops and posts a notice.
    behavior_fixture::give_vision(w.g, 1);
    const std::uint32_t u = w.add_unit(0, "hoplite", 5.5, 5.5);
    w.g.um(u).explore = true;
    behavior::update_unit(w.g, u);
    // The explore flag is cleared, and exactly one good-level notice is queued in g.events.
    EXPECT_FALSE(w.g.u(u).explore);
    ASSERT_EQ(w.g.events.size(), 1u);
    const auto* notice = std::get_if<core::sim::commands::ev::Notice>(&w.g.events[0]);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text, "Your scout has explored everywhere it can reach.");
    EXPECT_EQ(notice->level, core::sim::commands::NoticeLevel::good);
  }
  {
    World w(FIELD, 1);
    // Vision 0 leaves every cell dark.
    behavior_fixture::give_vision(w.g, 0);
    const std::uint32_t u = w.add_unit(0, "hoplite", 5.5, 5.5);
    w.g.um(u).explore = true;
    w.g.um(u).explore_goal = std::pair{25.0, 25.0};  // given up on: far from it
    behavior::update_unit(w.g, u);
    const auto* m = order_as<ok::Move>(w.g, u);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->explore, true);
    // The goal far off at (25, 25) is replaced by a new pick, and the new goal is also stored as
    // explore_goal.
    EXPECT_EQ(m->x, 7.5) << "the unit's own cell";
    EXPECT_EQ(m->z, 7.5);
    EXPECT_TRUE(w.g.u(u).explore);
    EXPECT_EQ(w.g.u(u).explore_goal, (std::pair{7.5, 7.5}));
    ASSERT_TRUE(w.g.u(u).explore_tried.has_value());
    // The picked cell is recorded under key 5 * 6 + 5 in explore_tried.
    EXPECT_TRUE(w.g.u(u).explore_tried->contains(5 * 6 + 5));
  }
}

// A supply wagon at (10.5, 10.5) escorting three hoplites.
struct Escort {
  World w{FIELD, 2};
  std::uint32_t wagon = 0;
  std::vector<std::uint32_t> soldiers;
  // The wagon is created first, so its id is lower than the id of any soldier added later.
  Escort() {
    behavior_fixture::give_vision(w.g);
    wagon = w.add_unit(0, "supply", 10.5, 10.5);
  }
  // A moving soldier gets a far move order and its moving flag; a standing one has neither.
  std::uint32_t soldier(double x, double z, bool moving = false, std::int32_t owner = 0,
                        const char* type = "hoplite") {
    const std::uint32_t id = w.add_unit(owner, type, x, z);
    if (moving) {
      w.g.um(id).order = move_to(25, 25);
      w.g.um(id).moving = true;
    }
    soldiers.push_back(id);
    return id;
  }
  // Rehashes before escort_check, so it sees every unit added since the last check.
  void check() {
    behavior_fixture::rehash(w.g);
    behavior::escort_check(w.g, wagon);
  }
};

TEST(UnitUpdate, AnEscortFollowsOnceHalfItsSoldiersMarch) {
  {
    // One marcher out of three is under half, so the wagon stays idle and drops that marcher from
    // its escort.
    Escort e;
    e.soldier(16.5, 10.5, true);
    e.soldier(16.5, 11.5);
    e.soldier(15.5, 11.5);
    e.w.g.um(e.wagon).escort = e.soldiers;
    e.check();
    EXPECT_NE(order_as<ok::Idle>(e.w.g, e.wagon), nullptr) << "1 of 3 marching: stays";
    EXPECT_EQ(e.w.g.u(e.wagon).escort, (std::vector<std::uint32_t>{e.soldiers[2], e.soldiers[1]}))
        << "and keeps the standing ones, in the hash's order";
  }
  {
    // Two marchers out of three is enough, so the escort list becomes just the marchers and the
    // wagon follows one of them.
    Escort e;
    e.soldier(16.5, 10.5, true);
    const std::uint32_t lead = e.soldier(15.5, 12.5, true);
    e.soldier(16.5, 11.5);
    e.w.g.um(e.wagon).escort = e.soldiers;
    e.check();
    const auto* f = order_as<ok::Follow>(e.w.g, e.wagon);
    ASSERT_NE(f, nullptr) << "2 of 3 marching: follows";
    EXPECT_EQ(f->target, e.soldiers[0]) << "the marcher nearest their centre, first in the list";
    EXPECT_EQ(f->auto_, true);
    EXPECT_EQ(e.w.g.u(e.wagon).escort, (std::vector<std::uint32_t>{e.soldiers[0], lead}));
  }
  {
    // The marchers stand 1 and 2 tiles from the wagon, inside 3, so neither the order nor the
    // escort list changes.
    Escort e;
    e.soldier(11.5, 10.5, true);
    e.soldier(12.5, 10.5, true);
    e.soldier(13.5, 10.5);
    e.w.g.um(e.wagon).escort = e.soldiers;
    e.check();
    EXPECT_NE(order_as<ok::Idle>(e.w.g, e.wagon), nullptr) << "within 3 of the marchers: nothing";
    EXPECT_EQ(e.w.g.u(e.wagon).escort, e.soldiers);
  }
}

TEST(UnitUpdate, AnEscortGathersTheStandingSoldiersAroundIt) {
  Escort e;
  const std::uint32_t near = e.soldier(14.5, 10.5);
  // Worked distance: from (10.5, 10.5) the offsets are 5 and 6, so hypot(5, 6) ≈ 7.81, which is
  // over the limit of 7.
  e.soldier(15.5, 16.5);                             // more than 7 away
  e.soldier(12.5, 10.5, true);                       // marching
  e.soldier(12.5, 11.5, false, 1);                   // another nation's
  e.soldier(9.5, 10.5, false, 0, "citizen");         // no soldier
  e.soldier(10.5, 9.5, false, 0, "scout");           // scouts do not count
  // Exactly 7 away still counts, so the limit is inclusive.
  const std::uint32_t edge = e.soldier(10.5, 17.5);  // exactly 7 away
  e.check();
  EXPECT_EQ(e.w.g.u(e.wagon).escort, (std::vector<std::uint32_t>{near, edge}));

  Escort alone;
  // With no soldier in reach, escort stays unset rather than becoming an empty list.
  alone.check();
  EXPECT_FALSE(alone.w.g.u(alone.wagon).escort.has_value());
}

TEST(UnitUpdate, TheIdleOrderChecksItsEscortEveryTenTicks) {
  Escort e;
  e.soldier(12.5, 10.5);
  behavior_fixture::rehash(e.w.g);
  e.w.g.tick = 10 - e.wagon;  // (id + tick) a multiple of 10
  behavior::update_unit(e.w.g, e.wagon);
  EXPECT_TRUE(e.w.g.u(e.wagon).escort.has_value());
  Escort f;
  f.soldier(12.5, 10.5);
  behavior_fixture::rehash(f.w.g);
  // (id + tick) leaves 1 when divided by 10, so no escort check runs and escort stays unset, even
  // with a soldier 2 tiles away.
  f.w.g.tick = 11 - f.wagon;
  behavior::update_unit(f.w.g, f.wagon);
  EXPECT_FALSE(f.w.g.u(f.wagon).escort.has_value());
}

// Manhattan distance over 2 from the start counts as having moved.
bool far_from(double x, double z, std::pair<double, double> p) {
  return std::abs(x - p.first) + std::abs(z - p.second) > 2;
}

// Two nations at war, 25 units each, marching at each other, exploring and
// escorting; stepped through the whole tick.
std::pair<std::uint64_t, int> armies(int ticks) {
  core::sim::game::GameSettings s;
  s.seed = 5;
  s.map_size = data::map::terrain::MapSize::small;
  // Two seats, each on its own team; set_relation(0, 1, 1) then sets them at war.
  for (int i = 0; i < 2; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "P" + std::to_string(i);
    seat.team = i;
    s.players.push_back(seat);
  }
  core::sim::game::Game g(s);
  g.set_relation(0, 1, 1);
  const char* types[] = {"hoplite", "bowman", "horse_raider", "supply", "scout"};
  std::vector<std::uint32_t> made;
  for (std::int32_t p = 0; p < 2; ++p) {
    const auto& home = g.map.starts[static_cast<std::size_t>(p)];
    const auto& away = g.map.starts[static_cast<std::size_t>(1 - p)];
    // Each side gets 25 units in a 5-by-5 block, spaced 0.3 apart and 3 tiles off its start; the
    // type cycles with i % 5.
    for (int i = 0; i < 25; ++i) {
      const std::uint32_t id =
          g.spawn_unit(p, types[i % 5], home.x + (i % 5) * 0.3, home.z + 3 + (i / 5) * 0.3);
      made.push_back(id);
      // Every fifth unit is a scout and explores. Of the rest, i % 3 gives an attack-move to the
      // enemy start (0), a plain move (1), or no order (2).
      if (i % 5 == 4) {
        g.um(id).explore = true;
      } else if (i % 3 == 0) {
        behavior::set_order(g, id, ents::Order(ok::Move{.x = away.x, .z = away.z, .attack_move = true}),
                            false);
      } else if (i % 3 == 1) {
        behavior::set_order(g, id, move_to(home.x + 8, home.z - 6), false);
      }
    }
  }
  std::vector<std::pair<double, double>> start;
  for (const std::uint32_t id : made) start.emplace_back(g.u(id).x, g.u(id).z);
  for (int t = 0; t < ticks; ++t) g.step();
  int moved = 0;
  for (std::size_t i = 0; i < made.size(); ++i) {
    // find_unit may return null for a unit that died, and such a unit is not counted as moved.
    const ents::Unit* u = g.ents.find_unit(made[i]);
    if (u != nullptr && far_from(u->x, u->z, start[i])) ++moved;
  }
  return {core::sim::digest::world_digest(g), moved};
}

TEST(UnitUpdate, TwoArmiesGiveTheSameWorldOnEveryRun) {
  // Same seed and the same setup twice: 600 full steps must give identical world digests.
  const auto [first, moved] = armies(600);
  EXPECT_GT(moved, 10) << "the armies marched";
  EXPECT_EQ(first, armies(600).first);
}

}  // namespace

}  // namespace behavior_update_test
