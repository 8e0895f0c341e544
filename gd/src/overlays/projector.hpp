#pragma once
// A snapshot of the camera, taken once a frame, that projects world points
// to screen pixels without asking the engine per point: labels, bars,
// rings and `world_to_screen` read it.

#include <optional>
#include <utility>

#include <godot_cpp/variant/projection.hpp>
#include <godot_cpp/variant/transform3d.hpp>
#include <godot_cpp/variant/vector2.hpp>

namespace godot {
class Camera3D;
}

namespace gd::overlays {

struct Projector {
  godot::Projection proj;   // the camera's projection
  godot::Transform3D view;  // world to camera space
  godot::Vector2 size;      // the viewport's visible size, pixels
  float near = 0.0F;
  float far = 0.0F;

  // None when the camera has no viewport.
  static std::optional<Projector> create(const godot::Camera3D& camera);

  // The point in pixels, and whether it lies strictly between the near and
  // far planes in front of the camera. A homogeneous w below 1e-6 in size
  // gives ((0, 0), false). Single precision throughout.
  std::pair<godot::Vector2, bool> to_screen(float x, float y, float z) const;
};

}  // namespace gd::overlays
