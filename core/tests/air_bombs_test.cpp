// Bombing runs: the stick of four bombs across the target, the fall over
// high and low ground, what a bomber shot down or a target gone before
// impact leaves, the damage each bomb carries, and drops kept in a save.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <numbers>
#include <optional>
#include <variant>
#include <vector>

#include "core/src/sim/air.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/digest.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/systems.hpp"
#include "core/tests/match_fixture.hpp"
#include "core/tests/state_fixture.hpp"

namespace air_bombs_test {

namespace {

namespace air = core::sim::air;
namespace game = core::sim::game;
namespace entities = core::sim::entities;
namespace ev = core::sim::commands::ev;
using match_fixture::events_of;

// Player 0's bomber starts in flight at airspeed 3 with players 0 and 1 at relation 1, so each
// test can call drop_stick or fire at once.
struct Sortie : match_fixture::Nations {
  std::uint32_t bomber = 0;
  Sortie() : Nations(match_fixture::OPEN) {
    w.set_relation(0, 1, 1);
    bomber = w.add_unit(0, "bomber", 5.5, 10.5);
    g.um(bomber).air_state = entities::AirState::flight;
    g.um(bomber).air_speed = 3;
  }
  // The height grid holds one value per corner, (w + 1) * (h + 1) in all, so this makes the whole
  // map a flat plane at `height`.
  void ground(float height) { g.map.heights.assign((g.map.w + 1) * (g.map.h + 1), height); }
  // Releases and lands what is due, tick by tick, up to `tick`.
  void run_to(double tick) {
    // The bound is inclusive. From tick 0, run_to(2) resolves ticks 0, 1 and 2 and leaves g.tick
    // at 3.
    while (g.tick <= tick) {
      core::sim::systems::resolve_hits(g);
      g.tick += 1;
    }
  }
};

// Four drops land two ticks apart, centred on the target along the heading. The cases fit a
// spacing of 0.2 times the airspeed with the airspeed floored at 1, so 3 gives 0.6 and 0.5 gives
// 0.2.
TEST(AirBombs, AStickLiesAcrossTheTargetAlongTheHeading) {
  struct Case {
    const char* what;
    double air_speed, facing, bay_before;
    double spacing, bay_after;
  };
  const std::vector<Case> cases = {
      {"airspeed 3, heading +z", 3, 0, 0, 0.6, 114},
      {"airspeed 3, heading +x, the bay open longer already", 3, std::numbers::pi / 2, 300, 0.6, 300},
      {"airspeed below 1", 0.5, 0, 0, 0.2, 114},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sortie k;
    k.g.tick = 100;
    const std::uint32_t target = k.w.add_unit(1, "hoplite", 10.5, 20.5);
    entities::Unit& b = k.g.um(k.bomber);
    b.air_speed = c.air_speed;
    b.facing = c.facing;
    b.bay_until = c.bay_before;
    air::drop_stick(k.g, k.bomber, target, 40, 50);
    ASSERT_EQ(k.g.drops.size(), 4u);
    const bool along_x = c.facing != 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const game::BombDrop& d = k.g.drops[i];
      SCOPED_TRACE(i);
      // From tick 100 the drops fall due at 100, 102, 104 and 106.
      EXPECT_EQ(d.tick, 100 + 2 * static_cast<double>(i));
      EXPECT_EQ(d.bomber, k.bomber);
      EXPECT_EQ(d.owner, 0);
      EXPECT_EQ(d.target, target);
      EXPECT_EQ(d.damage, 10);
      EXPECT_EQ(d.atk, 50);
      // From 1.5 spacings before the target to 1.5 past it.
      const double offset = (static_cast<double>(i) - 1.5) * c.spacing;
      // With spacing 0.6 the offsets are -0.9, -0.3, 0.3 and 0.9 along the heading. The other
      // coordinate stays on the target.
      EXPECT_NEAR(along_x ? d.x : d.z, (along_x ? 10.5 : 20.5) + offset, 1e-12);
      EXPECT_NEAR(along_x ? d.z : d.x, along_x ? 20.5 : 10.5, 1e-12);
    }
    // The run lasts until the last drop, 100 + 6.
    EXPECT_EQ(k.g.u(k.bomber).run_until, 106);
    // bay_until becomes tick + 14 (114) unless it was already later, as in the 300 case, which is
    // kept.
    EXPECT_EQ(k.g.u(k.bomber).bay_until, c.bay_after);
  }
}

// Fall time depends on ground height. It is 12 ticks at 0 or below, 10 at 2 and 7 at 4.5. It stays
// 7 at 10, so the fall has a floor and a ceiling.
TEST(AirBombs, BombsFallLongerOverLowGround) {
  struct Case {
    float ground;
    double fall;
  };
  const std::vector<Case> cases = {{0, 12}, {-3, 12}, {2, 10}, {4.5, 7}, {10, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ground);
    Sortie k;
    k.ground(c.ground);
    k.g.tick = 40;
    entities::Unit& b = k.g.um(k.bomber);
    // Coordinates with many decimals show the Bomb event rounding to two places: 5.123456 becomes
    // 5.12 and 7.987654 becomes 7.99.
    b.x = 5.123456;
    b.z = 7.987654;
    b.facing = std::numbers::pi / 2;
    // With facing pi/2 the stick runs along x, so the first bomb lands at 10.257 - 1.5 * 0.6 =
    // 9.357, which the event reports as 9.36.
    const std::uint32_t target = k.w.add_unit(1, "hoplite", 10.257, 20.5);
    air::drop_stick(k.g, k.bomber, target, 40, 50);
    // Only the drop due at tick 40 is released into a pending hit. Later drops stay queued in tick
    // order.
    air::release_bombs(k.g);
    // The first bomb falls; the other three wait in order.
    ASSERT_EQ(k.g.drops.size(), 3u);
    EXPECT_EQ(k.g.drops.front().tick, 42);
    ASSERT_EQ(k.g.hits.size(), 1u);
    const game::PendingHit& h = k.g.hits.front();
    EXPECT_EQ(h.tick, 40 + c.fall);
    EXPECT_EQ(h.attacker, k.bomber);
    EXPECT_EQ(h.owner, 0);
    EXPECT_EQ(h.unit_type, std::optional<core::state::codec::S>(k.g.u(k.bomber).typ));
    EXPECT_FALSE(h.building_type);
    EXPECT_EQ(h.target, target);
    EXPECT_EQ(h.damage, 10);
    EXPECT_EQ(h.atk, 50);
    EXPECT_EQ(h.splash, 0);
    // A bomb is a plain ground hit on its target: no splash, not an air hit and no aim flag.
    EXPECT_FALSE(h.air);
    EXPECT_FALSE(h.aim);
    const auto bombs = events_of<ev::Bomb>(k.g);
    ASSERT_EQ(bombs.size(), 1u);
    EXPECT_EQ(bombs[0],
              (ev::Bomb{.from = k.bomber, .x0 = 5.12, .z0 = 7.99, .x1 = 9.36, .z1 = 20.5, .dur = c.fall}));
  }
}

// Firing a bomber queues a stick instead of striking at once. Each bomb carries a quarter of the
// full computed shot.
TEST(AirBombs, EachBombCarriesAQuarterOfTheShotAndABomberShotDownDropsNoMore) {
  Sortie k;
  const std::uint32_t target = k.w.add_building(1, "barracks", 20, 10);
  k.g.bm(target).hp = 1000;
  k.g.bm(target).max_hp = 1000;
  core::sim::behavior::fire_at_mult(k.g, k.bomber, target, 1);
  ASSERT_EQ(k.g.drops.size(), 4u);
  const double shot = core::sim::behavior::compute_damage(k.g, k.g.u(k.bomber).def->bonus, target,
                                                          k.g.stats(k.g.u(k.bomber)).attack);
  EXPECT_EQ(k.g.drops[0].damage, shot * 0.25);
  // Two bombs leave the bay, then the bomber is shot down.
  k.run_to(2);
  EXPECT_EQ(k.g.drops.size(), 2u);
  k.g.kill_unit(k.bomber, 1);
  k.run_to(40);
  // Killing the bomber discards its queued drops, so only two Bomb events are ever raised.
  EXPECT_TRUE(k.g.drops.empty());
  EXPECT_TRUE(k.g.hits.empty());
  EXPECT_EQ(events_of<ev::Bomb>(k.g).size(), 2u);
  // The two bombs already falling strike all the same.
  EXPECT_EQ(k.g.b(target).hp, 1000 - shot * 0.25 - shot * 0.25);
}

// A second hoplite on the same spot shows that a bomb whose target has died hurts nothing around
// it.
TEST(AirBombs, ATargetGoneBeforeImpactTakesNothingAndNothingAroundIsHurt) {
  Sortie k;
  const std::uint32_t target = k.w.add_unit(1, "hoplite", 10.5, 20.5);
  const std::uint32_t beside = k.w.add_unit(1, "hoplite", 10.5, 20.5);
  const double hp = k.g.u(beside).hp;
  air::drop_stick(k.g, k.bomber, target, 40, 50);
  // The tick-0 bomb is released and is now a pending hit.
  k.run_to(1);
  ASSERT_EQ(k.g.hits.size(), 1u);
  k.g.kill_unit(target, -1);
  k.run_to(40);
  EXPECT_TRUE(k.g.hits.empty());
  // The bomber lives, so all four bombs still fall. Their hits against the dead target resolve to
  // nothing.
  EXPECT_EQ(events_of<ev::Bomb>(k.g).size(), 4u);
  EXPECT_EQ(k.g.u(beside).hp, hp);
  EXPECT_TRUE(k.g.u(beside).alive);
}

// A save taken mid-stick must restore both the queued drops and the pending hits, so that both
// copies step identically.
TEST(AirBombs, DropsPendingInASaveFallAsInTheUninterruptedMatch) {
  auto match = state_fixture::make(state_fixture::settings(2));
  game::Game& g = match.game;
  g.set_relation(0, 1, 1);
  std::optional<std::uint32_t> capital;
  for (const std::uint32_t id : g.buildings) {
    if (g.b(id).owner == 1 && g.b(id).capital) capital = id;
  }
  ASSERT_TRUE(capital);
  // The bomber is placed three units west of player 1's capital.
  const std::uint32_t bomber = g.spawn_unit(0, "bomber", g.b(*capital).x - 3, g.b(*capital).z);
  g.um(bomber).air_state = entities::AirState::flight;
  g.um(bomber).air_speed = 3;
  air::drop_stick(g, bomber, *capital, 30, 40);
  // After three steps some bombs are still in the bay and some are falling, as the two asserts
  // require.
  for (int t = 0; t < 3; ++t) g.step();
  ASSERT_FALSE(g.drops.empty());
  ASSERT_FALSE(g.hits.empty());

  // The state is captured, packed at level 3 and restored. restore yields either a Match or an
  // error.
  auto restored = core::state::restore(core::state::capture(match).pack_level(3));
  ASSERT_TRUE(std::holds_alternative<core::match_::match::Match>(restored))
      << state_fixture::error_text(restored);
  auto& again = std::get<core::match_::match::Match>(restored);
  // The original and the restored match step in lockstep for 30 ticks, long enough for every bomb
  // to land.
  for (int t = 0; t < 30; ++t) {
    g.step();
    again.game.step();
  }
  EXPECT_TRUE(g.drops.empty());
  EXPECT_EQ(core::sim::digest::world_digest(again.game), core::sim::digest::world_digest(g));
  // Both the world digest and the serialized body must match the uninterrupted match.
  EXPECT_EQ(state_fixture::body_of(again), state_fixture::body_of(match));
}

}  // namespace

}  // namespace air_bombs_test
