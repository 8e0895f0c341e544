// Combat poses by weapon kind: how an armed figure carries its weapon while
// standing and walking, and how it aims, fires, reloads, thrusts or swings.

#include <cmath>

#include "data/src/util/js.hpp"
#include "render/src/combat.hpp"

namespace render::combat {

namespace js = data::util::js;
namespace vec = sk::vec;

namespace {

// Elbow poles.
constexpr V3 AIMING{-1, 0.1, -0.4};
// Elbow poles of a hanging arm (RESTING), a hand on the weapon (ON_WEAPON) and a hand drawn to the
// chest (AT_CHEST).
constexpr V3 RESTING{-0.5, -1, -0.3};
constexpr V3 ON_WEAPON{0.4, -1, -0.2};
constexpr V3 AT_CHEST{1, -0.4, -0.3};

using TorsoKey = Key<Torso>;
using HoldKey = Key<Hold>;

// Only the right hand's pull can be set here. off_pull and off_off stay 0, so the left hand keeps
// its plain grip.
Hold hold_of(V3 pos, V3 aim, V3 up, double grip, double off_grip, double pull = 0, V3 off = {}) {
  return Hold{.pos = pos,
              .aim = aim,
              .up = up,
              .grip = grip,
              .off_grip = off_grip,
              .hand_pull = pull,
              .hand_off = off};
}

// Five torso values keyed by shot phase. The first and last keys are equal, so the track closes on
// itself after a reload.
const std::array<TorsoKey, 9>& musket_torso() {
  static const std::array<TorsoKey, 9> keys{{
      {0, {0.06, -0.8, 0.04, 0.24, 0.62}},
      {0.05, {-0.02, -0.76, 0.02, 0.18, 0.6}},
      {0.2, {0.14, -0.45, 0, 0.45, 0.3}},
      {0.32, {0.1, -0.2, 0, 0.1, 0.12}},
      {0.4, {0.12, -0.18, 0, -0.05, 0.1}},
      {0.68, {0.12, -0.18, 0, -0.05, 0.1}},
      {0.8, {0.08, -0.5, 0.02, 0.25, 0.4}},
      {0.9, {0.06, -0.8, 0.04, 0.24, 0.62}},
      {1, {0.06, -0.8, 0.04, 0.24, 0.62}},
  }};
  return keys;
}

// From 0.32 to 0.68 the weapon is held low. From 0.4 the right hand is pulled fully to a point
// past the weapon's far end, whose height swings between 0.1 and 0.01 scale every 0.07 of phase,
// giving up-and-down strokes.
const std::array<HoldKey, 12>& musket_hold() {
  static const std::array<HoldKey, 12> keys = [] {
    const V3 down_pos{0.1, -0.72, 0.22}, down_aim{0.02, 1, -0.12}, down_up{0, 0, -1};
    return std::array<HoldKey, 12>{{
        {0, hold_of({0.035, -0.04, 0.02}, {0, -0.03, 1}, {0, 1, 0}, 0.1, 0.33)},
        {0.04, hold_of({0.035, -0.02, -0.035}, {0, 0.16, 1}, {0, 1, 0}, 0.1, 0.33)},
        {0.2, hold_of({0.03, -0.25, 0.02}, {0, 0.62, 1}, {0, 1, 0}, 0.16, 0.44)},
        {0.32, hold_of(down_pos, down_aim, down_up, 0.15, 0.66, 0, {-0.02, 0.03, -0.02})},
        {0.4, hold_of(down_pos, down_aim, down_up, 0.15, 0.66, 1, {-0.02, 0.03, -0.02})},
        {0.47, hold_of(down_pos, down_aim, down_up, 0.15, 0.66, 1, {-0.02, 0.1, -0.02})},
        {0.54, hold_of(down_pos, down_aim, down_up, 0.15, 0.66, 1, {-0.02, 0.01, -0.02})},
        {0.61, hold_of(down_pos, down_aim, down_up, 0.15, 0.66, 1, {-0.02, 0.1, -0.02})},
        {0.68, hold_of(down_pos, down_aim, down_up, 0.15, 0.66, 1, {-0.02, 0.01, -0.02})},
        {0.8, hold_of({0.04, -0.14, 0.03}, {0, 1.1, 1}, {0, 1, 0}, 0.14, 0.4)},
        {0.9, hold_of({0.035, -0.04, 0.02}, {0, -0.03, 1}, {0, 1, 0}, 0.1, 0.33)},
        {1, hold_of({0.035, -0.04, 0.02}, {0, -0.03, 1}, {0, 1, 0}, 0.1, 0.33)},
    }};
  }();
  return keys;
}

// The torso twists hard from 0.22 to 0.62 of the shot phase and returns by 0.85.
const std::array<TorsoKey, 6>& crossbow_torso() {
  static const std::array<TorsoKey, 6> keys{{
      {0, {0.05, -0.5, 0, 0.2, 0.4}},
      {0.08, {0, -0.48, 0, 0.18, 0.4}},
      {0.22, {0.55, -0.1, 0, 0.3, 0.05}},
      {0.62, {0.55, -0.1, 0, 0.3, 0.05}},
      {0.85, {0.05, -0.5, 0, 0.2, 0.4}},
      {1, {0.05, -0.5, 0, 0.2, 0.4}},
  }};
  return keys;
}

// While the crossbow is held low (0.24..0.52), both grips step between 0.82/0.9 and 0.5/0.58,
// moving the hands along the axis and back.
const std::array<HoldKey, 9>& crossbow_hold() {
  static const std::array<HoldKey, 9> keys = [] {
    const V3 down_pos{0.1, -0.2, 0.18}, down_aim{0.03, -1, 0.25}, down_up{0, 0.25, 1};
    return std::array<HoldKey, 9>{{
        {0, hold_of({0.04, -0.05, 0.03}, {0, -0.03, 1}, {0, 1, 0}, 0.12, 0.62)},
        {0.05, hold_of({0.04, -0.05, 0.03}, {0, 0.14, 1}, {0, 1, 0}, 0.12, 0.62)},
        {0.24, hold_of(down_pos, down_aim, down_up, 0.82, 0.9)},
        {0.34, hold_of(down_pos, down_aim, down_up, 0.5, 0.58)},
        {0.42, hold_of(down_pos, down_aim, down_up, 0.82, 0.9)},
        {0.52, hold_of(down_pos, down_aim, down_up, 0.5, 0.58)},
        {0.62, hold_of(down_pos, down_aim, down_up, 0.45, 0.4)},
        {0.85, hold_of({0.04, -0.05, 0.03}, {0, -0.03, 1}, {0, 1, 0}, 0.12, 0.62)},
        {1, hold_of({0.04, -0.05, 0.03}, {0, -0.03, 1}, {0, 1, 0}, 0.12, 0.62)},
    }};
  }();
  return keys;
}

// Shared inputs of one pose call. striding is true only when state is 1 and a stride is present,
// so *in.stride may be read wherever striding holds.
struct Ctx {
  const Body& body;
  const CombatInput& in;
  bool fighting;
  bool striding;
};

// The weapon joint's rotation channel k.
void weapon_turn(PoseImage& pose, const Body& body, std::size_t k, double v) {
  if (body.rig.weapon) sk::write_slot(pose, body.rig.weapon->joint.codes[k], v);
}

// The torso rotation, for hand targets that keep the torso's turn.
sk::M3 torso_rot(const PoseImage& pose, const Body& body) {
  return body.rig.rot_to_local(pose, sk::M3::identity());
}

// A point near the left shoulder, in units of scale.
V3 off_point(const Body& body, double dx, double dy, double dz) {
  const double s = body.scale;
  return {body.off_shoulder[0] + dx * s, body.off_shoulder[1] + dy * s, body.off_shoulder[2] + dz * s};
}

// Does nothing without a left arm. A null hand leaves the hand's rotation to the solver.
void left_to(PoseImage& pose, const Body& body, const V3& target, std::optional<sk::M3> hand,
             const V3& pole) {
  if (!body.rig.arm_b) return;
  sk::solve_arm(*body.rig.arm_b, sk::ArmGoal{.hand = hand, .pos = target, .pole = pole}, pose);
}

// The left hand holding the reins.
void rein(PoseImage& pose, const Body& body) {
  left_to(pose, body, off_point(body, -0.06, -0.48, 0.2), std::nullopt, ON_WEAPON);
}

// The right hand's rest point relative to the shoulder, in units of scale.
V3 rest_grip(const Body& body) {
  return vec::scale(vec::sub(body.rig.arm_a->hand.pos, body.shoulder), 1.0 / body.scale);
}

V3 grip_in_body(const Body& body, const V3& grip) {
  return vec::add(vec::scale(grip, body.scale), body.shoulder);
}

V3 forward_turned(const PoseImage& pose, const Body& body, const V3& forward) {
  return torso_rot(pose, body).apply(vec::normalized_or(forward, 1e-12, V3{0, 0, 1}));
}

// Only for rigs that have a weapon joint: both hands are held at their rest positions with the
// identity rotation.
void no_weapon(PoseImage& pose, const Body& body) {
  if (!body.rig.weapon) return;
  const auto rest = [&](const std::optional<sk::Arm>& arm, const V3& pole) {
    if (arm) sk::solve_arm(*arm, {.hand = sk::M3::identity(), .pos = arm->hand.pos, .pole = pole}, pose);
  };
  rest(body.rig.arm_a, RESTING);
  rest(body.rig.arm_b, ON_WEAPON);
}

// The interval is floored at 1.5 here, so melee lasts at least 3.75 s after a blow. With interval
// 1, swing_cycle counts from the blow only until 2.5 s.
bool in_melee(const CombatInput& in) { return in.since_blow < 2.5 * js::max(in.interval, 1.5); }

// Sets part_code to 1/64 before any branch; the reload window raises it to 2/64. When not
// fighting, the torso follows the spine channels of the motion pose, and the weapon only sways.
void musket(PoseImage& pose, const Ctx& x) {
  const Body& body = x.body;
  pose::set(pose, pose::Ch::part_code, 1.0 / 64);
  if (!x.fighting) {
    apply_torso(pose, body, {ch(pose, pose::Ch::spine_lean), ch(pose, pose::Ch::spine_turn), 0, 0, 0});
    if (body.rig.weapon) {
      weapon_turn(pose, body, 0, 0.02 * idle_sway(x.in));
      weapon_turn(pose, body, 1, x.striding ? 0.03 * js::sin(*x.in.stride) : 0.0);
      hold_rest(pose, body);
    }
    return;
  }
  if (in_melee(x.in)) {
    bayonet(pose, body, x.in);
    return;
  }
  const double u = shot_phase(x.in);
  apply_torso(pose, body, track_at<Torso>(musket_torso(), u));
  // The brace eases toward 0.4 of full around phase 0.5, while the weapon is down.
  stance(pose, body, 1 - 0.6 * pulse(u, 0.25, 0.5, 0.8), 0);
  // d rises from 0.08 and falls from 0.78. It moves the right elbow pole from AIMING at d = 0 to
  // exactly RESTING at d = 1: 0.5 - 1 = -0.5, 0.1 - 1.1 = -1, 0.1 - 0.4 = -0.3.
  const double d = ramp(u, 0.08, 0.25) * (1 - ramp(u, 0.78, 0.90));
  hold_weapon(pose, body, track_at<Hold>(musket_hold(), u),
              {V3{0.5 * d - 1, 0.1 - 1.1 * d, 0.1 * d - 0.4}, ON_WEAPON});
  if (u > 0.43 && u < 0.71) pose::set(pose, pose::Ch::part_code, 2.0 / 64);
}

// f is 1 just after a shot and fades between 0.25 and 0.4 s; with no shot it is 0. The gunner
// always kneels. f pulls the grip back and adds a fast aim shake, sin(41 t + id), while it lasts.
void machine_gun(PoseImage& pose, const Ctx& x) {
  const Body& body = x.body;
  if (!x.fighting) {
    apply_torso(pose, body,
                {ch(pose, pose::Ch::spine_lean) + 0.04, 0.5 * ch(pose, pose::Ch::spine_turn), 0, 0, 0});
    weapon_turn(pose, body, 0, 0.02 * idle_sway(x.in));
    hold_rest(pose, body);
    return;
  }
  const double f = std::isfinite(x.in.since_shot) ? 1 - ramp(x.in.since_shot, 0.25, 0.4) : 0.0;
  apply_torso(pose, body, {0.12 - 0.03 * f, -0.35, 0, 0.22, 0.3});
  stance(pose, body, 0, 1);
  const Hold hold =
      hold_of({0.03, -0.06, -0.06 - 0.012 * f}, {0, 0.03 * f * js::sin(41 * x.in.time + x.in.id) - 0.02, 1},
              {0, 1, 0}, 0.12, 0.45);
  hold_weapon(pose, body, hold, {RESTING, ON_WEAPON});
}

// Without a shot r and d stay 0 and the aim holds still. r is a short kick that peaks at phase
// 0.03; d is a dip from 0.2 to 0.75 that peaks at 0.4. The weapon joint turns and shifts with
// them, in scale units.
void launcher(PoseImage& pose, const Ctx& x) {
  const Body& body = x.body;
  if (!x.fighting) {
    apply_torso(pose, body, {ch(pose, pose::Ch::spine_lean), 0.5 * ch(pose, pose::Ch::spine_turn), 0, 0, 0});
    hold_rest(pose, body);
    return;
  }
  double r = 0, d = 0;
  if (std::isfinite(x.in.since_shot)) {
    const double u = shot_phase(x.in);
    r = pulse(u, 0, 0.03, 0.15);
    d = pulse(u, 0.2, 0.4, 0.75);
  }
  apply_torso(pose, body, {0.1 - 0.08 * r + 0.12 * d, -0.15, 0, 0.15 + 0.2 * d, 0.1});
  stance(pose, body, 0, 1);
  if (body.rig.weapon) {
    weapon_turn(pose, body, 0, 0.25 * d - 0.12 * r);
    sk::write_slot(pose, body.rig.weapon->mount[1], -0.06 * d * body.scale);
    sk::write_slot(pose, body.rig.weapon->mount[2], -0.04 * r * body.scale);
  }
  hold_rest(pose, body);
}

// bow_pose writes the draw and release channels, including bow_string, before the bow is placed.
void bow(PoseImage& pose, const Ctx& x) {
  const Body& body = x.body;
  if (!x.fighting) {
    pose::bow_pose(0, 0, pose);
    apply_torso(pose, body, {ch(pose, pose::Ch::spine_lean), ch(pose, pose::Ch::spine_turn), 0, 0, 0});
    const auto placed =
        place_bow(pose, body, hold_of({0.05, -0.3, 0.07}, {0, -0.75, 0.66}, {0, 0.66, 0.75}, 0, 0),
                  0.01 * idle_sway(x.in));
    // The left hand is sent to where the placed bow carries the hand's rest position, using the
    // bow's rotation, so the hand stays on the grip.
    if (placed && body.rig.arm_b)
      left_to(pose, body, placed->at(body.rig.arm_b->hand.pos), placed->m, ON_WEAPON);
    return;
  }
  const double u = shot_phase(x.in);
  // draw falls from 1 to 0 over the first 0.03 of phase and rises again from 0.62. release is 1
  // before 0.02, then ramps over 0.4..0.46.
  const double draw = u < 0.03 ? 1 - u / 0.03 : ramp(u, 0.62, 0.9);
  const double release = u < 0.02 ? 1 : ramp(u, 0.4, 0.46);
  pose::bow_pose(draw, release, pose);
  const double q = 1 - pulse(u, 0.05, 0.3, 0.62);
  apply_torso(pose, body, {0.12 - 0.1 * q, -0.2 - 0.25 * q, -0.06 * q, 0.25 - 0.13 * q, 0.15 + 0.3 * q});
  stance(pose, body, 0.9, 0);
  // q is 1 at rest and dips to 0 at phase 0.3. The aim rises by -tilt: 0.28 rad at q = 1 and 0.55
  // rad at q = 0.
  const double tilt = 0.27 * q - 0.55;
  const auto placed =
      place_bow(pose, body, hold_of({0, 0, 0}, {0, -js::sin(tilt), js::cos(tilt)}, {0, 1, 0}, 0, 0), 0);
  if (!placed) return;
  if (body.rig.arm_b) left_to(pose, body, placed->at(body.rig.arm_b->hand.pos), placed->m, AT_CHEST);
  if (body.rig.arm_a) {
    const sk::Arm& right = *body.rig.arm_a;
    // The right hand's rest position, pushed along z by the bow string channel and carried by the
    // bow's frame, gives the nock. The hand moves from the nock toward an anchor near the right
    // shoulder, most at phase 0.22.
    V3 string = right.hand.pos;
    string[2] += ch(pose, pose::Ch::bow_string);
    const V3 nock = placed->at(string);
    const double s = body.scale;
    const V3 anchor{body.shoulder[0] + 0.05 * s, body.shoulder[1] + 0.16 * s, body.shoulder[2] - 0.12 * s};
    const double a = pulse(u, 0.04, 0.22, 0.42);
    const V3 target = vec::add(nock, vec::scale(vec::sub(anchor, nock), a));
    sk::solve_arm(right, {.hand = placed->m, .pos = target, .pole = AIMING}, pose);
  }
}

// When not fighting, the crossbow is carried low with a small sway and a stride-driven side aim.
void crossbow(PoseImage& pose, const Ctx& x) {
  const Body& body = x.body;
  if (!x.fighting) {
    const double a = idle_sway(x.in);
    const double b = x.striding ? 0.02 * js::sin(*x.in.stride) : 0.0;
    apply_torso(pose, body,
                {ch(pose, pose::Ch::spine_lean), 0.6 * ch(pose, pose::Ch::spine_turn) - 0.1, 0, 0, 0.05});
    hold_weapon(pose, body, hold_of({0.07, 0.006 * a - 0.13, 0.05}, {b, -0.3, 1}, {0, 1, 0}, 0.2, 0.62),
                {RESTING, ON_WEAPON});
    return;
  }
  const double u = shot_phase(x.in);
  Hold hold = track_at<Hold>(crossbow_hold(), u);
  // For heavy crossbows, from 0.24 to 0.6 the right grip is replaced by 0.12 ± 0.03, oscillating
  // at 40 rad per unit of phase.
  if (body.heavy && u > 0.24 && u < 0.6) hold.grip = 0.12 + 0.03 * js::sin(40 * (u - 0.24));
  apply_torso(pose, body, track_at<Torso>(crossbow_torso(), u));
  // The brace is 0.8 at the ends and 0 at phase 0.35; stance is skipped while k is 0.
  const double k = 0.8 * (1 - pulse(u, 0.15, 0.35, 0.7));
  if (k > 0) stance(pose, body, k, 0);
  hold_weapon(pose, body, hold, {AIMING, ON_WEAPON});
}

// Pike, spear and javelin carried upright, each unit leaning its own way.
void upright(PoseImage& pose, const Ctx& x) {
  // The lean 0.02·sin(2.399·id) differs per id and tilts the shaft sideways.
  wield_hand(pose, x.body, rest_grip(x.body), {0.02 * js::sin(2.399 * x.in.id), 1, 0}, {0, 0, -1}, RESTING);
}

// Needs a right arm. The swing value is split into a thrust part t (its positive side) and a
// draw-back part d (its negative side).
void pike(PoseImage& pose, const Ctx& x) {
  const Body& body = x.body;
  if (!body.rig.arm_a) return;
  if (!x.fighting) {
    apply_torso(pose, body, {0, 0, 0, 0, 0});
    upright(pose, x);
    return;
  }
  const double w = swing_value(pose::frac(swing_cycle(x.in)));
  const double t = js::max(w, 0.0), d = js::max(-w, 0.0);
  apply_torso(pose, body, {0.1 + 0.14 * t, -0.35 + 0.15 * t, 0, 0.08, 0.3});
  stance(pose, body, 1, 0);
  const V3 grip{0.02, -0.22, 0.22 * t - 0.08 * d - 0.08};
  const V3 forward{0, 0.08, 1};
  wield_hand(pose, body, grip, forward, {-1, 0, 0}, RESTING);
  // The left hand joins only when the right hand carries an item axis. It goes 0.3 scale further
  // along the shaft's turned direction.
  if (body.rig.arm_b && body.rig.arm_a->axis) {
    const V3 target =
        vec::add(grip_in_body(body, grip), vec::scale(forward_turned(pose, body, forward), 0.3 * body.scale));
    left_to(pose, body, target, std::nullopt, ON_WEAPON);
  }
}

// Also used for javelins. When not fighting, the torso is not set, unlike the pike. Riders skip
// the stance, aim lower and add a fixed third torso value.
void spear(PoseImage& pose, const Ctx& x) {
  const Body& body = x.body;
  if (!body.rig.arm_a) return;
  if (!x.fighting) {
    upright(pose, x);
    return;
  }
  const bool riding = body.rig.mounted;
  const double w = swing_value(pose::frac(swing_cycle(x.in)));
  const double t = js::max(w, 0.0), d = js::max(-w, 0.0);
  apply_torso(pose, body, {0.08 + 0.16 * t, 0.12 * t - 0.25 * d, riding ? 0.12 : 0.0, 0.1 + 0.1 * t, 0});
  if (!riding) stance(pose, body, 0.9, 0);
  wield_hand(pose, body, {0.02, 0.15 - 0.05 * t, 0.2 * t - 0.1 * d},
             {0, (riding ? -0.3 : -0.16) - 0.1 * t, 1}, {-1, 0, 0}, V3{-1, 0.3, -0.6});
  if (!riding) {
    left_to(pose, body, off_point(body, -0.04, -0.08, 0.2 + 0.08 * t), torso_rot(pose, body), AT_CHEST);
  }
}

// One blow pattern: the torso values and the right hand's grip, direction, up vector and elbow
// pole.
struct SwordBlow {
  Torso torso;
  V3 grip, forward, up, pole;
};

// Three patterns, each linear in v. v = 0 is fully wound up, 0.5 is neutral and 1 is the blow.
// Pattern 1 keeps a fixed forward direction, so it thrusts; any n other than 0 or 1 takes the last
// pattern.
SwordBlow sword_blow(int n, double v) {
  switch (n) {
    case 0:
      return {{0.35 * v - 0.05, 0.95 * v - 0.5, 0.13 * v - 0.05, 0.15, 0.3 - 0.55 * v},
              {0.22 * v - 0.02, 0.2 - 0.42 * v, 0.38 * v - 0.08},
              {0.2 * v + 0.2, 0.6 - 1.3 * v, 1.8 * v - 1},
              {-1, 0, 0},
              {-1, 0.3, -0.3}};
    case 1:
      return {{0.22 * v, 0.7 * v - 0.45, 0, 0.12, 0.3 - 0.45 * v},
              {0.12 * v, 0.12 * v - 0.2, 0.42 * v - 0.1},
              {0.05, 0.05, 1},
              {0, 1, 0},
              RESTING};
    default:
      return {{0.15 - 0.05 * v, v - 0.6, 0.08 - 0.13 * v, 0.2, 0.35 - 0.55 * v},
              {0.3 * v - 0.12, 0.28 * v - 0.3, 0.33 * v - 0.05},
              {1.1 * v - 0.6, 0.8 * v - 0.3, 1.4 * v - 0.6},
              {0, 1, 0},
              RESTING};
  }
}

void sword(PoseImage& pose, const Ctx& x) {
  const Body& body = x.body;
  if (!x.fighting) {
    wield_hand(pose, body, {0, 0.01 * idle_sway(x.in) - 0.28, 0.12}, {0, 0.7, 1}, {-1, 0, 0}, RESTING);
    return;
  }
  const double c = swing_cycle(x.in);
  // fmod keeps the sign of its input, so a negative cycle gives -2..0 and adding 3 maps it to
  // 0..2. For example, c = -1.2 floors to -2 and gives pattern 1.
  double n = std::fmod(std::floor(c), 3.0);
  if (n < 0) n += 3;
  const double w = swing_value(c - std::floor(c));
  const SwordBlow blow = sword_blow(static_cast<int>(n), (1 + w) / 2);
  apply_torso(pose, body, blow.torso);
  wield_hand(pose, body, blow.grip, blow.forward, blow.up, blow.pole);
  stance(pose, body, 1, 0);
  // The left hand reaches forward with the blow: fully for the thrust, at 0.4 for the cuts.
  const bool thrust = n == 1;
  const double e = thrust ? -0.07 : -0.09;
  const double g = (thrust ? 1.0 : 0.4) * js::max(w, 0.0);
  left_to(pose, body, off_point(body, -0.04, e, 0.2 + 0.08 * g), torso_rot(pose, body), AT_CHEST);
}

// Needs a right arm. Only the thrust half of the swing is used, so the lance couches and pushes
// but never winds back.
void lance(PoseImage& pose, const Ctx& x) {
  const Body& body = x.body;
  if (!body.rig.arm_a) return;
  if (!x.fighting) {
    wield_hand(pose, body, {-0.03, -0.32, 0.12}, {0, 1, 0.08}, {0, 0, -1}, RESTING);
    rein(pose, body);
    return;
  }
  const double t = js::max(swing_value(pose::frac(swing_cycle(x.in))), 0.0);
  apply_torso(pose, body, {0.25 + 0.12 * t, -0.12, 0, -0.1, 0.1});
  const V3 grip{0.05, -0.2, 0.05 + 0.1 * t};
  const V3 forward{0.18, -0.06 - 0.06 * t, 1};
  wield_hand(pose, body, grip, forward, {-1, 0, 0}, V3{-0.6, -1, -0.6});
  const auto& axis = body.rig.arm_a->axis;
  // A carried item whose axis is longer than 1.4 is held by both hands, the left 0.26 scale along
  // the shaft. A shorter one leaves the left hand on the reins.
  if (axis && vec::length(vec::sub(axis->b, axis->a)) > 1.4) {
    const V3 target = vec::add(grip_in_body(body, grip),
                               vec::scale(forward_turned(pose, body, forward), 0.26 * body.scale));
    left_to(pose, body, target, std::nullopt, ON_WEAPON);
  } else {
    rein(pose, body);
  }
}

void sabre(PoseImage& pose, const Ctx& x) {
  const Body& body = x.body;
  if (!x.fighting) {
    wield_hand(pose, body, {0.03, -0.28, 0.14}, {-0.1, 1, -0.35}, {-1, 0, 0}, RESTING);
    rein(pose, body);
    return;
  }
  const double c = swing_cycle(x.in);
  const double h = c - std::floor(c);
  const double w = swing_value(h);
  const double v = (1 + w) / 2;
  const double a = pulse(h, 0.15, 0.3, 0.6);
  apply_torso(pose, body, {0.35 * a, 0.7 * v - 0.4, 0.05 + 0.33 * a, 0.15 + 0.4 * a, 0.1 - 0.45 * a});
  // Alternate cycles cut from opposite sides. For a negative odd cycle fmod gives -1, which also
  // takes the first branch.
  if (std::fmod(std::floor(c), 2.0) != 0) {
    wield_hand(pose, body, {0.24 * v - 0.18, 0.44 * v - 0.34, 0.27 * v - 0.02},
               {0.8 * v - 0.6, 1.2 * v - 0.5, 1.3 * v - 0.5}, {0, 1, 0}, RESTING);
  } else {
    wield_hand(pose, body, {0.02 - 0.16 * v, 0.26 - 0.62 * v, 0.32 * v - 0.08},
               {0.25 - 0.55 * v, 0.4 - 1.25 * v, 1.6 * v - 1}, {-1, 0, 0}, V3{-1, 0.4, -0.4});
  }
  rein(pose, body);
}

// The shot phase of a recent shot, else the swing phase shifted so that
// blows show as shots.
double sidearm_phase(const CombatInput& in) {
  if (std::isfinite(in.since_shot) && in.since_shot < 2.5 * in.interval) return shot_phase(in);
  return pose::frac(pose::frac(swing_cycle(in)) - 0.25);
}

// q is 1 at the shot and 0 at phase 0.45. At q = 0 the grip, direction and up vector reduce to the
// carried pose; at q = 1 the pistol is raised forward with up +y. r lifts the aim just after the
// shot.
void pistol(PoseImage& pose, const Ctx& x) {
  const Body& body = x.body;
  if (!x.fighting) {
    const double lean = x.striding ? 0.03 * js::sin(*x.in.stride) : 0.0;
    wield_hand(pose, body, {-0.06, -0.12, 0.12}, {0, 1, 0.25 + lean}, {0, 0, -1}, RESTING);
    return;
  }
  const double l = sidearm_phase(x.in);
  const double q = 1 - pulse(l, 0.12, 0.45, 0.85);
  const double r = pulse(l, 0, 0.03, 0.14);
  apply_torso(pose, body, {0.08, -0.15 * q, 0.12 * q, 0.2 * q, -0.2 * q});
  wield_hand(pose, body, {-0.06, 0.12 * q - 0.12, 0.13 * q + 0.12},
             {-0.25 * q, (0.5 * r - 0.95) * q + 1, 0.75 * q + 0.25}, {0, q, q - 1}, AIMING);
}

// When not fighting nothing is written, so the motion pose is left unchanged.
void carbine(PoseImage& pose, const Ctx& x) {
  const Body& body = x.body;
  if (!x.fighting) return;
  const double o = sidearm_phase(x.in);
  const double q = 1 - pulse(o, 0.1, 0.45, 0.85);
  const double r = pulse(o, 0, 0.03, 0.14);
  apply_torso(pose, body, {0.06, -0.45 * q, 0.05 * q, 0.22 * q, 0.3 * q});
  const V3 grip{0.07 * q, 0.35 * q - 0.4, 0.06 + 0.06 * q};
  const V3 forward{-0.2 * q, (0.3 * r - 0.96) * q + 1, 0.1 + 0.9 * q};
  wield_hand(pose, body, grip, forward, {0, q, q - 1}, AIMING);
  const auto& right = body.rig.arm_a;
  // Above q = 0.3 the left hand moves from rest toward the point 0.7 along the carried item. The
  // blend is smooth(2(q - 0.3)), reaching smooth(1) at q = 0.8. The right arm's axis is checked
  // first because item_point is dereferenced.
  if (q > 0.3 && right && body.rig.arm_b && right->axis) {
    const V3 at = grip_in_body(body, grip);
    const sk::Placed frame =
        sk::wield_from(*right, at, forward_turned(pose, body, forward), {0, 1, 0}, AIMING);
    const V3 fore_end = vec::add(at, frame.m.apply(*sk::item_point(*right, 0.7)));
    const V3& rest = body.rig.arm_b->hand.pos;
    const V3 target = vec::add(rest, vec::scale(vec::sub(fore_end, rest), pose::smooth(2 * (q - 0.3))));
    left_to(pose, body, target, std::nullopt, ON_WEAPON);
  }
}

void standard(PoseImage& pose, const Ctx& x) {
  if (!x.body.rig.arm_a) return;
  wield_hand(pose, x.body, rest_grip(x.body), {0, 1, 0}, {0, 0, -1}, RESTING);
}

}  // namespace

void bayonet(PoseImage& pose, const Body& body, const CombatInput& in) {
  pose::set(pose, pose::Ch::part_code, 1.0 / 64);
  const double w = swing_value(pose::frac(swing_cycle(in)));
  const double t = js::max(w, 0.0);
  apply_torso(pose, body, {0.12 + 0.18 * t, -0.45 + 0.25 * t, 0, 0.12, 0.35});
  stance(pose, body, 1, 0);
  const Hold hold = hold_of({0.06, -0.24, 0.24 * t - 0.12 - 0.06 * js::max(-w, 0.0)}, {0, 0.05 - 0.04 * t, 1},
                            {0, 1, 0}, 0.1, 0.42);
  hold_weapon(pose, body, hold, {RESTING, ON_WEAPON});
}

void rifle(PoseImage& pose, const Body& body, const CombatInput& in, bool fighting, bool automatic) {
  const bool striding = in.state == 1 && in.stride.has_value();
  if (!fighting) {
    const double a = idle_sway(in);
    const double b = striding ? 0.02 * js::sin(*in.stride) : 0.0;
    apply_torso(pose, body,
                {ch(pose, pose::Ch::spine_lean), 0.6 * ch(pose, pose::Ch::spine_turn) - 0.15, 0, 0, 0.08});
    hold_weapon(pose, body, hold_of({0.06, 0.006 * a - 0.12, 0.04}, {b, -0.25, 1}, {0, 1, 0}, 0.2, 0.5),
                {RESTING, ON_WEAPON});
    return;
  }
  if (in_melee(in)) {
    bayonet(pose, body, in);
    return;
  }
  Hold hold = hold_of({0.04, -0.04, 0.03}, {0, -0.03, 1}, {0, 1, 0}, 0.18, 0.5);
  const auto& weapon = body.rig.weapon;
  // weapon_in_hand implies a weapon, so weapon-> is read only when one exists. Only single-shot
  // long guns (axis longer than 0.88) kneel; the rest brace at 0.8.
  const bool long_gun =
      body.weapon_in_hand && weapon->axis && vec::length(vec::sub(weapon->axis->b, weapon->axis->a)) > 0.88;
  const double kneel = !automatic && long_gun ? 1.0 : 0.0;
  if (automatic) {
    // With no shot, l = 9 puts all three pulses past their end at 0.08. The three pulses are 0.09
    // s apart and make a burst.
    const double l = std::isfinite(in.since_shot) ? in.since_shot : 9.0;
    const auto shot = [](double t) { return pulse(t, 0, 0.015, 0.08); };
    const double v = shot(l) + shot(l - 0.09) + shot(l - 0.18);
    apply_torso(pose, body, {0.05 - 0.03 * v, -0.55, 0.03, 0.2, 0.45});
    hold.pos[2] = 0.03 - 0.02 * v;
    hold.aim[1] = 0.07 * v - 0.03;
  } else {
    const double u = shot_phase(in);
    const double r = pulse(u, 0, 0.03, 0.12);
    // r is the recoil just after the shot. o rises from 0.14 and falls from 0.5, lowering the
    // weapon while the right grip slides 0.16 along the axis, with a short back-and-forth dip
    // between 0.22 and 0.5.
    const double o = ramp(u, 0.14, 0.2) * (1 - ramp(u, 0.5, 0.58));
    apply_torso(pose, body, {0.05 - 0.05 * r, 0.15 * o - 0.55, 0.03, 0.2 + 0.1 * o, 0.45 - 0.15 * o});
    hold.pos = {0.04, -0.04 - 0.04 * o, 0.03 - 0.03 * r};
    hold.aim = {0, 0.15 * o + 0.2 * r - 0.03, 1};
    hold.grip = 0.18 + 0.16 * o - 0.06 * js::max(0.0, pulse(u, 0.22, 0.3, 0.38) - pulse(u, 0.36, 0.44, 0.5));
    hold.hand_pull = 0;
  }
  stance(pose, body, (1 - kneel) * 0.8, kneel);
  hold_weapon(pose, body, hold, {AIMING, ON_WEAPON});
}

// Reads motion-pose channels such as spine_lean, so the motion pose must be written first. twist
// is cleared for every kind before the kind's pose runs.
void pose_body(PoseImage& pose, const Body& body, const CombatInput& in) {
  pose::set(pose, pose::Ch::twist, 0.0);
  const Ctx x{
      .body = body, .in = in, .fighting = in.state == 2, .striding = in.state == 1 && in.stride.has_value()};
  switch (body.wield) {
    case Wield::none:
      no_weapon(pose, body);
      break;
    case Wield::musket:
      musket(pose, x);
      break;
    case Wield::rifle:
      rifle(pose, body, in, x.fighting, false);
      break;
    case Wield::auto_:
      rifle(pose, body, in, x.fighting, true);
      break;
    case Wield::mgun:
      machine_gun(pose, x);
      break;
    case Wield::launcher:
      launcher(pose, x);
      break;
    case Wield::bow:
      bow(pose, x);
      break;
    case Wield::crossbow:
      crossbow(pose, x);
      break;
    case Wield::pike:
      pike(pose, x);
      break;
    case Wield::spear:
    case Wield::javelin:
      spear(pose, x);
      break;
    case Wield::sword:
      sword(pose, x);
      break;
    case Wield::lance:
      lance(pose, x);
      break;
    case Wield::sabre:
      sabre(pose, x);
      break;
    case Wield::pistol:
      pistol(pose, x);
      break;
    case Wield::carbine:
      carbine(pose, x);
      break;
    case Wield::standard:
      standard(pose, x);
      break;
  }
}

}  // namespace render::combat
