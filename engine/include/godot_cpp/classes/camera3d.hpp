// Engine API 4.4 stand-in: Camera3D, here the perspective projection only.
#pragma once

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/variant/projection.hpp>
#include <godot_cpp/variant/vector2.hpp>

namespace godot {

class Camera3D : public Node3D {
  GDCLASS(Camera3D, Node3D)

 public:
  Camera3D() = default;

  // Vertical field of view in degrees (the aspect keeps the height).
  float get_fov() const { return fov_; }
  void set_fov(float p_fov) { fov_ = p_fov; }
  float get_near() const { return near_; }
  void set_near(float p_near) { near_ = p_near; }
  float get_far() const { return far_; }
  void set_far(float p_far) { far_ = p_far; }

  Vector3 project_ray_origin(const Vector2& p_screen_point) const;
  Vector3 project_ray_normal(const Vector2& p_screen_point) const;
  // Screen pixels, y down.
  Vector2 unproject_position(const Vector3& p_world_point) const;
  Transform3D get_camera_transform() const;
  Projection get_camera_projection() const;

 private:
  Vector2 viewport_size() const;

  float fov_ = 75.0f;
  float near_ = 0.05f;
  float far_ = 4000.0f;
};

}  // namespace godot
