#pragma once
// Combat bodies and weapon holds: an armed figure's upper body follows its
// weapon. The motion pose fills the pose first; the combat pose then
// rewrites the torso, the head, the bracing leg, the weapon joint and the
// arms through the skeleton's arm solving and weapon placement.
//
// Rig vocabulary (see skeleton.hpp): the "torso joint" is `BodyRig::root`,
// the "head joint" is `BodyRig::torso`, the bracing leg's hip, knee and
// ankle are `point1`, `point12`, `point53`, the weapon's translation codes
// are `Weapon::mount`; hand targets come from `wield_from`/`grip_at` through
// `ArmGoal::from_placed`, and "the torso rotation" is `rot_to_local` of the
// identity (L^T).
//
// Nothing is remembered between frames: a pose is a pure function of the
// unit's timers and the shared, immutable body.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "render/src/pose.hpp"
#include "render/src/skeleton.hpp"

namespace render::combat {

namespace sk = render::skeleton;
using render::pose::PoseImage;
using sk::V3;

// The weapon kind of a model, read from its weapon text.
enum class Wield : std::uint8_t {
  none = 0,
  musket,
  rifle,
  auto_,
  mgun,
  launcher,
  bow,
  crossbow,
  pike,
  spear,
  sword,
  lance,
  sabre,
  javelin,
  pistol,
  carbine,
  standard,
};
// Exact, case-sensitive; anything else (and no text) is none.
Wield parse_wield(std::optional<std::string_view> text);
std::string_view to_string(Wield wield);

// Kinds that shoot, and those that smoke black powder.
bool fires(Wield kind);
bool black_powder(Wield kind);

// A model's rig with the measures the combat poses need; built once per
// model and shared.
struct Body {
  sk::BodyRig rig;
  double scale = 1.0;
  V3 shoulder{-0.144, 0.661, 0};
  V3 off_shoulder{0.144, 0.661, 0};
  bool heavy = false;
  Wield wield = Wield::none;
  // The weapon joint hangs (through any bones) from a hand: only then can
  // the hands be placed on the weapon.
  bool weapon_in_hand = false;

  Body(sk::BodyRig rig, std::optional<std::string_view> weapon);
};

// One weapon placement relative to the right shoulder.
struct Hold {
  V3 pos{};  // grip point, in units of scale
  V3 aim{0, 0, 1};
  V3 up{0, 1, 0};
  double grip = 0;
  double off_grip = 0;
  double hand_pull = 0;
  V3 hand_off{};
  double off_pull = 0;
  V3 off_off{};
};

// The five torso values: torso joint A, B, C, head A, B.
using Torso = std::array<double, 5>;

// Blending of keyframe values: a + (b - a) t, exact at both ends.
Hold mix(const Hold& a, const Hold& b, double t);
Torso mix(const Torso& a, const Torso& b, double t);

struct CombatInput {
  std::optional<double> stride{};  // walking phase while the legs stride
  double time = 0;
  double id = 0;
  double speed = 0;
  double since_shot = 0;  // +inf when none
  double interval = 1;
  double since_blow = 0;   // +inf when none
  std::int32_t state = 0;  // 0 standing, 1 moving, 2 fighting
};

// ---- Time functions ----
double clamp01(double x);
double ramp(double x, double a, double b);
// 0 outside (a, b), rising to 1 at m and falling back.
double pulse(double x, double a, double m, double b);
// Time since the last shot as a fraction of the interval; 1 without a shot.
double shot_phase(const CombatInput& in);
// The melee swing cycle; its fractional part is the swing phase h.
double swing_cycle(const CombatInput& in);
// -1 wound up, +1 at the blow, back to 0.
double swing_value(double h);
double idle_sway(const CombatInput& in);

template <class V>
struct Key {
  double at;
  V value;
};
// Value of a keyframe track at x (keys in ascending order); built for Hold
// and Torso.
template <class V>
V track_at(std::span<const Key<V>> keys, double x);

// ---- Operations ----
void apply_torso(PoseImage& pose, const Body& body, const Torso& values);
void stance(PoseImage& pose, const Body& body, double brace, double kneel);
std::optional<sk::Placed> hold_weapon(PoseImage& pose, const Body& body, const Hold& hold,
                                      const std::array<V3, 2>& poles);
void wield_hand(PoseImage& pose, const Body& body, const V3& grip, const V3& forward, const V3& up,
                const V3& pole);
void hold_rest(PoseImage& pose, const Body& body);
std::optional<sk::Placed> place_bow(PoseImage& pose, const Body& body, const Hold& hold, double sway);

// ---- Poses by weapon kind ----
void pose_body(PoseImage& pose, const Body& body, const CombatInput& in);
void rifle(PoseImage& pose, const Body& body, const CombatInput& in, bool fighting, bool automatic);
void bayonet(PoseImage& pose, const Body& body, const CombatInput& in);

}  // namespace render::combat
