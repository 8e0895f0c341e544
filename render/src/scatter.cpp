/*
 * Places the one or two trees of each forest tile from integer hashes of the tile's coordinates,
 * so a given tile always yields the same spots. It also builds 4x4 column-major transforms from a
 * translation, Euler angles and a scale. trs turns yaw, pitch and roll into a quaternion and hands
 * it to from_quat, which writes the scaled rotation columns and the translation.
 */
#include "render/src/scatter.hpp"

#include <cmath>

#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"
#include "render/src/terrain_field.hpp"

namespace render::scatter {

namespace js = data::util::js;
using ::data::util::math::TAU;

namespace {

// The integer-pair hash of two 32-bit wrapping expressions.
double tree_hash(std::uint32_t a, std::uint32_t b) {
  // Hash inputs are built in unsigned arithmetic by the callers and only reinterpreted as signed
  // here, so products such as 13 * ux wrap instead of overflowing a signed int.
  return terrain_field::hash(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b));
}

}  // namespace

TreeSpots trees_on(std::int32_t x, std::int32_t y, std::size_t kinds) {
  // Unsigned copies make every mixing product below wrap modulo 2^32 for any tile, including
  // negative coordinates.
  const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
  TreeSpots out;
  // A hash above 0.55 gives two trees; the count never exceeds the two slots of spots.
  out.count = tree_hash(ux, uy) > 0.55 ? 2 : 1;
  const auto kinds_f = static_cast<double>(kinds);
  for (std::uint32_t i = 0; i < out.count; ++i) {
    // Each tree offsets its hash inputs by i so the second tree differs from the first; a drives
    // both the x offset and the yaw, and b both the z offset and the height.
    const double a = tree_hash(3 * ux + i, 7 * uy + 1);
    const double b = tree_hash(5 * ux + 2, 3 * uy + i);
    const double s = 0.8 + 0.5 * tree_hash(ux + i, 11 * uy);
    const double k = tree_hash(13 * ux, uy + 17 * i);
    TreeSpot& t = out.spots[i];
    // With a in [0, 1) the trunk stands 0.2 to 0.8 into the tile, e.g. a = 0.5 gives x + 0.5.
    t.x = static_cast<double>(x) + 0.2 + 0.6 * a;
    t.z = static_cast<double>(y) + 0.2 + 0.6 * b;
    t.yaw = a * TAU;
    t.scale = s;
    // For s = 1 and b = 0.5 the height is 1 * (0.9 + 0.15) = 1.05.
    t.height = s * (0.9 + 0.3 * b);
    // fmod by 0 is NaN, which saturates to kind 0.
    const double kind = std::fmod(std::floor(k * kinds_f), kinds_f);
    t.kind = kind >= 0 ? static_cast<std::size_t>(kind) : 0;
  }
  return out;
}

Mat4 from_quat(double qx, double qy, double qz, double qw, double sx, double sy, double sz, double tx,
               double ty, double tz) {
  // Standard unit-quaternion rotation matrix, column by column, each column multiplied by its own
  // scale; the quaternion is not normalized here.
  return {
      (1 - 2 * (qy * qy + qz * qz)) * sx,
      2 * (qx * qy + qw * qz) * sx,
      2 * (qx * qz - qw * qy) * sx,
      0,
      2 * (qx * qy - qw * qz) * sy,
      (1 - 2 * (qx * qx + qz * qz)) * sy,
      2 * (qy * qz + qw * qx) * sy,
      0,
      2 * (qx * qz + qw * qy) * sz,
      2 * (qy * qz - qw * qx) * sz,
      (1 - 2 * (qx * qx + qy * qy)) * sz,
      0,
      tx,
      ty,
      tz,
      1,
  };
}

Mat4 trs(double tx, double ty, double tz, double yaw, double sx, double sy, double sz, double pitch,
         double roll) {
  // Half angles, because each axis quaternion holds the sine and cosine of half its turn; sy_
  // avoids the scale parameter sy.
  const double sy_ = js::sin(yaw / 2), cy = js::cos(yaw / 2);
  const double sp = js::sin(pitch / 2), cp = js::cos(pitch / 2);
  const double sr = js::sin(roll / 2), cr = js::cos(roll / 2);
  // Hamilton product of the yaw, pitch and roll quaternions in that order, giving Ry * Rx * Rz;
  // with pitch = roll = 0 it reduces to (0, sin(yaw/2), 0, cos(yaw/2)).
  const double qx = cy * sp * cr + sy_ * cp * sr;
  const double qy = sy_ * cp * cr - cy * sp * sr;
  const double qz = cy * cp * sr - sy_ * sp * cr;
  const double qw = cy * cp * cr + sy_ * sp * sr;
  return from_quat(qx, qy, qz, qw, sx, sy, sz, tx, ty, tz);
}

}  // namespace render::scatter
