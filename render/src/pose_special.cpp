// Poses drawn outside the unit poser: corpses, captives, aircraft, ships,
// fishing boats and buildings.

#include <array>
#include <cmath>

#include "data/src/util/js.hpp"
#include "render/src/pose.hpp"

namespace render::pose {

namespace js = data::util::js;

namespace {

// Model names that count as on foot even when the cavalry flag is set; `is_mounted` returns false
// for any of them.
constexpr std::array<std::string_view, 20> ON_FOOT_FIREARMS{
    "mgun",         "rifle",         "musket",        "sniper",        "bazooka",
    "atRifle",      "rifleman",      "marksman",      "arbalest",      "commando",
    "atMissile",    "skirmisher",    "arquebusier",   "crossbowman",   "mechInfantry",
    "sharpshooter", "machineGunner", "assaultGunner", "specialForces", "eliteSpecialForces"};
constexpr std::array<std::string_view, 6> ROWING{"bark",    "galley",         "dromon",
                                                 "trireme", "transportBarge", "transportGalley"};
constexpr std::array<std::string_view, 3> FIRE_SHIPS{"fireRaft", "fireShip", "heavyFireship"};
constexpr std::array<std::string_view, 5> FISHING{"fishingBoat", "fishingBuss", "sideTrawler", "steamDrifter",
                                                  "sternTrawler"};

// ---- Curves ----

struct Key {
  // Sample index of the key, from 0 to 64; the last key of each curve sits at 64 so that samples 0
  // to 63 are all filled.
  int at;
  double value;
};

// 64 samples eased between keyframes, kept to 4 decimals.
template <std::size_t N>
std::array<double, 64> sample_keys(const Key (&keys)[N]) {
  std::array<double, 64> out{};
  for (std::size_t k = 0; k + 1 < N; ++k) {
    const Key a = keys[k], b = keys[k + 1];
    for (int i = a.at; i < b.at && i < 64; ++i) {
      const double v = a.value + (b.value - a.value) * smooth(static_cast<double>(i - a.at) / (b.at - a.at));
      out[static_cast<std::size_t>(i)] = js::round(v * 10000) / 10000;
    }
  }
  return out;
}

const std::array<std::array<double, 64>, 5>& ship_curves() {
  // Built once, on first use, and shared by every later lookup; the order of the array follows the
  // `ShipCurve` values used as indices.
  static const auto curves = [] {
    static constexpr Key OAR[] = {{0, 0.55}, {28, -0.55}, {64, 0.55}};
    static constexpr Key SWAY[] = {{0, 0.02}, {16, 0.1}, {30, 0.04}, {46, 0.12}, {64, 0.02}};
    static constexpr Key PENNANT[] = {{0, 0},    {8, 0.55},   {16, -0.1}, {24, 0.5}, {32, 0},
                                      {40, 0.5}, {48, -0.15}, {56, 0.45}, {64, 0}};
    static constexpr Key RECOIL[] = {{0, 0}, {3, -1}, {20, 0}, {64, 0}};
    static constexpr Key FLAME[] = {{0, 0},  {5, 0.5},   {9, 0.1},  {14, 0.7},  {19, 0.2}, {26, 0.6},
                                    {32, 0}, {40, 0.45}, {47, 0.1}, {56, 0.65}, {64, 0}};
    return std::array<std::array<double, 64>, 5>{sample_keys(OAR), sample_keys(SWAY), sample_keys(PENNANT),
                                                 sample_keys(RECOIL), sample_keys(FLAME)};
  }();
  return curves;
}

constexpr std::array<double, 33> UNDERCARRIAGE{
    0,      0.0004, 0.0032, 0.0107, 0.0253, 0.0494, 0.0866, 0.1409, 0.2107, 0.2939, 0.3883,
    0.4919, 0.6027, 0.7185, 0.8372, 0.9568, 1.0752, 1.1903, 1.3,    1.4022, 1.4949, 1.5759,
    1.6434, 1.6968, 1.7366, 1.7633, 1.7774, 1.7793, 1.7706, 1.7556, 1.739,  1.7255, 1.72};
constexpr std::array<double, 33> BAY_DOORS{
    0,      0.0058, 0.0255, 0.0624, 0.12,   0.2004, 0.3006, 0.4166, 0.5441, 0.6789, 0.8169,
    0.9539, 1.0857, 1.2081, 1.317,  1.4082, 1.4788, 1.5279, 1.5548, 1.558,  1.5319, 1.4868,
    1.437,  1.3966, 1.38,   1.3817, 1.3863, 1.3927, 1.4,    1.4073, 1.4138, 1.4183, 1.42};

// Returned by the curve lookups for input that cannot be placed on a curve.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// ---- Corpses ----

void figure_corpse(DeathState& s, CorpseKind kind, double dt, double seed) {
  const bool mounted = kind == CorpseKind::Mounted;
  // f reaches 1 at dt = 0.55 on foot and at dt = 0.75 when mounted. Until then the fall grows as f
  // squared. After that the fall stays at 1 and a sine that dies away from dt = 0.55 is added as a
  // bounce.
  const double f = js::max((dt - 0.05) / (mounted ? 0.7 : 0.5), 0.0);
  double fall = 1, bounce = 0;
  if (f < 1) {
    fall = f * f;
  } else {
    bounce = 0.05 * js::exp(-7 * (dt - 0.55)) * js::sin(22 * (dt - 0.55));
  }
  // Sinking out of sight eases in over 1.1, starting at dt 3.3 on foot or 3.9 mounted.
  const double away = smooth((dt - (mounted ? 3.9 : 3.3)) / 1.1);
  // Even seeds fall to one side and all other seeds to the other; the same test is used for
  // vehicles, ships and aircraft.
  const double side = std::fmod(seed, 2.0) == 0 ? -1.0 : 1.0;
  if (mounted) {
    s.roll = side * (1.35 * fall + bounce);
    s.sink = -0.6 * away - 0.02;
    return;
  }
  // Seed modulo 3 chooses the fall on foot: 0 pitches one way, 1 pitches the other, and anything
  // else, including non-integer seeds, rolls sideways.
  const double m3 = std::fmod(seed, 3.0);
  if (m3 == 0) {
    s.pitch = -(1.5 * fall + bounce);
  } else if (m3 == 1) {
    s.pitch = 1.45 * fall + bounce;
  } else {
    s.roll = side * (1.4 * fall + bounce);
  }
  s.sink = -0.6 * away + 0.05 * fall;
}

// Packs one colour component into a byte; NaN gives 0.
int colour_byte(double c) {
  // Values are rounded, not truncated: 0.5 gives 127.5, which rounds to 128. Anything at or below
  // 0, and NaN, fails `q > 0` and gives 0.
  const double q = js::round(c * 255);
  if (!(q > 0)) return 0;
  return q > 255 ? 255 : static_cast<int>(q);
}

}  // namespace

// ---- Curve lookups ----

const std::array<double, 64>& ship_curve(ShipCurve curve) {
  return ship_curves()[static_cast<std::size_t>(curve)];
}

double ship_curve_at(ShipCurve curve, double x) {
  const double u = frac(x);
  // NaN (and the NaN an infinite x gives) reads no sample.
  if (!std::isfinite(u)) return NaN;
  const auto& s = ship_curve(curve);
  // The sample position wraps, so the curve loops. At u = 0.99, pos is 63.36, so lo is 63 and hi
  // wraps to 0, blending sample 63 into sample 0 by 0.36.
  const double pos = 64 * u;
  const double i = std::floor(pos);
  const auto lo = static_cast<std::size_t>(i) % 64;
  const auto hi = (lo + 1) % 64;
  return s[lo] + (s[hi] - s[lo]) * (pos - i);
}

const std::array<double, 33>& fold_curve(FoldCurve curve) {
  return curve == FoldCurve::Undercarriage ? UNDERCARRIAGE : BAY_DOORS;
}

double fold_curve_at(FoldCurve curve, double v) {
  // v is clamped to [0, 1], which puts x in [0, 32]. A NaN v is caught by the check on the next
  // line.
  const double x = 32 * js::min(js::max(v, 0.0), 1.0);
  if (std::isnan(x)) return NaN;
  const auto& s = fold_curve(curve);
  // Capping i at 31 keeps lo + 1 within the 33 entries. At v = 1, x is 32, i is 31 and the weight
  // is 1, so the result is the last sample.
  const double i = js::min(std::floor(x), 31.0);
  const auto lo = static_cast<std::size_t>(i);
  return s[lo] + (s[lo + 1] - s[lo]) * (x - i);
}

// ---- Riders and corpses ----

bool is_mounted(bool cavalry, std::string_view model) { return cavalry && !one_of(model, ON_FOOT_FIREARMS); }

// How long each kind of corpse is kept; the return after the switch covers a value outside the
// listed kinds.
double corpse_life(CorpseKind kind) {
  switch (kind) {
    case CorpseKind::Foot:
      return 4.4;
    case CorpseKind::Mounted:
      return 5.0;
    case CorpseKind::Vehicle:
      return 8.0;
    case CorpseKind::Ship:
      return 6.0;
    case CorpseKind::Aircraft:
      return 4.5;
  }
  return 4.4;
}

void death_pose(PoseImage& out, std::string_view model, double dt, double seed) {
  const double ph = std::fmod(seed, 7.0);
  out.fill(0.0f);
  // tr is a fast shudder that dies away with dt. st eases from dt 0.5 over one unit and drives the
  // mount's legs folding.
  const double tr = js::sin(16 * dt + ph) * js::exp(-2.5 * dt);
  const double st = smooth(dt - 0.5);
  // The mount goes down.
  set(out, Ch::mount1_hip, 0.6 * tr + 0.45 * st);
  set(out, Ch::mount2_hip, -0.6 * tr - 0.3 * st);
  set(out, Ch::mount3_hip, 0.3 * st - 0.5 * tr);
  set(out, Ch::mount4_hip, 0.5 * tr - 0.4 * st);
  set(out, Ch::mount1_knee, 0.5 * st + 0.2 * std::abs(tr));
  set(out, Ch::mount2_knee, 0.4 * st + 0.2 * std::abs(tr));
  set(out, Ch::mount3_knee, -0.4 * st);
  set(out, Ch::mount4_knee, -0.5 * st);
  set(out, Ch::mount_pitch, 0.5 * smooth(dt / 0.8));
  set(out, Ch::mount_head, 0.4 * js::exp(-dt) * js::sin(6 * dt));
  // The figure falls, flinging its arms.
  const double fall = smooth(dt / 0.6);
  // The arms fling out during roughly the first quarter unit of dt, then fall back between dt 0.25
  // and 0.7, while drop lowers them from dt 0.4.
  const double fling = smooth(4 * dt) * (1 - smooth((dt - 0.25) / 0.45));
  const double drop = smooth((dt - 0.4) / 0.6);
  set(out, Ch::leg1_hip, -0.4 * fall);
  set(out, Ch::leg2_hip, 0.3 * fall);
  set(out, Ch::arm1_shoulder, 0.5 * drop - 1.4 * fling);
  set(out, Ch::arm2_shoulder, 0.6 * drop - fling);
  set(out, Ch::leg1_knee, 1.3 * fall);
  set(out, Ch::leg2_knee, 0.9 * fall);
  set(out, Ch::arm1_elbow, -0.3 * drop - 0.9 * fling);
  set(out, Ch::arm2_elbow, -0.4 * drop - 0.6 * fling);
  set(out, Ch::twist, (std::fmod(ph, 2.0) == 0 ? -0.6 : 0.9) * fall);
  // For models in the bow group, `bow_pose` is applied to the same image after the death channels
  // are set.
  if (in_bow_group(model)) bow_pose(0, 0, out);
}

DeathState death_state(CorpseKind kind, double dt, double seed, double height) {
  DeathState s;
  // Parity of the seed picks the side of the roll, matching `figure_corpse`.
  const bool even = std::fmod(seed, 2.0) == 0;
  switch (kind) {
    case CorpseKind::Foot:
    case CorpseKind::Mounted:
      figure_corpse(s, kind, dt, seed);
      break;
    case CorpseKind::Vehicle: {
      const double g = smooth(dt / 0.4);
      s.pitch = 0.07 * g;
      s.roll = (even ? -0.14 : 0.14) * g;
      // A vehicle only tilts within the first 0.4 and starts sinking at dt 6.9, finishing by 8.0,
      // which is its `corpse_life`.
      s.sink = -0.7 * smooth((dt - 6.9) / 1.1);
      break;
    }
    case CorpseKind::Ship: {
      // A ship pitches and sinks along powers of one eased value that spans 6, its corpse life,
      // while its roll completes by dt 3.6.
      const double o = smooth(dt / 6);
      s.pitch = 0.45 * o * o;
      s.roll = (even ? -0.35 : 0.35) * smooth(dt / 3.6);
      s.sink = -1.2 * o * o * o - 0.08 * o;
      break;
    }
    case CorpseKind::Aircraft: {
      const double t = js::min(js::max(dt / 1.1, 0.0), 1.0);
      s.pitch = 0.9 * smooth(t);
      // The roll keeps growing with dt and is not clamped. The sink takes away height scaled by t
      // squared, so the full height is gone by dt 1.1.
      s.roll = (even ? -4 : 4) * dt;
      s.extra = 1.4 * t;
      s.sink = -0.5 * smooth((dt - 3.4) / 1.1) - height * t * t;
      break;
    }
  }
  return s;
}

void captive_pose(PoseImage& pose, const std::array<double, 3>& colour) {
  set(pose, Ch::spine_lean, js::min(ch(pose, Ch::spine_lean) + 0.22, 0.6));
  const int r = colour_byte(colour[0]), g = colour_byte(colour[1]), b = colour_byte(colour[2]);
  // Splits the 24 bits of colour into two 12-bit numbers, each 0 to 4095. For example, r = 255, g
  // = 128, b = 0 gives packed_a = 4080 + 8 = 4088 and packed_b = 0. Each number is then centred on
  // 2048 and scaled to about ±3.2.
  const int packed_a = r * 16 + (g >> 4);
  const int packed_b = (g & 15) * 256 + b;
  set(pose, Ch::tint_a, (packed_a - 2048) * 3.2 / 2047);
  set(pose, Ch::tint_b, (packed_b - 2048) * 3.2 / 2047);
}

// ---- Aircraft ----

void air_pose_for(PoseImage& out, std::uint32_t phase, double time, double seed, double progress,
                  double doors) {
  out.fill(0.0f);
  static constexpr double PROP_RATE[4] = {0, 18, 34, 18};
  // Phases from 4 upward spin the propeller at the fastest rate.
  const double rate = phase < 4 ? PROP_RATE[phase] : 34;
  set(out, Ch::propeller, wrap_angle(0.9 * seed + rate * time));
  double gear = 0;
  // In phase 1 the gear value rises as progress goes from 0.74 to 0.9. It is held at 1 in phase 2
  // and falls as progress goes from 0.06 to 0.26 in phase 3; every other phase keeps 0. The gear
  // doors then follow gear only above 0.55.
  if (phase == 1) {
    gear = smooth((progress - 0.74) / 0.16);
  } else if (phase == 2) {
    gear = 1;
  } else if (phase == 3) {
    gear = 1 - smooth((progress - 0.06) / 0.2);
  }
  set(out, Ch::undercarriage, fold_curve_at(FoldCurve::Undercarriage, gear));
  set(out, Ch::gear_doors, smooth((gear - 0.55) / 0.45));
  set(out, Ch::bay_doors, fold_curve_at(FoldCurve::BayDoors, doors));
}

// ---- Ships ----

void ship_pose_for(PoseImage& out, const ShipArgs& a) {
  // Each ship's phase offset comes from its seed, so ships of one model do not move in step.
  const double ph = 0.173 * a.seed;
  out.fill(0.0f);
  const bool rowing = one_of(a.model, ROWING);
  const bool fire_ship = one_of(a.model, FIRE_SHIPS);
  if (rowing) {
    // Oars keep 8% of their swing while the ship is still; `oar_back` mirrors `oar`.
    const double oar = ship_curve_at(ShipCurve::Oar, a.time / 1.7 + ph) * (a.moving ? 1 : 0.08);
    set(out, Ch::oar, oar);
    set(out, Ch::oar_back, -oar);
  }
  set(out, Ch::hull_sway, ship_curve_at(ShipCurve::Sway, a.time / 3.6 + ph) * (a.moving ? 1.4 : 0.8));
  set(out, Ch::pennant, ship_curve_at(ShipCurve::Pennant, a.time / 1.1 + ph));
  if (fire_ship) set(out, Ch::flame, 0.5 * ship_curve_at(ShipCurve::Flame, a.time / 1.3 + ph) + 0.1);
  // Rowing and fire ships stop here and get no aim, mast or recoil channels.
  if (rowing || fire_ship) return;
  set(out, Ch::aim, a.aim);
  set(out, Ch::mast, wrap_angle(3 * ph + 1.2 * a.time));
  if (a.fighting) {
    // The firing interval sets the recoil period, but never below 0.5.
    const double p = js::max(a.interval, 0.5);
    set(out, Ch::recoil, 0.07 * ship_curve_at(ShipCurve::Recoil, a.time / p));
  }
}

// ---- Fishing boats ----

bool is_fishing_model(std::string_view model) { return one_of(model, FISHING); }

void fishing_pose(PoseImage& pose, std::string_view model, double t, double amount) {
  if (!is_fishing_model(model)) return;
  const bool side_trawler = model == "sideTrawler";
  double net = 0, arm = 0, tilt = 0, winch = 0, boom = 0, stage = 2;
  if (model == "fishingBoat") {
    // c is the place within a 9-long cycle; for a negative t it comes out negative, because
    // `trunc` rounds toward zero.
    const double c = t / 9 - std::trunc(t / 9);
    net = smooth((c - 0.58) / 0.18) + 1 - smooth((c - 0.12) / 0.13);
    arm = 0.7 * smooth(c / 0.12) - 1.2 * smooth((c - 0.12) / 0.1) + 0.5 * smooth((c - 0.4) / 0.2);
    tilt = 0.1 * smooth((c - 0.55) / 0.1) - 0.1 * smooth((c - 0.25) / 0.13);
    // Stage stays 2 except during the haul window, where it is 3. It is written as stage / 64 only
    // when the blend is at least half.
    if (c >= 0.6 && c < 0.8) stage = 3;
  } else {
    // Every other fishing model runs an 18-long cycle: the net pays out during the first 0.15 of
    // it and is hauled in between 0.7 and 0.9.
    const double c = t / 18 - std::trunc(t / 18);
    const double paid_out = smooth(c / 0.15), hauled = smooth((c - 0.7) / 0.2);
    net = 1 - paid_out + hauled;
    winch = model == "fishingBuss" ? 0.0 : TAU * (paid_out + hauled);
    if (side_trawler) {
      tilt = -0.4 * (1 - smooth((c - 0.72) / 0.08));
      boom = -0.9 * (1 - smooth((c - 0.62) / 0.08) + smooth((c - 0.84) / 0.08));
      if (c >= 0.7 && c < 0.95) stage = 3;
    } else {
      // Among the models reaching this branch, only a name ending in "Trawler" tilts.
      if (model.ends_with("Trawler")) {
        tilt = -0.12 * smooth((c - 0.15) / 0.1) * (1 - smooth((c - 0.68) / 0.06));
      }
      if (c >= 0.72 && c < 0.92) stage = 3;
    }
  }
  // w blends each channel from its rest value toward the animated one. At w = 0, net is 1 and boom
  // is at rest: -0.9 for the side trawler, 0 otherwise.
  const double w = js::min(js::max(amount, 0.0), 1.0);
  const double rest = side_trawler ? -0.9 : 0.0;
  set(pose, Ch::net, (net - 1) * w + 1);
  set(pose, Ch::tilt, tilt * w);
  set(pose, Ch::boom, (boom - rest) * w + rest);
  set(pose, Ch::boat_arm, arm * w);
  set(pose, Ch::winch, wrap_angle(winch * w));
  set(pose, Ch::part_code, w < 0.5 ? 0.0 : stage / 64);
}

// ---- Buildings ----

void building_pose_for(PoseImage& out, std::string_view model, double active, double time, double seed,
                       double progress) {
  // Each building's phase offset comes from its seed.
  const double s = 2.3 * seed;
  out.fill(0.0f);
  set(out, Ch::sway1, 0.1 * js::sin(3 * time + s));
  set(out, Ch::sway2, 0.3 * js::sin(3 * time + s - 1.1));
  set(out, Ch::flag_sway, 0.06 * js::sin(1.7 * time + s));
  // All buildings sway, but only an active one (non-zero, non-NaN) animates its model-specific
  // parts below.
  if (active == 0 || std::isnan(active)) return;
  if (model == "mine") {
    const double a = 1.6 * time + s;
    set(out, Ch::wheel1, wrap_angle(a));
    set(out, Ch::wheel2, wrap_angle(-a));
  } else if (model == "dock") {
    set(out, Ch::building_turn, 0.5 * js::sin(0.45 * time + s));
  } else if (model == "fort") {
    set(out, Ch::building_turn, wrap_angle(1.1 * time + s));
  } else if (model == "oilWell") {
    set(out, Ch::pump, 0.2 * js::sin(2.2 * time + s));
  } else if (model == "siegeWorks") {
    set(out, Ch::wheel1, wrap_angle(0.9 * time + s));
  } else if (model == "oilPlatform") {
    set(out, Ch::building_turn, 0.9 * js::sin(0.18 * time + s));
  } else if (model == "missileSilo") {
    set(out, Ch::lid, -1.9 * progress);
  }
}

}  // namespace render::pose
