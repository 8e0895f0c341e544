/*
 * Tests UnitPoser, which keeps a state per unit, keyed by the input's id, across calls to
 * pose_body and writes a pose image of numbered channels. Most expected images come from a fresh
 * poser, or from the pose functions called directly with the same arguments. So each test checks
 * what the stored state adds: blends after task changes, wheel turns from distance travelled,
 * engine and weapon poses, arms in special tasks, and pruning. The helpers fix speed 1.2 and
 * interval 1.5, and the expected arguments below repeat those values.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "render/src/combat.hpp"
#include "render/src/engine_pose.hpp"
#include "render/src/pose.hpp"
#include "render/tests/combat_fixture.hpp"

namespace unit_poser_test {

namespace pose = render::pose;
namespace combat = render::combat;
using pose::PoseFrame;
using pose::PoseImage;
using pose::PoseInput;
using pose::UnitPoser;

// The default time since a blow or a shot in the helpers below; a case that needs a recent one
// sets its own.
constexpr double INF = std::numeric_limits<double>::infinity();

using render::pose::ch;  // channel c is element c - 1

PoseInput unit(std::uint32_t id, int state, int task) {
  // Speed 1.2 and interval 1.5 reappear in the expected arguments of later tests, so changing them
  // here means changing them there too.
  return PoseInput{.speed = 1.2, .interval = 1.5, .since_blow = INF, .id = id, .state = state, .task = task};
}

PoseFrame at(std::string_view model, double time, double x = 0, double z = 0) {
  // Frames are biped by default and placed at the origin unless x and z are given.
  return PoseFrame{.model = model, .time = time, .x = x, .z = z, .since_shot = INF, .biped = true};
}

PoseImage pose_once(UnitPoser& poser, const PoseInput& in, const PoseFrame& f) {
  PoseImage out;
  // Prefilled with 9 so that a channel pose_body leaves unwritten differs from the same channel of
  // an expected image built from zeros.
  out.fill(9.0f);
  poser.pose_body(in, f, out);
  return out;
}

// The pose a unit seen for the first time gets: its state pose.
PoseImage fresh(bool simple, const PoseInput& in, const PoseFrame& f) {
  // A new poser holds no state, so this is always the first call for the unit.
  UnitPoser poser;
  poser.simple = simple;
  return pose_once(poser, in, f);
}

TEST(UnitPoser, FirstCallGivesTheStatePose) {
  for (const bool simple : {true, false}) {
    const PoseInput in = unit(7, 1, 3);
    const PoseFrame f = at("sword", 4.2);
    const pose::PoseArgs args{
        .model = "sword", .state = 1, .task = 3, .time = 4.2, .seed = 7, .speed = 1.2, .biped = true};
    PoseImage want{};
    if (simple) {
      pose::pose_for(want, args);
    } else {
      pose::motion_pose(want, args);
    }
    EXPECT_EQ(fresh(simple, in, f), want) << simple;
  }
}

// Whether a task change from `from` to `to` in a state starts a blend:
// observed halfway through the blend window as the midpoint of two poses.
void expect_blend(int state, int from, int to, bool blends) {
  UnitPoser poser;
  // The first call stores task `from`; the call at time 10 brings the change, and 10.16 is taken
  // as halfway through the blend that may start there.
  pose_once(poser, unit(3, state, from), at("citizen:a", 0));
  pose_once(poser, unit(3, state, to), at("citizen:a", 10));
  const PoseImage halfway = pose_once(poser, unit(3, state, to), at("citizen:a", 10.16));
  // Each pose on its own, from fresh detailed posers at the same time, gives the two ends the
  // blend should lie between.
  const PoseImage old_pose = fresh(false, unit(3, state, from), at("citizen:a", 10.16));
  const PoseImage new_pose = fresh(false, unit(3, state, to), at("citizen:a", 10.16));
  // If the two poses were equal, a blend and no blend would look the same and the check below
  // would prove nothing.
  ASSERT_NE(old_pose, new_pose);
  for (int c = 1; c <= 64; ++c) {
    // Without a blend the unit keeps the old task's pose; with one, channel c is the mean of both
    // poses.
    const double want = blends ? (ch(old_pose, c) + ch(new_pose, c)) / 2 : ch(old_pose, c);
    EXPECT_NEAR(ch(halfway, c), want, 1e-6) << state << " " << from << "->" << to << " channel " << c;
  }
}

TEST(UnitPoser, WhichTaskChangesBlend) {
  expect_blend(1, 3, 16, true);
  expect_blend(3, 3, 4, true);
  expect_blend(3, 4, 9, true);
  expect_blend(0, 3, 17, true);
}

TEST(UnitPoser, ATaskChangeOutsideStateThreeIsNotStored) {
  UnitPoser poser;
  pose_once(poser, unit(3, 1, 3), at("citizen:a", 0));
  pose_once(poser, unit(3, 1, 4), at("citizen:a", 10));
  EXPECT_EQ(poser.states.at(3u).task, 3);
  // A unit first seen at time 0 stores since -0.2, and the ignored change from 3 to 4 leaves it
  // there.
  EXPECT_EQ(poser.states.at(3u).since, -0.2);
  // In the same state 1, a change to task 16 is stored, with the old task kept as prev_task and
  // the time of the change as since.
  pose_once(poser, unit(3, 1, 16), at("citizen:a", 11));
  EXPECT_EQ(poser.states.at(3u).task, 16);
  EXPECT_EQ(poser.states.at(3u).prev_task, 3);
  EXPECT_EQ(poser.states.at(3u).since, 11);
}

TEST(UnitPoser, WheelsTurnByDistance) {
  struct Case {
    const char* model;
    double step;
    double ch28, ch29;  // NaN: not written
  };
  // NaN marks a model whose channels 28 and 29 the wheels do not write.
  const double none = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"oxCart", 0.5, pose::wrap_angle(0.5 / 0.25), pose::wrap_angle(0.5 / 0.25)},
      {"oxCart", 1.5, 0, 0},
      {"armsDealer", 0.3, pose::wrap_angle(0.3 / 0.12), pose::wrap_angle(0.3 / 0.12)},
      {"armsTrafficker", 0.3, pose::wrap_angle(0.3 / 0.2), pose::wrap_angle(0.3 / 0.15)},
      {"prisonCart_b", 0.5, pose::wrap_angle(0.5 / 0.25), pose::wrap_angle(0.5 / 0.25)},
      {"supplyLorry", 0.2, pose::wrap_angle(0.2 / 0.19), pose::wrap_angle(0.2 / 0.16)},
      {"sword", 0.5, none, none},
  };
  for (const auto& c : cases) {
    UnitPoser poser;
    poser.simple = true;
    // The first call only records the start position (2, 3); nothing has rolled yet.
    pose_once(poser, unit(1, 1, 0), at(c.model, 0, 2, 3));
    // Diagonal steps: the distance is the step whichever way it goes.
    const double d = c.step / std::sqrt(2.0);
    const PoseImage out = pose_once(poser, unit(1, 1, 0), at(c.model, 0.1, 2 + d, 3 - d));
    if (std::isnan(c.ch28)) {
      // A model without wheels must show the same channel 28 as a unit that has not moved.
      const PoseImage plain = fresh(true, unit(1, 1, 0), at(c.model, 0.1));
      EXPECT_EQ(ch(out, 28), ch(plain, 28)) << c.model;
      continue;
    }
    EXPECT_NEAR(ch(out, 28), c.ch28, 1e-6) << c.model << " " << c.step;
    EXPECT_NEAR(ch(out, 29), c.ch29, 1e-6) << c.model << " " << c.step;
  }
  // A non-finite position neither turns the wheels nor spoils later steps.
  UnitPoser poser;
  pose_once(poser, unit(1, 1, 0), at("oxCart", 0, 0, 0));
  // The step to an infinite x and the step back to 0 both count for nothing, so only the last step
  // of 0.5 rolls: 0.5 / 0.25 = 2 rad, and rolled holds 0.5.
  pose_once(poser, unit(1, 1, 0), at("oxCart", 0.1, INF, 0));
  pose_once(poser, unit(1, 1, 0), at("oxCart", 0.2, 0, 0));
  const PoseImage out = pose_once(poser, unit(1, 1, 0), at("oxCart", 0.3, 0.5, 0));
  EXPECT_NEAR(ch(out, 28), pose::wrap_angle(2.0), 1e-6);
  EXPECT_EQ(poser.states.at(1u).rolled, 0.5);
}

TEST(UnitPoser, EnginesAreNeverBlendedNorHeld) {
  const combat::Body body = render::testing::figure_body("musket");
  UnitPoser poser;
  PoseFrame f = at("cannon", 0, 0, 0);
  f.body = &body;
  pose_once(poser, unit(5, 0, 0), f);
  f.time = 10;
  f.since_shot = 0.3;
  // The state changes from 0 to 2 in this very call, yet the output must equal the engine pose for
  // state 2 with no trace of state 0.
  const PoseImage out = pose_once(poser, unit(5, 2, 0), f);  // a change, right now
  PoseImage want{};
  const auto* spec = render::engine_pose::engine_for("cannon");
  // The arguments are state 2, time 10, seed 5 (the id), since_shot 0.3 and interval 1.5; the last
  // one is the cadence of speed 1.2 times the time, plus the id.
  render::engine_pose::engine_pose_for(want, *spec, 2, 10, 5, 0.3, 1.5, pose::cadence(1.2) * 10 + 5);
  // The second wheel starts from the barrel's recoil; nothing has rolled yet.
  EXPECT_FLOAT_EQ(ch(out, 29), pose::wrap_angle(ch(want, 20) / 0.27));
  for (int c = 1; c <= 64; ++c) {
    if (c != 29) {
      EXPECT_EQ(ch(out, c), ch(want, c)) << c;
    }
  }
}

TEST(UnitPoser, ReadyWeaponsInTaskFifteen) {
  struct Case {
    const char* weapon;
    double since_shot, since_blow;
  };
  // For the pike the expected since_blow is 0.75 although the unit's own is infinite, so in task
  // 15 the poser supplies that value itself.
  const Case cases[] = {{"musket", INF, INF}, {"pike", INF, 0.75}, {"sword", INF, INF}};
  for (const auto& c : cases) {
    const combat::Body body = render::testing::figure_body(c.weapon);
    UnitPoser poser;
    PoseFrame f = at("x", 3);
    f.body = &body;
    const PoseImage out = pose_once(poser, unit(2, 0, 15), f);
    PoseImage want{};
    pose::motion_pose(
        want, {.model = "x", .state = 0, .task = 15, .time = 3, .seed = 2, .speed = 1.2, .biped = true});
    // A musket or a pike is posed in combat state 2, a sword in state 0.
    const bool ready = std::string_view(c.weapon) != "sword";
    combat::pose_body(want, body,
                      {.time = 3,
                       .id = 2,
                       .speed = 1.2,
                       .since_shot = c.since_shot,
                       .interval = 1.5,
                       .since_blow = c.since_blow,
                       .state = ready ? 2 : 0});
    EXPECT_EQ(out, want) << c.weapon;
  }
}

TEST(UnitPoser, SpecialTaskArmsOnlyForDetailedBipeds) {
  for (const int task : {16, 17}) {
    const PoseImage biped = fresh(false, unit(4, 0, task), at("citizen:a", 2));
    EXPECT_EQ(ch(biped, 19), 0);
    // Detailed bipeds raise channel 3 to about -2.7 in task 16 and about -0.3 in task 17, while
    // channel 19 stays 0.
    EXPECT_NEAR(ch(biped, 3), task == 16 ? -2.7 : -0.3, 0.05) << task;
    PoseFrame mount = at("citizen:a", 2);
    mount.biped = false;
    // Neither a non-biped frame nor a simple poser gets these arms: channel 3 stays above -0.2.
    EXPECT_GT(ch(fresh(false, unit(4, 0, task), mount), 3), -0.2) << task;
    EXPECT_GT(ch(fresh(true, unit(4, 0, task), at("citizen:a", 2)), 3), -0.2) << task;
  }
  EXPECT_FLOAT_EQ(ch(fresh(false, unit(4, 0, 17), at("citizen:a", 2)), 38), 0.5);
}

TEST(UnitPoser, PruneKeepsTheOrder) {
  UnitPoser poser;
  // The units are added in the order 9, 2, 7, 4, 11.
  for (std::uint32_t id : {9u, 2u, 7u, 4u, 11u}) pose_once(poser, unit(id, 0, 0), at("sword", 0));
  poser.prune([](std::uint32_t id) { return id != 7 && id != 9; });
  std::vector<std::uint32_t> ids;
  for (const auto& [id, state] : poser.states) ids.push_back(id);
  // The expected order is ascending by id, not the order of insertion, so states iterates by id,
  // and removing 7 and 9 keeps that order.
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{2, 4, 11}));
}

}  // namespace unit_poser_test
