/*
 * Tests the pose module's shaping helpers and style lookup, and its two posers: the detailed
 * motion_pose and the simple pose_for. Each test fills a PoseImage and reads channels through ch.
 * Both posers are wrapped so the image starts filled with 9. A channel that reads back 0 or a new
 * value was therefore written by the poser. Several tests run both posers on the same PoseArgs and
 * expect exact equality, or a fixed offset on a few channels. The rest check values worked by hand
 * at chosen times and seeds.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "render/src/pose.hpp"

namespace pose_motion_test {

namespace pose = render::pose;
using pose::PoseArgs;
using pose::PoseImage;

constexpr double PI = std::numbers::pi;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

using render::pose::ch;  // channel c is element c - 1

// Starts from 9 in every element, so a channel the detailed poser leaves unwritten can never pass
// a zero check by accident.
PoseImage motion(PoseArgs a) {
  PoseImage out;
  out.fill(9.0f);
  pose::motion_pose(out, a);
  return out;
}

// The same wrapper around pose_for, so the motion and simple results of one PoseArgs compare
// element by element.
PoseImage simple(PoseArgs a) {
  PoseImage out;
  out.fill(9.0f);
  pose::pose_for(out, a);
  return out;
}

TEST(PoseHelpers, ShapingFunctions) {
  EXPECT_EQ(pose::cadence(0), 7);
  EXPECT_EQ(pose::cadence(2), 12);
  EXPECT_EQ(pose::cadence(5), 19);
  EXPECT_TRUE(std::isnan(pose::cadence(NaN)));
  EXPECT_DOUBLE_EQ(pose::strike_beat_rate(0.1), 2 * PI / 0.3);
  EXPECT_DOUBLE_EQ(pose::strike_beat_rate(2), PI);
  // wrap_angle's range is half-open: both π and -π come back as -π, and 3π/2 wraps by one turn to
  // -π/2.
  EXPECT_EQ(pose::wrap_angle(PI), -PI);
  EXPECT_EQ(pose::wrap_angle(-PI), -PI);
  EXPECT_DOUBLE_EQ(pose::wrap_angle(3 * PI / 2), -PI / 2);
  // smooth clamps to [0, 1] and returns 0.5 at 0.5, but a NaN passes through unclamped.
  EXPECT_EQ(pose::smooth(-1), 0);
  EXPECT_EQ(pose::smooth(0.5), 0.5);
  EXPECT_EQ(pose::smooth(7), 1);
  EXPECT_TRUE(std::isnan(pose::smooth(NaN)));
  EXPECT_EQ(pose::pulse(PI / 2, 3), 1);
  EXPECT_EQ(pose::pulse(-PI / 2, 3), 0);
}

// style keeps the model name only up to the first underscore, so "citizen_x_y" finds the citizen
// style. "citizen:nwe_med:m" cuts to "citizen:nwe" and finds nothing. The capitalised "Sword" also
// finds nothing.
TEST(PoseHelpers, StylesCutAtTheFirstUnderscore) {
  const auto citizen = pose::style("citizen");
  ASSERT_TRUE(citizen);
  EXPECT_EQ(citizen->swing1, 0.35);
  EXPECT_EQ(citizen->bend2, 0.3);
  const auto suffixed = pose::style("citizen_x_y");
  ASSERT_TRUE(suffixed);
  EXPECT_EQ(suffixed->swing2, 0.5);
  EXPECT_FALSE(pose::style("citizen:nwe_med:m"));
  EXPECT_FALSE(pose::style("Sword"));
  EXPECT_EQ(pose::style("operative")->bend2, 0);
  EXPECT_EQ(pose::style("baggageCart")->swing2, 0.45);
}

// In state 1 a NaN speed is not replaced by a default; it reaches channels 1, 2, 12 and 13.
TEST(MotionPose, NaNSpeedMakesTheStrideNaN) {
  const PoseImage out = motion({.model = "sword", .state = 1, .speed = NaN, .biped = true});
  for (int c : {1, 2, 12, 13}) EXPECT_TRUE(std::isnan(ch(out, c))) << c;
}

TEST(MotionPose, CitizenFiguresFightThroughTheSimplePoser) {
  const PoseArgs a{
      .model = "citizen:nwe_med:m", .state = 2, .time = 1.3, .seed = 17, .speed = 1, .biped = true};
  // Whole-array equality: for this figure, every channel of the detailed pose must match the
  // simple one.
  EXPECT_EQ(motion(a), simple(a));
  // A plain "citizen" is not a figure of that kind: it swings like any melee unit.
  PoseArgs plain = a;
  plain.model = "citizen";
  EXPECT_NE(motion(plain), simple(plain));
}

// For musket, machineGunner and bow in state 2, the detailed pose is the simple pose with four
// fixed offsets. These are +0.1 on channel 1, -0.12 on 2, +0.08 on 12 and +0.12 on 13. Every other
// channel from 3 to 64 must match bit for bit.
TEST(MotionPose, FirearmsFightBracedOnTheSimplePose) {
  for (const char* model : {"musket", "machineGunner", "bow"}) {
    SCOPED_TRACE(model);
    const PoseArgs a{.model = model, .state = 2, .time = 0, .seed = 0, .speed = 1, .biped = true};
    const PoseImage braced = motion(a), base = simple(a);
    EXPECT_FLOAT_EQ(ch(braced, 1), ch(base, 1) + 0.1);
    EXPECT_FLOAT_EQ(ch(braced, 2), ch(base, 2) - 0.12);
    EXPECT_FLOAT_EQ(ch(braced, 12), ch(base, 12) + 0.08);
    EXPECT_FLOAT_EQ(ch(braced, 13), ch(base, 13) + 0.12);
    for (int c = 3; c <= 64; ++c) {
      if (c != 12 && c != 13) {
        EXPECT_EQ(ch(braced, c), ch(base, c)) << c;
      }
    }
  }
}

TEST(MotionPose, SwordBlowsAlternateOverheadAndSideways) {
  // Sample the arm over one even and one odd blow (x = 7 t from 0).
  for (int blow : {0, 1, 2, -1}) {
    double lo = 1e9, hi = -1e9;
    // Each blow is one 2π period of x, sampled at 20000 points, with time = x / 7.
    for (int i = 0; i < 20000; ++i) {
      const double x = (blow + i / 20000.0) * 2 * PI;
      const PoseImage out = motion({.model = "sword", .state = 2, .time = x / 7, .seed = 0, .biped = true});
      lo = std::min(lo, ch(out, 3));
      hi = std::max(hi, ch(out, 3));
    }
    // Blow -1 checks negative times: in C++, -1 % 2 is -1, not 0, so it counts as sideways like
    // blow 1.
    const bool overhead = blow % 2 == 0;
    EXPECT_NEAR(lo, overhead ? -1.0 : -0.6, 1e-3) << blow;
    EXPECT_NEAR(hi, overhead ? 0.75 : 0.6, 1e-6) << blow;
  }
}

TEST(MotionPose, PikeBearersHoldTheirFirstArmStill) {
  // 2.399 seed = pi / 2 puts the fixed arm at 0.02.
  const double seed = PI / 2 / 2.399;
  // Both posers, states 0 and 1, and three unrelated times must all give the same fixed value on
  // channel 3, with channel 14 held at 0.
  for (const bool detailed : {true, false}) {
    for (const int state : {0, 1}) {
      for (const double time : {0.0, 0.37, 2.9}) {
        const PoseArgs a{
            .model = "pikeman", .state = state, .time = time, .seed = seed, .speed = 1.5, .biped = true};
        const PoseImage out = detailed ? motion(a) : simple(a);
        EXPECT_FLOAT_EQ(ch(out, 3), 0.02) << detailed << " " << state << " " << time;
        EXPECT_EQ(ch(out, 14), 0);
      }
    }
  }
}

TEST(MotionPose, HeldBowAtRest) {
  PoseImage out{};
  pose::bow_pose(0, 0, out);
  EXPECT_FLOAT_EQ(ch(out, 20), 0.1);
  EXPECT_FLOAT_EQ(ch(out, 23), 1);
  // limb works out to about 0.1297 - 0.3346 ≈ -0.205; channels 21 and 22 must be equal and
  // opposite.
  const double limb = std::atan(0.06 / 0.46) - std::atan(0.16 / 0.46);
  EXPECT_NEAR(ch(out, 21), limb, 1e-6);
  EXPECT_NEAR(ch(out, 22), -limb, 1e-6);
  // Fully drawn and released: the string at 0, the arrow gone.
  pose::bow_pose(1, 1, out);
  EXPECT_EQ(ch(out, 20), 0);
  EXPECT_EQ(ch(out, 23), 0);
}

TEST(SimplePose, PartCodeOfFigures) {
  struct Case {
    const char* model;
    int state, task;
    double code;
  };
  // Channel 19 codes for citizen:… figures: state 3 with task 3, 4, 5 and 6 gives 1/16, 1/64, 1/32
  // and 0. State 4, or task 9 even in state 0, gives 1/8. Sword and bare citizen give 0.
  const Case cases[] = {
      {"citizen:nwe_med:m", 3, 3, 0.0625},
      {"citizen:nwe_med:m", 3, 4, 0.015625},
      {"citizen:nwe_med:m", 3, 5, 0.03125},
      {"citizen:nwe_med:m", 3, 6, 0},
      {"citizen:nwe_med:m", 4, 0, 0.125},
      {"citizen:nwe_med:m", 3, 9, 0.125},
      {"citizen:nwe_med:m", 0, 9, 0.125},
      {"sword", 3, 3, 0},
      {"citizen", 4, 9, 0},
  };
  for (const auto& c : cases) {
    const PoseImage out =
        simple({.model = c.model, .state = c.state, .task = c.task, .time = 1, .biped = true});
    EXPECT_EQ(ch(out, 19), c.code) << c.model << " " << c.state << " " << c.task;
  }
  // Without plain legs channel 19 is a mount knee, not a part code.
  const PoseImage mount = simple({.model = "citizen:x", .state = 4, .time = 1, .biped = false});
  EXPECT_NE(ch(mount, 19), 0.125);
}

TEST(SimplePose, WorkPosesAtHandWorkedTimes) {
  // A citizen with the pick (task 3) at the top of its raise: c = 0.58, sw = 1.
  const PoseImage raised =
      simple({.model = "citizen:a", .state = 3, .task = 3, .time = 0.58 / 0.7, .seed = 0});
  // The expected values follow from c = 0.7 t = 0.58 at this time.
  EXPECT_FLOAT_EQ(ch(raised, 3), -1.45);
  EXPECT_FLOAT_EQ(ch(raised, 27), -0.12);
  EXPECT_FLOAT_EQ(ch(raised, 1), -0.25);
  // A woodcutter (task 4) at the peak of its chop: sin = 1, p = 1.
  const PoseImage chop = simple({.model = "sword", .state = 3, .task = 4, .time = PI / 2 / 5.5, .seed = 0});
  EXPECT_FLOAT_EQ(ch(chop, 3), 0.6);
  EXPECT_FLOAT_EQ(ch(chop, 4), 0.24f);
  EXPECT_FLOAT_EQ(ch(chop, 14), -0.1);
}

TEST(SimplePose, OpeningSwayAndClearing) {
  // Sway at 3 t + 1.7 seed = pi / 2: channel 24 = 0.1.
  const PoseImage out = simple({.model = "x", .state = 0, .time = PI / 6, .seed = 0});
  EXPECT_FLOAT_EQ(ch(out, 24), 0.1);
  // These channels start at 9 from the wrapper, so reading 0 shows that pose_for clears them.
  for (int c = 33; c <= 64; ++c) EXPECT_EQ(ch(out, c), 0) << c;
}

}  // namespace pose_motion_test
