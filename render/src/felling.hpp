#pragma once
// Falling trees. When a forest tile in view is cut, each of its trees (the
// very spots the forest drew) shakes, topples away from the worker, bounces
// once, raises dust where its crown lands, lies still, then sinks and
// shrinks away. The caller hands in the ground height, the worker's position
// and two sinks, and receives matrices; the clock is the caller's, in
// seconds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "render/src/scatter.hpp"

namespace render::felling {

using scatter::Mat4;

// One tree in progress.
struct Falling {
  scatter::TreeSpot spot;
  double ground = 0;  // ground height under the spot when its tile was felled
  double dir_x = 0;   // horizontal fall direction, unit length or (0, 0)
  double dir_z = 0;
  double start = 0;     // when the tree starts to move
  bool landed = false;  // the impact dust has been reported
};

// A point (x, z) on the ground plane.
struct GroundPoint {
  double x = 0;
  double z = 0;
};

// At most this many trees fall at once; felling more drops the oldest.
inline constexpr std::size_t MAX_FALLING = 300;

// The matrix of a tree tilted by `angle` towards its fall direction, lowered
// by `sink` and scaled by `shrink`. Upright, unsunk and unshrunk it is the
// forest's own matrix of the spot.
Mat4 tree_matrix(const Falling& f, double angle, double sink, double shrink);

// The tree `f` of tile (tx, ty) falling away from the worker at `worker`, or
// in the tile's hashed direction when there is none.
Falling falling_tree(const scatter::TreeSpot& spot, std::int64_t tx, std::int64_t ty,
                     std::optional<GroundPoint> worker, double ground, double now);

// What a tree shows at `t` seconds after its start (t >= 0, before its end):
// tilt angle, sink and shrink, and whether its crown has hit the ground.
struct FallPose {
  double angle = 0;
  double sink = 0;
  double shrink = 1;
  bool impact = false;
};
FallPose fall_pose(double t, double scale);

// The end of a tree's life, seconds after its start: 4.6 + 1.8 as the double
// sum (6.3999999999999995).
inline const double FALL_END = 4.6 + 1.8;

struct FellingLayer {
  std::vector<Falling> items;  // oldest first
  std::size_t kinds = 3;       // tree kinds passed to trees_on

  // Starts the trees of the felled tiles (row-major indices) that the viewer
  // sees now (fog byte 2). near(x, z) -> std::optional<GroundPoint>: the
  // worker who cut the tile centred at (x, z); ground_at(x, z) -> double.
  template <class Near, class GroundAt>
  void fell(std::span<const std::uint32_t> felled, std::size_t width,
            std::span<const std::uint8_t> visibility, double now, Near&& near, GroundAt&& ground_at);

  // Advances the trees: draw(kind, const Mat4&) for every tree still in
  // progress, dust(x, y, z, size) once per tree at its impact; finished trees
  // leave `items`. Allocates nothing.
  template <class Draw, class Dust>
  void update(Draw&& draw, Dust&& dust, double now);
};

template <class Near, class GroundAt>
void FellingLayer::fell(std::span<const std::uint32_t> felled, std::size_t width,
                        std::span<const std::uint8_t> visibility, double now, Near&& near,
                        GroundAt&& ground_at) {
  if (width == 0) return;
  for (const std::uint32_t index : felled) {
    if (index >= visibility.size() || visibility[index] != 2) continue;
    const auto tx = static_cast<std::int64_t>(index % width), ty = static_cast<std::int64_t>(index / width);
    const std::optional<GroundPoint> worker =
        near(static_cast<double>(tx) + 0.5, static_cast<double>(ty) + 0.5);
    for (const scatter::TreeSpot& spot :
         scatter::trees_on(static_cast<std::int32_t>(tx), static_cast<std::int32_t>(ty), kinds)) {
      items.push_back(falling_tree(spot, tx, ty, worker, ground_at(spot.x, spot.z), now));
    }
  }
  if (items.size() > MAX_FALLING) {
    items.erase(items.begin(), items.end() - static_cast<std::ptrdiff_t>(MAX_FALLING));
  }
}

template <class Draw, class Dust>
void FellingLayer::update(Draw&& draw, Dust&& dust, double now) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    Falling f = items[i];
    const double t = now - f.start;
    if (t >= FALL_END) continue;
    if (t < 0) {
      draw(f.spot.kind, tree_matrix(f, 0, 0, 1));
    } else {
      const FallPose p = fall_pose(t, f.spot.scale);
      if (p.impact && !f.landed) {
        f.landed = true;
        const double reach = f.spot.height * 1.1;
        dust(f.spot.x + f.dir_x * reach, f.ground + 0.1, f.spot.z + f.dir_z * reach,
             0.5 + 0.3 * f.spot.scale);
      }
      draw(f.spot.kind, tree_matrix(f, p.angle, p.sink, p.shrink));
    }
    items[kept++] = f;
  }
  items.resize(kept);
}

}  // namespace render::felling
