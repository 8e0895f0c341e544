// Engine API 4.4 stand-in: Vector4 (here only the column type of Projection).
#pragma once

#include <godot_cpp/core/defs.hpp>

namespace godot {

struct Vector4 {
  real_t x = 0, y = 0, z = 0, w = 0;

  // Not constexpr (nor = default, which would be): 4.4 has no constant
  // values of the maths types.
  Vector4() {}
  Vector4(real_t p_x, real_t p_y, real_t p_z, real_t p_w) : x(p_x), y(p_y), z(p_z), w(p_w) {}

  real_t& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  const real_t& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

  bool operator==(const Vector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  bool operator!=(const Vector4& o) const { return !(*this == o); }
};

}  // namespace godot
