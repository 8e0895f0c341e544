#pragma once
// Procedural poses of drawn units, buildings and corpses.
//
// Every function here is a pure function of its arguments and the drawing
// clock: it writes channels of a pose image, named by their role in
// `render/src/pose_channel.hpp`. Sines, cosines, arc tangents, exponentials and powers
// go through the portable math wrappers, and min, max and rounding follow
// JavaScript, so that the same inputs give the same picture on every client.
// Values are computed in doubles and stored as f32.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "data/src/util/collections.hpp"
#include "data/src/util/math.hpp"
#include "render/src/pose_channel.hpp"
#include "render/src/skeleton.hpp"

namespace render::combat {
struct Body;
}  // namespace render::combat

namespace render::pose {

// The pose of one drawn unit: the skeleton's pose under the name the pose
// code uses.
using PoseImage = render::skeleton::Pose;

using ::data::util::math::TAU;

// ---- Shared shaping helpers ----

// (3 - 2u) u^2 with u clamped to 0..1 (NaN stays NaN).
double smooth(double u);
// x - floor(x).
double frac(double x);
// a - 2 pi R(a / 2 pi), R JavaScript's rounding (left alone when a / 2 pi is
// not finite or at least 2^52 in size): the result lies in [-pi, pi).
double wrap_angle(double a);
// max(sin x, 0)^p; a NaN sine stays NaN.
double pulse(double x, double p);
// Stride rate in radians per second from a unit speed: min(max(6 s, 7), 19).
double cadence(double speed);
// Radians per second of a strike beat: 2 pi / max(rate, 0.3).
double strike_beat_rate(double rate);

// Whether a model name is one of a fixed list (exact comparison).
template <std::size_t N>
bool one_of(std::string_view model, const std::array<std::string_view, N>& names) {
  for (const auto n : names) {
    if (n == model) return true;
  }
  return false;
}

// Reads and writes of a channel by role.
inline float& ch(PoseImage& out, Ch c) { return out[slot(c)]; }
inline double ch(const PoseImage& out, Ch c) { return out[slot(c)]; }
inline void set(PoseImage& out, Ch c, double v) { out[slot(c)] = static_cast<float>(v); }
// The same by a channel code read from a table or a rig (1..64).
inline float& ch(PoseImage& out, int c) { return out[static_cast<std::size_t>(c - 1)]; }
inline double ch(const PoseImage& out, int c) { return out[static_cast<std::size_t>(c - 1)]; }
inline void set(PoseImage& out, int c, double v) {
  out[static_cast<std::size_t>(c - 1)] = static_cast<float>(v);
}

// ---- Motion and action poses ----

// Arm style of a model name cut at its first "_".
struct Style {
  double swing1 = 0;
  double swing2 = 0;
  double bend1 = 0;
  double bend2 = 0;
};
std::optional<Style> style(std::string_view model);

// Model groups, by exact name.
bool in_bow_group(std::string_view model);
bool in_firearm_group(std::string_view model);
bool in_pike_group(std::string_view model);
// Names of the civilian worker figures ("citizen:" followed by anything).
bool is_citizen_figure(std::string_view model);

// One leg at cycle fraction c with stance share d.
struct Leg {
  double hip = 0;
  double knee = 0;
};
Leg stride_leg(double c, double d, double a, double b, double k, double k2);

// Channels 20 to 23 of a bow: string pull, limbs, arrow release.
void bow_pose(double draw, double release, PoseImage& out);

// What both posers take.
struct PoseArgs {
  std::string_view model;
  std::int32_t state = 0;  // 0 standing, 1 moving, 2 fighting, 3 working, 4 carrying
  std::int32_t task = 0;
  std::optional<double> stride{};  // gait phase in radians
  double time = 0;                 // drawing clock, seconds
  double seed = 0;                 // unit id
  double speed = 0;                // unit type's speed
  bool biped = false;              // plain legs and arms, no mount legs
  bool mounted = false;            // rides (motion_pose only)
};

// The simple poser: every state, few channels.
void pose_for(PoseImage& out, const PoseArgs& args);
// The detailed poser of standing, moving and fighting.
void motion_pose(PoseImage& out, const PoseArgs& args);

// ---- Deaths, captives, aircraft, ships, fishing boats, buildings ----

// Whether a cavalry unit drawn with `model` rides (firearm figures do not).
bool is_mounted(bool cavalry, std::string_view model);

// Death kinds: how a corpse falls.
enum class CorpseKind : std::uint8_t { Foot = 0, Mounted = 1, Vehicle = 2, Ship = 3, Aircraft = 4 };
// Seconds a corpse of a kind stays drawn.
double corpse_life(CorpseKind kind);

// The figure pose of a corpse dt seconds after death.
void death_pose(PoseImage& out, std::string_view model, double dt, double seed);

// Body transform of a corpse.
struct DeathState {
  double pitch = 0;  // about the body's side axis
  double roll = 0;   // about its forward axis
  double sink = 0;   // added to the body's height
  double extra = 0;  // aircraft crash amount, 0..1.4
};
DeathState death_state(CorpseKind kind, double dt, double seed, double height);

// The home colour of a captive (linear RGB 0..1) packed into channels 28
// and 29; the captive also bows.
void captive_pose(PoseImage& pose, const std::array<double, 3>& colour);

// phase: 0 parked, 1 taking off, 2 flying, 3 landing.
void air_pose_for(PoseImage& out, std::uint32_t phase, double time, double seed, double progress,
                  double doors);

struct ShipArgs {
  std::string_view model;
  bool moving = false;
  bool fighting = false;
  double time = 0;
  double seed = 0;
  double aim = 0;       // turret yaw relative to the hull
  double interval = 0;  // attack rate, seconds
};
void ship_pose_for(PoseImage& out, const ShipArgs& args);

bool is_fishing_model(std::string_view model);
// Nets of a fishing boat t seconds into fishing, gear deployed by amount.
void fishing_pose(PoseImage& pose, std::string_view model, double t, double amount);

void building_pose_for(PoseImage& out, std::string_view model, double active, double time, double seed,
                       double progress);

// The keyframe curves of ships (64 samples) and aircraft folds (33 samples),
// exposed for their tests.
enum class ShipCurve : std::uint8_t { Oar, Sway, Pennant, Recoil, Flame };
const std::array<double, 64>& ship_curve(ShipCurve curve);
// Lookup at the cycle fraction of x (NaN and infinite values give NaN).
double ship_curve_at(ShipCurve curve, double x);
enum class FoldCurve : std::uint8_t { Undercarriage, BayDoors };
const std::array<double, 33>& fold_curve(FoldCurve curve);
double fold_curve_at(FoldCurve curve, double v);

// ---- The unit poser ----

// What the unit drawing knows of one unit this frame.
struct PoseInput {
  double speed = 0;       // the unit type's speed
  double interval = 1;    // attack interval, seconds
  double since_blow = 0;  // +inf when none
  std::uint32_t id = 0;
  std::int32_t state = 0;  // drawing state
  std::int32_t task = 0;   // task code 0..17
  bool mounted = false;    // is_mounted
};

// The rest of one pose_body call: the model and the frame's values.
struct PoseFrame {
  std::string_view model;
  std::optional<double> stride{};  // gait phase kept by the drawing
  double time = 0;                 // drawing clock, seconds
  double x = 0;                    // drawn ground position
  double z = 0;
  double since_shot = 0;               // +inf when none
  bool biped = false;                  // plain legs and arms, no mount legs
  const combat::Body* body = nullptr;  // the model's combat body, if any
};

// Per-unit memory of the poser.
struct PoseState {
  double since = 0;  // drawing time of the last state/task change
  double last_x = 0;
  double last_z = 0;
  double rolled = 0;  // distance travelled on wheels, only grows
  std::int32_t state = 0;
  std::int32_t task = 0;
  std::int32_t prev_state = 0;
  std::int32_t prev_task = 0;
};

// Wheel radii (first, second) of carts, wagons and lorries.
using WheelRadii = std::array<double, 2>;
std::optional<WheelRadii> caravan_wheels(std::string_view model);
std::optional<WheelRadii> supply_wheels(std::string_view model);
// Compares the part of the name before the first "_".
std::optional<WheelRadii> prisoner_wheels(std::string_view model);

class UnitPoser {
 public:
  data::util::OrderedMap<std::uint32_t, PoseState> states;
  PoseImage scratch{};
  // All states through pose_for, 0.2 s blends; else the detailed poser for
  // states 0 to 2, 0.32 s blends.
  bool simple = false;

  // Writes the whole pose of one drawn rigged unit.
  void pose_body(const PoseInput& input, const PoseFrame& frame, PoseImage& out);
  // Keeps (in order) only the states whose ids `keep` accepts.
  template <class Keep>
  void prune(Keep&& keep) {
    for (auto it = states.begin(); it != states.end();) {
      if (keep(it->first)) {
        ++it;
      } else {
        it = states.erase(it);
      }
    }
  }

 private:
  void state_pose(const PoseInput& input, const PoseFrame& frame, std::int32_t state, std::int32_t task,
                  PoseImage& target) const;
};

}  // namespace render::pose
