// Motion and action poses: breathing, strides, riders and mounts, archers,
// firearms, melee blows and the work of gatherers and builders.

#include <array>
#include <cmath>

#include "data/src/util/js.hpp"
#include "data/src/util/js_atan.hpp"
#include "data/src/util/math.hpp"
#include "render/src/pose.hpp"

namespace render::pose {

namespace js = data::util::js;

namespace {
using ::data::util::math::PI;
}  // namespace

// ---- Shared helpers ----

double smooth(double u) {
  // Clamps u to [0, 1], then applies the cubic ease (3 − 2x)·x², so the ends are flat; u = 0.25
  // gives 2.5 · 0.0625 = 0.15625, u = 0.5 gives 0.5, and any u ≤ 0 or ≥ 1 gives 0 or 1.
  const double x = js::min(js::max(u, 0.0), 1.0);
  return (3 - 2 * x) * x * x;
}

// Rounds toward minus infinity, so negative inputs still land in [0, 1): frac(-0.25) = 0.75. Every
// cycle fraction in this file relies on that.
double frac(double x) { return x - std::floor(x); }

// Subtracts the nearest whole number of turns, which puts the angle in about [-π, π]; for a = 7,
// round(7 / TAU) = 1 and the result is 7 − TAU ≈ 0.717.
double wrap_angle(double a) { return a - TAU * js::round(a / TAU); }

// Keeps only the positive half of the sine wave and raises it to p. The result is 0 for half of
// each cycle, and a larger p gives a narrower peak.
double pulse(double x, double p) { return js::pow(js::max(js::sin(x), 0.0), p); }

// Strides per time unit are 6 × speed, clamped to [7, 19]: speed 0.5 gives 7, speed 2 gives 12 and
// speed 4 gives 19.
double cadence(double speed) { return js::min(js::max(6 * speed, 7.0), 19.0); }

// The rate is floored at 0.3 before dividing, so a zero or negative rate gives TAU / 0.3 instead
// of dividing by zero.
double strike_beat_rate(double rate) { return TAU / js::max(rate, 0.3); }

namespace {

// A model head name and the arm style it uses. The callers read the style's swing1, swing2, bend1
// and bend2.
struct StyleRow {
  std::string_view name;
  Style style;
};

// Rows of one arm style share their numbers.
constexpr Style SPY{0.06, 0.04, 0.02, 0.02};
constexpr Style POLE{0.16, 0.1, 0.04, 0.1};
constexpr Style BLADE{0.16, 0.1, 0.06, 0.1};
constexpr Style CART{0.14, 0.45, 0.05, 0.3};

// style() searches these rows in order for the model text before its first '_', and the first
// equal name wins.
constexpr StyleRow STYLES[] = {
    {"spy", SPY},
    {"impi", POLE},
    {"spear", POLE},
    {"phalanx", POLE},
    {"pikeman", POLE},
    {"elitePikeman", POLE},
    {"sword", BLADE},
    {"samurai", BLADE},
    {"berserker", BLADE},
    {"krisWarrior", BLADE},
    {"landsknecht", BLADE},
    {"krabiKrabong", BLADE},
    {"eagleWarrior", BLADE},
    {"beninWarrior", BLADE},
    {"daimyoSamurai", BLADE},
    {"jaguarWarrior", BLADE},
    {"citizen", {0.35, 0.5, 0.2, 0.3}},
    {"caravan", CART},
    {"smuggler", CART},
    {"gunrunner", CART},
    {"baggageCart", CART},
    {"merchant", {0.12, 0.45, 0.05, 0.3}},
    {"agitator", {0.15, 0.45, 0.05, 0.3}},
    {"secretAgent", {0.15, 0.45, 0.05, 0.25}},
    {"insurgent", {0.06, 0.45, 0.02, 0.25}},
    {"operative", {0.15, 0.03, 0.05, 0}},
    {"comrade", {0.12, 0.08, 0.05, 0.04}},
    {"revolutionary", {0.15, 0.08, 0.05, 0.04}},
    {"lookout", {0.03, 0.4, 0.02, 0.2}},
    {"spotter", {0.03, 0.03, 0.02, 0.02}},
    {"watchman", {0.06, 0.03, 0.02, 0.02}},
};

// Unlike STYLES, these groups are checked against the whole model string, not against the head
// before '_'.
constexpr std::array<std::string_view, 3> BOW_GROUP{"bow", "bowman", "archer"};
constexpr std::array<std::string_view, 20> FIREARM_GROUP{
    "rifle",         "musket",        "sniper",      "rifleman",      "marksman",
    "skirmisher",    "arquebusier",   "crossbowman", "mechInfantry",  "sharpshooter",
    "machineGunner", "assaultGunner", "bazooka",     "atRifle",       "atMissile",
    "arbalest",      "commando",      "mgun",        "specialForces", "eliteSpecialForces"};
constexpr std::array<std::string_view, 4> PIKE_GROUP{"elitePikeman", "phalanx", "pikeman", "spear"};
// ANTI_TANK, AUTOMATIC and MUZZLE_LOADER are disjoint subsets of FIREARM_GROUP. simple_fighting
// uses them to pick the torso twist of a shot.
constexpr std::array<std::string_view, 3> ANTI_TANK{"bazooka", "atRifle", "atMissile"};
constexpr std::array<std::string_view, 3> AUTOMATIC{"mgun", "machineGunner", "assaultGunner"};
constexpr std::array<std::string_view, 3> MUZZLE_LOADER{"musket", "skirmisher", "arquebusier"};

// The values every pose reads.
struct Common {
  // t is the time, sd the seed, rate the cadence, phi the stride phase in radians and c that phase
  // as a fraction of one cycle in [0, 1).
  double t, sd, rate, phi, c;
  // Model flags are worked out once per pose. Sway also holds for the "scholar" model.
  bool bow, firearm, pike, citizen, sway;
};

// If no stride is given, the phase is 1.7·seed + rate·time, which puts units with different seeds
// out of step. For seed 0, speed 2 and time 1: rate 12, phi 12, c = frac(12 / TAU) ≈ 0.91.
Common common_of(const PoseArgs& a) {
  Common k{};
  k.t = a.time;
  k.sd = a.seed;
  k.rate = cadence(a.speed);
  k.phi = a.stride ? *a.stride : 1.7 * a.seed + k.rate * a.time;
  k.c = frac(k.phi / TAU);
  k.bow = in_bow_group(a.model);
  k.firearm = in_firearm_group(a.model);
  k.pike = in_pike_group(a.model);
  k.citizen = is_citizen_figure(a.model);
  k.sway = k.bow || k.firearm || a.model == "scholar";
  return k;
}

// Clears the image and sets the secondary sway.
void opening(PoseImage& out, const Common& k) {
  // Each stage sets only some channels, so this zeroing is what leaves every channel a stage does
  // not touch at rest.
  out.fill(0.0f);
  set(out, Ch::sway1, 0.1 * js::sin(3 * k.t + 1.7 * k.sd));
  set(out, Ch::sway2, 0.3 * js::sin(3 * k.t + 1.7 * k.sd - 1.1));
}

// Pike bearers hold the first arm still, fixed per unit.
void pike_hold(PoseImage& out, const Common& k) {
  set(out, Ch::arm1_shoulder, 0.02 * js::sin(2.399 * k.sd));
  set(out, Ch::arm1_elbow, 0.0);
  set(out, Ch::spine_lean, 0.0);
  set(out, Ch::spine_turn, 0.0);
}

// A glance (or a dip): rising from start to peak, falling back by end.
double glance(double q, double start, double peak, double end) {
  // The curve is 0 at exactly q = start and for any q at or past end. For instance q = 0.04 with
  // (0, 0.08, 0.2) gives smooth(0.5) = 0.5.
  if (q > start && q < peak) return smooth((q - start) / (peak - start));
  if (q >= peak && q < end) return 1 - smooth((q - peak) / (end - peak));
  return 0.0;
}

// ---- motion_pose stages ----

void mount_gait(PoseImage& out, const Common& k, double speed) {
  // g blends walk into gallop: it is 0 at speed 2.4 or below and 1 at 3.0 or above. The leg
  // offsets switch at g = 0.5 (speed 2.7), while the stride shape blends smoothly.
  const double g = smooth((speed - 2.4) / 0.6);
  // These are phase offsets per mount leg, as fractions of a cycle added to c. The walk pairs legs
  // diagonally, and the gallop spreads them apart.
  static constexpr double WALK[4] = {0, 0.5, 0.5, 0};
  static constexpr double GALLOP[4] = {0.6, 0.48, 0.1, 0};
  const double* offsets = g <= 0.5 ? WALK : GALLOP;
  for (int leg = 0; leg < 4; ++leg) {
    // The stance shortens and the hip range and knee lift grow with g. The knee's sign flips for
    // the back legs (leg 2 and above: −0.7) against the front legs (0.9).
    const Leg l = stride_leg(frac(k.c + offsets[leg]), 0.5 - 0.15 * g, -(0.25 * g + 0.45), 0.2 * g + 0.4,
                             0.3 * g + 1, 0.12);
    set(out, mount_hip(leg), l.hip);
    set(out, mount_knee(leg), l.knee * (leg < 2 ? 0.9 : -0.7));
  }
  // A gallop pitches the body once per stride and a walk twice.
  const double p2 = g > 0.5 ? k.phi : 2 * k.phi;
  set(out, Ch::mount_pitch, js::sin(p2) * (0.06 * g + 0.06));
  set(out, Ch::mount_head, 0.12 * js::sin(0.5 * k.phi + 1) + 0.35 * g + 0.25);
}

// The shoulder swing amplitudes and elbow bends of both arms, taken from the model's Style or from
// defaults.
struct Arms {
  double swing1, swing2, bend1, bend2;
};

// Legs follow stride_leg on the c cycle, and the arms swing against the legs. A mounted rider
// instead holds the reins and leaves the legs to mount_gait.
void motion_moving(PoseImage& out, const PoseArgs& a, const Common& k, const Arms& arms) {
  // Rider arms stay near the reins with a small bob at twice the stride rate. A biped has no mount
  // legs, so it returns before mount_gait.
  if (a.mounted) {
    set(out, Ch::arm1_shoulder, 0.05 * js::sin(2 * k.phi) - 0.15);
    set(out, Ch::arm2_shoulder, 0.05 * js::sin(2 * k.phi) - 0.2);
    set(out, Ch::arm1_elbow, -0.6);
    set(out, Ch::arm2_elbow, -0.7);
    if (a.biped) return;
    mount_gait(out, k, a.speed);
    return;
  }
  // w blends walk into run: 0 at speed 1.2 or below, 1 at 1.8 or above.
  const double w = smooth((a.speed - 1.2) / 0.6);
  // d is the stance fraction of the cycle, 0.6 when walking down to 0.38 when running.
  const double d = 0.6 - 0.22 * w;
  // Distance per stride is speed ÷ (rate / TAU), scaled by d / 0.42 and capped at 0.95. For speed
  // 2 at rate 12: 2 / 1.91 ≈ 1.05, and with d = 0.38 this gives ≈ 0.95.
  const double len = js::min(a.speed / (k.rate / TAU) * d / 0.42, 0.95);
  // The hip limits come from asin of the scaled stride length. Capping the argument at 0.9 keeps
  // asin inside its domain for any speed.
  const double lo = -js::asin(js::min(0.55 * len, 0.9));
  const double hi = js::asin(js::min(0.45 * len, 0.9));
  const double kk = 0.55 * w + 0.95, k2 = 0.18 * w + 0.16;
  const Leg l1 = stride_leg(k.c, d, lo, hi, kk, k2);
  // The second leg runs half a cycle behind the first.
  const Leg l2 = stride_leg(frac(k.c + 0.5), d, lo, hi, kk, k2);
  set(out, Ch::leg1_hip, l1.hip);
  set(out, Ch::leg2_hip, l2.hip);
  set(out, Ch::leg1_knee, l1.knee);
  set(out, Ch::leg2_knee, l2.knee);
  // The arm swing lags the leg cycle by 0.06 of a cycle, and running widens it by up to 1.5×.
  const double cs = js::cos(TAU * (k.c - 0.06));
  set(out, Ch::arm1_shoulder, cs * arms.swing1 * (0.5 * w + 1));
  set(out, Ch::arm2_shoulder, cs * arms.swing2 * (0.5 * w + 1));
  // Each elbow bends more on its backswing (arm1 when cs < 0, arm2 when cs > 0). f raises the bend
  // to 2.6× at a full run.
  const double f = 1.6 * w + 1;
  set(out, Ch::arm1_elbow, -(arms.bend1 * f + 0.9 * arms.bend1 * f * js::max(-cs, 0.0)));
  set(out, Ch::arm2_elbow, -(arms.bend2 * f + 0.9 * arms.bend2 * f * js::max(cs, 0.0)));
  set(out, Ch::twist, k.sway ? 0.04 * js::sin(2 * k.phi) : 0.0);
  // The spine leans further forward as w grows and counter-turns against the arms. pike_hold comes
  // last, so it overrides arm1 and the spine set above.
  if (a.biped) {
    set(out, Ch::spine_lean, 0.02 * js::cos(2 * k.phi) + 0.1 * w + 0.05);
    set(out, Ch::spine_turn, -0.09 * cs);
    if (k.pike) pike_hold(out, k);
    return;
  }
  // A four-legged body without a rider still runs mount_gait after the pike hold.
  if (k.pike) pike_hold(out, k);
  mount_gait(out, k, a.speed);
}

// The melee swing value: -1 wound up, +1 at the blow, back to 0.
struct Swing {
  // x is the blow phase in radians, at 7 per time unit plus the seed. v is the swing value.
  double x, v;
  double n;  // blow counter
};

// c is the fraction of the current blow cycle. Values above 0.85 count as negative, so the wind-up
// starts before the cycle wraps. Traced: c = 0.05 gives v ≈ −0.58, c = 0.2 gives v ≈ −0.37, c =
// 0.3 gives v = 1, and from c = 0.8 on, v is 0.
Swing melee_swing(const Common& k) {
  Swing s{};
  s.x = 7 * k.t + k.sd;
  // n counts whole cycles. motion_fighting alternates overhead and side blows by its parity.
  s.n = std::floor(s.x / TAU);
  const double c = frac(s.x / TAU);
  const double c1 = c > 0.85 ? c - 1 : c;
  const double wind = smooth((c1 + 0.1) / 0.27);
  const double strike = smooth((c - 0.17) / 0.08);
  const double recover = smooth((c - 0.38) / 0.42);
  s.v = (strike - wind * (1 - strike)) * (1 - recover);
  return s;
}

// The mount rears with the blows.
void mount_rears(PoseImage& out, double x, const Common& k, double body_pitch) {
  set(out, Ch::mount1_hip, -0.5 * pulse(x, 2));
  set(out, Ch::mount1_knee, 0.7 * pulse(x, 2));
  set(out, Ch::mount2_hip, -0.5 * pulse(x + PI, 2));
  set(out, Ch::mount2_knee, 0.7 * pulse(x + PI, 2));
  set(out, Ch::mount_pitch, body_pitch);
  set(out, Ch::mount_head, 0.5 * js::sin(3 * k.t + 1.7 * k.sd));
}

// Pike bearers thrust only on the positive part of the swing. Other weapons map the whole swing
// onto a blow that alternates overhead and side. The legs brace as p grows.
void motion_fighting(PoseImage& out, const PoseArgs& a, const Common& k) {
  const Swing s = melee_swing(k);
  const double p = js::max(s.v, 0.0);
  // The elbow is set from the shoulder just written, so shoulder plus elbow stays 1.38 throughout
  // the thrust.
  if (k.pike) {
    set(out, Ch::arm1_shoulder, 0.3 - 0.85 * p);
    set(out, Ch::arm1_elbow, 1.38 - ch(out, Ch::arm1_shoulder));
    set(out, Ch::arm2_shoulder, -0.15 * p);
    set(out, Ch::spine_lean, 0.08 + 0.12 * p);
  } else {
    // h maps v from [-1, 1] onto [0, 1].
    const double h = (1 + s.v) / 2;
    // Even cycle counts give an overhead blow. For a negative n, fmod keeps the sign, so odd
    // values give −1 and still count as side blows.
    const bool overhead = std::fmod(s.n, 2.0) == 0;
    const double ka = overhead ? 1.75 : 1.2, kb = overhead ? -1.0 : -0.6;
    const double kd = overhead ? -0.45 : -0.6, ke = overhead ? 0.8 : 1.0;
    set(out, Ch::arm1_shoulder, ka * h + kb);
    set(out, Ch::arm2_shoulder, 0.15 * h - 0.25);
    set(out, Ch::arm1_elbow, 0.85 * h - 1);
    set(out, Ch::arm2_elbow, -0.5);
    set(out, Ch::spine_lean, 0.2 * h + 0.06);
    set(out, Ch::spine_turn, ke * h + kd);
  }
  set(out, Ch::leg1_hip, -0.3 - 0.15 * p);
  set(out, Ch::leg2_hip, 0.25 + 0.1 * p);
  set(out, Ch::leg1_knee, 0.25 + 0.15 * p);
  set(out, Ch::leg2_knee, 0.3);
  // A biped has no mount. Its part code is cleared, which hides its optional parts while fighting.
  if (a.biped) {
    set(out, Ch::part_code, 0.0);
    return;
  }
  // The mount's body pitch runs from −0.1 to 0.1 with a sharp cubic pulse at each blow.
  mount_rears(out, s.x, k, 0.2 * pulse(s.x, 3) - 0.1);
  // The rider's own leg channels are reset to 0, leaving the rearing to the mount channels.
  if (a.mounted) {
    for (const Ch c : {Ch::leg1_hip, Ch::leg2_hip, Ch::leg1_knee, Ch::leg2_knee}) set(out, c, 0.0);
  }
}

// ws is a weight shift in [-1, 1] with a period of about 9 time units. The clamp keeps it at one
// side whenever the sine's magnitude is at least 0.35, so it switches sides quickly. br is the
// breathing wave.
void motion_standing(PoseImage& out, const PoseArgs& a, const Common& k) {
  const double ws = 2 * smooth((js::sin(TAU * (0.37 * k.sd + 0.11 * k.t)) + 0.35) / 0.7) - 1;
  const double br = js::sin(1.6 * k.t + 1.7 * k.sd);
  // Only a figure on foot shifts its legs and arms. A mounted figure keeps the zeros from opening.
  if (!a.mounted) {
    set(out, Ch::leg1_hip, 0.05 * ws);
    set(out, Ch::leg2_hip, -0.05 * ws);
    set(out, Ch::leg1_knee, 0.12 * js::max(-ws, 0.0) + 0.03);
    set(out, Ch::leg2_knee, 0.12 * js::max(ws, 0.0) + 0.03);
    set(out, Ch::arm1_shoulder, 0.02 * ws + 0.03 * br);
    set(out, Ch::arm2_shoulder, 0.02 * ws - 0.03 * br);
    set(out, Ch::arm1_elbow, -0.08 - 0.03 * br);
    set(out, Ch::arm2_elbow, 0.03 * br - 0.08);
    set(out, Ch::twist, 0.012 * br);
  }
  if (a.biped) {
    // q repeats about every 14.3 time units. The figure glances one way at its start and the other
    // way halfway through.
    const double q = frac(0.61 * k.sd + 0.07 * k.t);
    const double g1 = glance(q, 0, 0.08, 0.2);
    const double g2 = glance(q, 0.5, 0.58, 0.7);
    set(out, Ch::spine_lean, 0.012 * br + 0.015);
    set(out, Ch::spine_turn, 0.22 * (g1 - g2) + 0.02 * ws);
    if (k.pike) pike_hold(out, k);
    return;
  }
  // The mount dips its head now and then. st is a sine raised to the 24th power, so the front-leg
  // paw is a short, rare spike.
  const double dip = glance(frac(0.3 * k.sd + 0.05 * k.t), 0, 0.1, 0.3);
  set(out, Ch::mount_pitch, 0.05 * js::sin(0.9 * k.t + 1.7 * k.sd) + 0.08 * dip);
  set(out, Ch::mount_head, 0.3 * js::sin(1.7 * k.t + 1.7 * k.sd));
  const double st = js::pow(js::max(js::sin(0.9 * k.t + 5.1 * k.sd), 0.0), 24);
  set(out, Ch::mount1_hip, -0.28 * st);
  set(out, Ch::mount1_knee, 0.5 * st);
  set(out, Ch::mount4_hip, 0.06 * ws);
  set(out, Ch::mount4_knee, -0.15 * js::max(ws, 0.0));
  if (k.pike) pike_hold(out, k);
}

// ---- pose_for stages ----

void simple_moving(PoseImage& out, const PoseArgs& a, const Common& k, const Arms& arms) {
  // Works on phi directly, with no stance fraction. The legs are mirror images and each knee bends
  // on its own half of the cycle.
  const double s = js::sin(k.phi), co = js::cos(k.phi);
  set(out, Ch::leg1_hip, -0.62 * s);
  set(out, Ch::leg2_hip, 0.62 * s);
  set(out, Ch::leg1_knee, 0.95 * js::max(co, 0.0));
  set(out, Ch::leg2_knee, 0.95 * js::max(-co, 0.0));
  set(out, Ch::arm1_shoulder, arms.swing1 * s);
  set(out, Ch::arm2_shoulder, -arms.swing2 * s);
  set(out, Ch::arm1_elbow, -(arms.bend1 + 1.4 * arms.bend1 * js::max(-s, 0.0)));
  set(out, Ch::arm2_elbow, -(arms.bend2 + 1.4 * arms.bend2 * js::max(s, 0.0)));
  set(out, Ch::twist, k.sway ? 0.035 * js::sin(2 * k.phi) : 0.0);
  set(out, Ch::mount1_hip, -0.5 * s);
  set(out, Ch::mount2_hip, 0.5 * s);
  set(out, Ch::mount3_hip, 0.45 * s);
  set(out, Ch::mount4_hip, -0.45 * s);
  set(out, Ch::mount1_knee, 0.85 * js::max(co, 0.0));
  set(out, Ch::mount4_knee, -0.6 * js::max(co, 0.0));
  set(out, Ch::mount2_knee, 0.85 * js::max(-co, 0.0));
  set(out, Ch::mount3_knee, -0.6 * js::max(-co, 0.0));
  set(out, Ch::mount_pitch, 0.07 * js::sin(2 * k.phi));
  set(out, Ch::mount_head, 0.35 * js::sin(0.5 * k.phi + 1));
  // The lean and counter-turn apply only to bipeds. pike_hold then overrides arm1 and the spine.
  if (a.biped) {
    set(out, Ch::spine_lean, 0.05);
    set(out, Ch::spine_turn, -0.08 * s);
  }
  if (k.pike) pike_hold(out, k);
}

// Draw and release of a bow over one shot cycle w (0..1).
void bow_cycle(PoseImage& out, double w) {
  // The draw eases in over the first half, holds from 0.5 to 0.68 and falls linearly to 0 by 0.72
  // (w = 0.7 gives 0.5). After that it stays 0.
  double draw = 0;
  if (w < 0.5) {
    draw = smooth(2 * w);
  } else if (w < 0.68) {
    draw = 1;
  } else if (w < 0.72) {
    draw = (0.72 - w) / 0.04;
  }
  // release stays 1 until the loose at 0.72, drops to 0 until 0.85, then eases back to 1 by the
  // cycle's end. bow_release therefore shows 1 − release only after the shot.
  double release = 0;
  if (w < 0.72) {
    release = 1;
  } else if (w >= 0.85) {
    release = smooth((w - 0.85) / 0.15);
  }
  bow_pose(draw, release, out);
  set(out, Ch::spine_turn, -0.25);
  set(out, Ch::spine_lean, -0.04 * draw);
}

void simple_fighting(PoseImage& out, const PoseArgs& a, const Common& k) {
  const double x = 7 * k.t + k.sd;
  // kp is a narrow cubic pulse, one per blow cycle of x, that drives the recoil or blow of every
  // branch.
  const double kp = pulse(x, 3);
  if (k.bow) {
    bow_cycle(out, frac(frac(x / TAU) + 1));
  } else if (k.firearm) {
    // Each firearm model is in at most one of the three lists, so the order of these overrides
    // never matters. Automatic weapons jitter fast at 38 per time unit instead of following kp.
    const bool automatic = one_of(a.model, AUTOMATIC);
    double twist = -0.2 * kp;
    if (one_of(a.model, ANTI_TANK)) twist = -0.14 * kp;
    if (automatic) twist = 0.025 * js::sin(38 * k.t + k.sd) - 0.03;
    if (one_of(a.model, MUZZLE_LOADER)) twist = 0.75 - 0.2 * kp;
    set(out, Ch::twist, twist);
    set(out, Ch::spine_lean, automatic ? 0.059 : 0.08 - 0.07 * kp);
    set(out, Ch::spine_turn, -0.12);
  } else if (k.pike) {
    set(out, Ch::arm1_shoulder, 0.3 - 0.8 * pulse(x, 2));
    set(out, Ch::arm1_elbow, 1.38 - ch(out, Ch::arm1_shoulder));
    set(out, Ch::arm2_shoulder, -0.12 * kp);
  } else {
    set(out, Ch::arm1_shoulder, 1.45 * kp - 0.75);
    set(out, Ch::arm2_shoulder, -0.15 * kp);
    set(out, Ch::arm1_elbow, 0.8 * kp - 0.9);
    set(out, Ch::arm2_elbow, -0.25 - 0.2 * kp);
    set(out, Ch::spine_lean, 0.22 * kp + 0.04);
    set(out, Ch::spine_turn, 0.85 * kp - 0.4);
  }
  set(out, Ch::leg1_hip, -0.35 * kp);
  set(out, Ch::leg2_hip, 0.25 * kp);
  set(out, Ch::leg1_knee, 0.3 * kp);
  set(out, Ch::leg2_knee, 0.4 * kp);
  // The mount channels are set even for bipeds and unmounted figures.
  mount_rears(out, x, k, 0.2 * kp - 0.1);
}

// Raise, strike, pause over one cycle c of a tool or a load.
double tool_swing(double c) {
  // The tool rises over 0 to 0.58, drops over 0.58 to 0.7 and then rests at 0 until the cycle
  // ends; c = 0.64 gives 1 − smooth(0.5) = 0.5.
  if (c < 0.58) return smooth(c / 0.58);
  if (c < 0.7) return 1 - smooth((c - 0.58) / 0.12);
  return 0.0;
}

// The load is heaved on a tool_swing cycle at 1.6 per time unit, offset per unit by its seed. The
// legs hold a fixed braced stance.
void citizen_carrying(PoseImage& out, const Common& k) {
  const double sw = tool_swing(frac(1.6 * k.t + 0.37 * k.sd));
  set(out, Ch::arm1_shoulder, -1.15 * sw - 0.85);
  set(out, Ch::arm1_elbow, -1.05 * sw - 0.35);
  set(out, Ch::arm2_shoulder, -0.75);
  set(out, Ch::arm2_elbow, -0.55);
  set(out, Ch::spine_lean, 0.42 - 0.12 * sw);
  set(out, Ch::spine_turn, 0.12 - 0.27 * sw);
  set(out, Ch::leg1_hip, -0.3);
  set(out, Ch::leg2_hip, 0.25);
  set(out, Ch::leg1_knee, 0.35);
  set(out, Ch::leg2_knee, 0.45);
}

// The arm pumps on a squared pulse at 8 per time unit while the second arm sways with the sine.
void plain_carrying(PoseImage& out, const Common& k) {
  const double x = 8 * k.t + k.sd;
  const double p = pulse(x, 2);
  set(out, Ch::arm1_shoulder, 0.8 * p - 0.4);
  set(out, Ch::arm1_elbow, 0.6 * p - 0.7);
  set(out, Ch::arm2_shoulder, 0.15 * js::sin(x));
  set(out, Ch::spine_lean, 0.06 * p + 0.32);
  set(out, Ch::spine_turn, 0.15 * p - 0.1);
}

// One row of the civilian tool-swing table: each channel is base + slope * sw.
struct ToolRow {
  // The task number this row serves, and the cycle rate of its swing per time unit.
  int task;
  double speed;
  struct Channel {
    Ch c;
    double base;
    double slope;
  };
  std::array<Channel, 10> channels;
};

// Rows for tasks 3, 4 and 5. With task 4 at sw = 1, arm1_shoulder is −0.5 − 1.8 = −2.3.
constexpr ToolRow TOOL_ROWS[] = {
    {3,
     0.7,
     {{{Ch::leg1_hip, -0.25, 0},
       {Ch::leg2_hip, 0.2, 0},
       {Ch::leg1_knee, 0.25, 0},
       {Ch::leg2_knee, 0.2, 0},
       {Ch::arm1_shoulder, -0.3, -1.15},
       {Ch::arm2_shoulder, -0.4, -0.9},
       {Ch::arm1_elbow, -0.1, -0.65},
       {Ch::arm2_elbow, -0.2, -0.5},
       {Ch::spine_lean, 0.62, -0.3},
       {Ch::spine_turn, 0.1, -0.22}}}},
    {4,
     0.95,
     {{{Ch::leg1_hip, -0.28, 0},
       {Ch::leg2_hip, 0.22, 0},
       {Ch::leg1_knee, 0.18, 0},
       {Ch::leg2_knee, 0.12, 0},
       {Ch::arm1_shoulder, -0.5, -1.8},
       {Ch::arm2_shoulder, -0.45, -1.55},
       {Ch::arm1_elbow, -0.15, -0.85},
       {Ch::arm2_elbow, -0.25, -0.65},
       {Ch::spine_lean, 0.45, -0.39},
       {Ch::spine_turn, 0.35, -0.75}}}},
    {5,
     0.75,
     {{{Ch::leg1_hip, -0.32, 0},
       {Ch::leg2_hip, 0.25, 0},
       {Ch::leg1_knee, 0.35, -0.2},
       {Ch::leg2_knee, 0.3, -0.2},
       {Ch::arm1_shoulder, -0.3, -2.25},
       {Ch::arm2_shoulder, -0.3, -2},
       {Ch::arm1_elbow, -0.08, -0.77},
       {Ch::arm2_elbow, -0.15, -0.65},
       {Ch::spine_lean, 0.6, -0.6},
       {Ch::spine_turn, 0.15, -0.35}}}},
};

// The first row whose task matches writes all ten of its channels and returns. Task 6 hammers,
// task 9 carries, and any other task only swings the arms a little.
void citizen_working(PoseImage& out, const PoseArgs& a, const Common& k) {
  for (const auto& row : TOOL_ROWS) {
    if (row.task != a.task) continue;
    const double sw = tool_swing(frac(row.speed * k.t + 0.37 * k.sd));
    for (const auto& [c, base, slope] : row.channels) set(out, c, base + slope * sw);
    return;
  }
  if (a.task == 6) {
    const double sx = js::sin(3 * k.t + k.sd);
    set(out, Ch::arm1_shoulder, 0.35 * sx - 0.4);
    set(out, Ch::arm2_shoulder, -0.4 - 0.35 * sx);
    set(out, Ch::arm1_elbow, -0.3 - 0.15 * sx);
    set(out, Ch::arm2_elbow, 0.15 * sx - 0.3);
    set(out, Ch::spine_lean, 0.15 * sx + 0.25);
  } else if (a.task == 9) {
    citizen_carrying(out, k);
  } else {
    const double sx = js::sin(2 * k.t + k.sd);
    set(out, Ch::arm1_shoulder, 0.15 * sx);
    set(out, Ch::arm2_shoulder, -0.15 * sx);
  }
}

// The working poses of other models, one per task: a two-handed swing (3),
// chopping (4), hacking (5), hammering (6); any other task sways a little.
void plain_swinging(PoseImage& out, const Common& k) {
  const double x = 3.2 * k.t + k.sd;
  set(out, Ch::arm1_shoulder, 0.5 * js::sin(x) + 0.2);
  set(out, Ch::arm2_shoulder, 0.5 * js::sin(x + 0.6) + 0.1);
  set(out, Ch::arm1_elbow, -0.4 - 0.3 * js::sin(x));
  set(out, Ch::arm2_elbow, -0.4 - 0.3 * js::sin(x + 0.6));
  set(out, Ch::leg1_knee, 0.1 * js::sin(x) + 0.25);
  set(out, Ch::leg2_knee, 0.1 * js::sin(x) + 0.25);
  set(out, Ch::spine_lean, 0.1 * js::sin(x) + 0.55);
  set(out, Ch::spine_turn, 0.2 * js::sin(x + 0.3));
}

void plain_chopping(PoseImage& out, const Common& k) {
  // The second arm follows the first at a fraction of its angle. The two are read back with ch, so
  // arm1 must be set before arm2.
  const double p = pulse(5.5 * k.t + k.sd, 2);
  set(out, Ch::arm1_shoulder, 1.5 * p - 0.9);
  set(out, Ch::arm1_elbow, 0.9 * p - 1.0);
  set(out, Ch::arm2_shoulder, 0.4 * ch(out, Ch::arm1_shoulder));
  set(out, Ch::arm2_elbow, 0.5 * ch(out, Ch::arm1_elbow));
  set(out, Ch::spine_lean, 0.3 * p + 0.1);
  set(out, Ch::spine_turn, 0.8 * p - 0.45);
  set(out, Ch::leg1_hip, -0.25);
  set(out, Ch::leg2_hip, 0.2);
  set(out, Ch::leg1_knee, 0.15);
  set(out, Ch::leg2_knee, 0.1);
}

void plain_hacking(PoseImage& out, const Common& k) {
  // A cubic pulse at 4.2 per time unit gives sharper, slower hacks than chopping. The second arm
  // again copies the first at a fraction, so arm1 is set first.
  const double p = pulse(4.2 * k.t + k.sd, 3);
  set(out, Ch::arm1_shoulder, 1.7 * p - 1.0);
  set(out, Ch::arm1_elbow, p - 1.1);
  set(out, Ch::arm2_shoulder, 0.3 * ch(out, Ch::arm1_shoulder));
  set(out, Ch::arm2_elbow, 0.5 * ch(out, Ch::arm1_elbow));
  set(out, Ch::spine_lean, 0.4 * p + 0.12);
  set(out, Ch::spine_turn, 0.25 * p - 0.15);
  set(out, Ch::leg1_hip, -0.3);
  set(out, Ch::leg2_hip, 0.22);
  set(out, Ch::leg1_knee, 0.15 * p + 0.25);
  set(out, Ch::leg2_knee, 0.15);
}

void plain_hammering(PoseImage& out, const Common& k) {
  const double sx = js::sin(3 * k.t + k.sd);
  set(out, Ch::arm1_shoulder, 0.35 * sx);
  set(out, Ch::arm2_shoulder, -0.35 * sx);
  set(out, Ch::arm1_elbow, -0.3 - 0.15 * sx);
  set(out, Ch::arm2_elbow, 0.15 * sx - 0.3);
  set(out, Ch::spine_lean, 0.12 * sx + 0.2);
}

void plain_swaying(PoseImage& out, const Common& k) {
  const double sx = js::sin(2 * k.t + k.sd);
  set(out, Ch::arm1_shoulder, 0.15 * sx);
  set(out, Ch::arm2_shoulder, -0.15 * sx);
  set(out, Ch::twist, 0.05 * sx);
}

// Task 9 reuses plain_carrying, so a carrying task looks the same as state 4.
void plain_working(PoseImage& out, const PoseArgs& a, const Common& k) {
  switch (a.task) {
    case 3:
      return plain_swinging(out, k);
    case 4:
      return plain_chopping(out, k);
    case 5:
      return plain_hacking(out, k);
    case 6:
      return plain_hammering(out, k);
    case 9:
      return plain_carrying(out, k);
    default:
      return plain_swaying(out, k);
  }
}

// Slow breathing for the figure, plus the mount's idle head, pitch and rare front-leg paw.
void simple_idle(PoseImage& out, const Common& k) {
  const double y = js::sin(1.7 * k.t + 1.7 * k.sd);
  set(out, Ch::arm1_shoulder, 0.025 * y);
  set(out, Ch::arm2_shoulder, -0.025 * y);
  set(out, Ch::arm1_elbow, -0.03 - 0.02 * y);
  set(out, Ch::arm2_elbow, 0.02 * y - 0.03);
  set(out, Ch::twist, 0.012 * y);
  set(out, Ch::mount_pitch, 0.05 * js::sin(0.9 * k.t + 1.7 * k.sd));
  set(out, Ch::mount_head, 0.3 * js::sin(1.7 * k.t + 1.7 * k.sd));
  // The same paw spike as motion_standing uses, but without the weight shift.
  const double st = js::pow(js::max(js::sin(5.1 * k.sd + 0.9 * k.t), 0.0), 24);
  set(out, Ch::mount1_hip, -0.28 * st);
  set(out, Ch::mount1_knee, 0.5 * st);
  if (k.pike) pike_hold(out, k);
}

// Part code n/64 of a figure: the optional parts (tools, loads) it shows.
double part_code(const PoseArgs& a, const Common& k) {
  // Carrying, whether by state 4 or task 9, is checked before the task switch, so it wins over
  // tasks 3 to 5. Figures that are not citizens always get 0.
  if (!k.citizen) return 0.0;
  if (a.state == 4 || a.task == 9) return 8.0 / 64;
  switch (a.task) {
    case 3:
      return 4.0 / 64;
    case 4:
      return 1.0 / 64;
    case 5:
      return 2.0 / 64;
    default:
      return 0.0;
  }
}

}  // namespace

// If the model has no '_', find returns npos and the whole model is the head; "sword_2" looks up
// "sword".
std::optional<Style> style(std::string_view model) {
  const std::string_view head = model.substr(0, model.find('_'));
  for (const auto& row : STYLES) {
    if (row.name == head) return row.style;
  }
  return std::nullopt;
}

bool in_bow_group(std::string_view model) { return one_of(model, BOW_GROUP); }
bool in_firearm_group(std::string_view model) { return one_of(model, FIREARM_GROUP); }
bool in_pike_group(std::string_view model) { return one_of(model, PIKE_GROUP); }
// Citizen figures are recognised by the "citizen:" prefix, independently of the "citizen" row in
// STYLES.
bool is_citizen_figure(std::string_view model) { return model.starts_with("citizen:"); }

// c is the cycle fraction and d the stance fraction. In stance the hip moves linearly from a to b,
// then eases back from b to a during the swing. s is a small knee bump that peaks at 0.22·d and
// ends by 0.6·d. q is the main knee lift from 0.82·d to 1, peaking at e; with d = 0.5, e = 0.69.
// The knee never drops below 0.05.
Leg stride_leg(double c, double d, double a, double b, double k, double k2) {
  Leg leg;
  leg.hip = c < d ? a + (c / d) * (b - a) : b + smooth((c - d) / (1 - d)) * (a - b);
  double s = 0;
  if (c > 0 && c < 0.6 * d)
    s = c < 0.22 * d ? smooth(c / (0.22 * d)) : 1 - smooth((c - 0.22 * d) / (0.38 * d));
  double q = 0;
  if (c > 0.82 * d && c < 1) {
    const double e = d + 0.38 * (1 - d);
    q = c < e ? smooth((c - 0.82 * d) / (e - 0.82 * d)) : 1 - smooth((c - e) / (1 - e));
  }
  leg.knee = k * q + k2 * s + 0.05;
  return leg;
}

void bow_pose(double draw, double release, PoseImage& out) {
  // v runs from −0.06 at rest to −0.16 at full draw.
  const double v = 0.1 * (1 - draw) - 0.16;
  // Each limb's angle comes from atan2 toward the string's offset v, corrected by the fixed angle
  // limb. wrap_angle keeps both results in [-π, π].
  const double limb = js::atan(0.16 / 0.46);
  set(out, Ch::bow_string, 0.1 * (1 - draw));
  set(out, Ch::bow_upper, wrap_angle(js::atan2(v, -0.46) - (limb - PI)));
  set(out, Ch::bow_lower, wrap_angle(js::atan2(v, 0.46) + limb));
  set(out, Ch::bow_release, 1 - release);
}

// Sets a pose without stance-shaped strides: fill and sway first, then the rest bow, then one
// state stage (1 moving, 2 fighting, 3 working, 4 carrying, any other idle). The part code is
// written last, and only for bipeds.
void pose_for(PoseImage& out, const PoseArgs& a) {
  const Common k = common_of(a);
  opening(out, k);
  const auto st = style(a.model);
  // Models with no style row use swing 0.5 and bend 0.25 on both arms.
  const Arms arms = st ? Arms{st->swing1, st->swing2, st->bend1, st->bend2} : Arms{0.5, 0.5, 0.25, 0.25};
  // Bow models start from the rest bow (no draw, bow_release 1). Only bow_cycle, in the fighting
  // state, changes it.
  if (k.bow) bow_pose(0, 0, out);
  switch (a.state) {
    case 1:
      simple_moving(out, a, k, arms);
      break;
    case 2:
      simple_fighting(out, a, k);
      break;
    case 3:
      if (k.citizen) {
        citizen_working(out, a, k);
      } else {
        plain_working(out, a, k);
      }
      break;
    case 4:
      if (k.citizen) {
        citizen_carrying(out, k);
      } else {
        plain_carrying(out, k);
      }
      break;
    default:
      simple_idle(out, k);
      break;
  }
  if (a.biped) set(out, Ch::part_code, part_code(a, k));
}

// States above 2 and fighting citizens go to pose_for. Fighting bow and firearm models also use
// pose_for, plus a braced stance added on top of its leg channels. Everything else uses the
// stride-shaped stages here.
void motion_pose(PoseImage& out, const PoseArgs& a) {
  const Common k = common_of(a);
  if (a.state > 2 || (a.state == 2 && k.citizen)) {
    pose_for(out, a);
    return;
  }
  if (a.state == 2 && (k.firearm || k.bow)) {
    pose_for(out, a);
    set(out, Ch::leg1_hip, ch(out, Ch::leg1_hip) + 0.1);
    set(out, Ch::leg2_hip, ch(out, Ch::leg2_hip) - 0.12);
    set(out, Ch::leg1_knee, ch(out, Ch::leg1_knee) + 0.08 + 0.02 * js::sin(1.7 * k.sd + 1.3 * k.t));
    set(out, Ch::leg2_knee, ch(out, Ch::leg2_knee) + 0.12);
    return;
  }
  opening(out, k);
  const auto st = style(a.model);
  // Here the style swings are scaled to 0.9 and arm2's swing is negated.
  const Arms arms{0.9 * (st ? st->swing1 : 0.5), -0.9 * (st ? st->swing2 : 0.5), st ? st->bend1 : 0.25,
                  st ? st->bend2 : 0.25};
  if (k.bow) bow_pose(0, 0, out);
  switch (a.state) {
    case 1:
      motion_moving(out, a, k, arms);
      break;
    case 2:
      motion_fighting(out, a, k);
      break;
    case 0:
      motion_standing(out, a, k);
      break;
    // Negative states reach here and keep only the opening pose and the bow.
    default:
      break;
  }
}

}  // namespace render::pose
