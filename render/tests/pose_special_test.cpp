/*
 * Checks the pose module's non-walking poses. These are corpse falls and lifetimes by CorpseKind,
 * the captive colour packing, and the sampled ship and fold curves with their interpolating
 * lookups. It also covers the aircraft, ship, fishing and building posers, and the rule for who
 * rides. Each function is called directly, channels are read through ch, and results are compared
 * with values worked by hand. Several tests first fill the image with a nonzero value, so a zero
 * read back proves the poser wrote it. Several NaN and infinite inputs are checked to come out as
 * NaN rather than being clamped.
 */
#include <cmath>
#include <limits>
#include <numbers>
#include <set>

#include <gtest/gtest.h>

#include "render/src/pose.hpp"

namespace pose_special_test {

namespace pose = render::pose;
using pose::CorpseKind;
using pose::PoseImage;

constexpr double PI = std::numbers::pi;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

using render::pose::ch;  // channel c is element c - 1

TEST(DeathPose, FigureCorpsesFallByIdAndKind) {
  // At dt = 0.55 + pi/22 the fall is over and the bounce is at a zero.
  const double landed = 0.55 + PI / 22;
  struct Case {
    CorpseKind kind;
    double id;
    double pitch, roll, sink;
  };
  const Case cases[] = {
      {CorpseKind::Foot, 6, -1.5, 0, 0.05},  // id mod 3 = 0: backwards
      {CorpseKind::Foot, 4, 1.45, 0, 0.05},  // mod 3 = 1: forwards
      {CorpseKind::Foot, 2, 0, -1.4, 0.05},  // mod 3 = 2, even: rolls negatively
      {CorpseKind::Foot, 5, 0, 1.4, 0.05},   // mod 3 = 2, odd
      {CorpseKind::Mounted, 2, 0, -1.35, -0.02}, {CorpseKind::Mounted, 3, 0, 1.35, -0.02},
  };
  // Each case also expects extra to stay 0. Mounted corpses are read π/22 later than foot ones.
  for (const auto& c : cases) {
    const double dt = c.kind == CorpseKind::Mounted ? landed + PI / 22 : landed;
    const pose::DeathState s = pose::death_state(c.kind, dt, c.id, 0);
    EXPECT_NEAR(s.pitch, c.pitch, 1e-12) << c.id;
    EXPECT_NEAR(s.roll, c.roll, 1e-12) << c.id;
    EXPECT_NEAR(s.sink, c.sink, 1e-12) << c.id;
    EXPECT_EQ(s.extra, 0);
  }
  // Long after death the corpse has sunk away.
  EXPECT_NEAR(pose::death_state(CorpseKind::Foot, 4.4, 3, 0).sink, -0.55, 1e-12);
}

// Height 3 gives sink -3. The expected rolls fit a spin of 4 per second whose sign follows the
// id's parity: -4 × 1.1 for id 8 and +4 × 0.5 for id 9.
TEST(DeathPose, AircraftDropFromTheirHeightAndSpin) {
  const pose::DeathState s = pose::death_state(CorpseKind::Aircraft, 1.1, 8, 3);
  EXPECT_NEAR(s.sink, -3, 1e-12);
  EXPECT_NEAR(s.roll, -4.4, 1e-12);
  EXPECT_NEAR(s.pitch, 0.9, 1e-12);
  EXPECT_NEAR(s.extra, 1.4, 1e-12);
  EXPECT_NEAR(pose::death_state(CorpseKind::Aircraft, 0.5, 9, 3).roll, 2.0, 1e-12);
  // Ships and vehicles heel towards the side their id's parity gives.
  EXPECT_LT(pose::death_state(CorpseKind::Ship, 4, 2, 0).roll, 0);
  EXPECT_GT(pose::death_state(CorpseKind::Vehicle, 1, 1, 0).roll, 0);
  // At 9 s a vehicle corpse is read after its 8 s life from corpse_life.
  EXPECT_NEAR(pose::death_state(CorpseKind::Vehicle, 9, 1, 0).sink, -0.7, 1e-12);
}

TEST(DeathPose, CorpseLivesAndTheBowAtRest) {
  EXPECT_EQ(pose::corpse_life(CorpseKind::Foot), 4.4);
  EXPECT_EQ(pose::corpse_life(CorpseKind::Mounted), 5.0);
  EXPECT_EQ(pose::corpse_life(CorpseKind::Vehicle), 8.0);
  EXPECT_EQ(pose::corpse_life(CorpseKind::Ship), 6.0);
  EXPECT_EQ(pose::corpse_life(CorpseKind::Aircraft), 4.5);

  PoseImage out;
  // Filled with 5 so the bow, leg and torso values read back were written by death_pose.
  out.fill(5.0f);
  pose::death_pose(out, "archer", 2.0, 7);
  // The archer corpse holds its bow exactly as bow_pose(0, 0) leaves it: string 0.1, limbs
  // ±(atan(0.06/0.46) - atan(0.16/0.46)), arrow 1.
  EXPECT_FLOAT_EQ(ch(out, 20), 0.1);
  EXPECT_NEAR(ch(out, 21), std::atan(0.06 / 0.46) - std::atan(0.16 / 0.46), 1e-6);
  EXPECT_NEAR(ch(out, 22), std::atan(0.16 / 0.46) - std::atan(0.06 / 0.46), 1e-6);
  EXPECT_EQ(ch(out, 23), 1);
  // Fallen: the figure lies with its legs bent; seed 7 gives phase 0, so
  // the torso twists to -0.6.
  EXPECT_FLOAT_EQ(ch(out, 12), 1.3);
  EXPECT_FLOAT_EQ(ch(out, 5), -0.6);
  // out still holds the archer's values. Seed 1 twists the torso to 0.9 instead of -0.6, and the
  // sword figure's channel 20 is overwritten to 0.
  pose::death_pose(out, "sword", 2.0, 1);
  EXPECT_FLOAT_EQ(ch(out, 5), 0.9);
  EXPECT_EQ(ch(out, 20), 0);
}

TEST(CaptivePose, PacksTheHomeColour) {
  struct Case {
    std::array<double, 3> colour;
    int a, b;
  };
  // Each component is scaled to 0..255 and rounded, with NaN and negatives read as 0. The expected
  // words fit red and green's high nibble in a, and green's low nibble and blue in b. For (1, 0.5,
  // 0), 127.5 rounds to 128, giving a = 255·16 + 8.
  const Case cases[] = {
      {{1, 1, 1}, 4095, 4095},
      {{0, 0, 0}, 0, 0},
      {{NaN, -3, NaN}, 0, 0},
      {{1, 0.5, 0}, 255 * 16 + 8, 0},                  // green 128 = 0x80
      {{0.2, 0.3, 0.4}, 51 * 16 + 4, 13 * 256 + 102},  // 51, 77 = 0x4D, 102
  };
  for (const auto& c : cases) {
    PoseImage p{};
    pose::captive_pose(p, c.colour);
    // Each 12-bit word maps by (v - 2048) · 3.2 / 2047, so 4095 gives 3.2 and 0 gives about
    // -3.2016.
    EXPECT_FLOAT_EQ(ch(p, 28), (c.a - 2048) * 3.2 / 2047);
    EXPECT_FLOAT_EQ(ch(p, 29), (c.b - 2048) * 3.2 / 2047);
  }
  PoseImage bowed{};
  // Index 25 is channel 26 under ch's offset. captive_pose reads the value already there, turning
  // 0.1 into 0.32 and 0.5 into 0.6.
  bowed[25] = 0.1f;
  pose::captive_pose(bowed, {1, 1, 1});
  EXPECT_FLOAT_EQ(ch(bowed, 26), 0.32);
  EXPECT_FLOAT_EQ(ch(bowed, 28), 3.2);
  bowed[25] = 0.5f;
  pose::captive_pose(bowed, {1, 1, 1});
  EXPECT_FLOAT_EQ(ch(bowed, 26), 0.6);
}

TEST(PoseCurves, ShipCurvesHitTheirKeyframesAndKeepFourDecimals) {
  struct Key {
    pose::ShipCurve curve;
    int at;
    double value;
  };
  const Key keys[] = {
      {pose::ShipCurve::Oar, 0, 0.55},       {pose::ShipCurve::Oar, 28, -0.55},
      {pose::ShipCurve::Sway, 16, 0.1},      {pose::ShipCurve::Sway, 46, 0.12},
      {pose::ShipCurve::Pennant, 48, -0.15}, {pose::ShipCurve::Pennant, 56, 0.45},
      {pose::ShipCurve::Recoil, 3, -1},      {pose::ShipCurve::Recoil, 20, 0},
      {pose::ShipCurve::Flame, 14, 0.7},     {pose::ShipCurve::Flame, 56, 0.65},
  };
  for (const auto& k : keys) EXPECT_EQ(pose::ship_curve(k.curve)[k.at], k.value) << k.at;
  // Enum values 0 to 4 cover every ShipCurve here, and each sample must be a whole multiple of
  // 0.0001.
  for (int c = 0; c < 5; ++c) {
    const auto& samples = pose::ship_curve(static_cast<pose::ShipCurve>(c));
    for (double v : samples) EXPECT_NEAR(v * 1e4, std::round(v * 1e4), 1e-6);
  }
  // Between keyframes the ease is halfway at the middle: oar sample 14.
  EXPECT_EQ(pose::ship_curve(pose::ShipCurve::Oar)[14], 0);
  // A lookup interpolates and wraps from sample 63 to sample 0.
  const auto& oar = pose::ship_curve(pose::ShipCurve::Oar);
  // The lookup's whole part is dropped as full cycles. Position 63.5 of 64 lies halfway between
  // the last sample and the first.
  EXPECT_NEAR(pose::ship_curve_at(pose::ShipCurve::Oar, 5 + 63.5 / 64), (oar[63] + oar[0]) / 2, 1e-12);
  EXPECT_TRUE(std::isnan(pose::ship_curve_at(pose::ShipCurve::Oar, NaN)));
  EXPECT_TRUE(std::isnan(pose::ship_curve_at(pose::ShipCurve::Oar, INF)));
}

TEST(PoseCurves, FoldCurvesInterpolateTheirSamples) {
  for (const auto curve : {pose::FoldCurve::Undercarriage, pose::FoldCurve::BayDoors}) {
    const auto& s = pose::fold_curve(curve);
    // The 33 samples span [0, 1] evenly, so i / 32 must return sample i.
    for (int i = 0; i <= 32; ++i) EXPECT_NEAR(pose::fold_curve_at(curve, i / 32.0), s[i], 1e-15) << i;
    EXPECT_NEAR(pose::fold_curve_at(curve, 20.5 / 32), (s[20] + s[21]) / 2, 1e-15);
    // Positions past 1 hold the last sample. Below 0 the lookup returns 0.
    EXPECT_NEAR(pose::fold_curve_at(curve, 7), s[32], 1e-15);
    EXPECT_EQ(pose::fold_curve_at(curve, -1), 0);
    EXPECT_TRUE(std::isnan(pose::fold_curve_at(curve, NaN)));
  }
  EXPECT_EQ(pose::fold_curve(pose::FoldCurve::Undercarriage)[18], 1.3);
  EXPECT_EQ(pose::fold_curve(pose::FoldCurve::BayDoors)[32], 1.42);
}

TEST(AirPose, PropellerGearAndDoors) {
  PoseImage out;
  out.fill(5.0f);
  // The image starts at 5, so every expected value is written. Channel 32's 1.42 equals the
  // bay-door curve's last sample.
  pose::air_pose_for(out, 2, 0, 0, 0, 1);
  EXPECT_FLOAT_EQ(ch(out, 30), 1.72);
  EXPECT_FLOAT_EQ(ch(out, 23), 1);
  EXPECT_FLOAT_EQ(ch(out, 32), 1.42);
  EXPECT_EQ(ch(out, 27), 0);
  // With every argument 0, all 64 channels are cleared, including the values left by the previous
  // call.
  pose::air_pose_for(out, 0, 0, 0, 0, 0);
  for (int c = 1; c <= 64; ++c) EXPECT_EQ(ch(out, c), 0) << c;
  // Taking off: the gear folds only after 74 % of the run.
  pose::air_pose_for(out, 1, 0, 0, 0.7, 0);
  EXPECT_EQ(ch(out, 30), 0);
  // Propeller at 18 rad/s for a quarter turn's worth of time.
  pose::air_pose_for(out, 3, PI / 36, 0, 0, 0);
  // 18 rad/s × π/36 s = π/2.
  EXPECT_FLOAT_EQ(ch(out, 27), PI / 2);
  // NaN progress and time give NaN channels, never a wild read.
  pose::air_pose_for(out, 1, NaN, 0, NaN, NaN);
  for (int c : {27, 30, 23, 32}) EXPECT_TRUE(std::isnan(ch(out, c))) << c;
}

TEST(ShipPose, OarsSwayRecoilAndFlames) {
  PoseImage out;
  const double t = 0.3;
  pose::ship_pose_for(out, {.model = "galley", .moving = true, .time = t, .seed = 2});
  const double moving_oar = ch(out, 26);
  EXPECT_NE(moving_oar, 0);
  // Channel 11 mirrors the oar on channel 26.
  EXPECT_EQ(ch(out, 11), -moving_oar);
  pose::ship_pose_for(out, {.model = "galley", .moving = false, .fighting = true, .time = t, .seed = 2});
  // A galley that is fighting but stopped keeps 0.08 of its moving oar swing at the same time and
  // seed.
  EXPECT_NEAR(ch(out, 26), 0.08 * moving_oar, 1e-6);
  EXPECT_EQ(ch(out, 20), 0);

  // A gun ship recoils only when fighting; sample 3 of the recoil is -1.
  const pose::ShipArgs frigate{.model = "frigate", .time = 3.0 / 64, .aim = 0.4, .interval = 1};
  // With interval 1, time 3/64 lands on recoil sample 3. Aim reaches channel 25 whether fighting
  // or not.
  pose::ship_pose_for(out, frigate);
  EXPECT_EQ(ch(out, 20), 0);
  EXPECT_FLOAT_EQ(ch(out, 25), 0.4);
  pose::ShipArgs firing = frigate;
  firing.fighting = true;
  pose::ship_pose_for(out, firing);
  // Only when fighting does the recoil's -1 show on channel 20, scaled to -0.07.
  EXPECT_FLOAT_EQ(ch(out, 20), -0.07);

  // A fire ship burns and stops there: no turret, no recoil.
  pose::ShipArgs fire = firing;
  fire.model = "fireShip";
  pose::ship_pose_for(out, fire);
  EXPECT_GT(ch(out, 23), 0.09);
  EXPECT_EQ(ch(out, 20), 0);
  EXPECT_EQ(ch(out, 25), 0);

  // A NaN time spreads to the sway and flame channels rather than being clamped.
  pose::ship_pose_for(out, {.model = "frigate", .time = NaN, .seed = 1});
  EXPECT_TRUE(std::isnan(ch(out, 31)));
  EXPECT_TRUE(std::isnan(ch(out, 24)));
}

TEST(FishingPose, NetsByModelAndAmount) {
  const std::array<std::string_view, 5> boats{"fishingBoat", "fishingBuss", "sideTrawler", "steamDrifter",
                                              "sternTrawler"};
  // At 5 s every fishing model shows channel 23 at 1, and 30 and 19 at 0. Only sideTrawler sets
  // channel 32, to -0.9.
  for (const auto model : boats) {
    ASSERT_TRUE(pose::is_fishing_model(model));
    PoseImage p{};
    pose::fishing_pose(p, model, 5.0, 0);
    EXPECT_EQ(ch(p, 23), 1) << model;
    EXPECT_EQ(ch(p, 30), 0) << model;
    EXPECT_EQ(ch(p, 19), 0) << model;
    EXPECT_FLOAT_EQ(ch(p, 32), model == "sideTrawler" ? -0.9 : 0) << model;
  }
  // Model matching is case-sensitive. A non-fishing model leaves every channel of the image
  // untouched.
  EXPECT_FALSE(pose::is_fishing_model("FishingBoat"));
  PoseImage untouched;
  untouched.fill(0.5f);
  pose::fishing_pose(untouched, "frigate", 5.0, 1);
  for (float v : untouched) EXPECT_EQ(v, 0.5f);

  // Fully deployed, a fishing boat at 6 s (c = 2/3) hauls at stage 3.
  PoseImage hauling{};
  pose::fishing_pose(hauling, "fishingBoat", 6.0, 1);
  EXPECT_FLOAT_EQ(ch(hauling, 19), 3.0 / 64);
  // A drifter at 9 s (c = 0.5) has its nets out: net 0, winch a full turn wrapped.
  pose::fishing_pose(hauling, "steamDrifter", 9.0, 1);
  EXPECT_EQ(ch(hauling, 23), 0);
  EXPECT_NEAR(ch(hauling, 30), 0, 1e-6);
  EXPECT_FLOAT_EQ(ch(hauling, 19), 2.0 / 64);
}

TEST(BuildingPose, MovingPartsOnlyWhenActive) {
  const std::set<int> sway{24, 25, 31};
  struct Case {
    const char* model;
    std::set<int> moved;  // channels moved when active
  };
  const Case cases[] = {{"mine", {28, 29}},    {"dock", {26}},       {"fort", {26}},
                        {"oilWell", {30}},     {"siegeWorks", {28}}, {"oilPlatform", {26}},
                        {"missileSilo", {32}}, {"granary", {}},      {"Mine", {}}};
  // Each model runs inactive and active on a 5-filled image. Outside the sway channels, everything
  // must read 0 except the listed channels, which must be nonzero when active. "Mine" checks case
  // sensitivity.
  for (const auto& c : cases) {
    for (const double active : {0.0, 1.0}) {
      PoseImage out;
      out.fill(5.0f);
      pose::building_pose_for(out, c.model, active, 1.0, 3, 0.5);
      for (int k = 1; k <= 64; ++k) {
        if (sway.contains(k)) continue;
        const bool moves = active != 0 && c.moved.contains(k);
        if (moves) {
          EXPECT_NE(ch(out, k), 0) << c.model << " " << k;
        } else {
          EXPECT_EQ(ch(out, k), 0) << c.model << " " << k << " active " << active;
        }
      }
    }
  }
  PoseImage silo{};
  pose::building_pose_for(silo, "missileSilo", 1, 0, 0, 0.5);
  // An active silo with its fourth and fifth arguments at 0 reads -0.95 on channel 32 and 0 on
  // sway channel 24.
  EXPECT_FLOAT_EQ(ch(silo, 32), -0.95);
  EXPECT_EQ(ch(silo, 24), 0);
}

TEST(Riding, FirearmFiguresNeverRide) {
  // Riding needs the first flag. Even then, rifleman and eliteSpecialForces stay on foot while
  // carabinier and knight ride.
  EXPECT_TRUE(pose::is_mounted(true, "carabinier"));
  EXPECT_TRUE(pose::is_mounted(true, "knight"));
  EXPECT_FALSE(pose::is_mounted(true, "rifleman"));
  EXPECT_FALSE(pose::is_mounted(true, "eliteSpecialForces"));
  EXPECT_FALSE(pose::is_mounted(false, "carabinier"));
}

}  // namespace pose_special_test
