/*
 * Provides pose-slot access, 3x3 rotation algebra and rig discovery for posed models. The
 * from_bones builders scan a flat bone list and take the first bone in list order that matches a
 * tag and code magnitudes, then follow parent links to find arms, the weapon bone, marker children
 * and leg points. The resulting rigs copy the list. Joint::rot reads three angles through signed
 * codes and builds Ry * Rx * Rz. Joint::set inverts that formula and writes the angles back
 * through the same codes. fk_point carries a rest-pose point up to 16 bones toward the root.
 */
#include "render/src/skeleton.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "data/src/util/js.hpp"
#include "render/src/pose_channel.hpp"

namespace render::skeleton {

namespace js = data::util::js;
using render::pose::Ch;
using render::pose::code;

namespace vec {
double length(const V3& a) { return std::sqrt(dot(a, a)); }

V3 normalized_or(const V3& a, double eps, const V3& fallback) {
  const double len = length(a);
  if (len < eps) return fallback;
  return scale(a, 1.0 / len);
}
}  // namespace vec

namespace {

constexpr int SLOTS = 64;

// Index of the slot a code names, or -1. The magnitude is taken in 32 bits so
// that the most negative 16-bit code is safe.
int slot_index(std::int32_t code) {
  // Code -3 gives slot 2, while codes 0 and 65 give -1.
  const std::int64_t mag = std::llabs(static_cast<std::int64_t>(code));
  if (mag < 1 || mag > SLOTS) return -1;
  return static_cast<int>(mag - 1);
}

// Widening first keeps the magnitude of -32768 representable.
int magnitude(std::int16_t code) { return std::abs(static_cast<int>(code)); }

// First index in list order satisfying `pred`, or -1.
template <class Pred>
int first_bone(std::span<const RigBone> bones, Pred pred) {
  for (std::size_t i = 0; i < bones.size(); ++i) {
    if (pred(bones[i])) return static_cast<int>(i);
  }
  return -1;
}

// First turning bone whose first code has magnitude `c0` (and whose second
// has magnitude `c1` when given).
int first_turning(std::span<const RigBone> bones, int c0, int c1 = 0) {
  // c1 = 0 skips the check on the second code.
  return first_bone(bones, [&](const RigBone& b) {
    return b.tag == TAG_TURN && magnitude(b.codes[0]) == c0 && (c1 == 0 || magnitude(b.codes[1]) == c1);
  });
}

// First child of bone `parent` with the given tag (and first code magnitude
// when `c0` is not 0). Parents are compared, never used as indices.
int first_child(std::span<const RigBone> bones, int parent, std::uint8_t tag, int c0 = 0) {
  return first_bone(bones, [&](const RigBone& b) {
    return b.parent == parent && b.tag == tag && (c0 == 0 || magnitude(b.codes[0]) == c0);
  });
}

// Both end markers are required; up defaults to +y, otherwise it is the up marker's offset from a,
// a direction rather than a point.
std::optional<Axis> axis_of(std::span<const RigBone> bones, int i) {
  const int a = first_child(bones, i, TAG_AXIS_A);
  const int b = first_child(bones, i, TAG_AXIS_B);
  if (a < 0 || b < 0) return std::nullopt;
  Axis axis;
  axis.a = vec::widen(bones[a].pos);
  axis.b = vec::widen(bones[b].pos);
  const int up = first_child(bones, i, TAG_AXIS_UP);
  axis.up = up < 0 ? V3{0, 1, 0} : vec::sub(vec::widen(bones[up].pos), axis.a);
  return axis;
}

struct ArmCodes {
  int upper0, upper1, fore, hand;
};

// Upper is searched across the whole list, fore must be a child of upper and hand a child of fore;
// any missing link drops the arm, while the hand's item axis stays optional.
std::optional<Arm> arm_of(std::span<const RigBone> bones, const ArmCodes& c) {
  const int u = first_turning(bones, c.upper0, c.upper1);
  if (u < 0) return std::nullopt;
  const int f = first_child(bones, u, TAG_TURN, c.fore);
  if (f < 0) return std::nullopt;
  const int h = first_child(bones, f, TAG_TURN, c.hand);
  if (h < 0) return std::nullopt;
  return Arm{.axis = axis_of(bones, h),
             .upper = Joint::of(bones[u]),
             .fore = Joint::of(bones[f]),
             .hand = Joint::of(bones[h])};
}

std::optional<Weapon> weapon_of(std::span<const RigBone> bones) {
  const int w = first_turning(bones, code(Ch::weapon));
  if (w < 0) return std::nullopt;
  const int parent = bones[w].parent;
  if (parent < 0) return std::nullopt;
  Weapon weapon;
  weapon.axis = axis_of(bones, w);
  weapon.joint = Joint::of(bones[w]);
  // A parent past the list carries no offset codes.
  if (static_cast<std::size_t>(parent) < bones.size()) weapon.mount = bones[parent].codes;
  return weapon;
}

// Whether a mount seat sits among the first 16 ancestors of bone i.
bool on_mount(std::span<const RigBone> bones, int root) {
  // The walk starts at root's parent, so root itself is never tested; the 16-step cap also ends a
  // parent cycle.
  int i = bones[root].parent;
  for (int n = 0; n < 16; ++n) {
    if (i < 0 || static_cast<std::size_t>(i) >= bones.size()) return false;
    if (magnitude(bones[i].codes[0]) == code(Ch::mount_seat)) return true;
    i = bones[i].parent;
  }
  return false;
}

std::optional<Muzzle> muzzle_of(std::span<const RigBone> bones) {
  // The weapon bone is tried before the first hand; the first carrier with an axis-B marker child
  // wins.
  for (const Ch carrier_ch : {Ch::weapon, Ch::arm1_hand}) {
    const int carrier = first_turning(bones, code(carrier_ch));
    if (carrier < 0) continue;
    const int marker = first_child(bones, carrier, TAG_AXIS_B);
    if (marker >= 0) {
      // The point is the marker's rest position, to be carried through a pose with fk_point from
      // bone.
      return Muzzle{.bone = static_cast<std::int16_t>(carrier), .point = vec::widen(bones[marker].pos)};
    }
  }
  return std::nullopt;
}

std::optional<V3> point_of(std::span<const RigBone> bones, int code) {
  const int i = first_turning(bones, code);
  if (i < 0) return std::nullopt;
  return vec::widen(bones[i].pos);
}

}  // namespace

double read_slot(const Pose& pose, std::int32_t code) {
  const int i = slot_index(code);
  if (i < 0) return 0.0;
  const double v = pose[static_cast<std::size_t>(i)];
  // With code -5 and slot 4 holding 0.3, the result is -0.3.
  return code < 0 ? -v : v;
}

void write_slot(Pose& pose, std::int32_t code, double value) {
  const int i = slot_index(code);
  if (i < 0) return;
  pose[static_cast<std::size_t>(i)] = static_cast<float>(code < 0 ? -value : value);
}

// ---- M3 ----

M3 M3::identity() { return M3{{V3{1, 0, 0}, V3{0, 1, 0}, V3{0, 0, 1}}}; }

M3 M3::from_columns(const V3& x, const V3& y, const V3& z) {
  return M3{{V3{x[0], y[0], z[0]}, V3{x[1], y[1], z[1]}, V3{x[2], y[2], z[2]}}};
}

// R = cI + s[k]x + (1 - c)kk^T; k must be unit and c, s the cosine and sine of one angle.
M3 M3::rodrigues(const V3& k, double c, double s) {
  const double t = 1.0 - c;
  M3 r;
  r.rows[0] = {c + t * k[0] * k[0], t * k[0] * k[1] - s * k[2], t * k[0] * k[2] + s * k[1]};
  r.rows[1] = {t * k[1] * k[0] + s * k[2], c + t * k[1] * k[1], t * k[1] * k[2] - s * k[0]};
  r.rows[2] = {t * k[2] * k[0] - s * k[1], t * k[2] * k[1] + s * k[0], c + t * k[2] * k[2]};
  return r;
}

M3 M3::frame(const V3& dir, const V3& up) {
  const V3 d = vec::normalized_or(dir, 1e-12, V3{0, 0, 1});
  // Removes up's component along d, leaving the closest up perpendicular to the direction.
  V3 u = vec::sub(up, vec::scale(d, vec::dot(up, d)));
  if (vec::length(u) < 1e-4) {
    // When up is almost parallel to d, +y is used, or -z for a nearly vertical d: dir = up =
    // (0,1,0) gives u = (0,0,-1) and x column (1,0,0).
    const V3 h = std::abs(d[1]) < 0.9 ? V3{0, 1, 0} : V3{0, 0, -1};
    u = vec::sub(h, vec::scale(d, vec::dot(h, d)));
  }
  u = vec::normalized_or(u, 1e-12, V3{0, 0, 1});
  // Columns x = u x d, y = u, z = d form a right-handed frame.
  return from_columns(vec::cross(u, d), u, d);
}

M3 M3::between(const V3& a, const V3& b) {
  const V3 c = vec::cross(a, b);
  const double len = vec::length(c);
  if (len >= 1e-9) {
    // atan2 of |a x b| and a.b stays accurate near 0 and pi and does not need unit inputs.
    const double theta = js::atan2(len, vec::dot(a, b));
    return rodrigues(vec::scale(c, 1.0 / len), js::cos(theta), js::sin(theta));
  }
  if (vec::dot(a, b) > 0) return identity();
  // For opposite directions any perpendicular axis works; it is built by crossing a with x, or
  // with y when a lies close to x.
  const V3 h = std::abs(a[0]) < 0.9 ? V3{1, 0, 0} : V3{0, 1, 0};
  const V3 k = vec::normalized_or(vec::cross(a, h), 1e-12, V3{0, 0, 1});
  // Cosine -1 makes a half turn about k.
  return rodrigues(k, -1.0, 1.2246467991473532e-16);
}

M3 M3::transposed() const {
  M3 t;
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) t.rows[r][c] = rows[c][r];
  }
  return t;
}

V3 M3::apply(const V3& v) const { return {vec::dot(rows[0], v), vec::dot(rows[1], v), vec::dot(rows[2], v)}; }

M3 M3::operator*(const M3& o) const {
  M3 p;
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) {
      p.rows[r][c] = rows[r][0] * o.rows[0][c] + rows[r][1] * o.rows[1][c] + rows[r][2] * o.rows[2][c];
    }
  }
  return p;
}

// ---- Joint ----

Joint Joint::of(const RigBone& bone) { return Joint{vec::widen(bone.pos), bone.codes}; }

M3 Joint::rot(const Pose& pose) const {
  const double x = read_slot(pose, codes[0]);
  const double y = read_slot(pose, codes[1]);
  const double z = read_slot(pose, codes[2]);
  const double cx = js::cos(x), sx = js::sin(x);
  const double cy = js::cos(y), sy = js::sin(y);
  const double cz = js::cos(z), sz = js::sin(z);
  M3 m;
  m.rows[0] = {cy * cz + sx * sy * sz, sx * sy * cz - cy * sz, cx * sy};
  m.rows[1] = {cx * sz, cx * cz, -sx};
  m.rows[2] = {sx * cy * sz - sy * cz, sx * cy * cz + sy * sz, cx * cy};
  return m;
}

void Joint::set(Pose& pose, const M3& m) const {
  // -m[1][2] is sin x under rot's formula; clamping keeps rounding from pushing asin out of [-1,
  // 1].
  const double s = std::min(std::max(-m[1][2], -1.0), 1.0);
  const double x = js::asin(s);
  double y = 0.0;
  double z = 0.0;
  // Away from the pole, both atan2 pairs share the factor cos x, which cancels.
  if (std::abs(s) < 0.99999) {
    y = js::atan2(m[0][2], m[2][2]);
    z = js::atan2(m[1][0], m[1][1]);
  } else {
    // At the pole only y - z or y + z can be recovered, so z is 0 and y takes the remaining turn.
    y = js::atan2(-m[2][0], m[0][0]);
  }
  write_slot(pose, codes[0], x);
  write_slot(pose, codes[1], y);
  write_slot(pose, codes[2], z);
}

// ---- Axis ----

V3 Axis::dir() const { return vec::normalized_or(vec::sub(b, a), 1e-12, V3{0, 0, 1}); }

M3 Axis::frame() const { return M3::frame(dir(), up); }

V3 Axis::at(double s) const { return vec::add(a, vec::scale(vec::sub(b, a), s)); }

double Axis::along(const V3& p) const {
  const V3 ab = vec::sub(b, a);
  // Inverse of at for points on the line; a degenerate axis with a == b yields 0 instead of
  // dividing by zero.
  return vec::dot(vec::sub(p, a), ab) / std::max(vec::dot(ab, ab), 1e-12);
}

// ---- Rigs ----

std::optional<BodyRig> BodyRig::from_bones(std::span<const RigBone> bones) {
  // Only the root is required; every other part of the rig stays empty when its bones are absent.
  const int root = first_turning(bones, code(Ch::spine_lean), code(Ch::spine_turn));
  if (root < 0) return std::nullopt;
  BodyRig rig;
  rig.root = Joint::of(bones[root]);
  if (const int t = first_turning(bones, code(Ch::head)); t >= 0) rig.torso = Joint::of(bones[t]);
  rig.arm_a = arm_of(
      bones, {code(Ch::arm1_shoulder), code(Ch::arm1_shoulder_b), code(Ch::arm1_elbow), code(Ch::arm1_hand)});
  rig.arm_b = arm_of(
      bones, {code(Ch::arm2_shoulder), code(Ch::arm2_shoulder_b), code(Ch::arm2_elbow), code(Ch::arm2_hand)});
  rig.weapon = weapon_of(bones);
  rig.mounted = on_mount(bones, root);
  rig.muzzle = muzzle_of(bones);
  // The rig owns its copy, so bone indices such as Muzzle::bone stay valid against rig.bones.
  rig.bones.assign(bones.begin(), bones.end());
  rig.point1 = point_of(bones, code(Ch::leg1_hip));
  rig.point2 = point_of(bones, code(Ch::leg2_hip));
  rig.point12 = point_of(bones, code(Ch::leg1_knee));
  rig.point13 = point_of(bones, code(Ch::leg2_knee));
  rig.point53 = point_of(bones, code(Ch::leg1_ankle));
  rig.point54 = point_of(bones, code(Ch::leg2_ankle));
  return rig;
}

// For a rotation the transpose is the inverse.
M3 BodyRig::rot_to_local(const Pose& pose, const M3& m) const { return root.rot(pose).transposed() * m; }

std::optional<GunRig> GunRig::from_bones(std::span<const RigBone> bones) {
  GunRig rig;
  // Traverse is matched on the second code and elevation on the first.
  const int turn = first_bone(bones, [](const RigBone& b) {
    return b.tag == TAG_TURN && magnitude(b.codes[1]) == code(Ch::gun_turn);
  });
  if (turn >= 0) rig.turn = bones[turn].codes[1];
  if (const int lift = first_turning(bones, code(Ch::gun_lift)); lift >= 0) {
    rig.lift = GunLift{.bone = static_cast<std::int16_t>(lift), .slot = bones[lift].codes[0]};
  }
  // A list with neither traverse nor elevation gives no rig.
  if (!rig.turn && !rig.lift) return std::nullopt;
  rig.bones.assign(bones.begin(), bones.end());
  return rig;
}

V3 fk_point(std::span<const RigBone> bones, const Pose& pose, std::int32_t bone, const V3& point) {
  V3 p = point;
  std::int32_t i = bone;
  for (int n = 0; n < 16; ++n) {
    // An index of -1 or one past the list ends the walk at that point.
    if (i < 0 || static_cast<std::size_t>(i) >= bones.size()) break;
    const RigBone& b = bones[static_cast<std::size_t>(i)];
    const V3 pivot = vec::widen(b.pos);
    switch (b.tag) {
      case TAG_TURN:
        // Rotates about the bone's pivot.
        p = vec::add(Joint::of(b).rot(pose).apply(vec::sub(p, pivot)), pivot);
        break;
      case TAG_SLIDE:
        // A slide only moves along z.
        p[2] += read_slot(pose, b.codes[0]);
        break;
      case TAG_SHRINK:
        // Pulls toward the pivot: value 0.25 brings a point 2 units away to 1.5.
        p = vec::add(vec::scale(vec::sub(p, pivot), 1.0 - read_slot(pose, b.codes[0])), pivot);
        break;
      default:
        p = vec::add(
            p, V3{read_slot(pose, b.codes[0]), read_slot(pose, b.codes[1]), read_slot(pose, b.codes[2])});
        break;
    }
    // Bones are applied from the given bone toward the root, innermost first.
    i = b.parent;
  }
  return p;
}

}  // namespace render::skeleton
