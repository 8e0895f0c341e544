// Engine API 4.4 stand-in: Vector2.
#pragma once

#include <godot_cpp/core/defs.hpp>

namespace godot {

// Fields start at zero, so a default-constructed vector is (0, 0).
struct Vector2 {
  real_t x = 0, y = 0;

  // Not constexpr (nor = default, which would be): 4.4 has no constant
  // values of the maths types.
  Vector2() {}
  Vector2(real_t p_x, real_t p_y) : x(p_x), y(p_y) {}

  // Any index other than 0 yields y, so 1, 2 and -1 all read y.
  real_t& operator[](int i) { return i == 0 ? x : y; }
  const real_t& operator[](int i) const { return i == 0 ? x : y; }

  real_t length() const;
  // Squared length with no square root, e.g. (3, 4) gives 25 where length gives 5.
  real_t length_squared() const { return x * x + y * y; }
  Vector2 normalized() const;
  real_t dot(const Vector2& o) const { return x * o.x + y * o.y; }

  Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
  Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
  // Component-wise product, not a dot product: (2, 3) * (4, 5) gives (8, 15), while dot gives 23.
  Vector2 operator*(const Vector2& o) const { return {x * o.x, y * o.y}; }
  Vector2 operator*(real_t s) const { return {x * s, y * s}; }
  Vector2 operator/(real_t s) const { return {x / s, y / s}; }
  Vector2 operator-() const { return {-x, -y}; }
  // The compound assignments return void, so they can't be chained or used inside an expression.
  void operator+=(const Vector2& o) { *this = *this + o; }
  void operator-=(const Vector2& o) { *this = *this - o; }
  // Exact comparison of the float components, with no tolerance.
  bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
  bool operator!=(const Vector2& o) const { return !(*this == o); }
};

}  // namespace godot
