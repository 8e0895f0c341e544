/*
 * Poses one rigged engine model per call. engine_pose_for zeroes the image, writes the sway
 * channels, clamps the reload interval to at least 2 s and treats a shot older than 1.5 intervals
 * as no shot (infinite time since shot). crew_base then writes the crew's walking or idle channels
 * and returns a shoulder offset and the time to the next shot. thrower (kinds 0 and 1) or gun
 * (kinds 2 to 4) reads those while writing the machine's own channels. Their part code lands in
 * the part_code channel divided by 64. ENGINES builds the model table once, and engine_for looks
 * rows up in it.
 */
#include "render/src/engine_pose.hpp"

#include <cmath>
#include <limits>

#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"

namespace render::engine_pose {

namespace js = data::util::js;
using pose::Ch;
using pose::PoseImage;
using pose::set;
using pose::smooth;

namespace {

using ::data::util::math::PI;
// Stands for "no recent shot" in fr and for "no next shot known" in Crew::tn; every comparison
// against a finite bound then falls through to the resting branch.
constexpr double INF = std::numeric_limits<double>::infinity();

// Pairs a model name with its spec so that the table literal below reads row by row; each row is
// copied into the map.
struct Row {
  std::string_view model;
  EngineSpec spec;
};

using P3 = std::array<double, 3>;

// Crew pose while the engine stands or moves.
struct Crew {
  // Shoulder offset that thrower adds back onto arm1_shoulder. thrower writes that channel after
  // crew_base has set it, so without this the idle sway or walking pose of that arm would be lost.
  double base3 = 0;
  // Stays infinite unless the state is 2 (fighting).
  double tn = INF;  // time to the next shot
};

// Returns the crew's idle or walking data for thrower or gun; it also writes crew channels that
// those callers may later overwrite.
Crew crew_base(PoseImage& out, std::int32_t state, double time, double s, double phase, double iv,
               double fr) {
  Crew c;
  // Walking: the legs swing in antiphase, and each knee bends only on its own half of the cosine.
  // At phase 0, sp = 0 and cp = 1, so both hips read 0, leg1_knee reads 0.9 and leg2_knee reads 0.
  if (state == 1) {
    const double sp = js::sin(phase), cp = js::cos(phase);
    set(out, Ch::leg1_hip, -0.55 * sp);
    set(out, Ch::leg2_hip, 0.55 * sp);
    set(out, Ch::leg1_knee, 0.9 * js::max(cp, 0.0));
    set(out, Ch::leg2_knee, 0.9 * js::max(-cp, 0.0));
    set(out, Ch::arm1_elbow, -0.4);
    set(out, Ch::arm2_elbow, -0.4);
    set(out, Ch::arm1_shoulder, -0.5);
    set(out, Ch::arm2_shoulder, -0.5);
    set(out, Ch::twist, -0.45);
    set(out, Ch::mount1_hip, -0.5);
    set(out, Ch::mount2_hip, -0.5);
    c.base3 = -0.5;
    // Returns with tn still infinite, so a moving engine's crew never shows the approaching-shot
    // poses.
    return c;
  }
  // Idle breathing. The seed offset s puts units with different seeds out of step.
  const double b = js::sin(1.7 * time + s);
  set(out, Ch::twist, 0.015 * b - 0.08);
  set(out, Ch::arm1_shoulder, 0.02 * b);
  set(out, Ch::mount2_hip, -0.02 * b);
  c.base3 = 0.02 * b;
  // Fighting: tn counts down to the next shot, for example iv 3 and fr 1.2 give tn 1.8. Past the
  // interval it turns negative. With no recent shot (fr infinite) it is 0.4, so the crew holds its
  // ready pose.
  if (state == 2) c.tn = std::isfinite(fr) ? iv - fr : 0.4;
  return c;
}

// Lever (kind 0) and torsion (kind 1) throwers. Answers the part code.
int thrower(PoseImage& out, const EngineSpec& spec, double x, double iv, const Crew& crew) {
  // Stage bounds in seconds since the shot: the throw ends at tr, the settling swing at tc, and
  // winding back runs from tc to te, 0.7 s (lever) or 0.6 s (torsion) before the next shot is due.
  const bool lever = spec.kind == 0;
  // Cocked arm angle defaults to 1.2, and the rest angle defaults to the cocked one.
  const double ac = spec.arm_cocked.value_or(1.2);
  const double ar = spec.arm_rest.value_or(ac);
  const double tr = lever ? 0.68 : 0.22;
  const double tc = lever ? 2.2 : 1.0;
  const double te = iv - (lever ? 0.7 : 0.6);
  double arm = 0;
  // Throw: the arm rises from 0 to ac. The lever follows u squared; the torsion engine follows u
  // squared times (2 - u), which also ends at ac. For example, a torsion engine at x = 0.11 has u
  // = 0.5 and arm = 0.375 ac.
  if (x < tr) {
    const double u = x / tr;
    arm = ac * u * u * (lever ? 1.0 : 2 - u);
  } else if (x < tc) {
    // Settle: the lever arm starts at ac (cos and exp are both 1 at d = 0) and swings about ar
    // with decaying amplitude; the torsion arm dips below ar by at most 0.12 and dies out faster.
    const double d = x - tr;
    arm = lever ? ar + (ac - ar) * js::cos(5.5 * d) * js::exp(-3.2 * d)
                : ar - 0.12 * std::abs(js::sin(22 * d)) * js::exp(-9 * d);
  } else if (x < te) {
    // Winding: w goes from 0 to 1, so the arm drops from ar to 0 while the winding channel turns
    // in proportion. Past te, and for an infinite x, the arm stays 0.
    const double w = smooth((x - tc) / (te - tc));
    arm = (1 - w) * ar;
    set(out, Ch::winding, -w * ar * (lever ? 3.5 : 5.0));
    set(out, Ch::twist, 0.4 * js::sin(5.5 * x) - 0.55);
  }
  set(out, Ch::throw_arm, arm);
  // Bit 1 marks the projectile as shown, bit 2 the lever crew's mounted pose; gun also returns 3
  // for its own pose windows.
  int code = 0;
  if (lever) {
    // Time since release at the lever's tr of 0.68; it is zero during the throw.
    const double m = js::max(x - 0.68, 0.0);
    // The sling whips out after release and decays, and is cut to 0 from 2.2 s. The channel stores
    // it relative to the arm.
    const double sling = x < 2.2 ? 0.35 * js::exp(-2 * m) * js::sin(7 * m) : 0.0;
    set(out, Ch::sling, sling - arm);
    // Counterweight angle that keeps it hanging level as the arm turns.
    const double cw = 1.55 - arm;
    double weight = 0;
    if (x < tr) {
      // During the throw the weight follows the arm through two ramps: one from 0 near arm 0.3 up
      // towards cw, and one for arm 1.2 and above that blends cw towards 2.18 over arm 1.6 to
      // 2.55.
      weight = arm >= 1.2 ? cw + (2.18 - cw) * smooth((arm - 1.6) / 0.95) : cw * smooth((arm - 0.3) / 0.9);
    } else if (x < te) {
      // Settling and winding: cw plus a decaying wobble that starts at release. After te the
      // weight reads 0.
      weight = cw + 0.6 * js::sin(6 * (x - 0.68)) * js::exp(-2 * (x - 0.68));
    }
    set(out, Ch::weight, weight);
  }
  // The projectile shows right after a shot until shown_until, and again once reloading is over
  // (0.4 or 0.35 s past te). An infinite x always sets this bit.
  if (x >= te + (lever ? 0.4 : 0.35) || x < spec.shown_until.value_or(0.2)) code |= 1;
  // Lever crew climbs onto the engine between 1.6 s and te + 0.4. With the minimum interval of 2,
  // te is 1.3, so the window is [1.6, 1.7).
  if (lever && x >= 1.6 && x < te + 0.4) {
    code |= 2;
    // The mount pose ramps in from 0.1 s before te over 0.5 s.
    const double w2 = smooth((x - (te - 0.1)) / 0.5);
    set(out, Ch::mount1_hip, -0.5 * w2 - 0.7);
    set(out, Ch::mount2_hip, -0.5 * w2 - 0.7);
    set(out, Ch::mount1_knee, 0.3 * w2 - 0.6);
    set(out, Ch::mount2_knee, 0.3 * w2 - 0.6);
  }
  // A half-sine swing of the loader's arm around the release, peaking at 0.7 when x = 0.125. The
  // arm is lowered 0.3 when the next shot is under 0.5 s away.
  const double swing = x > -0.1 && x < 0.35 ? 0.7 * js::sin(PI * (x + 0.1) / 0.45) : 0.0;
  set(out, Ch::arm1_shoulder, swing - (crew.tn < 0.5 ? 0.3 : 0.0) + crew.base3);
  return code;
}

// Guns and vehicles (kinds 2 to 4). Answers the part code.
int gun(PoseImage& out, const EngineSpec& spec, std::int32_t state, double time, double s, double fr,
        double iv, const Crew& crew) {
  // With no recoil in the spec the barrel never moves.
  const double g = spec.recoil.value_or(0);
  // A firing anti-aircraft gun rattles its barrel and swings its traverse continuously from the
  // clock instead of the shot timing, and returns code 3.
  if (spec.kind == 3 && state == 2) {
    set(out, Ch::recoil, -std::abs(js::sin(18 * time + s)) * g);
    set(out, Ch::twist, 0.25 * js::sin(3 * time + s) - 0.6);
    return 3;
  }
  // End of the barrel's return: recoil_time plus the 0.06 s kick, or 0.56 s when absent.
  const double rt = spec.recoil_time ? *spec.recoil_time + 0.06 : 0.56;
  // The barrel kicks back linearly to -g in 0.06 s, then eases home by rt. Cannon example: g 0.3
  // and fr 0.03 give -0.15. An infinite fr leaves the channel at 0.
  if (fr < 0.06) {
    set(out, Ch::recoil, -g * fr / 0.06);
  } else if (fr < rt) {
    set(out, Ch::recoil, -g * (1 - smooth((fr - 0.06) / (rt - 0.06))));
  }
  int code = 1;
  // Only kind 2 gets the crew drill; vehicles, and anti-aircraft guns that are not fighting,
  // return 1.
  if (spec.kind != 2) return code;
  // Even crew: one twist move during [0.5, 2.5) s after the shot, with code 3.
  if (spec.crew % 2 == 0) {
    if (fr >= 0.5 && fr < 2.5) {
      set(out, Ch::twist, -0.5 * smooth((fr - 2) / 0.4) - 0.4);
      code = 3;
    }
  } else {
    // Odd crew (single loader): the twist holds at -0.35 once the interval has passed. Before
    // that, two 0.45 half-sine turns run over 0.9 to 1.7 s and 1.8 to 2.6 s.
    if (fr >= iv) {
      set(out, Ch::twist, -0.35);
    } else {
      const double r1 = fr > 0.9 && fr < 1.7 ? 0.45 * js::sin(PI * (fr - 0.9) / 0.8) : 0.0;
      const double r2 = fr > 1.8 && fr < 2.6 ? 0.45 * js::sin(PI * (fr - 1.8) / 0.8) : 0.0;
      set(out, Ch::twist, -0.35 + r1 + r2);
    }
    // Crouching pose with code 3, easing in from 1.9 s over 0.4 s.
    if (fr >= 0.5 && fr < 2.4) {
      const double w3 = smooth((fr - 1.9) / 0.4);
      set(out, Ch::mount1_hip, -0.6 * w3 - 0.6);
      set(out, Ch::mount2_hip, -0.6 * w3 - 0.6);
      set(out, Ch::mount1_knee, 0.4 * w3 - 0.7);
      set(out, Ch::mount2_knee, 0.4 * w3 - 0.7);
      code = 3;
    }
  }
  // The firing hand.
  const bool firing = fr > -0.05 && fr < 0.3;
  // Half-sine over (-0.05, 0.3) s, peaking at 1 when fr = 0.125.
  const double p = firing ? js::sin(PI * (fr + 0.05) / 0.35) : 0.0;
  // Without reach, the arm rises with p and drops as v grows, where v rises as tn falls from 0.9
  // towards 0.3. With reach, the arm heads to reach scaled by the larger of v and p. An infinite
  // tn makes the argument minus infinity.
  if (!spec.reach) {
    const double v = smooth((crew.tn - 0.9) / -0.6);
    set(out, Ch::arm1_shoulder, (firing ? 0.45 * p : 0.0) - 0.3 * v);
    set(out, Ch::arm1_elbow, -0.25 * v);
  } else {
    const double v = smooth((crew.tn - 0.9) / -0.7);
    set(out, Ch::arm1_shoulder, *spec.reach * js::max(v, p));
  }
  return code;
}

}  // namespace

// The table is built on the first call through a function-local static. Its string_view keys point
// at string literals, which outlive every caller.
const data::util::OrderedMap<std::string_view, EngineSpec>& ENGINES() {
  static const auto table = [] {
    const Row rows[] = {
        {"trebuchet",
         {.muzzle = P3{0, 2.6, 0.35},
          .shown_until = 0.6,
          .arm_cocked = 3.05,
          .arm_rest = 2.51,
          .wheels = {0, 0.13},
          .crew = 2,
          .kind = 0}},
        {"catapult",
         {.muzzle = P3{0, 0.95, 0},
          .shown_until = 0.2,
          .arm_cocked = 1.45,
          .arm_rest = 1.45,
          .wheels = {0, 0.15},
          .crew = 2,
          .kind = 1}},
        {"bombard",
         {.muzzle = P3{0, 0.375, 0.32},
          .recoil = 0.1,
          .recoil_time = 1.4,
          .jolt = 1.4,
          .reach = -0.43,
          .wheels = {0, 0.2},
          .crew = 1,
          .kind = 2}},
        {"cannon",
         {.muzzle = P3{0, 0.362, 0.6},
          .recoil = 0.3,
          .recoil_time = 1.8,
          .jolt = 1.2,
          .reach = -0.8,
          .wheels = {0, 0.27},
          .crew = 1,
          .kind = 2}},
        {"fieldGun",
         {.muzzle = P3{0, 0.455, 0.88},
          .recoil = 0.22,
          .recoil_time = 0.6,
          .jolt = 1.0,
          .wheels = {0, 0.27},
          .crew = 2,
          .kind = 2}},
        {"artillery",
         {.muzzle = P3{0, 0.407, 0.94},
          .recoil = 0.25,
          .recoil_time = 0.7,
          .jolt = 1.1,
          .wheels = {0, 0.2},
          .crew = 2,
          .kind = 2}},
        {"aaGun",
         {.muzzle = P3{0, 1.161, 0.43},
          .recoil = 0.07,
          .recoil_time = 0.12,
          .jolt = 0.4,
          .wheels = {0, 0},
          .crew = 2,
          .kind = 3}},
        {"tank",
         {.muzzle = P3{0, 0.515, 1.02},
          .recoil = 0.14,
          .recoil_time = 0.45,
          .jolt = 1.1,
          .wheels = {0.065, 0.08},
          .crew = 2,
          .kind = 4}},
        {"mbt",
         {.muzzle = P3{0, 0.445, 1.07},
          .recoil = 0.16,
          .recoil_time = 0.4,
          .jolt = 1.2,
          .wheels = {0.06, 0.068},
          .crew = 2,
          .kind = 4}},
        {"armoredCar", {.muzzle = P3{0, 0.55, 0.55}, .jolt = 0.3, .wheels = {0.15, 0}, .crew = 2, .kind = 4}},
        {"samLauncher", {.wheels = {0.13, 0}, .crew = 2, .kind = 4}},
        {"rocketArtillery", {.muzzle = P3{0, 0.743, 0.06}, .wheels = {0.15, 0}, .crew = 2, .kind = 4}},
    };
    data::util::OrderedMap<std::string_view, EngineSpec> map;
    for (const auto& row : rows) map.emplace(row.model, row.spec);
    return map;
  }();
  return table;
}

const EngineSpec* engine_for(std::string_view model) {
  const auto& table = ENGINES();
  const auto it = table.find(model);
  // Returns a pointer into the static table, valid for the whole run, or nullptr when the name is
  // unknown.
  return it == table.end() ? nullptr : &it->second;
}

void engine_pose_for(PoseImage& out, const EngineSpec& spec, std::int32_t state, double time, double seed,
                     double since_shot, double interval, double phase) {
  // The seed scaled once here feeds every sine in crew_base and gun.
  const double s = 1.7 * seed;
  // Every channel starts at 0, so a channel that no branch writes reads as rest.
  out.fill(0.0f);
  set(out, Ch::sway1, 0.1 * js::sin(3 * time + s));
  set(out, Ch::sway2, 0.3 * js::sin(3 * time + s - 1.1));
  // Intervals below 2 s are raised to 2, which keeps te above tr for both thrower kinds.
  const double iv = js::max(interval, 2.0);
  // Only a recent shot is animated.
  const double fr = since_shot < 1.5 * iv ? since_shot : INF;
  const Crew crew = crew_base(out, state, time, s, phase, iv, fr);
  const int code =
      spec.kind <= 1 ? thrower(out, spec, fr, iv, crew) : gun(out, spec, state, time, s, fr, iv, crew);
  set(out, Ch::part_code, code / 64.0);
}

}  // namespace render::engine_pose
