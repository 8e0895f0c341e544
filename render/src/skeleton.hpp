#pragma once
// Skeleton arithmetic of posed models, free of the engine.
//
// Rigged models are bent on the GPU from 64 pose values per instance; the CPU
// side needs the same arithmetic to put a weapon in a hand, bend an arm
// toward a target or find where a shot leaves a barrel. Everything here is in
// model space (x across, y up, z forward; the right shoulder at negative x),
// computed in doubles over single-precision bone positions and pose values.
//
// Pose slots are named by signed bone codes: code k (1 <= |k| <= 64) names
// slot |k| - 1, a negative code reads and writes the value negated, code 0
// names nothing. A code of larger magnitude (a pack can carry one) names no
// slot: it reads 0 and writes nothing, so no write can land outside a pose.
//
// Vocabulary used by the pose and combat-body modules, which describe the
// same rig in other words:
//   - the "torso joint" (codes +-26 and +-27) is `BodyRig::root`;
//   - the "head joint" (+-34) is `BodyRig::torso`;
//   - the bracing leg's hip, knee and ankle are `point1`, `point12`, `point53`;
//   - the weapon joint's "translation channel codes" are `Weapon::mount`;
//   - an arm's held item's "near and far ends" are `Axis::a` and `Axis::b`;
//   - "hand targets" are `ArmGoal`s: `wield_from` and `grip_at` answer a
//     `Placed`, and `ArmGoal::from_placed` turns it into the goal that
//     `solve_arm` takes (the elbow pole travels as the `pivot` argument);
//   - `BodyRig::rot_to_local` is L^T * m, L the root joint's posed rotation;
//   - `place_weapon` turns the weapon by the identity when the weapon bone
//     has no item axis.
//   - `PoseImage` (channels 1..64) is `Pose` (elements 0..63), through an
//     alias, never a second type.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace render::skeleton {

using V3 = std::array<double, 3>;

// Small vector arithmetic shared by the rig and pose code.
namespace vec {
inline V3 add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline V3 scale(const V3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline V3 cross(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double length(const V3& a);
// a / |a|, or `fallback` when |a| is below `eps`.
V3 normalized_or(const V3& a, double eps, const V3& fallback);
inline V3 widen(const std::array<float, 3>& p) { return {p[0], p[1], p[2]}; }
}  // namespace vec

// 64 single-precision pose values.
using Pose = std::array<float, 64>;

// A signed bone code that names a pose slot.
using Slot = std::int16_t;

// Value of the slot named by `code` (negated for a negative code; 0 when the
// code names no slot).
double read_slot(const Pose& pose, std::int32_t code);
// Stores `value` (negated for a negative code) as f32; nothing when the code
// names no slot.
void write_slot(Pose& pose, std::int32_t code, double value);

// One bone of a pack model, in the pack's order.
struct RigBone {
  std::array<float, 3> pos{};           // rest position (pivot), model space
  std::int16_t parent = -1;             // index of the parent bone, -1 for none
  std::array<std::int16_t, 3> codes{};  // x, y, z codes of a turning bone
  std::uint8_t tag = 0;                 // 0 turn, 1 slide, 2 shrink, other move
};

// Bone kinds and marker tags.
inline constexpr std::uint8_t TAG_TURN = 0;
inline constexpr std::uint8_t TAG_SLIDE = 1;
inline constexpr std::uint8_t TAG_SHRINK = 2;
inline constexpr std::uint8_t TAG_AXIS_A = 8;
inline constexpr std::uint8_t TAG_AXIS_B = 9;
inline constexpr std::uint8_t TAG_AXIS_UP = 10;

// A 3x3 matrix stored by rows; column j is the image of unit axis j.
struct M3 {
  std::array<V3, 3> rows{};

  const V3& operator[](std::size_t r) const { return rows[r]; }
  V3& operator[](std::size_t r) { return rows[r]; }

  static M3 identity();
  static M3 from_columns(const V3& x, const V3& y, const V3& z);
  // Rotation about the unit axis k whose angle has cosine c and sine s.
  static M3 rodrigues(const V3& k, double c, double s);
  // z axis along `dir`, y axis as close to `up` as possible.
  static M3 frame(const V3& dir, const V3& up);
  // Shortest rotation turning the direction of a into that of b.
  static M3 between(const V3& a, const V3& b);

  M3 transposed() const;
  V3 apply(const V3& v) const;
  M3 operator*(const M3& o) const;
};

// A turning joint taken from a bone.
struct Joint {
  V3 pos{};
  std::array<std::int16_t, 3> codes{};

  static Joint of(const RigBone& bone);
  // Ry(y) * Rx(x) * Rz(z) of the three values read through the codes.
  M3 rot(const Pose& pose) const;
  // Writes the three angles that make rot() equal m (zero codes skipped).
  void set(Pose& pose, const M3& m) const;
};

// The axis of an item held by a bone, from its marker children.
struct Axis {
  V3 a{};
  V3 b{};
  V3 up{0, 1, 0};

  V3 dir() const;
  M3 frame() const;
  V3 at(double s) const;
  double along(const V3& p) const;
};

// A two-segment arm.
struct Arm {
  std::optional<Axis> axis{};  // item axis of the hand bone
  Joint upper;                 // shoulder
  Joint fore;                  // elbow
  Joint hand;                  // wrist
};

// A separate weapon bone hanging from a moving bone.
struct Weapon {
  std::optional<Axis> axis{};
  Joint joint;
  std::array<std::int16_t, 3> mount{};  // codes of the parent, which carries the offset
};

// Where shots leave: the marker's parent bone and the marker's position.
struct Muzzle {
  std::int16_t bone = -1;
  V3 point{};
};

struct BodyRig {
  Joint root;
  std::optional<Joint> torso{};
  std::optional<Arm> arm_a{};
  std::optional<Arm> arm_b{};
  std::optional<Weapon> weapon{};
  std::optional<Muzzle> muzzle{};
  std::optional<V3> point1{};
  std::optional<V3> point2{};
  std::optional<V3> point12{};
  std::optional<V3> point13{};
  std::optional<V3> point53{};
  std::optional<V3> point54{};
  bool mounted = false;
  std::vector<RigBone> bones;

  // None when no bone qualifies as the root.
  static std::optional<BodyRig> from_bones(std::span<const RigBone> bones);
  // A model-space rotation m expressed in the frame of the posed root.
  M3 rot_to_local(const Pose& pose, const M3& m) const;
};

struct GunLift {
  std::int16_t bone = -1;
  Slot slot = 0;
};

struct GunRig {
  std::vector<RigBone> bones;
  std::optional<Slot> turn{};     // traverse (about y)
  std::optional<GunLift> lift{};  // elevation (about x) bone and slot

  // None when the bones give neither turn nor lift.
  static std::optional<GunRig> from_bones(std::span<const RigBone> bones);
};

// `point`, given in the rest pose as belonging to bone index `bone`, carried
// up the bone chain through the pose (at most 16 bones).
V3 fk_point(std::span<const RigBone> bones, const Pose& pose, std::int32_t bone, const V3& point);

// Where an item goes: m * (p - pivot) + t.
struct Placed {
  M3 m = M3::identity();
  V3 t{};
  V3 pivot{};

  V3 at(const V3& p) const;
};

// What solve_arm aims at, in the frame of the arm's rest positions.
struct ArmGoal {
  std::optional<M3> hand{};  // wanted hand orientation; none = hand straight
  V3 pos{};                  // where the wrist should go
  V3 pole{};                 // direction the elbow should point to

  // The hand target of a placed item: hand = m, pos = t, pole = pivot (the
  // poses pass their elbow pole as the pivot of wield_from and grip_at).
  static ArmGoal from_placed(const Placed& placed);
};

// Writes the arm's angles into the pose; answers how far the goal lies
// outside the reach (positive beyond, negative inside the shortest fold).
double solve_arm(const Arm& arm, const ArmGoal& goal, Pose& pose);
// Turns and moves the weapon so that its grip lies on target, its axis along dir.
Placed place_weapon(const Weapon& weapon, const V3& target, const V3& dir, const V3& up, Pose& pose);
// An item in the hand, its axis turned to dir, pivot moved to t.
Placed wield_from(const Arm& arm, const V3& t, const V3& dir, const V3& up, const V3& pivot);
// `placed` moved so that pivot lands where the wrist lands when slid along
// the axis to parameter s.
Placed grip_at(const Arm& arm, const Axis& axis, const Placed& placed, const V3& pivot, double s);
// The point at parameter s of the hand's item axis, relative to the wrist.
std::optional<V3> item_point(const Arm& arm, double s);

}  // namespace render::skeleton
