/*
 * Checks the combat posing of render::combat against the fixture figure and its variants. Most
 * tests start from motion_like, a pose with a distinct non-zero value in each channel. They let
 * pose_body, stance, hold_weapon or a kind's own routine rewrite that pose. They then compare
 * whole poses, single channels read through ch, or the measurements the Body constructor takes
 * from the rig. Times since a shot or blow are often INF, which the tests treat as no shot or blow
 * yet. Each test builds its own bodies and poses, so the tests share no state.
 */
#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "render/src/combat.hpp"
#include "render/tests/combat_fixture.hpp"

namespace combat_test {

namespace combat = render::combat;
namespace sk = render::skeleton;
using combat::CombatInput;
using combat::Wield;
using render::pose::PoseImage;
using render::testing::figure_body;
using render::testing::FigureShape;

// Used for since_shot and since_blow; the musket test shows it poses the same as a time past the
// end of the shot or blow window.
constexpr double INF = std::numeric_limits<double>::infinity();

using render::pose::ch;  // channel c is element c - 1

// A pose as the motion pose might have left it: distinct, non-zero values.
PoseImage motion_like() {
  PoseImage p;
  // Channel c starts at 0.01 c, from 0.01 up to 0.64, so any channel the combat code zeroes or
  // overwrites shows up when compared with a fresh copy.
  for (int i = 0; i < 64; ++i) p[i] = 0.01f * static_cast<float>(i + 1);
  return p;
}

// Starts from a fresh motion_like on each call, so two results differ only through the Body and
// the input.
PoseImage posed(const combat::Body& body, const CombatInput& in) {
  PoseImage p = motion_like();
  combat::pose_body(p, body, in);
  return p;
}

TEST(CombatBody, WieldTextsAndMeasures) {
  struct Case {
    std::optional<std::string_view> text;
    Wield wield;
    bool heavy;
  };
  // Only a trailing _heavy sets heavy, even when it is repeated or has nothing before it. The kind
  // text must match exactly, case included, so "Musket" and a bare "heavy" give none, as does no
  // text at all.
  const Case cases[] = {
      {"musket_heavy", Wield::musket, true}, {"musket_heavy_heavy", Wield::musket, true},
      {"_heavy", Wield::none, true},         {"Musket", Wield::none, false},
      {"auto", Wield::auto_, false},         {std::nullopt, Wield::none, false},
      {"standard", Wield::standard, false},  {"heavy", Wield::none, false},
  };
  for (const auto& c : cases) {
    const combat::Body body = figure_body(c.text);
    EXPECT_EQ(body.wield, c.wield) << c.text.value_or("(none)");
    EXPECT_EQ(body.heavy, c.heavy) << c.text.value_or("(none)");
  }
  EXPECT_EQ(combat::to_string(Wield::auto_), "auto");
  EXPECT_EQ(combat::parse_wield("javelin"), Wield::javelin);

  // Scale follows the head height above the torso joint: 0.482, twice the default 0.241, gives 2;
  // the default gives 1; a 0.1 head gives 0.5; a headless figure gives 1.
  EXPECT_NEAR(figure_body("sword", {.head_height = 0.482f}).scale, 2.0, 1e-6);
  EXPECT_DOUBLE_EQ(figure_body("sword", {.head_height = 0.1f}).scale, 0.5);
  EXPECT_DOUBLE_EQ(figure_body("sword", {.head = false}).scale, 1.0);
  EXPECT_NEAR(figure_body("sword").scale, 1.0, 1e-6);
  // Without arm bones the shoulders sit at points mirrored in x; with arms, the right shoulder is
  // the right upper arm's position.
  const combat::Body armless = figure_body("sword", {.arms = false});
  EXPECT_EQ(armless.shoulder, (sk::V3{-0.144, 0.661, 0}));
  EXPECT_EQ(armless.off_shoulder, (sk::V3{0.144, 0.661, 0}));
  EXPECT_EQ(figure_body("sword").shoulder, (sk::V3{-0.15f, 0.66f, 0}));
  EXPECT_TRUE(figure_body("rifle").weapon_in_hand);
  EXPECT_FALSE(figure_body("rifle", {.weapon_in_hand = false}).weapon_in_hand);
}

TEST(CombatBody, FiringAndBlackPowderKinds) {
  for (int k = 0; k <= 16; ++k) {
    const auto kind = static_cast<Wield>(k);
    // Kinds 1 to 5, 14 and 15 fire, and 1, 14 and 15 are the black-powder subset; every other
    // value up to 16 does neither.
    EXPECT_EQ(combat::fires(kind), k == 1 || k == 2 || k == 3 || k == 4 || k == 5 || k == 14 || k == 15) << k;
    EXPECT_EQ(combat::black_powder(kind), k == 1 || k == 14 || k == 15) << k;
  }
}

TEST(CombatStance, RidersKeepTheirLegsAndAFullKneelFoldsTheLeg) {
  const combat::Body rider = figure_body("musket", {.riding = true});
  ASSERT_TRUE(rider.rig.mounted);
  PoseImage p = motion_like();
  // A seated figure's rig is mounted, and stance then changes no channel at all.
  combat::stance(p, rider, 1, 1);
  EXPECT_EQ(p, motion_like());

  const combat::Body body = figure_body("musket");
  p = motion_like();
  // For the standing figure, stance with 0 and 1 gives the full kneel. Worked numbers: thigh ≈
  // 0.2309 and shin ≈ 0.2209, so drop = 0.5 − 0.2309 − 0.035 ≈ 0.2341 and a = acos(−0.0050 /
  // 0.2309) ≈ 1.593. The base channel 51 takes −drop, the hip channel 2 takes −a and the knee
  // channel 13 takes a.
  combat::stance(p, body, 0, 1);
  // The fixture's leg: hip (-0.08, 0.5, 0), knee (-0.08, 0.27, 0.02), ankle (-0.08, 0.05, 0).
  const double thigh = std::hypot(0.23, 0.02), shin = std::hypot(0.22, 0.02);
  const double drop = 0.5 - thigh - 0.035 * body.scale;
  const double a = std::acos((0.5 - drop - shin - 0.05) / thigh);
  EXPECT_NEAR(ch(p, 51), -drop, 1e-6);
  EXPECT_FLOAT_EQ(ch(p, 53), 0.8);
  EXPECT_EQ(ch(p, 54), 0);
  EXPECT_NEAR(ch(p, 1), 0.05, 1e-6);
  EXPECT_NEAR(ch(p, 2), -a, 1e-6);
  EXPECT_NEAR(ch(p, 12), 1.52, 1e-6);
  EXPECT_NEAR(ch(p, 13), a, 1e-6);
}

TEST(CombatHold, MixEndsAndAnUnpulledHandIgnoresItsOffset) {
  const combat::Hold a{.pos = {0.1, 0.2, 0.3}, .aim = {0.3, 0.7, 0.1}, .grip = 0.1, .hand_off = {1, 2, 3}};
  const combat::Hold b{.pos = {-0.7, 0.9, 0.11}, .aim = {0.1, -0.3, 1.3}, .grip = 0.77, .off_pull = 0.3};
  const auto same = [](const combat::Hold& x, const combat::Hold& y) {
    return x.pos == y.pos && x.aim == y.aim && x.up == y.up && x.grip == y.grip && x.off_grip == y.off_grip &&
           x.hand_pull == y.hand_pull && x.hand_off == y.hand_off && x.off_pull == y.off_pull &&
           x.off_off == y.off_off;
  };
  // At 0 and 1, mix returns its ends exactly in every field, including hand_off and off_pull,
  // which only one of the two Holds sets.
  EXPECT_TRUE(same(combat::mix(a, b, 0), a));
  EXPECT_TRUE(same(combat::mix(a, b, 1), b));

  const combat::Body body = figure_body("musket");
  combat::Hold hold{
      .pos = {0.04, -0.05, 0.03}, .aim = {0, -0.03, 1}, .up = {0, 1, 0}, .grip = 0.12, .off_grip = 0.6};
  PoseImage plain = motion_like();
  // hold_weapon reports success for a weapon in hand; with hand_pull unset, the hand_off set next
  // leaves the pose identical.
  ASSERT_TRUE(combat::hold_weapon(plain, body, hold, {sk::V3{-1, 0.1, -0.4}, sk::V3{0.4, -1, -0.2}}));
  hold.hand_off = {5, -5, 5};
  PoseImage offset = motion_like();
  combat::hold_weapon(offset, body, hold, {sk::V3{-1, 0.1, -0.4}, sk::V3{0.4, -1, -0.2}});
  EXPECT_EQ(plain, offset);
  // Pulled, the offset moves the hand.
  hold.hand_pull = 1;
  PoseImage pulled = motion_like();
  combat::hold_weapon(pulled, body, hold, {sk::V3{-1, 0.1, -0.4}, sk::V3{0.4, -1, -0.2}});
  EXPECT_NE(plain, pulled);
  // A weapon not in hand is not held.
  PoseImage loose = motion_like();
  // With the weapon hung from the torso it returns a false value and leaves the pose untouched.
  EXPECT_FALSE(combat::hold_weapon(loose, figure_body("musket", {.weapon_in_hand = false}), hold, {}));
  EXPECT_EQ(loose, motion_like());
}

TEST(CombatMusket, MeleeShotPhaseAndReloadCode) {
  const combat::Body body = figure_body("musket");
  // since_blow 3 is below the 2.5 x 1.5 named further down, so the melee pose is used. It matches
  // bayonet run on a pose whose channel 5 is already zeroed, as pose_body zeroes it in every case
  // the CombatKinds test tries.
  CombatInput in{.time = 10, .id = 3, .since_shot = 0.2, .interval = 1, .since_blow = 3, .state = 2};
  PoseImage melee = posed(body, in);
  PoseImage bayonet = motion_like();
  render::pose::set(bayonet, 5, 0);
  combat::bayonet(bayonet, body, in);
  EXPECT_EQ(melee, bayonet);
  EXPECT_EQ(ch(melee, 19), 0.015625);

  in.since_blow = 4;  // beyond 2.5 x 1.5: the shot phase again
  PoseImage firing = posed(body, in);
  in.since_blow = INF;
  // Past that window the pose is the shot pose, the same as with no blow at all.
  EXPECT_EQ(firing, posed(body, in));

  struct Case {
    double since_shot, code;
  };
  // With interval 1, only the shot time 0.5 gives code 0.03125; 0.43 and 0.71 on either side of
  // it, and 0.2, give 0.015625.
  for (const Case c : {Case{0.5, 0.03125}, Case{0.43, 0.015625}, Case{0.71, 0.015625}, Case{0.2, 0.015625}}) {
    in.since_shot = c.since_shot;
    EXPECT_EQ(ch(posed(body, in), 19), c.code) << c.since_shot;
  }
  // Without a shot the musket shows the end of the cycle (u = 1).
  in.since_shot = INF;
  const PoseImage none = posed(body, in);
  in.since_shot = 1;
  EXPECT_EQ(none, posed(body, in));
}

TEST(CombatFirearms, NoShotMeansNoJitterRecoilOrReload) {
  const combat::Body mgun = figure_body("mgun");
  CombatInput in{.time = 1.0, .id = 4, .since_shot = INF, .interval = 0.2, .since_blow = INF, .state = 2};
  // With no shot, the machine gun pose does not depend on time. Once a shot is 0.1 old, moving
  // time from 1.37 back to 1.0 changes the pose.
  const PoseImage quiet = posed(mgun, in);
  in.time = 1.37;
  EXPECT_EQ(quiet, posed(mgun, in));
  in.since_shot = 0.1;
  const PoseImage shaking = posed(mgun, in);
  in.time = 1.0;
  EXPECT_NE(shaking, posed(mgun, in));

  const combat::Body launcher = figure_body("launcher");
  in.since_shot = INF;
  const PoseImage idle_launcher = posed(launcher, in);
  // The idle launcher sets channels 26 and 34 to fixed values and leaves the mount's channel 61 at
  // zero.
  EXPECT_FLOAT_EQ(ch(idle_launcher, 26), 0.1);
  EXPECT_FLOAT_EQ(ch(idle_launcher, 34), 0.15);
  EXPECT_EQ(ch(idle_launcher, 61), 0);  // no recoil on the mount

  const combat::Body bow = figure_body("bow");
  // With no shot, the bow's channels 20 to 23 equal bow_pose with arguments 1 and 1 applied to a
  // zero pose.
  const PoseImage drawn = posed(bow, in);
  PoseImage loosed{};
  render::pose::bow_pose(1, 1, loosed);
  for (int c = 20; c <= 23; ++c) EXPECT_EQ(ch(drawn, c), ch(loosed, c)) << c;
}

TEST(CombatRifle, AutomaticBurstRisesOnTheSecondShot) {
  const combat::Body body = figure_body("auto");
  const CombatInput in{.time = 5, .id = 1, .since_shot = 0.1, .interval = 0.3, .since_blow = INF, .state = 2};
  // For the smoothstep 3u² − 2u³, u = 2/3 gives 12/9 − 16/27 = 20/27, so channel 26 is 0.05 − 0.03
  // × 20/27 ≈ 0.0278.
  const double rising = 20.0 / 27;  // s(0.01 / 0.015) = s(2/3)
  EXPECT_NEAR(ch(posed(body, in), 26), 0.05 - 0.03 * rising, 1e-7);
  // A single-shot rifle with a long gun kneels; the automatic does not.
  EXPECT_FLOAT_EQ(ch(posed(figure_body("rifle"), in), 53), 0.8);
  EXPECT_NE(ch(posed(body, in), 53), 0.8f);
}

TEST(CombatSword, RidersKeepTheirLegsAndBlowsFollowTheCycle) {
  const combat::Body rider = figure_body("sword", {.riding = true});
  const CombatInput in{.time = 2.3, .id = 0, .since_shot = INF, .interval = 1, .since_blow = INF, .state = 2};
  const PoseImage p = posed(rider, in);
  // The mounted swordsman's leg and base channels keep their motion values.
  for (int c : {1, 2, 12, 13, 51, 53, 54}) EXPECT_EQ(ch(p, c), ch(motion_like(), c)) << c;

  // c = time / interval with id 0: -0.75 and 2.25 are both blow 2 at h = 0.25.
  const combat::Body body = figure_body("sword");
  CombatInput at = in;
  at.time = -0.75;
  const PoseImage before = posed(body, at);
  at.time = 2.25;
  EXPECT_EQ(before, posed(body, at));
  at.time = 0.25;
  // 0.25 has the same phase h but a different blow, so the pose differs; equal poses at c and c +
  // 3 show the blows repeat after three cycles, with negative times wrapping the same way.
  EXPECT_NE(before, posed(body, at));
}

TEST(CombatCarbine, IdleKeepsTheMotionPoseButTheTwist) {
  const combat::Body body = figure_body("carbine");
  const PoseImage p =
      posed(body, {.time = 1, .id = 2, .since_shot = INF, .interval = 1, .since_blow = INF, .state = 0});
  PoseImage want = motion_like();
  // Channel 5 is the only channel that changes, and it is cleared.
  want[4] = 0;
  EXPECT_EQ(p, want);
}

TEST(CombatSwing, ValueIsContinuousOverTurns) {
  double prev = combat::swing_value(0);
  // c runs over (0, 2] in steps of 1e-4 and only its fractional part is swung, so the check also
  // crosses the wraps at c = 1 and c = 2, where a jump above 0.01 would fail.
  for (int i = 1; i <= 20000; ++i) {
    const double c = i * 1e-4;
    const double w = combat::swing_value(c - std::floor(c));
    ASSERT_LE(std::abs(w - prev), 0.01) << c;
    prev = w;
  }
  // The values at 0 and just below 1 agree, which keeps the wrap continuous. The swing reaches −1
  // at 0.17, holds 1 from 0.25 to 0.3 and rests at 0 over 0.8 to 0.85.
  EXPECT_NEAR(combat::swing_value(0), -render::pose::smooth(0.1 / 0.27), 1e-12);
  EXPECT_NEAR(combat::swing_value(0.17), -1, 1e-12);
  EXPECT_NEAR(combat::swing_value(0.25), 1, 1e-12);
  EXPECT_NEAR(combat::swing_value(0.3), 1, 1e-12);
  for (double h : {0.8, 0.82, 0.85}) EXPECT_EQ(combat::swing_value(h), 0) << h;
  EXPECT_NEAR(combat::swing_value(0.9999999), -render::pose::smooth(0.1 / 0.27), 1e-6);
}

TEST(CombatKinds, EveryKindPosesOnOddRigsWithoutStraying) {
  // A torso code of 70 names no channel; arms, head or weapon may be missing.
  const FigureShape shapes[] = {{.torso_third_code = 70},
                                {.head = false},
                                {.arms = false},
                                {.weapon_in_hand = false},
                                {.riding = true}};
  for (const auto& shape : shapes) {
    for (int k = 0; k <= 16; ++k) {
      const combat::Body body = figure_body(combat::to_string(static_cast<Wield>(k)), shape);
      for (int state = 0; state <= 2; ++state) {
        for (const double since : {0.05, 0.5, INF}) {
          // Only the walking state 1 gets a stride.
          const CombatInput in{.stride = state == 1 ? std::optional<double>(1.1) : std::nullopt,
                               .time = 3.3,
                               .id = 7,
                               .since_shot = since,
                               .interval = 1,
                               .since_blow = since,
                               .state = state};
          PoseImage p = motion_like();
          combat::pose_body(p, body, in);
          // Whatever the rig, kind, state or timing, channel 5 ends at zero.
          EXPECT_EQ(ch(p, 5), 0);
          // Finiteness of every channel is checked for kind 1 in state 2 on the rig whose torso
          // code names no channel.
          if (shape.torso_third_code == 70 && state == 2 && k == 1) {
            for (float v : p) EXPECT_TRUE(std::isfinite(v));
          }
        }
      }
    }
  }
}

TEST(CombatHands, HeldWeaponLandsInTheRightHand) {
  // After a bayonet hold the right wrist, carried through the pose, sits at
  // the grip target on the weapon's axis.
  const combat::Body body = figure_body("rifle");
  // A zero pose keeps every bone at rest, so the arm's frame and the model's frame agree.
  PoseImage p{};  // the body at rest, so that the arm's frame is the model's
  const combat::Hold hold{
      .pos = {0.06, -0.24, -0.12}, .aim = {0, 0.05, 1}, .up = {0, 1, 0}, .grip = 0.1, .off_grip = 0.42};
  const auto placed = combat::hold_weapon(p, body, hold, {sk::V3{-0.5, -1, -0.3}, sk::V3{0.4, -1, -0.2}});
  ASSERT_TRUE(placed);
  const sk::Arm& right = *body.rig.arm_a;
  // grip_at finds where the right hand should grip the weapon's axis, for the frame hold_weapon
  // returned and for hold.grip.
  const sk::Placed grip = sk::grip_at(right, *body.rig.weapon->axis, *placed, {}, hold.grip);
  const auto& bones = body.rig.bones;
  // Index 4 follows the order in which the fixture adds bones; the code check below guards against
  // that order changing.
  const int fore = 4;  // the fixture's right forearm (bones 0 base, 1 root, 2 head, 3 upper arm)
  ASSERT_EQ(std::abs(bones[fore].codes[0]), 14);
  // fk_point carries the hand's rest position through the forearm chain of p into model space,
  // where it must meet the grip target within 1e-5.
  const sk::V3 wrist = sk::fk_point(bones, p, fore, right.hand.pos);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(wrist[k], grip.t[k], 1e-5);
}

}  // namespace combat_test
