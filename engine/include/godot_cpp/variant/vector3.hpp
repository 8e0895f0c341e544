// Engine API 4.4 stand-in: Vector3.
#pragma once

#include <godot_cpp/core/defs.hpp>

namespace godot {

// Fields start at zero, so a default-constructed vector is (0, 0, 0).
struct Vector3 {
  real_t x = 0, y = 0, z = 0;

  // Not constexpr (nor = default, which would be): 4.4 has no constant
  // values of the maths types.
  Vector3() {}
  Vector3(real_t p_x, real_t p_y, real_t p_z) : x(p_x), y(p_y), z(p_z) {}

  // Index 0 reads x, 1 reads y, and any other value reads z.
  real_t& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  const real_t& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  real_t length() const;
  real_t length_squared() const { return x * x + y * y + z * z; }
  Vector3 normalized() const;
  real_t dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
  // Cross product by the determinant formula: (1, 0, 0) cross (0, 1, 0) gives (0, 0, 1), and
  // swapping the operands negates the result.
  Vector3 cross(const Vector3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  bool is_equal_approx(const Vector3& o) const;

  Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  // Component-wise product: (1, 2, 3) * (2, 2, 2) gives (2, 4, 6); use dot for the scalar product.
  Vector3 operator*(const Vector3& o) const { return {x * o.x, y * o.y, z * o.z}; }
  Vector3 operator*(real_t s) const { return {x * s, y * s, z * s}; }
  // Divides each component by s, with no check for zero.
  Vector3 operator/(real_t s) const { return {x / s, y / s, z / s}; }
  Vector3 operator-() const { return {-x, -y, -z}; }
  // Unlike Vector2's, these compound assignments return *this, so they can be chained.
  Vector3& operator+=(const Vector3& o) { return *this = *this + o; }
  Vector3& operator-=(const Vector3& o) { return *this = *this - o; }
  Vector3& operator*=(real_t s) { return *this = *this * s; }
  // Exact component comparison; is_equal_approx is the tolerant comparison.
  bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const Vector3& o) const { return !(*this == o); }
};

}  // namespace godot
