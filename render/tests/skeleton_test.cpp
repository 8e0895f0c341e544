/*
 * Exercises the skeleton code in the order it builds up: signed codes that read and write pose
 * slots, joints that turn a rotation matrix into pose angles and back, matrix helpers that turn
 * one direction onto another or build a frame, rig discovery from flat bone lists, and forward
 * kinematics of a point through a bone chain. Each test builds its inputs inline, mostly with the
 * fixture's one-line bone helper, and checks them with the fixture's tolerance comparisons. Random
 * rotations come from a fixed seed, so every run sees the same cases. Rig tests encode what they
 * expect in bone codes, parents and tags.
 */
#include "render/src/skeleton.hpp"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/util/rng.hpp"
#include "render/tests/skeleton_fixture.hpp"

namespace skeleton_test {

namespace sk = render::skeleton;
using sk::M3;
using sk::Pose;
using sk::RigBone;
using sk::V3;

constexpr double PI = std::numbers::pi;

using render::testing::bone;
using render::testing::expect_near;

// The triple product of the three columns: column 0 dotted with column 1 cross column 2. It is 1
// for a proper rotation and -1 for a reflection.
double det(const M3& m) {
  return sk::vec::dot(V3{m[0][0], m[1][0], m[2][0]},
                      sk::vec::cross(V3{m[0][1], m[1][1], m[2][1]}, V3{m[0][2], m[1][2], m[2][2]}));
}

// The frame tests read a frame's axes as its columns.
V3 column(const M3& m, int c) { return {m[0][c], m[1][c], m[2][c]}; }

// ---- Slots ----

TEST(SkeletonSlots, ReadAndWriteThroughSignedCodes) {
  // A code whose magnitude n is in 1..64 names slot n-1 and carries the code's sign. The codes 0,
  // 65 and -32768 name no slot, so reads of them give 0 and writes through them change nothing.
  struct Case {
    int code;
    int slot;  // -1: names no slot
    double sign;
  };
  // For example, code -3 reads slot 2, which holds 3, as -3, and writing 0.5 through it stores
  // -0.5 in slot 2.
  const Case cases[] = {{3, 2, 1}, {-3, 2, -1}, {0, -1, 0}, {64, 63, 1}, {65, -1, 0}, {-32768, -1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Pose numbered{};
    // Slot i holds i+1, so the value read shows which slot it came from. No slot holds 0, so a
    // read of 0 can only mean that no slot was read.
    for (int i = 0; i < 64; ++i) numbered[i] = static_cast<float>(i + 1);
    const double expected_read = c.slot < 0 ? 0.0 : c.sign * (c.slot + 1);
    EXPECT_EQ(sk::read_slot(numbered, c.code), expected_read);

    // A fresh zeroed pose shows that the write touched only the expected slot. A code that names
    // no slot must leave all 64 slots at zero.
    Pose written{};
    sk::write_slot(written, c.code, 0.5);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(written[i], i == c.slot ? static_cast<float>(c.sign * 0.5) : 0.0f);
  }
}

// ---- Joints and matrices ----

M3 random_rotation(data::util::rng::Rng& rng) {
  // If all three draws are near zero, y is used as the axis, so rodrigues always gets a unit axis.
  const V3 axis =
      sk::vec::normalized_or(V3{rng.range(-1, 1), rng.range(-1, 1), rng.range(-1, 1)}, 1e-9, V3{0, 1, 0});
  const double angle = rng.range(-PI, PI);
  // rodrigues takes the cosine and sine of the angle, not the angle itself.
  return M3::rodrigues(axis, std::cos(angle), std::sin(angle));
}

TEST(SkeletonJoint, SetThenRotGivesTheRotationBack) {
  data::util::rng::Rng rng(2024);
  // Codes 5, -9 and 12 put the angles in slots 4, 8 and 11, one of them negated, so the round trip
  // also covers sign handling.
  const sk::Joint joint{.pos = {0, 0, 0}, .codes = {5, -9, 12}};
  int tried = 0;
  while (tried < 200) {
    const M3 m = random_rotation(rng);
    // Where |m[1][2]| is near 1, the rotation sits at the gimbal pole and its angles are not
    // unique. Such rotations are skipped and don't count toward the 200 tried.
    if (std::abs(m[1][2]) >= 0.999) continue;
    ++tried;
    Pose pose{};
    joint.set(pose, m);
    expect_near(joint.rot(pose), m, 1e-5);
  }
}

TEST(SkeletonJoint, PitchAtTheGimbalPoleTakesTheSecondBranch) {
  // Ry(a) * Rx(pi/2), worked out by hand: m[1][2] = -1.
  const double a = 0.7;
  const M3 m{{V3{std::cos(a), std::sin(a), 0}, V3{0, 0, -1}, V3{-std::sin(a), std::cos(a), 0}}};
  const sk::Joint joint{.pos = {}, .codes = {1, 2, 3}};
  Pose pose;
  // The 9s show which slots set writes. They also show that set writes the third angle even when
  // that angle is zero.
  pose.fill(9.0f);
  joint.set(pose, m);
  // At m[1][2] = -1, set must put pi/2 in the first code's slot, the combined angle
  // atan2(-m[2][0], m[0][0]) in the second, and 0 in the third. Slot 3 is named by no code, so it
  // keeps its 9.
  EXPECT_FLOAT_EQ(pose[0], static_cast<float>(PI / 2));
  EXPECT_FLOAT_EQ(pose[1], static_cast<float>(std::atan2(-m[2][0], m[0][0])));
  EXPECT_EQ(pose[2], 0.0f);
  EXPECT_EQ(pose[3], 9.0f);
}

TEST(SkeletonJoint, AZeroCodeCannotHoldItsAngle) {
  const double a = 0.4;
  const M3 yaw{{V3{std::cos(a), 0, std::sin(a)}, V3{0, 1, 0}, V3{-std::sin(a), 0, std::cos(a)}}};
  // Code 0 for the middle angle names no slot, so the 0.4 turn about y is lost. rot then differs
  // from the input by more than 0.3 in m[0][2], and only slots 4 and 6 may change.
  const sk::Joint no_y{.pos = {}, .codes = {5, 0, 7}};
  Pose pose{};
  no_y.set(pose, yaw);
  EXPECT_GT(std::abs(no_y.rot(pose)[0][2] - yaw[0][2]), 0.3);
  for (int i = 0; i < 64; ++i) {
    if (i != 4 && i != 6) {
      EXPECT_EQ(pose[i], 0.0f);
    }
  }
}

TEST(SkeletonM3, BetweenTurnsOneDirectionOntoAnother) {
  const V3 a{0.3, -0.5, 0.8};
  const V3 minus_a = sk::vec::scale(a, -1);
  // Opposite directions have no single turning axis. between must still return a proper rotation,
  // with det 1 and orthogonal, that sends a to -a.
  const M3 half = M3::between(a, minus_a);
  expect_near(half.apply(a), minus_a, 1e-12);
  EXPECT_NEAR(det(half), 1.0, 1e-12);
  expect_near(half * half.transposed(), M3::identity(), 1e-12);
  // A half turn 2kk^T - I: its axis is (half + I) applied to anything, and
  // it must be perpendicular to a.
  const V3 k = sk::vec::add(half.apply(V3{1, 2, 3}), V3{1, 2, 3});
  // The length check rules out (1, 2, 3) lying perpendicular to the axis. That would make k zero
  // and let the dot test pass with nothing to test.
  EXPECT_GT(sk::vec::length(k), 1e-3);
  EXPECT_NEAR(sk::vec::dot(k, a), 0.0, 1e-12);

  // The same direction, even at a different length, must give exactly the identity, with zero
  // tolerance.
  expect_near(M3::between(a, a), M3::identity(), 0);
  expect_near(M3::between(a, sk::vec::scale(a, 2)), M3::identity(), 0);

  const V3 b{-0.2, 0.9, 0.1};
  const M3 turn = M3::between(a, b);
  // between works on directions, so a and b are normalised before the comparison.
  expect_near(turn.apply(sk::vec::normalized_or(a, 0, {})), sk::vec::normalized_or(b, 0, {}), 1e-12);
  EXPECT_NEAR(det(turn), 1.0, 1e-12);
}

TEST(SkeletonM3, FrameFallsBackToAHintWhenUpIsAlongDir) {
  struct Case {
    V3 dir, up, want_y;
  };
  // In each case up lies along dir or is zero, so y cannot lean toward up. want_y is the hint
  // expected instead: y when dir lies along x, and -z when dir is near y.
  const Case cases[] = {
      {{1, 0, 0}, {2, 0, 0}, {0, 1, 0}},
      {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}},
      {{0.1, -1, 0}, {0, 0, 0}, {0, 0, -1}},
  };
  for (const auto& c : cases) {
    const M3 f = M3::frame(c.dir, c.up);
    const V3 z = column(f, 2);
    // The z column is dir, normalised.
    expect_near(z, sk::vec::normalized_or(c.dir, 0, {}), 1e-12);
    // The hint minus its part along z, normalised.
    const V3 want =
        sk::vec::normalized_or(sk::vec::sub(c.want_y, sk::vec::scale(z, sk::vec::dot(c.want_y, z))), 0, {});
    expect_near(column(f, 1), want, 1e-12);
    EXPECT_NEAR(det(f), 1.0, 1e-12);
  }
  // The general case: y as close to up as possible, orthonormal.
  const M3 f = M3::frame({0, 0, 2}, {0.3, 1, 0.5});
  // Here dir lies along z and up is (0.3, 1, 0.5), so y is up with its z part removed: (0.3, 1, 0)
  // normalised.
  expect_near(column(f, 1), sk::vec::normalized_or(V3{0.3, 1, 0}, 0, {}), 1e-12);
  expect_near(f * f.transposed(), M3::identity(), 1e-12);
}

// ---- Rigs ----

TEST(SkeletonRig, FindsTheRootByMagnitudeAndRefusesWithoutOne) {
  const std::vector<RigBone> negated{bone({0, 1, 0}, -1, {-26, 27, 0})};
  // The root's first code is -26, so the root is matched by magnitude, and the stored codes keep
  // their sign. A rig that is only a root leaves every optional part empty.
  const auto rig = sk::BodyRig::from_bones(negated);
  ASSERT_TRUE(rig);
  EXPECT_EQ(rig->root.codes[0], -26);
  EXPECT_EQ(rig->bones.size(), 1u);
  EXPECT_FALSE(rig->torso || rig->arm_a || rig->arm_b || rig->weapon || rig->muzzle || rig->mounted);

  const std::vector<RigBone> not_turning{bone({0, 1, 0}, -1, {26, 27, 0}, 3),
                                         bone({0, 1, 0}, -1, {26, 28, 0})};
  // The first bone has the root's codes but tag 3, which is not a turning bone. The second bone
  // turns but its codes differ from the root's. Neither is a root, so from_bones returns empty, as
  // it does for an empty list.
  EXPECT_FALSE(sk::BodyRig::from_bones(not_turning));
  EXPECT_FALSE(sk::BodyRig::from_bones({}));
}

TEST(SkeletonRig, OnlyTheFirstUpperArmCandidateIsTried) {
  const std::vector<RigBone> bones{
      bone({0, 1, 0}, -1, {26, 27, 0}),
      bone({-0.2f, 1.4f, 0}, 0, {3, -38, 0}),  // 1: first candidate, no forearm
      bone({-0.2f, 1.4f, 0}, 0, {3, 38, 0}),   // 2: full chain below
      bone({-0.2f, 1.1f, 0}, 2, {14, 0, 0}),
      bone({-0.2f, 0.8f, 0}, 3, {40, 0, 0}),
      bone({0.2f, 1.4f, 0}, 0, {4, 39, 0}),  // arm_b: full chain
      bone({0.2f, 1.1f, 0}, 5, {-15, 0, 0}),
      bone({0.2f, 0.8f, 0}, 6, {41, 0, 0}),
      bone({0.2f, 0.8f, 0}, 5, {41, 0, 0}),  // a hand that hangs from the wrong bone
  };
  // Bone 1, the first bone with code magnitudes 3 and 38, is the only upper arm tried for arm_a.
  // It has no forearm, so arm_a stays empty even though bone 2 heads a full chain.
  const auto rig = sk::BodyRig::from_bones(bones);
  ASSERT_TRUE(rig);
  EXPECT_FALSE(rig->arm_a);
  ASSERT_TRUE(rig->arm_b);
  expect_near(rig->arm_b->upper.pos, {0.2f, 1.4f, 0}, 0);
  // arm_b's hand is bone 7, the forearm's child, not bone 8, which hangs from the upper arm. The
  // forearm keeps its negative code, and with no marker children there is no axis.
  expect_near(rig->arm_b->hand.pos, {0.2f, 0.8f, 0}, 0);
  EXPECT_EQ(rig->arm_b->fore.codes[0], -15);
  EXPECT_FALSE(rig->arm_b->axis);
}

TEST(SkeletonRig, HandAxisNeedsBothMarkersAndDefaultsItsUp) {
  // tags: which marker children the hand has
  struct Case {
    std::vector<std::uint8_t> tags;
    bool has_axis;
    V3 up;
  };
  // One marker alone gives no axis. With both markers, b is the tag-9 child, and up defaults to
  // (0, 1, 0). With a tag-10 child, up is that child minus the first tag-8 child: (0.3, 1, 0.1) -
  // (-0.2, 0.75, 0.1) = (0.5, 0.25, 0).
  const Case cases[] = {
      {{8}, false, {}},
      {{9}, false, {}},
      {{8, 9}, true, {0, 1, 0}},
      {{10, 9, 8, 8}, true, {0.5, 0.25, 0}},  // up from the tag-10 child minus the first tag-8 child
  };
  for (const auto& c : cases) {
    std::vector<RigBone> bones{
        bone({0, 1, 0}, -1, {26, 27, 0}),
        bone({-0.2f, 1.4f, 0}, 0, {3, 38, 0}),
        bone({-0.2f, 1.1f, 0}, 1, {14, 0, 0}),
        bone({-0.2f, 0.8f, 0}, 2, {40, 0, 0}),
    };
    int eights = 0;
    for (const std::uint8_t tag : c.tags) {
      std::array<float, 3> pos{-0.2f, 0.75f, 0.1f};  // the first tag-8 child
      // Any later tag-8 child is placed far away, so picking the wrong one would show up in up.
      if (tag == 8 && eights++ > 0) pos = {9, 9, 9};
      if (tag == 9) pos = {-0.2f, 0.75f, 0.5f};
      if (tag == 10) pos = {0.3f, 1.0f, 0.1f};
      bones.push_back(bone(pos, 3, {}, tag));
    }
    const auto rig = sk::BodyRig::from_bones(bones);
    ASSERT_TRUE(rig && rig->arm_a);
    ASSERT_EQ(rig->arm_a->axis.has_value(), c.has_axis);
    if (c.has_axis) {
      expect_near(rig->arm_a->axis->b, {-0.2f, 0.75f, 0.5f}, 0);
      expect_near(rig->arm_a->axis->up, c.up, 1e-6);
    }
  }
}

TEST(SkeletonRig, WeaponNeedsAParentButTheMuzzleDoesNot) {
  const std::vector<RigBone> loose{
      bone({0, 1, 0}, -1, {26, 27, 0}),
      bone({0, 1, 0.5f}, -1, {47, 48, 49}),  // 1: first weapon bone, no parent
      bone({0, 1, 0.9f}, 1, {}, 9),          // its muzzle marker
      bone({0, 1, 0.5f}, 0, {47, 48, 49}),   // a later weapon bone with a parent
  };
  // Only the first weapon bone is tried. It has no parent, so there is no weapon, even though bone
  // 3 has a parent. Its tag-9 child still gives a muzzle on bone 1.
  const auto rig = sk::BodyRig::from_bones(loose);
  ASSERT_TRUE(rig);
  EXPECT_FALSE(rig->weapon);
  ASSERT_TRUE(rig->muzzle);
  EXPECT_EQ(rig->muzzle->bone, 1);
  expect_near(rig->muzzle->point, {0, 1, 0.9f}, 0);

  // A weapon on a moving bone takes that bone's codes as its mount; without
  // a weapon marker the muzzle comes from the right hand's marker.
  const std::vector<RigBone> held{
      bone({0, 1, 0}, -1, {26, 27, 0}),
      bone({-0.2f, 0.8f, 0}, 0, {40, 0, 0}),
      bone({-0.2f, 0.8f, 0}, 1, {56, -57, 58}, 5),
      bone({-0.2f, 0.8f, 0}, 2, {47, 0, 0}),
      bone({-0.2f, 0.8f, 0.7f}, 1, {}, 9),
  };
  // Bone 2, tag 5, is the weapon bone's parent, so its signed codes become the mount. The tag-9
  // marker hangs from bone 1, the code-40 bone, and muzzle->bone names that parent.
  const auto armed = sk::BodyRig::from_bones(held);
  ASSERT_TRUE(armed && armed->weapon && armed->muzzle);
  EXPECT_EQ(armed->weapon->mount, (std::array<std::int16_t, 3>{56, -57, 58}));
  EXPECT_FALSE(armed->weapon->axis);
  EXPECT_EQ(armed->muzzle->bone, 1);
  expect_near(armed->muzzle->point, {-0.2f, 0.8f, 0.7f}, 0);
}

TEST(SkeletonRig, MountSeatCountsUpToSixteenLevelsAboveTheRoot) {
  for (int levels : {1, 16, 17}) {
    SCOPED_TRACE(levels);
    // Bone 0 is the seat; bones 1..levels-1 plain links; the root hangs from
    // the last link, so the seat sits `levels` levels above it.
    std::vector<RigBone> bones{bone({0, 1, 0}, -1, {55, 0, 0}, 3)};
    for (int k = 1; k < levels; ++k) bones.push_back(bone({0, 1, 0}, k - 1, {}));
    bones.push_back(bone({0, 1, 0}, levels - 1, {26, 27, 0}));
    const auto rig = sk::BodyRig::from_bones(bones);
    ASSERT_TRUE(rig);
    // With the seat 1 or 16 levels above the root, the rig counts as mounted; at 17 the seat is
    // too far up.
    EXPECT_EQ(rig->mounted, levels <= 16);
  }
}

TEST(SkeletonRig, ParentIndicesPastTheListEndWalksQuietly) {
  const std::vector<RigBone> bones{
      bone({0, 1, 0}, 99, {26, 27, 0}),      bone({0, 1.5f, 0}, 4000, {34, 0, 0}),
      bone({0, 1, 0.5f}, 31000, {47, 0, 0}), bone({0, 1, 0.9f}, 2, {}, 9),
      bone({0.1f, 0.5f, 0}, 12, {1, 0, 0}),
  };
  // Parents 99, 4000, 31000 and 12 all lie past the five bones. Rig search and FK treat them as no
  // parent rather than failing. The weapon then has no moving parent and gets the default mount.
  const auto rig = sk::BodyRig::from_bones(bones);
  ASSERT_TRUE(rig);
  EXPECT_FALSE(rig->mounted);
  ASSERT_TRUE(rig->weapon);
  EXPECT_EQ(rig->weapon->mount, (std::array<std::int16_t, 3>{}));
  ASSERT_TRUE(rig->torso && rig->point1 && rig->muzzle);
  Pose pose{};
  pose[0] = 0.3f;
  // Only slot 0 is set, and it belongs to bone 4's code 1, which is outside bone 0's chain. The
  // walk from bone 0 stops at its out-of-range parent, so the point comes back exactly.
  expect_near(sk::fk_point(bones, pose, 0, {1, 2, 3}), {1, 2, 3}, 0);
}

TEST(SkeletonRig, NamedPointsComeFromTheFirstTurningBoneOfEachCode) {
  const std::vector<RigBone> bones{
      bone({0, 1, 0}, -1, {26, 27, 0}), bone({9, 9, 9}, 0, {1, 0, 0}, 3), bone({1, 0, 0}, 0, {-1, 0, 0}),
      bone({2, 0, 0}, 0, {1, 0, 0}),    bone({3, 0, 0}, 0, {12, 0, 0}),   bone({4, 0, 0}, 0, {53, 0, 0}),
      bone({5, 0, 0}, 0, {54, 0, 0}),
  };
  const auto rig = sk::BodyRig::from_bones(bones);
  ASSERT_TRUE(rig);
  // Bone 1 has tag 3 and is skipped, so point1 is bone 2's position even though its code is -1.
  // Bone 3's later code 1 is ignored. No bone carries code 2 or 13, so those points stay empty.
  expect_near(*rig->point1, {1, 0, 0}, 0);
  expect_near(*rig->point12, {3, 0, 0}, 0);
  expect_near(*rig->point53, {4, 0, 0}, 0);
  expect_near(*rig->point54, {5, 0, 0}, 0);
  EXPECT_FALSE(rig->point2 || rig->point13);
}

TEST(SkeletonRig, GunRigFindsTraverseAndElevation) {
  const std::vector<RigBone> turn_only{bone({0, 1, 0}, -1, {0, -61, 0})};
  const auto turn = sk::GunRig::from_bones(turn_only);
  ASSERT_TRUE(turn);
  // turn comes from a second code of magnitude 61 and keeps its sign; with no lift bone, lift is
  // empty.
  EXPECT_EQ(turn->turn, std::optional<sk::Slot>(-61));
  EXPECT_FALSE(turn->lift);

  const std::vector<RigBone> both{bone({0, 1, 0}, -1, {0, 61, 0}, 3), bone({0, 1, 0}, -1, {0, 61, 0}),
                                  bone({0, 1, 0.2f}, 1, {-62, 0, 0})};
  const auto gun = sk::GunRig::from_bones(both);
  ASSERT_TRUE(gun && gun->turn && gun->lift);
  // The first bone has tag 3 and is skipped. The turning bone 1 gives turn, and its child, bone 2
  // with code -62, gives lift. bones keeps all three.
  EXPECT_EQ(gun->lift->bone, 2);
  EXPECT_EQ(gun->lift->slot, -62);
  EXPECT_EQ(gun->bones.size(), 3u);

  const std::vector<RigBone> neither{bone({0, 1, 0}, -1, {61, 62, 0}), bone({0, 1, 0}, -1, {62, 0, 0}, 3)};
  // Bone 0 has 61 as its first code, not its second, and bone 1 has tag 3, so no turn is found and
  // from_bones returns empty.
  EXPECT_FALSE(sk::GunRig::from_bones(neither));
}

TEST(SkeletonFk, BoneKindsMoveAPointAsTheyShould) {
  struct Case {
    const char* what;
    RigBone b;
    V3 point, want;
  };
  // Slot 1 holds pi/2 and slots 4, 5 and 6 hold 0.25, 0.5 and 0.75, so codes 2, 5, 6 and 7 read
  // these values.
  Pose pose{};
  pose[1] = static_cast<float>(PI / 2);
  pose[4] = 0.25f;
  pose[5] = 0.5f;
  pose[6] = 0.75f;
  // A slide shifts z by the value of its first code. A move adds its three codes' values to x, y
  // and z, and a tag-9 marker moves the same way. Slide, move and the marker ignore the bone
  // position.
  const Case cases[] = {
      // a quarter turn about y around (0, 1, 0): x goes to -z
      {"turn", bone({0, 1, 0}, -1, {0, 2, 0}), {1, 1, 0}, {0, 1, -1}},
      {"slide", bone({7, 7, 7}, -1, {5, 0, 0}, 1), {1, 2, 3}, {1, 2, 3.25}},
      // shrink by -0.25 around (1, 0, 0): the offset grows by a quarter
      {"shrink", bone({1, 0, 0}, -1, {-5, 0, 0}, 2), {3, 0, 0}, {3.5, 0, 0}},
      {"move", bone({7, 7, 7}, -1, {5, 6, -7}, 4), {1, 2, 3}, {1.25, 2.5, 2.25}},
      {"marker moves too", bone({7, 7, 7}, -1, {5, 0, 0}, 9), {1, 2, 3}, {1.25, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<RigBone> bones{c.b};
    expect_near(sk::fk_point(bones, pose, 0, c.point), c.want, 1e-6);
  }
  const std::vector<RigBone> one{cases[0].b};
  // Index -1 names no bone, so the point comes back exactly.
  expect_near(sk::fk_point(one, pose, -1, {1, 2, 3}), {1, 2, 3}, 0);
}

TEST(SkeletonFk, FollowsAtMostSixteenBones) {
  // 20 bones at the origin, each turning by pi/16 about y: 16 of them make a
  // half turn, 20 would make five quarters.
  std::vector<RigBone> chain;
  // Each bone's parent is the previous bone; bone 0 has parent -1.
  for (int k = 0; k < 20; ++k) chain.push_back(bone({0, 0, 0}, k - 1, {0, 2, 0}));
  Pose pose{};
  pose[1] = static_cast<float>(PI / 16);
  // From bone 19 the walk stops after 16 bones and makes a half turn. From bone 15 the whole chain
  // is 16 bones, so both give the same point.
  expect_near(sk::fk_point(chain, pose, 19, {1, 0, 0}), {-1, 0, 0}, 1e-6);
  expect_near(sk::fk_point(chain, pose, 15, {1, 0, 0}), {-1, 0, 0}, 1e-6);
}

TEST(SkeletonRig, RotToLocalUndoesTheRootTurn) {
  const std::vector<RigBone> bones{bone({0, 1, 0}, -1, {26, 27, 0})};
  const auto rig = sk::BodyRig::from_bones(bones);
  ASSERT_TRUE(rig);
  Pose pose{};
  // Slots 25 and 26 belong to the root's codes 26 and 27, so these values turn the root.
  pose[25] = 0.3f;
  pose[26] = -0.8f;
  const M3 m = M3::between({0, 0, 1}, {1, 1, 0});
  // Turning back by the root's own rotation recovers m.
  expect_near(rig->root.rot(pose) * rig->rot_to_local(pose, m), m, 1e-12);
  // With an all-zero pose the root doesn't turn, so m comes back exactly.
  expect_near(rig->rot_to_local(Pose{}, m), m, 0);
}

}  // namespace skeleton_test
