// Engine API 4.4 stand-in: AABB.
#pragma once

#include <godot_cpp/variant/vector3.hpp>

namespace godot {

struct AABB {
  Vector3 position;
  Vector3 size;

  // Not constexpr (nor = default, which would be): 4.4 has no constant
  // values of the maths types.
  AABB() {}
  AABB(const Vector3& p_position, const Vector3& p_size) : position(p_position), size(p_size) {}

  Vector3 get_end() const { return position + size; }
  bool operator==(const AABB& o) const { return position == o.position && size == o.size; }
  bool operator!=(const AABB& o) const { return !(*this == o); }
};

}  // namespace godot
