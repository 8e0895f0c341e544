// Engine API 4.4 stand-in: Vector3i.
#pragma once

#include <cstdint>

namespace godot {

struct Vector3i {
  int32_t x = 0, y = 0, z = 0;

  // Not constexpr (nor = default, which would be): 4.4 has no constant
  // values of the maths types.
  Vector3i() {}
  Vector3i(int32_t p_x, int32_t p_y, int32_t p_z) : x(p_x), y(p_y), z(p_z) {}

  Vector3i operator+(const Vector3i& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vector3i operator-(const Vector3i& o) const { return {x - o.x, y - o.y, z - o.z}; }
  bool operator==(const Vector3i& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const Vector3i& o) const { return !(*this == o); }
};

}  // namespace godot
