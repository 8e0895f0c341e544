// Arm solving and weapon placement: a two-bone solve that writes an arm's
// joint angles, and the placement of a weapon bone and of items in the hand.

#include <algorithm>
#include <cmath>

#include "data/src/util/js.hpp"
#include "render/src/skeleton.hpp"

namespace render::skeleton {

namespace js = data::util::js;

namespace {

// Rotation about x by g.
M3 rot_x(double g) {
  const double c = js::cos(g), s = js::sin(g);
  return M3{{V3{1, 0, 0}, V3{0, c, -s}, V3{0, s, c}}};
}

// v without its component along the unit vector n.
V3 reject(const V3& v, const V3& n) { return vec::sub(v, vec::scale(n, vec::dot(v, n))); }

// Elbow angle about x that opens the rest segments u, w to reach d, bending
// to the side the rest pose bends to (negative for a straight rest arm).
double elbow_angle(const V3& u, const V3& w, double l1, double l2, double d) {
  const double dot = u[1] * w[1] + u[2] * w[2];
  const double cross = w[1] * u[2] - w[2] * u[1];
  const double e = js::hypot(dot, cross);
  if (e < 1e-9) return 0.0;
  const double phi = js::atan2(cross, dot);
  // Written as min/max: a NaN stays NaN instead of reaching std::clamp.
  const double c = std::min(std::max(((d * d - l1 * l1 - l2 * l2) / 2 - u[0] * w[0]) / e, -1.0), 1.0);
  const double alpha = js::acos(c);
  return phi >= 0 ? phi - alpha : phi + alpha;
}

}  // namespace

V3 Placed::at(const V3& p) const { return vec::add(m.apply(vec::sub(p, pivot)), t); }

ArmGoal ArmGoal::from_placed(const Placed& placed) {
  return ArmGoal{.hand = placed.m, .pos = placed.t, .pole = placed.pivot};
}

double solve_arm(const Arm& arm, const ArmGoal& goal, Pose& pose) {
  const V3 u = vec::sub(arm.fore.pos, arm.upper.pos);
  const V3 w = vec::sub(arm.hand.pos, arm.fore.pos);
  const double l1 = vec::length(u), l2 = vec::length(w);
  const double rmax = 0.999 * (l1 + l2);
  const double rmin = 0.02 * (l1 + l2) + std::abs(l1 - l2);

  const V3 to_goal = vec::sub(goal.pos, arm.upper.pos);
  const double dist = vec::length(to_goal);
  // An arm whose band is empty (rmin > rmax: one segment far shorter than the
  // other, or lengths that are not finite) solves at rmax; never std::clamp,
  // whose bounds must be ordered.
  const double d = std::min(std::max(dist, rmin), rmax);

  const double g = elbow_angle(u, w, l1, l2, d);
  const M3 bend = rot_x(g);
  const V3 h = vec::normalized_or(vec::add(u, bend.apply(w)), 1e-12, V3{0, 0, 1});
  const V3 target = dist > 1e-9 ? vec::scale(to_goal, 1.0 / dist) : h;
  const M3 r1 = M3::between(h, target);

  // Twist about the target line so that the elbow points toward the pole.
  M3 r = r1;
  const V3 e = reject(r1.apply(u), target);
  const V3 q = reject(goal.pole, target);
  if (vec::length(e) > 1e-6 && vec::length(q) > 1e-6) {
    const double psi = js::atan2(vec::dot(target, vec::cross(e, q)), vec::dot(e, q));
    r = M3::rodrigues(target, js::cos(psi), js::sin(psi)) * r1;
  }

  arm.upper.set(pose, r);
  write_slot(pose, arm.fore.codes[0], g);
  write_slot(pose, arm.fore.codes[1], 0.0);
  write_slot(pose, arm.fore.codes[2], 0.0);
  if (goal.hand) {
    arm.hand.set(pose, (r * bend).transposed() * *goal.hand);
  } else {
    arm.hand.set(pose, M3::identity());
  }
  return dist - d;
}

Placed place_weapon(const Weapon& weapon, const V3& target, const V3& dir, const V3& up, Pose& pose) {
  const Joint& joint = weapon.joint;
  M3 r = M3::identity();
  V3 anchor = joint.pos;
  if (weapon.axis) {
    r = M3::frame(dir, up) * weapon.axis->frame().transposed();
    anchor = weapon.axis->a;
  }
  joint.set(pose, r);
  const V3 moved = vec::sub(target, r.apply(vec::sub(anchor, joint.pos)));
  for (std::size_t k = 0; k < 3; ++k) write_slot(pose, weapon.mount[k], moved[k] - joint.pos[k]);
  return Placed{.m = r, .t = moved, .pivot = joint.pos};
}

Placed wield_from(const Arm& arm, const V3& t, const V3& dir, const V3& up, const V3& pivot) {
  const M3 item = arm.axis ? arm.axis->frame() : M3::frame(vec::sub(arm.hand.pos, arm.fore.pos), V3{0, 1, 0});
  return Placed{.m = M3::frame(dir, up) * item.transposed(), .t = t, .pivot = pivot};
}

Placed grip_at(const Arm& arm, const Axis& axis, const Placed& placed, const V3& pivot, double s) {
  const double k = axis.along(arm.hand.pos);
  const V3 q = vec::add(arm.hand.pos, vec::scale(vec::sub(axis.b, axis.a), s - k));
  return Placed{.m = placed.m, .t = placed.at(q), .pivot = pivot};
}

std::optional<V3> item_point(const Arm& arm, double s) {
  if (!arm.axis) return std::nullopt;
  return vec::sub(arm.axis->at(s), arm.hand.pos);
}

}  // namespace render::skeleton
