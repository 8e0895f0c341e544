/*
 * Snapshots the camera's view transform, projection, viewport size and clip distances once, so
 * that to_screen can project points with plain arithmetic. to_screen maps world to camera space
 * and applies the projection. It then divides by w and maps the normalized coordinates to pixels
 * with y flipped.
 */
#include "gd/src/overlays/projector.hpp"

#include <cmath>

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/viewport.hpp>

namespace gd::overlays {

std::optional<Projector> Projector::create(const godot::Camera3D& camera) {
  godot::Viewport* viewport = camera.get_viewport();
  if (viewport == nullptr) return std::nullopt;
  Projector p;
  // The camera transform maps camera to world; its inverse maps world to camera.
  p.view = camera.get_camera_transform().affine_inverse();
  p.proj = camera.get_camera_projection();
  p.size = viewport->get_visible_rect().size;
  p.near = static_cast<float>(camera.get_near());
  p.far = static_cast<float>(camera.get_far());
  return p;
}

std::pair<godot::Vector2, bool> Projector::to_screen(float x, float y, float z) const {
  const godot::Vector3 v = view.xform(godot::Vector3(x, y, z));
  // Row r of the projection (stored by columns) applied to (v, 1).
  const auto row = [&](int r) {
    const float a = proj.columns[0][r] * v.x;
    const float b = proj.columns[1][r] * v.y;
    const float c = proj.columns[2][r] * v.z;
    return a + b + c + proj.columns[3][r];
  };
  // For a perspective projection w equals -v.z, so it nears zero at the camera's plane.
  const float w = row(3);
  if (std::fabs(w) < 1e-6F) return {godot::Vector2(0, 0), false};
  const float nx = row(0) / w, ny = row(1) / w;
  // Normalized -1..1 maps to 0..size, y flipped for screen rows: (0, 0) on 1920 x 1080 gives (960,
  // 540).
  const godot::Vector2 screen((nx + 1.0F) * 0.5F * size.x, (1.0F - ny) * 0.5F * size.y);
  // The camera looks down -z, so points in front have positive depth.
  const float depth = -v.z;
  return {screen, near < depth && depth < far};
}

}  // namespace gd::overlays
