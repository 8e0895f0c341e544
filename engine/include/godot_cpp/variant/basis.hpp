// Engine API 4.4 stand-in: Basis, a 3x3 matrix stored as rows.
#pragma once

#include <godot_cpp/variant/vector3.hpp>

namespace godot {

struct Basis {
  Vector3 rows[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

  // Not constexpr (nor = default, which would be): 4.4 has no constant
  // values of the maths types.
  Basis() {}
  // The three columns (the basis vectors x, y and z).
  Basis(const Vector3& p_x_axis, const Vector3& p_y_axis, const Vector3& p_z_axis);
  // A rotation by p_angle radians around the normalized p_axis.
  Basis(const Vector3& p_axis, real_t p_angle);

  Vector3 get_column(int i) const { return {rows[0][i], rows[1][i], rows[2][i]}; }
  void set_column(int i, const Vector3& v) {
    rows[0][i] = v.x;
    rows[1][i] = v.y;
    rows[2][i] = v.z;
  }
  static Basis from_scale(const Vector3& p_scale);

  real_t determinant() const;
  Basis transposed() const;
  Basis inverse() const;
  Basis scaled(const Vector3& p_scale) const;
  static Basis looking_at(const Vector3& p_target, const Vector3& p_up = Vector3(0, 1, 0),
                          bool p_use_model_front = false);

  Vector3 xform(const Vector3& v) const { return {rows[0].dot(v), rows[1].dot(v), rows[2].dot(v)}; }
  Basis operator*(const Basis& o) const;
  bool is_equal_approx(const Basis& o) const;
  bool operator==(const Basis& o) const {
    return rows[0] == o.rows[0] && rows[1] == o.rows[1] && rows[2] == o.rows[2];
  }
  bool operator!=(const Basis& o) const { return !(*this == o); }
};

}  // namespace godot
