// Wings: aircraft of one owner on one task grouped behind their slowest
// member, seven to a wing, rebuilt from scratch on every pass.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/sim/air.hpp"
#include "core/src/sim/game.hpp"
#include "core/tests/match_fixture.hpp"

namespace air_wings_test {

namespace {

namespace air = core::sim::air;
namespace entities = core::sim::entities;
namespace ok = entities::order_kind;
using entities::AirState;

// Fixture on the open map that puts aircraft straight into flight with a chosen order, then reads
// back the wing fields that assign_wings writes.
struct Wings : match_fixture::Nations {
  Wings() : Nations(match_fixture::OPEN) {}
  // Every aircraft is placed on the same point, 10.5,10.5. It skips take-off by setting the flight
  // state and the order directly.
  std::uint32_t fly(std::int32_t owner, std::string_view type, entities::OrderKind order) {
    const std::uint32_t id = w.add_unit(owner, type, 10.5, 10.5);
    entities::Unit& u = g.um(id);
    u.air_state = AirState::flight;
    u.order = entities::Order(std::move(order));
    return id;
  }
  // A wing_leader of 0 means the aircraft leads its own wing or has none.
  std::uint32_t leader(std::uint32_t id) const { return g.u(id).wing_leader; }
  double slot(std::uint32_t id) const { return g.u(id).wing_slot; }
  // Returns the group keys in the order the scratch container holds them. The tests compare that
  // order exactly.
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const auto& [key, group] : g.wing_scratch.groups) out.push_back(key);
    return out;
  }
};

// Nine aircraft share the key "0|a57" (owner 0, attacking 57). The slowest, the bomber, leads the
// first wing, and six fighters follow it in slots 1 to 6, seven in all. That leaves two fighters
// for a second wing, led by the one with the lower id.
TEST(AirWings, NineOnOneTargetFlyAsSevenBehindTheSlowestAndTwo) {
  Wings k;
  const ok::Attack attack{.target = 57};
  std::vector<std::uint32_t> fighters;
  for (int i = 0; i < 8; ++i) fighters.push_back(k.fly(0, "fighter", attack));
  const std::uint32_t slow = k.fly(0, "bomber", attack);  // created last, flies slowest
  const std::uint32_t foreign = k.fly(1, "fighter", attack);
  // A precondition for the whole test: if the bomber stopped being slower, the expected leader
  // would change.
  ASSERT_LT(k.g.stats(k.g.u(slow)).speed, k.g.stats(k.g.u(fighters[0])).speed);
  air::assign_wings(k.g);

  EXPECT_EQ(k.leader(slow), 0u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(k.leader(fighters[i]), slow) << i;
    EXPECT_EQ(k.slot(fighters[i]), static_cast<double>(i + 1)) << i;
  }
  // Equal speeds go by id: the seventh fighter leads the second wing.
  EXPECT_EQ(k.leader(fighters[6]), 0u);
  EXPECT_EQ(k.leader(fighters[7]), fighters[6]);
  EXPECT_EQ(k.slot(fighters[7]), 1);
  // Another owner on the same target flies alone.
  EXPECT_EQ(k.leader(foreign), 0u);
  // Each owner and task pair gets its own key, even when a single aircraft forms the group.
  EXPECT_EQ(k.keys(), (std::vector<std::string>{"0|a57", "1|a57"}));
}

TEST(AirWings, TheTaskKeyRoundsMovePointsToWholeTiles) {
  Wings k;
  const std::uint32_t home = k.fly(0, "fighter", ok::Rtb{});
  // Return-to-base aircraft are keyed by their home_id, giving "0|h12", so the two with the same
  // home fly together.
  k.g.um(home).home_id = 12;
  const std::uint32_t home2 = k.fly(0, "fighter", ok::Rtb{});
  k.g.um(home2).home_id = 12;
  const std::uint32_t a = k.fly(0, "fighter", ok::Move{.x = 10.4, .z = 3});
  const std::uint32_t b = k.fly(0, "fighter", ok::Move{.x = 10.6, .z = 3});
  const std::uint32_t c = k.fly(0, "fighter", ok::Move{.x = 9.5, .z = 3});
  // -0.4 and 0.2 both round to 0, and 3.4 and 2.6 both round to 3, so d and e share "0|m0,3". The
  // key is written with 0, not -0.
  const std::uint32_t d = k.fly(0, "fighter", ok::Move{.x = -0.4, .z = 3.4});
  const std::uint32_t e = k.fly(0, "fighter", ok::Move{.x = 0.2, .z = 2.6});
  air::assign_wings(k.g);
  // Seven aircraft give four keys. a and c share "0|m10,3", while b alone has "0|m11,3".
  EXPECT_EQ(k.keys(), (std::vector<std::string>{"0|h12", "0|m10,3", "0|m11,3", "0|m0,3"}));
  EXPECT_EQ(k.leader(home2), home);
  EXPECT_EQ(k.leader(a), 0u);
  EXPECT_EQ(k.leader(b), 0u);
  EXPECT_EQ(k.leader(c), a);  // 9.5 rounds up to 10, with 10.4
  EXPECT_EQ(k.leader(e), d);
}

TEST(AirWings, OnlyAircraftInFlightOnATaskKeepALeader) {
  Wings k;
  const ok::Attack attack{.target = 57};
  const std::uint32_t lead = k.fly(0, "fighter", attack);
  const std::uint32_t second = k.fly(0, "fighter", attack);
  const std::uint32_t third = k.fly(0, "fighter", attack);
  air::assign_wings(k.g);
  ASSERT_EQ(k.leader(second), lead);
  ASSERT_EQ(k.leader(third), lead);

  // The leader engages: its followers regroup among themselves.
  k.g.um(lead).engaged = true;
  // Wings are rebuilt on each call, so links from the first pass do not carry over.
  air::assign_wings(k.g);
  // An engaged aircraft leaves its group, and even loses its own leader status.
  EXPECT_EQ(k.leader(lead), 0u);
  EXPECT_EQ(k.leader(second), 0u);
  EXPECT_EQ(k.leader(third), second);
  EXPECT_EQ(k.slot(third), 1);

  // Each case starts a fresh fixture with b already pointing at a, so the check shows a stale link
  // being cleared.
  struct Case {
    const char* what;
    AirState state;
    bool idle;
  };
  const std::vector<Case> cases = {
      {"parked", AirState::parked, false},
      {"taking off", AirState::takeoff, false},
      {"landing", AirState::landing, false},
      {"in flight with no task", AirState::flight, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Wings j;
    const std::uint32_t a = j.fly(0, "fighter", attack);
    const std::uint32_t b = j.fly(0, "fighter", attack);
    j.g.um(b).wing_leader = a;
    j.g.um(b).air_state = c.state;
    if (c.idle) j.g.um(b).order = entities::Order(ok::Idle{});
    air::assign_wings(j.g);
    EXPECT_EQ(j.leader(b), 0u);
    EXPECT_EQ(j.leader(a), 0u);
  }
  // Nor does a dead aircraft, or a unit that is no aircraft.
  Wings j;
  const std::uint32_t dead = j.fly(0, "fighter", attack);
  const std::uint32_t soldier = j.fly(0, "hoplite", attack);
  // 99 is a stale leader id that must be cleared.
  for (const std::uint32_t id : {dead, soldier}) j.g.um(id).wing_leader = 99;
  j.g.um(dead).alive = false;
  air::assign_wings(j.g);
  EXPECT_EQ(j.leader(dead), 0u);
  EXPECT_EQ(j.leader(soldier), 0u);
  // Neither unit produced a group key, so both are left out before grouping, not merely left
  // without a leader.
  EXPECT_TRUE(j.keys().empty());
}

}  // namespace

}  // namespace air_wings_test
