/*
 * Checks the 64-sample animation curves. Sample i is hit at t = i/64, whole cycles wrap either
 * way, and values between samples blend linearly, also across the seam from 63 back to 0. NaN and
 * infinite t give NaN. The tests also check the shape of the pitch, roll and recoil tables.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/src/ship_anim.hpp"

namespace sa = render::ship_anim;

TEST(ShipAnim, CurveHitsSamplesWrapsAndBlends) {
  for (const sa::Curve* table : {&sa::SHIP_PITCH_WAVE, &sa::SHIP_ROLL_WAVE, &sa::GUN_RECOIL}) {
    for (int i = 0; i < 64; ++i) {
      const double t = i / 64.0;
      EXPECT_DOUBLE_EQ(sa::curve(*table, t), (*table)[i]) << i;
      // Whole cycles either way land on the same sample.
      EXPECT_NEAR(sa::curve(*table, t - 3.0), (*table)[i], 1e-12) << i;
      EXPECT_NEAR(sa::curve(*table, t + 2.0), (*table)[i], 1e-12) << i;
    }
  }
  // Between samples, and across the seam from sample 63 to sample 0.
  EXPECT_NEAR(sa::curve(sa::GUN_RECOIL, 1.5 / 64), (-0.2593 - 0.7407) / 2, 1e-12);
  // A quarter of the way from sample 63 towards sample 0, so sample 63 carries weight 0.75.
  EXPECT_NEAR(sa::curve(sa::SHIP_ROLL_WAVE, 63.25 / 64), -0.0048 * 0.75, 1e-12);
  // -0.75/64 wraps to the same phase as 63.25/64.
  EXPECT_NEAR(sa::curve(sa::SHIP_ROLL_WAVE, -0.75 / 64), -0.0048 * 0.75, 1e-12);
  EXPECT_TRUE(std::isnan(sa::curve(sa::GUN_RECOIL, NAN)));
  EXPECT_TRUE(std::isnan(sa::curve(sa::GUN_RECOIL, INFINITY)));
}

TEST(ShipAnim, PitchWaveMirrorsItsRisingQuarter) {
  const sa::Curve& p = sa::SHIP_PITCH_WAVE;
  EXPECT_EQ(p[0], 0.0);
  EXPECT_EQ(p[1], 0.0028);
  EXPECT_EQ(p[16], 0.03);
  EXPECT_EQ(p[17], 0.0298);
  EXPECT_EQ(p[31], 0.0028);
  EXPECT_EQ(p[32], 0.0);
  EXPECT_EQ(p[48], -0.03);
  EXPECT_EQ(p[63], -0.0028);
  // Symmetric about sample 16, and the second half is the first half negated.
  for (int i = 0; i <= 16; ++i) EXPECT_EQ(p[16 + i], p[16 - i]) << i;
  for (int i = 0; i < 32; ++i) EXPECT_EQ(p[32 + i], -p[i]) << i;
}

TEST(ShipAnim, RecoilRestsAfterItsKick) {
  EXPECT_EQ(sa::GUN_RECOIL[3], -1.0);
  EXPECT_EQ(sa::GUN_RECOIL[19], -0.01);
  // From sample 20 on, the recoil stays at rest.
  for (int i = 20; i < 64; ++i) EXPECT_EQ(sa::GUN_RECOIL[i], 0.0) << i;
  EXPECT_EQ(sa::SHIP_ROLL_WAVE[12], 0.045);
  EXPECT_EQ(sa::SHIP_ROLL_WAVE[44], -0.05);
}
