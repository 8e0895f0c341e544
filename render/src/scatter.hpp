#pragma once
// Where the trees of a forest tile stand, and the transform composer that
// places trees, construction pieces, effects and entities. Pure functions:
// the same tile gives the same trees on every client and in every layer (the
// forest draws them, the felling layer topples exactly these).

#include <array>
#include <cstddef>
#include <cstdint>

namespace render::scatter {

// A 4 x 4 transform, column-major: the three axis columns, then the
// translation with 1 in the last entry.
using Mat4 = std::array<double, 16>;

// One tree: trunk foot (x, z) in world tile units, yaw in [0, 2 pi),
// horizontal scale in [0.8, 1.3), vertical scale, and its kind.
struct TreeSpot {
  double x = 0;
  double z = 0;
  double yaw = 0;
  double scale = 0;
  double height = 0;
  std::size_t kind = 0;
};

// The one or two trees of a tile, held without a heap allocation.
struct TreeSpots {
  std::array<TreeSpot, 2> spots{};
  std::size_t count = 0;

  std::size_t size() const { return count; }
  const TreeSpot& operator[](std::size_t i) const { return spots[i]; }
  const TreeSpot* begin() const { return spots.data(); }
  const TreeSpot* end() const { return spots.data() + count; }
};

// The trees of tile (x, y); `kinds` is the number of tree kinds (0 gives
// kind 0 for every tree). The positions, yaws and sizes do not depend on it.
TreeSpots trees_on(std::int32_t x, std::int32_t y, std::size_t kinds);

// Translation (tx, ty, tz) . Ry(yaw) . Rx(pitch) . Rz(roll) . scale(sx, sy, sz),
// composed through a unit quaternion.
Mat4 trs(double tx, double ty, double tz, double yaw, double sx, double sy, double sz, double pitch = 0,
         double roll = 0);

// The matrix of unit quaternion (qx, qy, qz, qw) with its axis columns scaled
// by (sx, sy, sz) and translated to (tx, ty, tz).
Mat4 from_quat(double qx, double qy, double qz, double qw, double sx, double sy, double sz, double tx,
               double ty, double tz);

}  // namespace render::scatter
