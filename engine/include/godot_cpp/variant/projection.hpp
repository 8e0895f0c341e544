// Engine API 4.4 stand-in: Projection, a 4x4 matrix stored as columns.
#pragma once

#include <godot_cpp/variant/vector3.hpp>
#include <godot_cpp/variant/vector4.hpp>

namespace godot {

struct Projection {
  Vector4 columns[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  // Not constexpr (nor = default, which would be): 4.4 has no constant
  // values of the maths types.
  Projection() {}
  Projection(const Vector4& x, const Vector4& y, const Vector4& z, const Vector4& w) : columns{x, y, z, w} {}

  // p_fovy: the vertical field of view in degrees (the horizontal one when
  // p_flip_fov is set).
  static Projection create_perspective(real_t p_fovy, real_t p_aspect, real_t p_z_near, real_t p_z_far,
                                       bool p_flip_fov = false);

  Projection inverse() const;
  Vector4 xform(const Vector4& v) const;
  // A point through the matrix, divided by its w.
  Vector3 xform(const Vector3& v) const;
  Projection operator*(const Projection& o) const;
  bool operator==(const Projection& o) const {
    return columns[0] == o.columns[0] && columns[1] == o.columns[1] && columns[2] == o.columns[2] &&
           columns[3] == o.columns[3];
  }
  bool operator!=(const Projection& o) const { return !(*this == o); }
};

}  // namespace godot
