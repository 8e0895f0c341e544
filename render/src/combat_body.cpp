// Combat bodies, weapon holds and the shared operations of the weapon poses.

#include <cmath>

#include "data/src/util/js.hpp"
#include "render/src/combat.hpp"

namespace render::combat {

namespace js = data::util::js;
namespace vec = sk::vec;

namespace {

// Indexed by the numeric value of Wield, so the order must match the enum declaration. Entry 0 is
// the empty text of none, and parse_wield skips it.
constexpr std::array<std::string_view, 17> WIELD_TEXTS{
    "",      "musket", "rifle", "auto",  "mgun",    "launcher", "bow",     "crossbow", "pike",
    "spear", "sword",  "lance", "sabre", "javelin", "pistol",   "carbine", "standard"};

// The suffix that marks a heavy variant. Body strips it before parsing the kind.
constexpr std::string_view HEAVY = "_heavy";

// Whether bone i hangs (within 16 levels) from a hand bone.
bool below_a_hand(std::span<const sk::RigBone> bones, int i) {
  // Starts at the bone's parent and climbs at most 16 levels. It stops with false on a negative or
  // out-of-range parent, so a cycle in the parent links cannot loop forever.
  int at = bones[static_cast<std::size_t>(i)].parent;
  for (int n = 0; n < 16; ++n) {
    if (at < 0 || static_cast<std::size_t>(at) >= bones.size()) return false;
    const auto& b = bones[static_cast<std::size_t>(at)];
    const int code = std::abs(static_cast<int>(b.codes[0]));
    // A hand bone is a turning bone whose first channel code, with either sign, is one of the two
    // hand channels.
    if (b.tag == sk::TAG_TURN &&
        (code == pose::code(pose::Ch::arm1_hand) || code == pose::code(pose::Ch::arm2_hand)))
      return true;
    at = b.parent;
  }
  return false;
}

// Only the first turning bone whose first code is ±47 is tested. A rig without a weapon, or
// without such a bone, counts as not holding its weapon in hand.
bool weapon_hangs_from_hand(const sk::BodyRig& rig) {
  if (!rig.weapon) return false;
  for (std::size_t i = 0; i < rig.bones.size(); ++i) {
    const auto& b = rig.bones[i];
    if (b.tag == sk::TAG_TURN && std::abs(static_cast<int>(b.codes[0])) == 47) {
      return below_a_hand(rig.bones, static_cast<int>(i));
    }
  }
  return false;
}

// A near-zero vector falls back to +z, so a zero aim or up in a Hold still yields a usable
// direction.
V3 unit_or_forward(const V3& v) { return vec::normalized_or(v, 1e-12, V3{0, 0, 1}); }

// A direction given in body terms turned by the torso's current rotation.
V3 turned(const PoseImage& pose, const Body& body, const V3& v) {
  // rot_to_local of the identity is the torso's current rotation in this pose, so the result
  // depends on the torso values already written.
  return body.rig.rot_to_local(pose, sk::M3::identity()).apply(unit_or_forward(v));
}

// t == 1 returns b itself, because a + (b - a) * 1 can differ from b by rounding. A track
// therefore lands exactly on its last key.
V3 lerp3(const V3& a, const V3& b, double t) {
  return t == 1 ? b : V3{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

double lerp(double a, double b, double t) { return t == 1 ? b : a + (b - a) * t; }

// One hand on the placed weapon at a fraction of its axis, optionally
// pulled toward a point off its far end.
void hand_on_weapon(PoseImage& pose, const sk::Arm& arm, const sk::Axis& axis, const sk::Placed& placed,
                    const V3& pole, double grip, double pull, const V3& far) {
  // grip_at gives the hand frame at fraction grip along the weapon's axis. A positive pull then
  // moves only the position toward far: pull 1 puts the hand on far, pull 0.5 halfway. The hand's
  // rotation stays as grip_at set it.
  sk::ArmGoal goal = sk::ArmGoal::from_placed(sk::grip_at(arm, axis, placed, pole, grip));
  if (pull > 0) goal.pos = lerp3(goal.pos, far, pull);
  sk::solve_arm(arm, goal, pose);
}

}  // namespace

// Linear scan from index 1. Matching is exact, so "musket_heavy" or "Musket" gives none here; Body
// strips the suffix first.
Wield parse_wield(std::optional<std::string_view> text) {
  if (!text) return Wield::none;
  for (std::size_t i = 1; i < WIELD_TEXTS.size(); ++i) {
    if (WIELD_TEXTS[i] == *text) return static_cast<Wield>(i);
  }
  return Wield::none;
}

// at() throws std::out_of_range for a value cast from outside 0..16.
std::string_view to_string(Wield wield) { return WIELD_TEXTS.at(static_cast<std::size_t>(wield)); }

// Bow, crossbow and javelin do not count as firing kinds here.
bool fires(Wield kind) {
  switch (kind) {
    case Wield::musket:
    case Wield::rifle:
    case Wield::auto_:
    case Wield::mgun:
    case Wield::launcher:
    case Wield::pistol:
    case Wield::carbine:
      return true;
    default:
      return false;
  }
}

bool black_powder(Wield kind) {
  return kind == Wield::musket || kind == Wield::pistol || kind == Wield::carbine;
}

// Every trailing "_heavy" is removed, so "musket_heavy" gives a heavy musket. Text of only
// "_heavy" becomes empty and gives none, still marked heavy.
Body::Body(sk::BodyRig rig_in, std::optional<std::string_view> weapon) : rig(std::move(rig_in)) {
  if (weapon) {
    std::string_view text = *weapon;
    heavy = text.size() >= HEAVY.size() && text.ends_with(HEAVY);
    while (text.ends_with(HEAVY)) text.remove_suffix(HEAVY.size());
    wield = text.empty() ? Wield::none : parse_wield(text);
  }
  // Scale is the torso joint's height above the root over 0.241, kept within 0.5..2. A gap of
  // 0.3615 gives 1.5, and a gap of zero or less gives 0.5. A rig without a torso joint keeps 1.
  if (rig.torso) scale = std::min(std::max((rig.torso->pos[1] - rig.root.pos[1]) / 0.241, 0.5), 2.0);
  // Shoulders come from the rig's arms when present; otherwise the defaults declared in the header
  // are used.
  if (rig.arm_a) shoulder = rig.arm_a->upper.pos;
  if (rig.arm_b) off_shoulder = rig.arm_b->upper.pos;
  weapon_in_hand = weapon_hangs_from_hand(rig);
}

// Each field is blended on its own, and aim and up are not renormalized. turned() normalizes them
// when the hold is used.
Hold mix(const Hold& a, const Hold& b, double t) {
  return Hold{.pos = lerp3(a.pos, b.pos, t),
              .aim = lerp3(a.aim, b.aim, t),
              .up = lerp3(a.up, b.up, t),
              .grip = lerp(a.grip, b.grip, t),
              .off_grip = lerp(a.off_grip, b.off_grip, t),
              .hand_pull = lerp(a.hand_pull, b.hand_pull, t),
              .hand_off = lerp3(a.hand_off, b.hand_off, t),
              .off_pull = lerp(a.off_pull, b.off_pull, t),
              .off_off = lerp3(a.off_off, b.off_off, t)};
}

Torso mix(const Torso& a, const Torso& b, double t) {
  Torso out;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = lerp(a[i], b[i], t);
  return out;
}

// ---- Time functions ----

double clamp01(double x) { return js::min(js::max(x, 0.0), 1.0); }

// Maps a..b onto 0..1 and passes the result through pose::smooth; a must differ from b.
double ramp(double x, double a, double b) { return pose::smooth((x - a) / (b - a)); }

// Example: pulse(0.4, 0.25, 0.5, 0.8) is on the rising side and gives smooth(0.15 / 0.25) =
// smooth(0.6). At or beyond either end it is exactly 0.
double pulse(double x, double a, double m, double b) {
  if (x <= a || x >= b) return 0.0;
  if (x < m) return pose::smooth((x - a) / (m - a));
  return 1 - pose::smooth((x - m) / (b - m));
}

// The interval is taken as at least 0.2. For example, 0.5 s after a shot with interval 2 gives
// 0.25, but with interval 0.1 it gives 0.5 / 0.2 = 2.5, clamped to 1.
double shot_phase(const CombatInput& in) {
  if (!std::isfinite(in.since_shot)) return 1.0;
  return clamp01(in.since_shot / js::max(in.interval, 0.2));
}

// After a recent blow, the cycle counts from the blow and adds a whole number taken from the
// blow's time, plus 0.25. At since_blow 0 the phase is 0.25, the blow point of swing_value.
// Otherwise it runs on the clock, shifted by id / TAU so units swing out of step. The threshold
// uses the raw interval, while the division uses at least 0.3.
double swing_cycle(const CombatInput& in) {
  if (in.since_blow < 2.5 * in.interval) {
    return in.since_blow / js::max(in.interval, 0.3) + std::floor(3.7 * (in.time - in.since_blow)) + 0.25;
  }
  return in.time / js::max(in.interval, 0.3) + in.id / pose::TAU;
}

double swing_value(double h) {
  // Past 0.85 the next wind-up opens, taken at h - 1, so the curve runs on
  // into the next turn without a step.
  if (h > 0.85) return -ramp(h - 1, -0.1, 0.17);
  // s2 carries the wind-up from -0.1 to 0.17, and s1 the snap to the blow from 0.17 to 0.25. s1 -
  // s2 (1 - s1) is -s2 while s1 is 0 and 1 once s1 is 1. The outer factor fades it back over
  // 0.38..0.80.
  const double s1 = ramp(h, 0.17, 0.25);
  const double s2 = ramp(h, -0.1, 0.17);
  return (1 - ramp(h, 0.38, 0.80)) * (s1 - s2 * (1 - s1));
}

double idle_sway(const CombatInput& in) {
  // When walking with a stride, the sway runs at full amplitude twice per stride cycle. Otherwise
  // it is a slow 0.15 sway whose phase depends on id.
  if (in.state == 1 && in.stride) return js::sin(2 * *in.stride);
  return 0.15 * js::sin(1.6 * in.time + 1.7 * in.id);
}

template <class V>
V track_at(std::span<const Key<V>> keys, double x) {
  if (x <= keys.front().at) return keys.front().value;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (keys[i].at > x) {
      const auto& a = keys[i - 1];
      return mix(a.value, keys[i].value, pose::smooth((x - a.at) / (keys[i].at - a.at)));
    }
  }
  return keys.back().value;
}
// The template is defined in this file, so only these two instantiations exist to link against.
template Hold track_at<Hold>(std::span<const Key<Hold>>, double);
template Torso track_at<Torso>(std::span<const Key<Torso>>, double);

// ---- Operations ----

void apply_torso(PoseImage& pose, const Body& body, const Torso& values) {
  // The first three values go to the root's three channels. The two head values are written only
  // when the rig has a torso joint.
  for (std::size_t i = 0; i < 3; ++i) sk::write_slot(pose, body.rig.root.codes[i], values[i]);
  if (body.rig.torso) {
    sk::write_slot(pose, body.rig.torso->codes[0], values[3]);
    sk::write_slot(pose, body.rig.torso->codes[1], values[4]);
  }
}

// Mounted rigs keep their legs. brace moves hips and knees that fraction of the way toward fixed
// angles and sets the ankles outright, so brace 0.5 takes a hip at 0 halfway to 0.26.
void stance(PoseImage& pose, const Body& body, double brace, double kneel) {
  if (body.rig.mounted) return;
  const auto toward = [&](pose::Ch c, double target, double by) {
    pose::set(pose, c, pose::ch(pose, c) + (target - pose::ch(pose, c)) * by);
  };
  if (brace > 0) {
    toward(pose::Ch::leg1_hip, 0.26, brace);
    toward(pose::Ch::leg2_hip, -0.32, brace);
    toward(pose::Ch::leg1_knee, 0.14, brace);
    toward(pose::Ch::leg2_knee, 0.22, brace);
    pose::set(pose, pose::Ch::leg1_ankle, -0.12 * brace);
    pose::set(pose, pose::Ch::leg2_ankle, 0.1 * brace);
  }
  const auto& r = body.rig;
  if (kneel > 0 && r.point1 && r.point12 && r.point53) {
    const V3 &hip = *r.point1, &knee = *r.point12, &ankle = *r.point53;
    const double thigh = vec::length(vec::sub(hip, knee));
    const double shin = vec::length(vec::sub(knee, ankle));
    // The hip drops by enough that the thigh plus 0.035 scale fits below it. The hip angle -a and
    // knee angle +a cancel along the shin, so thigh·k plus shin plus ankle height fits the lowered
    // hip. For a hip at 0.9, thigh 0.42, shin 0.4, ankle 0.08 and scale 1: drop 0.445, k ≈ -0.06,
    // a ≈ 1.63. The clamp keeps acos defined.
    const double drop = js::max(0.0, hip[1] - thigh - 0.035 * body.scale);
    const double k = js::min(js::max((hip[1] - drop - shin - ankle[1]) / thigh, -1.0), 1.0);
    const double a = js::acos(k);
    pose::set(pose, pose::Ch::hip_drop, -drop * kneel);
    pose::set(pose, pose::Ch::leg1_ankle, 0.8 * kneel);
    pose::set(pose, pose::Ch::leg2_ankle, 0.0);
    toward(pose::Ch::leg1_hip, 0.05, kneel);
    toward(pose::Ch::leg2_hip, -a, kneel);
    toward(pose::Ch::leg1_knee, 1.52, kneel);
    toward(pose::Ch::leg2_knee, a, kneel);
  }
}

std::optional<sk::Placed> hold_weapon(PoseImage& pose, const Body& body, const Hold& hold,
                                      const std::array<V3, 2>& poles) {
  // weapon_in_hand is true only when the rig has a weapon, so the dereference that follows always
  // has a value.
  if (!body.weapon_in_hand) return std::nullopt;
  const sk::Weapon& weapon = *body.rig.weapon;
  // Hold positions are in scale units relative to the right shoulder, so the same hold fits any
  // body size.
  const V3 grip = vec::add(vec::scale(hold.pos, body.scale), body.shoulder);
  const sk::Placed placed =
      sk::place_weapon(weapon, grip, turned(pose, body, hold.aim), turned(pose, body, hold.up), pose);
  // A weapon without an axis is placed but the hands are left as the motion pose put them.
  if (!weapon.axis) return placed;
  const V3 far = placed.at(weapon.axis->b);
  // poles[0] bends the right arm (arm_a) and poles[1] the left. Each hand's pull target is the
  // placed far end of the axis plus its own offset, also in scale units.
  if (body.rig.arm_a) {
    hand_on_weapon(pose, *body.rig.arm_a, *weapon.axis, placed, poles[0], hold.grip, hold.hand_pull,
                   vec::add(far, vec::scale(hold.hand_off, body.scale)));
  }
  if (body.rig.arm_b) {
    hand_on_weapon(pose, *body.rig.arm_b, *weapon.axis, placed, poles[1], hold.off_grip, hold.off_pull,
                   vec::add(far, vec::scale(hold.off_off, body.scale)));
  }
  return placed;
}

// Only the right arm moves. The hand is posed so that the item it carries takes the given
// direction, then the arm is solved to reach it.
void wield_hand(PoseImage& pose, const Body& body, const V3& grip, const V3& forward, const V3& up,
                const V3& pole) {
  if (!body.rig.arm_a) return;
  const sk::Arm& arm = *body.rig.arm_a;
  const V3 target = vec::add(vec::scale(grip, body.scale), body.shoulder);
  const sk::Placed placed =
      sk::wield_from(arm, target, turned(pose, body, forward), turned(pose, body, up), pole);
  sk::solve_arm(arm, sk::ArmGoal::from_placed(placed), pose);
}

// Keeps the weapon where the motion pose left it. Each hand is moved to the point on the axis
// nearest its own rest position, so this must run after the motion pose has set the weapon joint.
void hold_rest(PoseImage& pose, const Body& body) {
  if (!body.rig.weapon) return;
  const sk::Weapon& weapon = *body.rig.weapon;
  if (!body.weapon_in_hand || !weapon.axis) return;
  const sk::Placed placed{.m = weapon.joint.rot(pose), .t = weapon.joint.pos, .pivot = weapon.joint.pos};
  const auto take = [&](const std::optional<sk::Arm>& arm, const V3& pole) {
    if (!arm) return;
    const double t = weapon.axis->along(arm->hand.pos);
    sk::solve_arm(*arm, sk::ArmGoal::from_placed(sk::grip_at(*arm, *weapon.axis, placed, pole, t)), pose);
  };
  take(body.rig.arm_a, V3{-0.5, -1, -0.3});
  take(body.rig.arm_b, V3{0.4, -1, -0.2});
}

// Returns none without the left arm. r turns the weapon's own axis frame onto the aim/up frame,
// and the translation channels get offsets from the joint's rest position. A zero hold.pos puts
// the grip 0.93 of the left arm's reach along the aim, 0.01 scale below the left shoulder. sway
// moves only the height.
std::optional<sk::Placed> place_bow(PoseImage& pose, const Body& body, const Hold& hold, double sway) {
  if (!body.weapon_in_hand || !body.rig.arm_b) return std::nullopt;
  const sk::Weapon& weapon = *body.rig.weapon;
  const sk::Arm& left = *body.rig.arm_b;
  const V3 aim = turned(pose, body, hold.aim);
  const sk::M3 target = sk::M3::frame(aim, turned(pose, body, hold.up));
  const sk::M3 own = weapon.axis ? weapon.axis->frame() : sk::M3::identity();
  const sk::M3 r = target * own.transposed();
  weapon.joint.set(pose, r);
  V3 at;
  if (vec::dot(hold.pos, hold.pos) > 0) {
    at = vec::add(vec::scale(hold.pos, body.scale), body.off_shoulder);
  } else {
    const double reach = vec::length(vec::sub(left.fore.pos, left.upper.pos)) +
                         vec::length(vec::sub(left.hand.pos, left.fore.pos));
    at = vec::add(vec::add(body.off_shoulder, V3{0, -0.01 * body.scale, 0}), vec::scale(aim, 0.93 * reach));
  }
  const V3& rest = weapon.joint.pos;
  sk::write_slot(pose, weapon.mount[0], at[0] - rest[0]);
  sk::write_slot(pose, weapon.mount[1], at[1] + sway - rest[1]);
  sk::write_slot(pose, weapon.mount[2], at[2] - rest[2]);
  return sk::Placed{.m = r, .t = at, .pivot = rest};
}

}  // namespace render::combat
