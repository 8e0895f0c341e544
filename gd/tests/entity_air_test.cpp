/*
 * Tests the entity layer's handling of aircraft: carrier deck layout and flight curve data, then
 * per-frame placement, banking, damage smoke, bay doors and pose phase. The Air fixture builds on
 * the shared entity Layer fixture, which supplies add(), frame(step_ms), the world, the fake fx
 * sink and the layer's per-unit maps (seen, facings, banks, bays, rides). Each test adds units,
 * runs frames of a set length in milliseconds and checks the drawn result against formulas from
 * the layer.
 */
#include <limits>
#include <optional>

#include "core/src/sim/air_layout.hpp"
#include "data/src/data/flight.hpp"
#include "gd/tests/entity_fixture.hpp"
#include "render/src/pose.hpp"

namespace entity_air_test {

using namespace entity_fixture;

struct Air : Layer {
  // Runs n frames, each advancing the clock by step_ms.
  void frames(int n, double step_ms) {
    for (int i = 0; i < n; ++i) frame(step_ms);
  }
};

TEST(AirData, CarrierLayoutAndFlightCurves) {
  struct Spot {
    double along, across, yaw;
  };
  // Expected deck spots as along, across and yaw; the loop indexes these arrays by the layout's
  // own size.
  const Spot modern[] = {{1.8, 0.372, -0.6}, {1.32, 0.372, -0.6}, {0.84, 0.372, -0.6}, {0.36, 0.372, -0.6},
                         {-1.5, 0.3, -0.6},  {-1.98, 0.3, -0.6},  {0.06, -1.05, 0.6}};
  const Spot older[] = {{-1.08, -0.408, PI / 2}, {-0.36, -0.408, PI / 2}, {0.36, -0.408, PI / 2},
                        {1.08, -0.408, PI / 2},  {-0.72, 0.408, PI / 2},  {0, 0.408, PI / 2},
                        {0.72, 0.408, PI / 2}};
  for (const bool is_modern : {true, false}) {
    const auto spots = core::sim::air::carrier_layout(is_modern);
    for (std::size_t i = 0; i < spots.size(); ++i) {
      const Spot& want = is_modern ? modern[i] : older[i];
      EXPECT_NEAR(spots[i].along, want.along, 1e-12) << is_modern << " " << i;
      EXPECT_NEAR(spots[i].across, want.across, 1e-12) << is_modern << " " << i;
      EXPECT_NEAR(spots[i].yaw, want.yaw, 1e-12) << is_modern << " " << i;
    }
  }
  namespace fl = data::data::flight;
  // Takeoff altitude is still 0 halfway and 1 at the end; landing altitude starts at 1 and is 0
  // from halfway on; each curve has 49 samples.
  EXPECT_EQ(fl::curve_at(fl::takeoff_altitude_curve(), 0.5), 0.0);
  EXPECT_EQ(fl::curve_at(fl::takeoff_altitude_curve(), 1.0), 1.0);
  EXPECT_EQ(fl::curve_at(fl::landing_altitude_curve(), 0.0), 1.0);
  for (double t : {0.5, 0.75, 1.0}) EXPECT_EQ(fl::curve_at(fl::landing_altitude_curve(), t), 0.0) << t;
  for (const auto curve : {fl::takeoff_altitude_curve(), fl::takeoff_pitch_curve(),
                           fl::landing_altitude_curve(), fl::landing_pitch_curve()})
    EXPECT_EQ(curve.size(), 49u);
}

TEST_F(Air, FlyingParkedAndOnTheDeck) {
  cw::CUnit& free = add(1, "fighter", 8, 8);  // no air record: flying
  cw::CUnit& parked = add(2, "fighter", 6, 16);
  parked.air = cw::CAir{.state = 0};
  add(3, "aircraft_carrier", 14, 14);
  cw::CUnit& deck = add(4, "fighter", 14.0 + 0.408, 14.0 + 0.36);  // on spot 2 of an older deck
  deck.air = cw::CAir{.state = 0};
  cw::CUnit& rising = add(5, "fighter", 13.4, 14.9);  // taking off over the carrier, still on the deck
  rising.air = cw::CAir{.state = 1, .progress = 0.5};
  frame(100);

  // Ground is clamped to -0.15; a flying unit sits 0.1 above it plus the larger of (6.5 − ground)
  // and 2.5, so ground 1 gives 6.6 and ground 5 gives 7.6.
  const double g1 = std::max(terrain::height_at(world.map, 8, 8), -0.15);
  EXPECT_DOUBLE_EQ(layer->seen.at(1).y, g1 + 0.1 + std::max(6.5 - g1, 2.5));
  EXPECT_EQ(layer->seen.at(1).scale, 1.0);
  const auto* e1 = entry(1);
  ASSERT_NE(e1, nullptr);
  EXPECT_EQ(e1->min_scale, 2.2);
  // Flying units are picked with a radius of at least 0.9, and 2.4 times the unit's radius when
  // that is larger.
  EXPECT_EQ(e1->radius, std::max(2.4 * free.def->radius, 0.9));

  const double g2 = std::max(terrain::height_at(world.map, 6, 16), -0.15);
  // Parked on open ground, the aircraft sits just 0.1 up, drawn at 0.55 scale.
  EXPECT_DOUBLE_EQ(layer->seen.at(2).y, g2 + 0.1);
  EXPECT_EQ(layer->seen.at(2).scale, 0.55);
  EXPECT_NE(entry(2), nullptr);

  // The one carrier gives the only ride; it counts as older here because the viewer's age is not
  // yet raised.
  ASSERT_EQ(layer->rides.size(), 1u);
  const gd::entities::Ride ride = layer->rides[0];
  EXPECT_FALSE(ride.modern);
  const auto& s = layer->seen.at(4);
  EXPECT_DOUBLE_EQ(s.y, ride.y + 0.66 + 0.1);
  EXPECT_EQ(s.scale, 0.36);
  EXPECT_EQ(entry(4), nullptr);  // no pick point on a deck
  const auto spot = core::sim::air::carrier_layout(false)[2];
  EXPECT_DOUBLE_EQ(layer->facings.at(4), PI / 2 + ride.facing);
  // The spot's along and across offsets are turned by the carrier's facing and added to its
  // position.
  EXPECT_DOUBLE_EQ(s.x, ride.x + spot.along * std::sin(ride.facing) - spot.across * std::cos(ride.facing));
  EXPECT_DOUBLE_EQ(s.z, ride.z + spot.along * std::cos(ride.facing) + spot.across * std::sin(ride.facing));

  const auto& r = layer->seen.at(5);
  EXPECT_DOUBLE_EQ(r.y, ride.y + 0.66 + 0.1);
  EXPECT_EQ(r.scale, 0.36);
  // A rising aircraft keeps deck height and scale but its own x, z and facing, not a spot's.
  EXPECT_DOUBLE_EQ(r.x, 13.4);
  EXPECT_DOUBLE_EQ(r.z, 14.9);
  EXPECT_EQ(layer->facings.at(5), rising.facing);

  // A modern carrier: spot 6 turns by +0.6.
  world.players[0].age = 8;
  deck.x = 14.0 + 1.05;
  deck.z = 14.0 + 0.06;
  // The samples are rewritten to the new position along with x and z.
  deck.samples = {0, deck.x, deck.z, 0};
  frame(100);
  ASSERT_TRUE(layer->rides[0].modern);
  EXPECT_DOUBLE_EQ(layer->facings.at(4), 0.6 + layer->rides[0].facing);
}

TEST_F(Air, BankSmokeAndBays) {
  cw::CUnit& plane = add(1, "fighter", 12, 12);
  plane.air = cw::CAir{.state = 2};
  frame(100);
  const auto bank_after_turn = [&](double heading) {
    plane.facing = heading;
    plane.samples = {0, plane.x, plane.z, heading};
    const double before = layer->facings.at(1), bank0 = layer->banks.at(1);
    frame(100);
    const double turn = layer->facings.at(1) - before;
    // 0.1 is the frame in seconds; a turn of 0.1 rad gives a target of -0.32, and large turns
    // clamp at ±0.6.
    const double target = std::clamp(-0.32 * turn / 0.1, -0.6, 0.6);
    // Each 100 ms frame closes 1 − e^−0.5 of the gap to the target.
    EXPECT_NEAR(layer->banks.at(1), bank0 + (target - bank0) * (1 - std::exp(-0.5)), 1e-12);
    return target;
  };
  EXPECT_GT(bank_after_turn(0.05), -0.6);
  EXPECT_EQ(bank_after_turn(2.0), -0.6);

  // Smoke above 35 % damage, a puff at most every 0.06 s.
  plane.max_hp = 100;
  // 35 % damage is the threshold itself and gives no smoke; 60 hp, 40 % damage, does.
  plane.hp = 65;
  fx.clear();
  frames(20, 20);
  EXPECT_TRUE(fx.particles().empty());
  plane.hp = 60;
  frames(50, 20);  // one second
  const auto puffs = fx.particles();
  EXPECT_GE(puffs.size(), 10u);
  EXPECT_LE(puffs.size(), 17u);
  // Severity is damage past 0.35 over the remaining 0.65, here 0.05 / 0.65; the grey level is
  // (0.55 − 0.35 × severity) squared.
  const double sev = (0.4 - 0.35) / 0.65, g = (0.55 - 0.35 * sev) * (0.55 - 0.35 * sev);
  const auto& puff = puffs.back();
  const auto& seen = layer->seen.at(1);
  const double back = plane.def->radius * 0.8;
  // Behind the aircraft (its facing still settles between puffs, so by the distance).
  EXPECT_NEAR(std::hypot(puff.pos[0] - seen.x, puff.pos[2] - seen.z), back, 1e-9);
  EXPECT_NEAR(puff.pos[1], seen.y, 1e-9);
  EXPECT_EQ(puff.vel[1], 0.08);
  EXPECT_LT(now_ms - puff.born, 80.0);  // born on the frame clock of a recent frame
  EXPECT_EQ(std::fmod(now_ms - puff.born, 20.0), 0.0);
  EXPECT_NEAR(puff.life, 1.6 + 1.2 * sev, 1e-12);
  EXPECT_NEAR(puff.size, 0.1 + 0.08 * sev, 1e-12);
  EXPECT_EQ(puff.grow, 2.2);
  for (const double c : puff.color) EXPECT_NEAR(c, g, 1e-12);
  EXPECT_NEAR(puff.alpha, 0.45 + 0.4 * sev, 1e-12);
  EXPECT_EQ(puff.kind, 1);
  // Puffs are at least 60 ms apart; over 50 frames of 20 ms that allows 10 to 17 puffs.
  for (std::size_t i = 1; i < puffs.size(); ++i) EXPECT_GT(puffs[i].born - puffs[i - 1].born, 60.0 - 1e-9);
  EXPECT_TRUE(layer->fires.empty());

  // Bays: open in 0.45 s, close in 0.7 s.
  plane.air->in_bay = 1;
  frame(100);
  // Opening takes 0.45 s, so a 100 ms frame moves the door 0.1 / 0.45; five more frames clamp it
  // at 1, and closing takes 0.1 / 0.7 per frame.
  EXPECT_NEAR(layer->bays.at(1), 0.1 / 0.45, 1e-12);
  frames(5, 100);
  EXPECT_EQ(layer->bays.at(1), 1.0);
  plane.air->in_bay = 0;
  frame(100);
  EXPECT_NEAR(layer->bays.at(1), 1.0 - 0.1 / 0.7, 1e-12);
}

// The air state reaches the pose as a whole phase: 2 without a record,
// truncated, with NaN and negative states 0.
TEST_F(Air, PosePhaseFromTheAirState) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::optional<double> state;
    std::uint32_t phase;
  };
  const Case cases[] = {{std::nullopt, 2}, {nan, 0}, {-3.0, 0}, {1.7, 1}, {3.0, 3}, {7.9, 7}};
  std::uint32_t id = 1;
  for (const Case& c : cases) {
    // Units are spaced 3 tiles apart in x so each one has its own spot.
    cw::CUnit& u = add(id, "fighter", 4.0 + 3.0 * id, 20);
    if (c.state) u.air = cw::CAir{.state = *c.state, .progress = 0.8};
    ++id;
  }
  frame(100);
  id = 1;
  for (const Case& c : cases) {
    const auto& s = layer->seen.at(id);
    render::pose::PoseImage want{};
    // The expected pose uses the same time and id, with progress 0.8 only when an air record was
    // given.
    render::pose::air_pose_for(want, c.phase, s.time, double(id), c.state ? 0.8 : 0.0, 0.0);
    EXPECT_EQ(s.pose, want) << "case " << id;
    ++id;
  }
  // The two phases the NaN and missing states map to are told apart.
  EXPECT_NE(layer->seen.at(1).pose, layer->seen.at(2).pose);
}

}  // namespace entity_air_test
