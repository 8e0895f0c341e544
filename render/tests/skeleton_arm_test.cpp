/*
 * Tests the two-bone arm solver and item placement on small rigs. Each test builds an Arm from
 * bones, by BodyRig::from_bones or by hand. It starts from a pose with every slot set to 0.7
 * except the root's, then runs solve_arm, wield_from, grip_at or place_weapon. Rest points are
 * then carried through the result with fk_point and compared. Judging from the expectations,
 * solve_arm returns how far the goal lies outside the reachable band: positive beyond the longest
 * reach, negative inside the shortest, and 0 when reachable.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "render/src/skeleton.hpp"
#include "render/tests/skeleton_fixture.hpp"

namespace skeleton_arm_test {

namespace sk = render::skeleton;
namespace vec = sk::vec;
using sk::M3;
using sk::Pose;
using sk::RigBone;
using sk::V3;

using render::testing::bone;
using render::testing::expect_near;

// Direction of v, so positions can be compared regardless of length.
V3 unit(const V3& v) { return vec::normalized_or(v, 0, {}); }

// A right arm bent at the elbow in its rest pose, with an item in the hand.
enum : int { ROOT, UPPER, FORE, HAND, ITEM_A, ITEM_B, ITEM_UP };
const std::vector<RigBone>& arm_bones() {
  static const std::vector<RigBone> bones{
      bone({0, 1, 0}, -1, {26, 27, 0}),
      bone({-0.15f, 1.4f, 0}, ROOT, {3, 38, 44}),
      bone({-0.17f, 1.12f, 0.05f}, UPPER, {14, 45, 46}),
      bone({-0.18f, 0.9f, 0.2f}, FORE, {40, 48, 49}),
      bone({-0.18f, 0.88f, 0.1f}, HAND, {}, 8),
      bone({-0.18f, 0.88f, 0.9f}, HAND, {}, 9),
      bone({-0.18f, 1.2f, 0.1f}, HAND, {}, 10),
  };
  return bones;
}
// Pose slots of the upper, fore and hand bones; each is one less than a code in those bones'
// triples. The rest-pose test expects all of them to be zero.
const int ARM_SLOTS[] = {2, 37, 43, 13, 44, 45, 39, 47, 48};

// The arm found by from_bones in this rig, copied out of the result.
sk::Arm rig_arm() { return *sk::BodyRig::from_bones(arm_bones())->arm_a; }

V3 rest(int i) { return vec::widen(arm_bones()[i].pos); }
// Carries bone i's rest position through the pose of its chain.
V3 posed(const Pose& pose, int i) { return sk::fk_point(arm_bones(), pose, i, rest(i)); }
// The hand's posed pivot: carried by the bones above it (its own turn does
// not move it).
V3 posed_wrist(const Pose& pose) { return sk::fk_point(arm_bones(), pose, FORE, rest(HAND)); }

// Every slot starts at 0.7, so a slot the solver leaves unwritten stays visibly nonzero. Slots 25
// and 26 match the root's codes 26 and 27.
Pose dirty_pose() {
  Pose pose;
  pose.fill(0.7f);
  pose[25] = pose[26] = 0.0f;  // the root stays at rest
  return pose;
}

// Full reach: the upper arm's length plus the forearm's.
double reach(const sk::Arm& arm) {
  return vec::length(vec::sub(arm.fore.pos, arm.upper.pos)) +
         vec::length(vec::sub(arm.hand.pos, arm.fore.pos));
}

// The pole is the rest elbow's component perpendicular to the shoulder-to-wrist line. With the
// goal on the rest wrist, the solver should write the rest pose, with zero in every slot, and
// return 0.
TEST(SkeletonArm, RestGoalWithRestPoleWritesTheRestPose) {
  const sk::Arm arm = rig_arm();
  const V3 to_wrist = unit(vec::sub(arm.hand.pos, arm.upper.pos));
  const V3 elbow = vec::sub(arm.fore.pos, arm.upper.pos);
  const V3 side = vec::sub(elbow, vec::scale(to_wrist, vec::dot(elbow, to_wrist)));
  Pose pose = dirty_pose();
  EXPECT_EQ(sk::solve_arm(arm, sk::ArmGoal{.hand = std::nullopt, .pos = arm.hand.pos, .pole = side}, pose),
            0.0);
  for (int slot : ARM_SLOTS) EXPECT_NEAR(pose[slot], 0.0, 1e-6) << "slot " << slot;
}

TEST(SkeletonArm, GoalOutOfReachStretchesAlongTheLine) {
  const sk::Arm arm = rig_arm();
  const V3 dir = unit({0.3, -0.6, 0.5});
  const V3 pole{1, 0, 0};
  Pose pose = dirty_pose();
  // The longest reach is 0.999 of the full length, so the arm is never fully straight.
  const double longest = 0.999 * reach(arm);
  const sk::ArmGoal goal{
      .hand = std::nullopt, .pos = vec::add(arm.upper.pos, vec::scale(dir, 3.0)), .pole = pole};
  // A goal 3 units out returns the excess 3 minus the longest reach, and the wrist stops at the
  // longest reach along the same line.
  EXPECT_NEAR(sk::solve_arm(arm, goal, pose), 3.0 - longest, 1e-12);
  expect_near(posed_wrist(pose), vec::add(arm.upper.pos, vec::scale(dir, longest)), 1e-5);
  // The elbow leans toward the pole.
  const V3 elbow = vec::sub(posed(pose, FORE), arm.upper.pos);
  // The part of the elbow off the shoulder-to-goal line points with the pole.
  EXPECT_GT(vec::dot(vec::sub(elbow, vec::scale(dir, vec::dot(elbow, dir))), pole), 0.0);
  // Without a hand goal the hand is straight.
  for (int slot : {39, 47, 48}) EXPECT_EQ(pose[slot], 0.0f);
}

TEST(SkeletonArm, GoalOnTheShoulderFoldsToTheShortestReach) {
  // An arm in the y-z plane, which the elbow can fold down to any reach.
  const std::vector<RigBone> bones{
      bone({0, 1.4f, 0}, -1, {3, 38, 44}),
      bone({0, 1.1f, 0.05f}, 0, {14, 0, 0}),
      bone({0, 0.85f, 0.2f}, 1, {40, 48, 49}),
  };
  const sk::Arm arm{.axis = std::nullopt,
                    .upper = sk::Joint::of(bones[0]),
                    .fore = sk::Joint::of(bones[1]),
                    .hand = sk::Joint::of(bones[2])};
  const V3 u = vec::sub(arm.fore.pos, arm.upper.pos), w = vec::sub(arm.hand.pos, arm.fore.pos);
  // The shortest reach is the difference of the segment lengths plus 0.02 of the full reach. A
  // goal on the shoulder, at distance 0, returns minus that.
  const double shortest = 0.02 * reach(arm) + std::abs(vec::length(u) - vec::length(w));
  Pose pose = dirty_pose();
  EXPECT_NEAR(sk::solve_arm(arm, {.hand = std::nullopt, .pos = arm.upper.pos, .pole = {1, 0, 0}}, pose),
              -shortest, 1e-12);
  // Carries the hand pivot through bone 1, the forearm, since the hand's own turn does not move
  // it.
  const V3 wrist = sk::fk_point(bones, pose, 1, arm.hand.pos);
  EXPECT_NEAR(vec::length(vec::sub(wrist, arm.upper.pos)), shortest, 1e-5);
}

TEST(SkeletonArm, HandGoalSetsTheHandFrame) {
  const sk::Arm arm = rig_arm();
  const M3 want = M3::frame({0.2, 0.1, 1}, {-0.3, 1, 0});
  Pose pose = dirty_pose();
  const V3 goal = vec::add(arm.upper.pos, V3{-0.1, -0.2, 0.35});
  // The goal is within reach, so the result is 0 and the wrist lands on it.
  EXPECT_EQ(sk::solve_arm(arm, {.hand = want, .pos = goal, .pole = {-1, 0, 0}}, pose), 0.0);
  expect_near(posed_wrist(pose), goal, 1e-5);
  const std::vector<RigBone>& bones = arm_bones();
  // The composed turns of upper, fore and hand must equal the requested hand frame.
  const M3 chain = sk::Joint::of(bones[UPPER]).rot(pose) * sk::Joint::of(bones[FORE]).rot(pose) *
                   sk::Joint::of(bones[HAND]).rot(pose);
  expect_near(chain, want, 1e-6);
  // The item's markers, carried through the pose, turn with the same frame.
  const V3 item = vec::sub(posed(pose, ITEM_B), posed(pose, ITEM_A));
  expect_near(item, want.apply(vec::sub(rest(ITEM_B), rest(ITEM_A))), 1e-5);
}

TEST(SkeletonArm, WieldedItemReachesItsFrameThroughTheSolver) {
  const sk::Arm arm = rig_arm();
  const V3 dir{0.4, 0.2, 1}, up{0, 1, 0}, pole{-1, -0.5, 0};
  const sk::Placed placed = sk::wield_from(arm, vec::add(arm.upper.pos, V3{0.05, -0.25, 0.3}), dir, up, pole);
  Pose pose = dirty_pose();
  // from_placed carries the pole through unchanged, which the next line checks.
  const sk::ArmGoal goal = sk::ArmGoal::from_placed(placed);
  EXPECT_EQ(goal.pole, pole);
  sk::solve_arm(arm, goal, pose);
  // The item's axis, carried through the pose, now points along dir.
  const V3 item = vec::sub(posed(pose, ITEM_B), posed(pose, ITEM_A));
  expect_near(unit(item), unit(dir), 1e-5);
  const std::vector<RigBone>& bones = arm_bones();
  expect_near(sk::Joint::of(bones[UPPER]).rot(pose) * sk::Joint::of(bones[FORE]).rot(pose) *
                  sk::Joint::of(bones[HAND]).rot(pose),
              placed.m, 1e-6);
}

TEST(SkeletonArm, ItemFunctionsWithoutAHandAxis) {
  sk::Arm arm = rig_arm();
  arm.axis.reset();
  // Without an axis there is no item point.
  EXPECT_FALSE(sk::item_point(arm, 0.5));
  // The forearm direction is the item's axis, (0, 1, 0) its up.
  const V3 dir{1, 0, 0};
  // With no axis, wield_from maps the forearm direction onto dir and maps the
  // forearm-perpendicular direction in the plane of (0, 1, 0) onto (0, 1, 0).
  const sk::Placed placed = sk::wield_from(arm, {0, 0, 0}, dir, {0, 1, 0}, {0, 0, 0});
  const V3 forearm = unit(vec::sub(arm.hand.pos, arm.fore.pos));
  expect_near(placed.m.apply(forearm), dir, 1e-12);
  const V3 side = vec::cross(V3{0, 1, 0}, forearm);
  expect_near(placed.m.apply(unit(vec::cross(forearm, side))), {0, 1, 0}, 1e-12);
}

TEST(SkeletonArm, GripAtTheWristsOwnParameterCarriesTheWrist) {
  const sk::Arm arm = rig_arm();
  const sk::Axis& axis = *arm.axis;
  const sk::Placed placed{.m = M3::frame({1, 0, 1}, {0, 1, 0}), .t = {0.5, 1, 2}, .pivot = {0.1, 0.2, 0.3}};
  const double own = axis.along(arm.hand.pos);
  // Gripping at the wrist's own axis parameter puts the translation where the placed frame takes
  // the wrist; the given pivot is passed through.
  const sk::Placed grip = sk::grip_at(arm, axis, placed, {7, 8, 9}, own);
  expect_near(grip.t, placed.at(arm.hand.pos), 1e-12);
  EXPECT_EQ(grip.pivot, (V3{7, 8, 9}));
  // Half a unit further along slides the grip half the axis further.
  const sk::Placed further = sk::grip_at(arm, axis, placed, {}, own + 0.5);
  // Axis parameters are in units of a to b: half a unit moves the grip by half of b minus a,
  // turned by m.
  expect_near(vec::sub(further.t, grip.t), placed.m.apply(vec::scale(vec::sub(axis.b, axis.a), 0.5)), 1e-12);
  // item_point gives the axis point relative to the wrist, exactly.
  expect_near(*sk::item_point(arm, own), vec::sub(axis.at(own), arm.hand.pos), 0);
}

// A weapon on a moving bone of its own, with and without item markers.
std::vector<RigBone> weapon_bones(bool markers) {
  // A root, a mount bone without a parent whose third code is negative, and a grip bone under the
  // mount; markers 8 and 9 are added under the grip when asked.
  std::vector<RigBone> bones{
      bone({0, 1, 0}, -1, {26, 27, 0}),
      bone({0, 0, 0}, -1, {56, 57, -58}, 3),
      bone({-0.2f, 0.9f, 0.25f}, 1, {47, 51, 52}),
  };
  if (markers) {
    bones.push_back(bone({-0.2f, 0.9f, 0.2f}, 2, {}, 8));
    bones.push_back(bone({-0.2f, 0.95f, 1.2f}, 2, {}, 9));
  }
  return bones;
}

TEST(SkeletonWeapon, WithoutAnAxisOnlyTheMountMoves) {
  const auto bones = weapon_bones(false);
  const auto rig = sk::BodyRig::from_bones(bones);
  ASSERT_TRUE(rig && rig->weapon);
  ASSERT_FALSE(rig->weapon->axis);
  Pose pose = dirty_pose();
  const V3 target{0.3, 1.1, 0.6};
  const sk::Placed placed = sk::place_weapon(*rig->weapon, target, {1, 0, 0}, {0, 1, 0}, pose);
  // Without an axis the grip bone's turn slots stay 0. The mount's slots 55 to 57 take the offset
  // from the grip's rest to the target, with z negated to match the negative code.
  for (int slot : {46, 50, 51}) EXPECT_EQ(pose[slot], 0.0f);
  const V3 offset = vec::sub(target, vec::widen(bones[2].pos));
  EXPECT_FLOAT_EQ(pose[55], offset[0]);
  EXPECT_FLOAT_EQ(pose[56], offset[1]);
  EXPECT_FLOAT_EQ(pose[57], -offset[2]);
  // The returned frame takes the grip's rest position exactly onto the target.
  expect_near(placed.at(vec::widen(bones[2].pos)), target, 0);
}

TEST(SkeletonWeapon, WithAnAxisTheGripLandsOnTheTargetAlongDir) {
  const auto bones = weapon_bones(true);
  const auto rig = sk::BodyRig::from_bones(bones);
  ASSERT_TRUE(rig && rig->weapon && rig->weapon->axis);
  Pose pose = dirty_pose();
  const V3 target{0.3, 1.1, 0.6}, dir{-0.5, 0.3, 1};
  const sk::Placed placed = sk::place_weapon(*rig->weapon, target, dir, {0, 1, 0}, pose);
  // The grip and tip markers are carried through the pose; the grip lands on the target and the
  // tip lies along dir.
  const V3 grip = sk::fk_point(bones, pose, 3, vec::widen(bones[3].pos));
  const V3 tip = sk::fk_point(bones, pose, 4, vec::widen(bones[4].pos));
  expect_near(grip, target, 1e-5);
  expect_near(unit(vec::sub(tip, grip)), unit(dir), 1e-5);
  expect_near(placed.at(rig->weapon->axis->a), target, 1e-12);
  expect_near(placed.at(rig->weapon->axis->b), tip, 1e-5);
}

TEST(SkeletonArm, InvalidArmsReturnWithoutStopping) {
  // One segment far shorter than the other: the reach band is empty.
  const sk::Arm lopsided{.axis = std::nullopt,
                         .upper = {.pos = {0, 0, 0}, .codes = {3, 38, 44}},
                         .fore = {.pos = {0, -1, 0}, .codes = {14, 0, 0}},
                         .hand = {.pos = {0, -1, 0.001}, .codes = {40, 48, 49}}};
  Pose pose{};
  // The upper arm is 1 long and the forearm 0.001, so the shortest reach (about 1.019) exceeds the
  // longest (0.999 × 1.001). The solver still returns the goal's distance minus the longest reach.
  const double rmax = 0.999 * (1.0 + 0.001);
  EXPECT_NEAR(sk::solve_arm(lopsided, {.hand = std::nullopt, .pos = {0, 0, 0.5}, .pole = {1, 0, 0}}, pose),
              0.5 - rmax, 1e-12);
  // Even with an empty band, every written slot stays finite.
  for (float v : pose) EXPECT_TRUE(std::isfinite(v));

  sk::Arm broken = lopsided;
  // A NaN in the forearm position does not stop the solver; it flows into slot 13, the forearm's
  // code 14 minus one.
  broken.fore.pos[1] = std::numeric_limits<double>::quiet_NaN();
  Pose nan_pose{};
  sk::solve_arm(broken, {.hand = M3::identity(), .pos = {0, 0, 0.5}, .pole = {1, 0, 0}}, nan_pose);
  EXPECT_TRUE(std::isnan(nan_pose[13]));
}

}  // namespace skeleton_arm_test
