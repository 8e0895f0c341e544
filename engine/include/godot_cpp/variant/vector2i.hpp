// Engine API 4.4 stand-in: Vector2i.
#pragma once

#include <cstdint>

namespace godot {

struct Vector2i {
  int32_t x = 0, y = 0;

  // Not constexpr (nor = default, which would be): 4.4 has no constant
  // values of the maths types.
  Vector2i() {}
  Vector2i(int32_t p_x, int32_t p_y) : x(p_x), y(p_y) {}

  Vector2i operator+(const Vector2i& o) const { return {x + o.x, y + o.y}; }
  Vector2i operator-(const Vector2i& o) const { return {x - o.x, y - o.y}; }
  bool operator==(const Vector2i& o) const { return x == o.x && y == o.y; }
  bool operator!=(const Vector2i& o) const { return !(*this == o); }
};

}  // namespace godot
