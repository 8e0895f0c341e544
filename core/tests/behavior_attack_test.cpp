// The attack order: when it ends, how far an automatic attack follows,
// firing in reach and chasing out of it, backing off from inside the
// minimum range, jammed anti-aircraft fire and razed cities.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/behavior.hpp"
#include "core/tests/behavior_fixture.hpp"
#include "data/src/util/js.hpp"

namespace behavior_attack_test {

namespace {

namespace behavior = core::sim::behavior;
namespace commands = core::sim::commands;
namespace ents = core::sim::entities;
namespace types = data::data::types;
namespace ok = core::sim::entities::order_kind;
using behavior_fixture::order_as;
using game_fixture::World;

const std::vector<std::string_view> OPEN(40, "........................................");

// Two nations at war that see everything.
struct Battle {
  // Two players at war who see the whole map, starting at tick 100 so timings can be checked
  // against it.
  World w{OPEN, 2};
  Battle() {
    w.set_relation(0, 1, 1);
    behavior_fixture::give_vision(w.g);
    w.g.tick = 100;
  }
  // Every unit starts at 100 hp, so any damage shows as a drop below 100.
  std::uint32_t unit(std::int32_t owner, const char* type, double x, double z) {
    const std::uint32_t id = w.add_unit(owner, type, x, z);
    w.g.um(id).hp = 100;
    return id;
  }
  // An automatic attack records the attacker's current position as its origin. The returned order
  // id shows whether the order was later replaced.
  std::uint32_t attack(std::uint32_t who, std::uint32_t target, bool automatic = false) {
    ok::Attack a{.target = target};
    if (automatic) {
      a.auto_ = true;
      a.ox = w.g.u(who).x;
      a.oz = w.g.u(who).z;
    }
    behavior::set_order(w.g, who, ents::Order(a), false);
    return w.g.u(who).order.oid;
  }
  // Adds a unit stat modifier to the player. The test that uses it counts on a sight of 10, which
  // makes the give-up limit 18.
  void set_stat(std::int32_t slot, types::UnitStat stat, double value) {
    w.g.players[static_cast<std::size_t>(slot)].mods.unit_stats.push_back(
        {.stat = stat, .mult = 0, .add = value});
  }
};

TEST(AttackOrder, EndsWhenTheTargetMayNoLongerBeAttacked) {
  struct Case {
    const char* what;
    int change;  // 0 none, 1 dead, 2 peace, 3 inside a building, 4 out of sight, 5 a node
    bool ends;
  };
  const Case cases[] = {{"a valid target", 0, false}, {"a dead target", 1, true},
                        {"peace", 2, true},           {"inside a building", 3, true},
                        {"out of sight", 4, true},    {"a resource node", 5, true}};
  for (const Case& c : cases) {
    Battle b;
    const std::uint32_t a = b.unit(0, "hoplite", 5.5, 5.5);
    std::uint32_t t = b.unit(1, "hoplite", 15.5, 5.5);
    if (c.change == 1) b.w.g.um(t).alive = false;
    if (c.change == 2) b.w.set_relation(0, 1, 0);
    if (c.change == 3) b.w.g.um(t).inside = 99;
    if (c.change == 4) behavior_fixture::give_vision(b.w.g, 1);
    if (c.change == 5) t = b.w.add_node(15, 5);
    const std::uint32_t oid = b.attack(a, t);
    // scan_at is set to 0 beforehand, so a value of 100 afterwards shows that ending the attack
    // moved the next scan to the current tick.
    b.w.g.um(a).scan_at = 0;
    behavior::do_attack(b.w.g, a);
    EXPECT_EQ(b.w.g.u(a).order.oid != oid, c.ends) << c.what;
    EXPECT_EQ(b.w.g.u(a).scan_at, c.ends ? 100 : 0) << c.what << ": an ended attack scans at once";
  }
}

TEST(AttackOrder, AnAutomaticAttackGivesUpFarFromItsStart) {
  for (const double out : {17.9, 18.1}) {
    Battle b;
    b.set_stat(0, types::UnitStat::los, 10);
    const std::uint32_t a = b.unit(0, "hoplite", 5.5, 5.5);
    // The target is placed out+5 away, so it is never in reach when the check is made.
    const std::uint32_t t = b.unit(1, "hoplite", 5.5 + out + 5, 5.5);
    behavior::set_order(b.w.g, a, ents::Order(ok::Move{.x = 30, .z = 30, .attack_move = true}), false);
    // Interrupted on its attack-move, as the move order does it.
    auto& u = b.w.g.um(a);
    const std::uint32_t move = u.order.oid;
    // The attack-move goes back on the front of the queue, so the order id after do_attack shows
    // whether the attack gave up and the move resumed.
    u.queue.insert(u.queue.begin(), u.order);
    u.order = ents::Order(ok::Attack{.target = t, .auto_ = true, .ox = u.x, .oz = u.z});
    u.x += out;  // chased this far from where it started
    behavior::do_attack(b.w.g, a);
    // 1.8 times a sight of 10 gives 18: at 17.9 the attack continues, and at 18.1 it gives up.
    EXPECT_EQ(b.w.g.u(a).order.oid == move, out > 18) << out << ": beyond 1.8 x sight it resumes its move";
  }
}

TEST(AttackOrder, FiresInReachAndChasesOutOfIt) {
  Battle b;
  const std::uint32_t a = b.unit(0, "hoplite", 5.5, 5.5);
  const std::uint32_t near = b.unit(1, "hoplite", 6.5, 5.5);
  const std::uint32_t oid = b.attack(a, near);
  behavior::do_attack(b.w.g, a);
  const auto& u = b.w.g.u(a);
  const double rate = b.w.g.stats(u).attack_rate;
  EXPECT_LT(b.w.g.u(near).hp, 100);
  EXPECT_EQ(u.cooldown, rate);
  EXPECT_EQ(u.anim, 2);
  // anim_until is the tick plus round(rate * 6), clamped to 3 to 8. For example, a rate of 1 gives
  // 106, and a rate of 2 gives 12, clamped to 8, so 108.
  EXPECT_EQ(u.anim_until, 100 + std::clamp(data::util::js::round(rate * 6), 3.0, 8.0));
  EXPECT_DOUBLE_EQ(u.facing, data::util::js::atan2(1, 0));
  EXPECT_EQ(u.order.oid, oid);
  const double hp = b.w.g.u(near).hp;
  b.w.g.tick = 101;
  // One tick later the cooldown has not run out, so no second hit lands.
  behavior::do_attack(b.w.g, a);
  EXPECT_EQ(b.w.g.u(near).hp, hp) << "reloading";

  const std::uint32_t far = b.unit(1, "hoplite", 15.5, 5.5);
  const std::uint32_t chase = b.attack(a, far);
  behavior::do_attack(b.w.g, a);
  EXPECT_TRUE(b.w.g.u(a).path_pending);
  // The target is 10 away, out of reach, so a path is requested, tagged with the chasing order's
  // id, and nothing is hit.
  EXPECT_EQ(b.w.g.u(a).path_for, ents::PathFor(ents::path_for::Order{chase}));
  EXPECT_EQ(b.w.g.u(far).hp, 100);
}

TEST(AttackOrder, BacksOffFromInsideItsMinimumRangeThenFires) {
  Battle b;
  const std::uint32_t a = b.unit(0, "catapult", 5.5, 5.5);
  const std::uint32_t t = b.unit(1, "hoplite", 6.5, 5.5);
  // Precondition: the target 1 away must lie inside the catapult's minimum range.
  ASSERT_GT(b.w.g.u(a).def->min_range, 1);
  b.attack(a, t);
  behavior::do_attack(b.w.g, a);
  const auto& u = b.w.g.u(a);
  // Inside its minimum range the catapult sets a back-off goal directly away from the target,
  // along the same row, and records no hit.
  EXPECT_TRUE(std::holds_alternative<ents::path_for::Backoff>(u.path_for));
  ASSERT_TRUE(u.goal.has_value());
  EXPECT_EQ(u.goal->px, 2.5) << "3 away from the target, on its far side";
  EXPECT_EQ(u.goal->pz, 5.5);
  EXPECT_TRUE(b.w.g.hits.empty());

  // Moved to the goal, the catapult is 4 from the target, outside its minimum range.
  b.w.g.um(a).x = 2.5;
  behavior::do_attack(b.w.g, a);
  EXPECT_EQ(b.w.g.hits.size(), 1u) << "out of the minimum range it fires again";
}

TEST(AttackOrder, JammedAntiAircraftHoldsFire) {
  for (const bool jammer : {false, true}) {
    Battle b;
    const std::uint32_t gun = b.unit(0, "aa_gun", 5.5, 5.5);
    const std::uint32_t plane = b.unit(1, "fighter", 9.5, 5.5);
    // The enemy special forces unit stands near the gun. Rehashing afterwards makes sure do_attack
    // finds it.
    if (jammer) b.unit(1, "special_forces", 7.5, 7.5);
    behavior_fixture::rehash(b.w.g);
    const std::uint32_t oid = b.attack(gun, plane);
    behavior::do_attack(b.w.g, gun);
    EXPECT_EQ(b.w.g.u(gun).order.oid, oid);
    EXPECT_EQ(b.w.g.u(gun).anim, jammer ? 0 : 2) << jammer;
    // When jammed the gun keeps its order and stays still, but does not fire or animate.
    EXPECT_EQ(b.w.g.hits.size(), jammer ? 0u : 1u) << jammer;
    EXPECT_FALSE(b.w.g.u(gun).moving);
  }
}

TEST(AttackOrder, OnlyCapturersHoldARazedCity) {
  struct Case {
    const char* what;
    const char* type;
    double x;  // the city's edge is at 10
    bool kept, holds;
  };
  const Case cases[] = {
      {"a unit that cannot capture gives up", "scout", 9.5, false, false},
      {"a capturer beside it holds it", "hoplite", 9, true, true},
      {"a capturer farther away closes in", "hoplite", 5, true, false},
  };
  for (const Case& c : cases) {
    Battle b;
    const std::uint32_t city = b.w.add_building(1, "city", 10, 10);
    // At 0 hp the city is razed, and attacking it never lowers it further.
    b.w.g.bm(city).hp = 0;
    const std::uint32_t a = b.unit(0, c.type, c.x, 12);
    const std::uint32_t oid = b.attack(a, city);
    behavior::do_attack(b.w.g, a);
    EXPECT_EQ(b.w.g.u(a).order.oid == oid, c.kept) << c.what;
    EXPECT_EQ(b.w.g.b(city).hp, 0) << c.what;
    if (!c.kept) continue;
    // A capturer at the edge stands in the attack animation with no path, while one farther off
    // asks for a path instead.
    EXPECT_EQ(b.w.g.u(a).anim == 2, c.holds) << c.what;
    EXPECT_EQ(b.w.g.u(a).path_pending, !c.holds) << c.what;
  }
}

}  // namespace

namespace {

// No order is given: the full tick loop makes the two soldiers engage on their own. The loop is
// capped at 600 ticks so a stalled fight fails the test instead of hanging.
TEST(AttackOrder, SoldiersEngageAndFightToTheEndThroughTheTick) {
  Battle b;
  const std::uint32_t a = b.unit(0, "hoplite", 5.5, 5.5);
  const std::uint32_t c = b.unit(1, "hoplite", 9.5, 5.5);
  b.w.g.um(c).hp = 30;
  int ticks = 0;
  while (b.w.g.unit(c) != nullptr && ticks < 600) {
    b.w.g.step();
    ++ticks;
  }
  EXPECT_EQ(b.w.g.unit(c), nullptr) << "the weaker soldier falls";
  ASSERT_NE(b.w.g.unit(a), nullptr);
  EXPECT_LT(b.w.g.u(a).hp, 100) << "after a fight";
  // Five more ticks give the winner time to drop its finished attack and go idle.
  for (int t = 0; t < 5; ++t) b.w.g.step();
  EXPECT_NE(order_as<ok::Idle>(b.w.g, a), nullptr) << "the winner stands down";
}

}  // namespace

}  // namespace behavior_attack_test
