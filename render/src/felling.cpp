/*
 * Computes a felled tree's motion. falling_tree fixes each tree's unit fall direction and hashed
 * start delay; fall_pose maps seconds since start to tilt, sink and shrink; tree_matrix turns a
 * tree and that pose into its transform. FellingLayer's templates chain these three each frame.
 */
#include "render/src/felling.hpp"

#include <cmath>

#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"
#include "render/src/terrain_field.hpp"

namespace render::felling {

namespace js = data::util::js;
using ::data::util::math::PI;
using ::data::util::math::TAU;

namespace {

// The resting tilt: a fallen tree lies 0.07 rad short of horizontal.
constexpr double FALL_REST_ANGLE = PI / 2 - 0.07;

// Casting through uint32 wraps large 64-bit coordinates to 32 bits in a defined way before
// hashing.
double fall_hash(std::int64_t a, std::int64_t b) {
  return terrain_field::hash(static_cast<std::int32_t>(static_cast<std::uint32_t>(a)),
                             static_cast<std::int32_t>(static_cast<std::uint32_t>(b)));
}

}  // namespace

Mat4 tree_matrix(const Falling& f, double angle, double sink, double shrink) {
  // Tilt about the horizontal axis (dir_z, 0, -dir_x), after the yaw.
  const double s = js::sin(angle / 2), c = js::cos(angle / 2);
  // Quaternion halves: a tilt about the axis (dir_z, 0, -dir_x), perpendicular to the fall
  // direction, and a yaw about y. Their product below applies the yaw first.
  const double x1 = f.dir_z * s, y1 = 0, z1 = -f.dir_x * s, w1 = c;
  const double x2 = 0, y2 = js::sin(f.spot.yaw / 2), z2 = 0, w2 = js::cos(f.spot.yaw / 2);
  const double qx = w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2;
  const double qy = w1 * y2 - x1 * z2 + y1 * w2 + z1 * x2;
  const double qz = w1 * z2 + x1 * y2 - y1 * x2 + z1 * w2;
  const double qw = w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2;
  const double across = f.spot.scale * shrink;
  return scatter::from_quat(qx, qy, qz, qw, across, f.spot.height * shrink, across, f.spot.x, f.ground - sink,
                            f.spot.z);
}

Falling falling_tree(const scatter::TreeSpot& spot, std::int64_t tx, std::int64_t ty,
                     std::optional<GroundPoint> worker, double ground, double now) {
  double dx = 0, dz = 0;
  if (worker) {
    dx = spot.x - worker->x;
    dz = spot.z - worker->z;
  } else {
    // With no worker, a hash of the tile picks the fall angle, so every tree on that tile falls
    // the same way.
    const double phi = fall_hash(7 * tx, 13 * ty) * TAU;
    dx = js::cos(phi);
    dz = js::sin(phi);
  }
  double n = js::hypot(dx, dz);
  // A worker standing exactly on the spot gives length 0; dividing by 1 then keeps the direction
  // (0, 0), so the tree only sinks in place.
  if (!(n != 0)) n = 1;  // zero or NaN: a worker on the tree leaves (0, 0)
  // Mixing in the kind gives trees of one tile different start delays.
  const double delay = 0.25 * fall_hash(tx + static_cast<std::int64_t>(spot.kind), 3 * ty);
  return {.spot = spot,
          .ground = ground,
          .dir_x = dx / n,
          .dir_z = dz / n,
          .start = now + delay,
          .landed = false};
}

FallPose fall_pose(double t, double scale) {
  FallPose p;
  // Stages: a shudder fading over 0.3 s, a fall that speeds up as a 2.4 power (t = 0.9 gives about
  // 0.19 of the rest angle), a 0.09 rad bounce from 1.5 to 1.8 s, then rest.
  if (t < 0.3) {
    p.angle = js::sin(45 * t) * 0.035 * (1 - t / 0.3);
  } else if (t < 1.5) {
    p.angle = js::pow((t - 0.3) / 1.2, 2.4) * FALL_REST_ANGLE;
  } else if (t < 1.8) {
    p.angle = FALL_REST_ANGLE - 0.09 * js::sin((t - 1.5) * PI / 0.3);
  } else {
    p.angle = FALL_REST_ANGLE;
  }
  p.impact = t >= 1.5;
  // Sinking starts at 4.6 s and reaches 1 at FALL_END, so the tree ends 0.45 times its scale lower
  // and at 0.65 of its size.
  const double sunk = js::max((t - 4.6) / 1.8, 0.0);
  p.sink = 0.45 * sunk * scale;
  p.shrink = 1 - 0.35 * sunk;
  return p;
}

}  // namespace render::felling
