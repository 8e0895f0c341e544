// Aircraft on the ground and in the air, on a small coast with an airport,
// a carrier and an enemy: refuelling and launching, scrambles, take-off and
// landing along the deck, turning home for fuel, running dry, homeless
// aircraft, the approach and its go-arounds, and tactics' slower flight.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/sim/air.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/game.hpp"
#include "core/tests/match_fixture.hpp"

namespace air_flight_test {

namespace {

namespace air = core::sim::air;
namespace game = core::sim::game;
namespace entities = core::sim::entities;
namespace ok = entities::order_kind;
using entities::AirState;
using match_fixture::fatal_text;

// Land west of x 28, sea east of it.
const std::vector<std::string_view> COAST(20, "............................~~~~~~~~~~~~");

// Sky sets up a coast with aircraft at age 7. Every vision grid is fully lit so no check depends
// on what was seen, and players 0 and 1 are at relation 1.
struct Sky : match_fixture::Nations {
  explicit Sky(bool tactics = false) : Nations(COAST, match_fixture::with_tactics(tactics)) {
    for (auto& p : g.players) p.age = 7;
    w.add_fog_grids();
    for (auto it = g.vision.begin(); it != g.vision.end(); ++it) it.value().light_all();
    w.set_relation(0, 1, 1);
  }
  // An airport centred on (18.5, 4.5).
  std::uint32_t airport(std::int32_t owner = 0, double tx = 16, double tz = 2) {
    return w.add_building(owner, "airport", tx, tz);
  }
  // The carrier sits in the sea east of x 28, turned to facing 0.5, so its deck is not
  // axis-aligned.
  std::uint32_t carrier(std::int32_t owner = 0) {
    const std::uint32_t id = w.add_unit(owner, "aircraft_carrier", 33.5, 12.5);
    g.um(id).facing = 0.5;
    return id;
  }
  // plane builds an aircraft with a given home, slot and air state, topped up to full fuel and hp
  // from its stats. A home of 0 with slot -1 is used as a homeless aircraft.
  std::uint32_t plane(std::uint32_t home, double slot, AirState state, std::string_view type = "biplane") {
    const std::uint32_t id = w.add_unit(0, type, 10.5, 10.5);
    entities::Unit& u = g.um(id);
    u.home_id = home;
    u.slot = slot;
    u.air_state = state;
    u.fuel = stats(id).fuel;
    u.hp = stats(id).hp;
    return id;
  }
  core::sim::player::UnitStats stats(std::uint32_t id) { return core::sim::behavior::st(g, id); }
  void order(std::uint32_t id, entities::OrderKind kind) {
    core::sim::behavior::set_order(g, id, entities::Order(std::move(kind)), false);
  }
  // unit_hash is rebuilt from living units that are not inside anything. fly does not update it,
  // so tests call this before any check that looks for nearby enemies.
  void hash() {
    g.unit_hash.clear();
    for (const std::uint32_t id : g.units) {
      const entities::Unit& u = g.u(id);
      if (u.alive && u.inside == 0) g.unit_hash.insert(id, u.x, u.z);
    }
  }
  // Ticks of the aircraft alone.
  void fly(std::uint32_t id, int ticks) {
    // The loop stops early once the aircraft dies, so later updates never run on a dead unit.
    for (int t = 0; t < ticks && g.u(id).alive; ++t) {
      air::update_aircraft(g, id);
      g.tick += 1;
    }
  }
  std::string_view tag(std::uint32_t id) { return g.u(id).order.t(); }
  std::vector<std::string> alert_texts() {
    std::vector<std::string> out;
    for (const auto* a : match_fixture::alerts(g)) out.push_back(a->text);
    return out;
  }
};

TEST(AirGround, RefuelRepairAndResumeThenLaunchAtNinetyFivePercent) {
  Sky s;
  const std::uint32_t base = s.airport();
  const std::uint32_t enemy = s.w.add_building(1, "barracks", 4, 12);
  const std::uint32_t a = s.plane(base, 0, AirState::parked);
  const double full = s.stats(a).fuel, max_hp = s.stats(a).hp;
  entities::Unit& u = s.g.um(a);
  // The aircraft is parked with an empty tank and half hp, returning home, with an attack saved in
  // resume.
  u.fuel = 0;
  u.hp = 0.5 * max_hp;
  const entities::Order attack(ok::Attack{.target = enemy});
  u.resume = attack;
  u.order = entities::Order(ok::Rtb{});
  s.fly(a, 1);
  // In the first tick the attack is taken up again, with its own order id.
  EXPECT_EQ(s.g.u(a).order, attack);
  EXPECT_FALSE(s.g.u(a).resume);
  // An eighth of a tank a second: 95 % after 76 ticks (77 with rounding).
  int parked = 1;
  // parked counts every tick spent parked, including the first one above. The 200 cap only stops a
  // failing test from looping forever.
  while (s.g.u(a).air_state == AirState::parked && parked < 200) {
    s.fly(a, 1);
    ++parked;
  }
  EXPECT_GE(parked, 76);
  EXPECT_LE(parked, 77);
  EXPECT_EQ(s.g.u(a).air_state, AirState::takeoff);
  EXPECT_GE(s.g.u(a).fuel, 0.95 * full);

  // Repair alone holds the launch back: 6 % a second from 0 to 90 % is 150
  // ticks, to full about 167.
  const std::uint32_t b = s.plane(base, 1, AirState::parked);
  s.g.um(b).hp = 0;
  s.order(b, ok::Attack{.target = enemy});
  // Clearing air_launch_at drops the record of a's launch, so the eight-tick spacing between
  // launches from one base does not hold b back.
  s.g.air_launch_at.clear();
  int ticks = 0;
  while (s.g.u(b).air_state == AirState::parked && ticks < 400) {
    s.fly(b, 1);
    ++ticks;
  }
  EXPECT_GE(ticks, 150);
  EXPECT_LE(ticks, 151);
  const std::uint32_t c = s.plane(base, 2, AirState::parked);
  s.g.um(c).hp = 0;
  s.g.um(c).fuel = 0;
  // The counts fit ten ticks a second. Fuel is full after 80 ticks (8 s at an eighth a second),
  // but c stays parked until repair reaches full at 167 ticks (80 + 86 + 1).
  s.fly(c, 80);
  EXPECT_NEAR(s.g.u(c).fuel, full, 1e-9);
  s.fly(c, 86);
  EXPECT_LT(s.g.u(c).hp, max_hp);
  s.fly(c, 1);
  EXPECT_DOUBLE_EQ(s.g.u(c).hp, max_hp);
}

// Launches from one base are spaced eight ticks apart in update order, so a leaves at 0 and b at
// 8. The carrier's c also leaves at 0. air_launch_at keeps one entry per base.
TEST(AirGround, OneBaseLaunchesEveryEightTicksInOrder) {
  Sky s;
  const std::uint32_t base = s.airport();
  const std::uint32_t other = s.carrier();
  const std::uint32_t enemy = s.w.add_building(1, "barracks", 4, 12);
  const std::uint32_t a = s.plane(base, 0, AirState::parked);
  const std::uint32_t b = s.plane(base, 1, AirState::parked);
  const std::uint32_t c = s.plane(other, 0, AirState::parked);
  for (const std::uint32_t id : {a, b, c}) s.order(id, ok::Attack{.target = enemy});
  std::vector<double> launched(3, -1);
  for (int t = 0; t < 12; ++t) {
    const std::uint32_t ids[] = {a, b, c};
    for (std::size_t i = 0; i < 3; ++i) {
      air::update_aircraft(s.g, ids[i]);
      // Records the first tick each aircraft is no longer parked.
      if (launched[i] < 0 && s.g.u(ids[i]).air_state != AirState::parked) launched[i] = s.g.tick;
    }
    s.g.tick += 1;
  }
  EXPECT_EQ(launched, (std::vector<double>{0, 8, 0}));
  EXPECT_EQ(s.g.air_launch_at.size(), 2u);
}

TEST(AirGround, DefendersScrambleNearAnyOwnAirportOrCityButGroundedOnesStay) {
  struct Case {
    const char* what;
    entities::AirMode mode;
    double ex, ez;
    bool scrambles;
  };
  // The enemy at (8, 14) is near the city but far from the airport, and (38, 19) is out at sea.
  // Only a defender with an enemy near an own airport or city scrambles.
  const Case cases[] = {
      {"defender, enemy near a far city", entities::AirMode::defend, 8, 14, true},
      {"grounded, enemy near a far city", entities::AirMode::ground, 8, 14, false},
      {"defender, enemy out of reach", entities::AirMode::defend, 38, 19, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sky s;
    const std::uint32_t base = s.airport(0, 22, 0);
    s.w.add_building(0, "city", 2, 14);
    const std::uint32_t enemy = s.w.add_unit(1, "hoplite", c.ex, c.ez);
    const std::uint32_t a = s.plane(base, 0, AirState::parked);
    s.g.um(a).air_mode = c.mode;
    s.hash();
    s.fly(a, 1);
    // A scramble shows up as a Move order at the enemy's x, with attack_move and scramble both
    // set.
    const auto* move = std::get_if<ok::Move>(&s.g.u(a).order.kind);
    EXPECT_EQ(move != nullptr, c.scrambles);
    if (move != nullptr) {
      EXPECT_DOUBLE_EQ(move->x, s.g.u(enemy).x);
      EXPECT_TRUE(move->attack_move);
      EXPECT_EQ(move->scramble, true);
    }
  }
}

TEST(AirGround, TakeoffPassesTheThresholdAndRollEndAndLandingsEndOnTheSlot) {
  Sky s;
  const std::uint32_t base = s.airport();
  const air::Deck deck = air::deck_of(s.g, base);
  const std::uint32_t a = s.plane(base, 3, AirState::takeoff);
  // Progress where the curve reads 0.22 (it holds there) and 0.62.
  struct Phase {
    double prog;
    double along;
  };
  // Progress 14.5/48 lies on the flat stretch at 0.22, where the aircraft sits on the threshold,
  // ref_along. The second phase is worked out below to reach 0.62, the end of the roll.
  for (const Phase p : {Phase{14.5 / 48, deck.ref_along}, Phase{0, deck.roll_end}}) {
    double prog = p.prog;
    if (p.along == deck.roll_end) {
      // 0.62 lies between samples 33 (0.6017) and 34 (0.6316).
      prog = (33 + (0.62 - 0.6017) / (0.6316 - 0.6017)) / 48;
    }
    // One update advances progress by 0.1 / takeoff_time, so starting that far behind makes the
    // call land exactly on the wanted progress.
    s.g.um(a).air_prog = prog - 0.1 / deck.takeoff_time;
    air::update_takeoff(s.g, a, base, 6.5);
    const auto [x, z] = air::deck_point(deck, p.along, deck.lane);
    EXPECT_NEAR(s.g.u(a).x, x, 1e-9);
    EXPECT_NEAR(s.g.u(a).z, z, 1e-9);
  }
  for (const bool flip : {false, true}) {
    SCOPED_TRACE(flip);
    const std::uint32_t b = s.plane(base, 5, AirState::landing);
    s.g.um(b).land_flip = flip;
    // land_from comes in from either side of the runway: the lateral offset is mirrored with
    // land_flip.
    s.g.um(b).land_from = {-15, flip ? -1.55 : 1.55};
    // After 79 ticks the aircraft is still landing. Within the next three it parks exactly on slot
    // 5's point.
    s.fly(b, 79);
    EXPECT_EQ(s.g.u(b).air_state, AirState::landing);
    for (int t = 0; t < 3 && s.g.u(b).air_state == AirState::landing; ++t) s.fly(b, 1);
    EXPECT_EQ(s.g.u(b).air_state, AirState::parked);
    const auto [x, z] = air::slot_point(deck, 5);
    EXPECT_NEAR(s.g.u(b).x, x, 1e-9);
    EXPECT_NEAR(s.g.u(b).z, z, 1e-9);
  }
}

TEST(AirFlight, ACapturedCarrierLosesItsParkedAircraftAndStrandsThoseAloft) {
  Sky s;
  const std::uint32_t ship = s.carrier();
  const std::uint32_t parked = s.plane(ship, 0, AirState::parked);
  const std::uint32_t aloft = s.plane(ship, 1, AirState::flight);
  s.order(aloft, ok::Move{.x = 5, .z = 5});
  // Changing the carrier's owner counts as capture. The parked aircraft dies on its next update,
  // and the one aloft loses its home and slot (0 and -1).
  s.g.um(ship).owner = 1;
  s.fly(parked, 1);
  s.fly(aloft, 1);
  EXPECT_FALSE(s.g.u(parked).alive);
  EXPECT_TRUE(s.g.u(aloft).alive);
  EXPECT_EQ(s.g.u(aloft).home_id, 0u);
  EXPECT_EQ(s.g.u(aloft).slot, -1);
}

TEST(AirFlight, TurnsHomeWhenIdleOrWhenFuelOnlyCoversTheWayBack) {
  Sky s;
  const std::uint32_t ship = s.carrier();
  const std::uint32_t enemy = s.w.add_unit(1, "hoplite", 3, 3);
  const std::uint32_t idle = s.plane(ship, 0, AirState::flight);
  s.order(idle, ok::Idle{});
  s.fly(idle, 1);
  // An aircraft in flight with nothing to do returns to base at once.
  EXPECT_EQ(s.tag(idle), "rtb");

  // The fuel check comes after a tick's burn, at the position before it moves.
  for (const double extra : {-0.01, 0.01}) {
    SCOPED_TRACE(extra);
    const std::uint32_t a = s.plane(ship, 1, AirState::flight);
    s.g.um(a).x = 10.5;
    s.g.um(a).z = 12.5;
    s.order(a, ok::Attack{.target = enemy});
    // The aircraft and the carrier share z 12.5, so the way back is 33.5 - 10.5 = 23.
    const double d = std::hypot(10.5 - 33.5, 0.0);
    const double speed = s.stats(a).speed;
    // The reserve is a turn term pi / 2.6 plus (23 + 8) divided by the speed floored at 1, plus 8.
    // The extra 0.1 covers one tick's burn, so after the burn the fuel sits 0.01 below or above
    // the reserve.
    const double reserve = std::numbers::pi / 2.6 + (d + 8) / std::max(speed, 1.0) + 8;
    s.g.um(a).fuel = reserve + extra + 0.1;
    const entities::Order attack = s.g.u(a).order;
    s.fly(a, 1);
    if (extra < 0) {
      EXPECT_EQ(s.tag(a), "rtb");
      // When fuel runs short, the attack is saved in resume so it can be taken up again after
      // refuelling.
      EXPECT_EQ(s.g.u(a).resume, attack);
    } else {
      EXPECT_EQ(s.tag(a), "attack");
    }
    // Marking it dead keeps this aircraft out of the next case.
    s.g.um(a).alive = false;
  }
}

TEST(AirFlight, LeafletRunsDropOnACityThatMayTakeThemAndEndOtherwise) {
  Sky s;
  // The leaflet run is tested with player 0 at age 6 instead of the fixture's 7.
  s.g.players[0].age = 6;
  const std::uint32_t field = s.airport();
  const std::uint32_t city = s.w.add_building(1, "city", 4, 14);
  const std::uint32_t barracks = s.w.add_building(1, "barracks", 4, 4);
  const std::uint32_t a = s.plane(field, 0, AirState::flight);
  s.g.um(a).x = 20.5;
  s.g.um(a).z = 15.5;
  s.order(a, ok::Attack{.target = city, .leaflets = true});
  for (int t = 0; t < 200 && s.g.leaflets.empty(); ++t) s.fly(a, 1);
  ASSERT_EQ(s.g.leaflets.size(), 1U) << "one campaign";
  EXPECT_EQ(s.g.leaflets[0].city, city);
  EXPECT_EQ(s.g.leaflets[0].by, 0);
  // The campaign starts only within 2 of the city, and the attack order then ends.
  EXPECT_LE(game::dist_to(s.g.u(a), *s.g.ents.get(city)), 2);
  EXPECT_NE(s.tag(a), "attack") << "the run is over";

  // A barracks takes no leaflets: the order ends without a drop.
  const std::uint32_t b = s.plane(field, 1, AirState::flight);
  s.g.um(b).x = 20.5;
  s.g.um(b).z = 8.5;
  s.order(b, ok::Attack{.target = barracks, .leaflets = true});
  s.fly(b, 1);
  EXPECT_NE(s.tag(b), "attack");
  EXPECT_EQ(s.g.leaflets.size(), 1U);
}

TEST(AirFlight, RunningDryWarnsTwiceThenCrashesAndLandingClearsIt) {
  {
    // A homed aircraft turns home at once; only its first warning differs.
    Sky s;
    const std::uint32_t a = s.plane(s.airport(), 0, AirState::flight);
    s.g.um(a).fuel = 0;
    s.fly(a, 1);
    // A homed aircraft with no fuel gets a single alert naming the 60-second limit.
    EXPECT_EQ(s.alert_texts(),
              std::vector<std::string>{"Biplane is out of fuel and must land within 60 seconds."});
  }
  {
    Sky s;
    const std::uint32_t a = s.plane(0, -1, AirState::flight);
    s.order(a, ok::Move{.x = 5, .z = 15});
    s.g.um(a).fuel = 0;
    s.g.tick = 1;
    // Starting at tick 1, 450 ticks pass with only the homeless warning. The next tick gives the
    // 15-second warning, then 149 more ticks leave the aircraft alive. It crashes on the 601st
    // tick of flight, which fits 60 s at ten ticks a second.
    s.fly(a, 450);
    EXPECT_EQ(s.alert_texts(),
              std::vector<std::string>{"Biplane is out of fuel and has no airbase to land at. "
                                       "Build an airport or carrier within 60 seconds!"});
    s.fly(a, 1);
    EXPECT_EQ(s.alert_texts().back(), "Biplane will crash in 15 seconds unless it can land!");
    s.fly(a, 149);
    EXPECT_TRUE(s.g.u(a).alive);
    s.fly(a, 1);
    EXPECT_FALSE(s.g.u(a).alive);
    EXPECT_EQ(s.alert_texts().back(), "Biplane ran out of fuel and crashed.");
  }
  Sky s;
  const std::uint32_t base = s.airport();
  // Once an aircraft is landing, its first update clears the crash timer and the warning flag.
  const std::uint32_t a = s.plane(base, 0, AirState::landing);
  s.g.um(a).crash_at = 100;
  s.g.um(a).crash_warned = true;
  s.fly(a, 1);
  EXPECT_EQ(s.g.u(a).crash_at, 0);
  EXPECT_FALSE(s.g.u(a).crash_warned);
}

TEST(AirFlight, HomelessCirclesUntilItsRetryFindsABase) {
  Sky s;
  const std::uint32_t base = s.airport();
  // Seven parked aircraft fill slots 0 to 6, so the airport has no room for a.
  for (double slot = 0; slot < 7; ++slot) s.plane(base, slot, AirState::parked);
  const std::uint32_t a = s.plane(0, -1, AirState::flight);
  s.g.um(a).x = 8;
  s.g.um(a).z = 14;
  s.order(a, ok::Rtb{});
  s.fly(a, 30);
  // With no base to go to, the aircraft orbits under the "nohome" label centred where it was,
  // staying within 8 of (8, 14).
  EXPECT_EQ(s.g.u(a).orbit_key, entities::OrbitKey(entities::orbit_key::Label("nohome")));
  EXPECT_DOUBLE_EQ(s.g.u(a).orbit_x, 8);
  EXPECT_LT(std::hypot(s.g.u(a).x - 8, s.g.u(a).z - 14), 8);
  EXPECT_EQ(s.g.u(a).home_id, 0u);
  // units[0] is taken as the slot-0 aircraft. Its death frees the slot, and a retry within ten
  // ticks claims it.
  s.g.um(s.g.units[0]).alive = false;  // a slot frees up
  s.fly(a, 10);
  EXPECT_EQ(s.g.u(a).home_id, base);
  EXPECT_EQ(s.g.u(a).slot, 0);
}

TEST(AirFlight, AScrambleEndsOnTheFirstTenthTickWithNoThreatInReach) {
  Sky s;
  const std::uint32_t base = s.airport();
  const std::uint32_t enemy = s.w.add_unit(1, "hoplite", 6, 15);
  const std::uint32_t a = s.plane(base, 0, AirState::flight);
  s.g.um(a).x = 6;
  s.g.um(a).z = 14;
  s.order(a, ok::Move{.x = 6, .z = 15, .attack_move = false, .scramble = true});
  s.hash();
  // Starting at tick 10, fifteen ticks run through tick 24 with the threat still near.
  s.g.tick = 10;
  s.fly(a, 15);
  EXPECT_EQ(s.tag(a), "move");
  s.g.um(enemy).alive = false;
  s.hash();
  // The enemy dies at tick 25. The scramble is rechecked only on ticks divisible by ten, so it
  // lasts through 29 and ends at 30.
  s.fly(a, 5);
  EXPECT_EQ(s.tag(a), "move");  // up to tick 29
  s.fly(a, 1);
  EXPECT_NE(s.tag(a), "move");
}

TEST(AirFlight, TacticsSlowsEverySteeredSpeed) {
  double speeds[2] = {0, 0};
  for (const bool tactics : {false, true}) {
    Sky s(tactics);
    const std::uint32_t a = s.plane(0, -1, AirState::flight);
    s.g.um(a).facing = 0;
    s.g.um(a).air_speed = 0;
    // Forty steering calls are enough to reach the asked speed of 6. Tactics caps it at 0.85 of
    // that.
    for (int t = 0; t < 40; ++t) air::steer(s.g, a, 10.5, 19, 6);
    speeds[tactics ? 1 : 0] = s.g.u(a).air_speed;
  }
  EXPECT_DOUBLE_EQ(speeds[0], 6);
  EXPECT_DOUBLE_EQ(speeds[1], 6 * 0.85);
}

TEST(AirFlight, ThreeMissedApproachesWidenTheWindowToABombers) {
  // Flying along the runway six across it and misaligned by 1.2: outside a
  // fighter's window (5, 0.9), inside a bomber's (7, 1.4).
  for (const double tries : {2.0, 3.0}) {
    SCOPED_TRACE(tries);
    Sky s;
    const std::uint32_t base = s.airport(0, 20, 8);
    const air::Deck deck = air::deck_of(s.g, base);
    const std::uint32_t a = s.plane(base, 0, AirState::flight);
    s.order(a, ok::Rtb{});
    // The aircraft is placed at the approach fix, ref_along - approach along the runway, six lanes
    // to the side and turned 1.2 off the runway heading.
    const double fix = deck.ref_along - deck.approach;
    const auto [x, z] = air::deck_point(deck, fix, deck.lane + 6);
    s.g.um(a).x = x;
    s.g.um(a).z = z;
    s.g.um(a).facing = deck.heading + 1.2;
    s.g.um(a).land_tries = tries;
    s.fly(a, 1);
    // With land_tries at 3 or more the wider bomber window applies and landing begins. At 2 it
    // does not.
    EXPECT_EQ(s.g.u(a).air_state == AirState::landing, tries >= 3);
  }
}

TEST(AirFlight, AWingFollowerHoldsFormationUntilNearTheFixOnTheWayHome) {
  Sky s;
  const std::uint32_t base = s.airport(0, 20, 8);
  const std::uint32_t lead = s.plane(base, 0, AirState::flight);
  const std::uint32_t wing = s.plane(base, 1, AirState::flight);
  for (const std::uint32_t id : {lead, wing}) s.order(id, ok::Move{.x = 5, .z = 5});
  s.g.um(lead).x = 10;
  s.g.um(lead).z = 15;
  s.g.um(lead).facing = 0;
  s.g.um(wing).x = 8.85;
  s.g.um(wing).z = 14;
  s.g.um(wing).facing = 0;
  s.g.um(wing).wing_leader = lead;
  // The follower starts on its slot-2 formation point at the leader's heading and speed.
  s.g.um(wing).wing_slot = 2;
  s.g.um(wing).air_speed = 6.5;
  s.fly(wing, 1);
  // On its formation point it keeps the leader's heading, not the order's.
  EXPECT_EQ(s.g.u(wing).wing_leader, lead);
  EXPECT_NEAR(s.g.u(wing).facing, 0, 0.06);

  const auto [fx, fz] = air::approach_fix(air::deck_of(s.g, base));
  for (const std::uint32_t id : {lead, wing}) s.order(id, ok::Rtb{});
  s.g.um(lead).x = fx;
  // For the way home the leader is put 20 north of the approach fix and the follower 3 from it,
  // facing away from the runway.
  s.g.um(lead).z = fz + 20;
  s.g.um(wing).x = fx + 3;
  s.g.um(wing).z = fz + 3;
  s.g.um(wing).facing = 2;
  s.fly(wing, 1);
  // Near the fix it flies its own approach: toward the runway, away from the
  // leader far to the north.
  EXPECT_EQ(s.g.u(wing).wing_leader, lead);
  // It stays paired with the leader but heads south toward the runway instead of north after the
  // leader.
  EXPECT_LT(s.g.u(wing).z, fz + 3.5);
}

TEST(AirFlight, AnAircraftPlacedWithoutABaseFindsOneAndLands) {
  Sky s;
  const std::uint32_t base = s.airport(0, 8, 8);
  // spawn_unit gives an aircraft full fuel and flight state. Full game steps then let it claim the
  // airport, land and park with no crash timer set.
  const std::uint32_t a = s.g.spawn_unit(0, "biplane", 20.5, 15.5);
  EXPECT_DOUBLE_EQ(s.g.u(a).fuel, s.stats(a).fuel);
  EXPECT_EQ(s.g.u(a).air_state, AirState::flight);
  for (int t = 0; t < 1200 && s.g.u(a).air_state != AirState::parked; ++t) s.g.step();
  ASSERT_TRUE(s.g.u(a).alive);
  EXPECT_EQ(s.g.u(a).air_state, AirState::parked);
  EXPECT_EQ(s.g.u(a).home_id, base);
  EXPECT_EQ(s.g.u(a).crash_at, 0);
}

TEST(AirFlight, ARestoreRefusesAParkingSlotOffTheDeck) {
  // Slot 7 is past the seven slots 0 to 6, 2.5 is not a whole slot, and -1 is invalid for an
  // aircraft with a home. after_restore rejects each one with a fatal error naming the unit and
  // the slot.
  for (const double slot : {7.0, 2.5, -1.0}) {
    Sky s;
    const std::uint32_t base = s.airport();
    const std::uint32_t a = s.plane(base, 0, AirState::parked);
    s.g.um(a).slot = slot;
    EXPECT_EQ(
        fatal_text([&] { s.g.after_restore(); }),
        "units: aircraft " + std::to_string(a) + " has parking slot " + data::util::js::num_to_string(slot));
  }
}

}  // namespace

}  // namespace air_flight_test
