// Shots in flight landing on their tick: when they are due, whom a direct
// hit and the splash around it hurt, and the order they land in.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/systems.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"

namespace hits_test {

namespace {

namespace game = core::sim::game;
namespace systems = core::sim::systems;
namespace ev = core::sim::commands::ev;
using core::sim::entities::AirState;

// clang-format off
const std::vector<std::string_view> FIELD = {
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
};
// clang-format on

constexpr std::uint8_t WAR = 1, ALLIANCE = 2;

// Player 0 shoots; 1 is at war with it, 2 at peace and 3 its ally. Units
// stand with plenty of hit points, so that nobody dies.
struct Range {
  // Sixteen by eight open cells, with four players.
  game_fixture::World w{FIELD, 4};
  game::Game& g = w.g;
  Range() {
    w.set_relation(0, 1, WAR);
    w.set_relation(0, 3, ALLIANCE);
  }
  // With 1000 hit points every unit stays alive, so damage shows as a plain drop: one 10-point hit
  // leaves 990.
  std::uint32_t unit(std::int32_t owner, double x, double z, std::string_view type = "hoplite") {
    const std::uint32_t id = w.add_unit(owner, type, x, z);
    g.um(id).hp = 1000;
    return id;
  }
  void index() {
    g.unit_hash.clear();
    for (const std::uint32_t id : g.units) {
      const auto& u = g.u(id);
      if (u.alive && u.inside == 0) g.unit_hash.insert(id, u.x, u.z);
    }
  }
  // The shot is aimed at the target's position when the hit is built. It deals 10 damage, is owned
  // by player 0, and is due at tick 0 unless told otherwise.
  game::PendingHit hit(std::uint32_t target, double tick = 0) const {
    const auto& t = g.u(target);
    return game::PendingHit{.tick = tick,
                            .attacker = 0,
                            .owner = 0,
                            .target = target,
                            .damage = 10,
                            .atk = 40,
                            .x = t.x,
                            .z = t.z};
  }
  bool hurt(std::uint32_t id) const { return g.u(id).hp < 1000; }
  // The index is rebuilt first because splash finds its victims through it.
  void land() {
    index();
    systems::resolve_hits(g);
  }
};

using match_fixture::events_of;

// At tick 7 the hits due at 7 and 6.5 both land, so a takes 20 and drops to 980. The hits due at 8
// and 9 stay queued in that order.
TEST(ResolveHits, DueHitsLandAndTheRestWaitInOrder) {
  Range r;
  r.g.tick = 7;
  const std::uint32_t a = r.unit(1, 3, 3), b = r.unit(1, 9, 3);
  r.g.hits = {r.hit(a, 7), r.hit(b, 8), r.hit(a, 6.5), r.hit(b, 9)};
  r.land();
  EXPECT_EQ(r.g.u(a).hp, 980);
  EXPECT_FALSE(r.hurt(b));
  ASSERT_EQ(r.g.hits.size(), 2u);
  EXPECT_EQ(r.g.hits[0].tick, 8);
  EXPECT_EQ(r.g.hits[1].tick, 9);
}

// A hit without aim follows its target however far it moved, but does nothing to a dead one. An
// aim pair holds a tolerance and a kind. An aimed shot lands only if the target is still within
// the tolerance: with tolerance 1, a move of 0.8 lands and 1.5 misses. Only a landed aimed shot
// emits Struck, at the target's present spot. Without splash no Boom is emitted, and every hit
// leaves the queue.
TEST(ResolveHits, DirectHits) {
  struct Case {
    const char* what;
    bool aimed;
    double moved;  // how far the target went since the shot
    bool target_dead;
    bool lands;
  };
  const std::vector<Case> cases = {
      {"homing on a living target", false, 3, false, true},
      {"homing on a dead target does nothing", false, 0, true, false},
      {"aimed, target within the tolerance", true, 0.8, false, true},
      {"aimed, target moved 1.5 with tolerance 1", true, 1.5, false, false},
  };
  for (const Case& c : cases) {
    Range r;
    const std::uint32_t target = r.unit(1, 4, 4);
    game::PendingHit h = r.hit(target);
    if (c.aimed) h.aim = std::pair(1.0, 3.0);
    r.g.um(target).x += c.moved;
    r.g.um(target).alive = !c.target_dead;
    r.g.hits = {h};
    r.land();
    EXPECT_EQ(r.g.u(target).hp, c.lands ? 990 : 1000) << c.what;
    const auto struck = events_of<ev::Struck>(r.g);
    if (c.aimed && c.lands) {
      EXPECT_EQ(struck, (std::vector{ev::Struck{.to = target, .kind = 3, .x = 4 + c.moved, .z = 4}}))
          << c.what;
    } else {
      EXPECT_TRUE(struck.empty()) << c.what;
    }
    EXPECT_TRUE(events_of<ev::Boom>(r.g).empty()) << c.what;
    EXPECT_TRUE(r.g.hits.empty()) << c.what;
  }
}

// The target moved 1.5 against a tolerance of 1, so it is unhurt even though it stands at the
// centre of the burst. The splash of 2 centres on its new x of 5.5. The unit at 6.5 is 1 away and
// hurt. The one at 2.4 is 3.1 away and spared, though it is only 1.6 from where the shot was
// aimed.
TEST(ResolveHits, AMissedAimedShotStillSplashesWhereTheTargetIsNow) {
  Range r;
  const std::uint32_t target = r.unit(1, 4, 4);
  game::PendingHit h = r.hit(target);
  h.aim = std::pair(1.0, 0.0);
  h.splash = 2;
  r.g.um(target).x = 5.5;
  const std::uint32_t near_new = r.unit(1, 6.5, 4);
  const std::uint32_t near_old = r.unit(1, 2.4, 4);
  r.g.hits = {h};
  r.land();
  EXPECT_FALSE(r.hurt(target));
  EXPECT_TRUE(r.hurt(near_new));
  EXPECT_FALSE(r.hurt(near_old));
  EXPECT_EQ(events_of<ev::Boom>(r.g), (std::vector{ev::Boom{.x = 5.5, .z = 4, .size = 2}}));
}

// With the target dead, the burst falls at the hit's own (4, 4), not at the x of 12 the dead unit
// was moved to, so the unit 1 away is hurt.
TEST(ResolveHits, SplashOnAGoneTargetFallsWhereItWasAimed) {
  Range r;
  const std::uint32_t target = r.unit(1, 4, 4);
  const std::uint32_t beside = r.unit(1, 5, 4);
  game::PendingHit h = r.hit(target);
  h.splash = 1.5;
  r.g.um(target).alive = false;
  r.g.um(target).x = 12;
  r.g.hits = {h};
  r.land();
  EXPECT_TRUE(r.hurt(beside));
  EXPECT_EQ(events_of<ev::Boom>(r.g), (std::vector{ev::Boom{.x = 4, .z = 4, .size = 1.5}}));
}

// The bystander stands about 0.71 from the target, inside the splash of 2. Only units of a player
// at war are hurt, and never those inside something. A ground burst spares flying aircraft, and an
// anti-air burst hurts only aircraft in flight.
TEST(ResolveHits, WhomSplashHurts) {
  struct Case {
    const char* what;
    std::int32_t owner;
    std::string_view type;
    std::optional<AirState> air_state;
    bool inside;
    bool anti_air;
    bool hurt;
  };
  const std::vector<Case> cases = {
      {"an enemy soldier", 1, "hoplite", {}, false, false, true},
      {"an enemy inside a building", 1, "hoplite", {}, true, false, false},
      {"the shooter's own", 0, "hoplite", {}, false, false, false},
      {"a nation at peace", 2, "hoplite", {}, false, false, false},
      {"an ally", 3, "hoplite", {}, false, false, false},
      {"an aircraft in flight, ground burst", 1, "fighter", AirState::flight, false, false, false},
      {"an aircraft in flight, anti-air burst", 1, "fighter", AirState::flight, false, true, true},
      {"a parked aircraft, anti-air burst", 1, "fighter", AirState::parked, false, true, false},
      {"a soldier, anti-air burst", 1, "hoplite", {}, false, true, false},
  };
  for (const Case& c : cases) {
    Range r;
    const std::uint32_t target = r.unit(1, 4, 4);
    const std::uint32_t other = r.unit(c.owner, 4.5, 4.5, c.type);
    if (c.air_state) r.g.um(other).air_state = *c.air_state;
    if (c.inside) r.g.um(other).inside = target;
    game::PendingHit h = r.hit(target);
    h.splash = 2;
    h.air = c.anti_air;
    r.g.hits = {h};
    r.index();
    // A unit inside something is not in the index; keep it there anyway,
    // so that only the rule keeps it out.
    if (c.inside) r.g.unit_hash.insert(other, 4.5, 4.5);
    systems::resolve_hits(r.g);
    EXPECT_EQ(r.hurt(other), c.hurt) << c.what;
  }
}

// All three hits are due at tick 0 and aimed with kinds 1 to 3. The Struck kinds come out 1, 2, 3
// even though the middle hit strikes a different unit.
TEST(ResolveHits, EqualTicksLandInQueueOrder) {
  Range r;
  const std::uint32_t a = r.unit(1, 3, 3), b = r.unit(1, 9, 3);
  game::PendingHit first = r.hit(b), second = r.hit(a), third = r.hit(b);
  first.aim = std::pair(1.0, 1.0);
  second.aim = std::pair(1.0, 2.0);
  third.aim = std::pair(1.0, 3.0);
  r.g.hits = {first, second, third};
  r.land();
  std::vector<double> kinds;
  for (const auto& s : events_of<ev::Struck>(r.g)) kinds.push_back(s.kind);
  EXPECT_EQ(kinds, (std::vector<double>{1, 2, 3}));
}

}  // namespace

}  // namespace hits_test
