// Engine API 4.4 stand-in: Rect2.
#pragma once

#include <godot_cpp/variant/vector2.hpp>

namespace godot {

struct Rect2 {
  Vector2 position;
  Vector2 size;

  // Not constexpr (nor = default, which would be): 4.4 has no constant
  // values of the maths types.
  Rect2() {}
  Rect2(const Vector2& p_position, const Vector2& p_size) : position(p_position), size(p_size) {}
  Rect2(real_t x, real_t y, real_t w, real_t h) : position(x, y), size(w, h) {}

  Vector2 get_end() const { return position + size; }
  bool has_point(const Vector2& p) const {
    return p.x >= position.x && p.y >= position.y && p.x < position.x + size.x && p.y < position.y + size.y;
  }
  bool operator==(const Rect2& o) const { return position == o.position && size == o.size; }
  bool operator!=(const Rect2& o) const { return !(*this == o); }
};

}  // namespace godot
