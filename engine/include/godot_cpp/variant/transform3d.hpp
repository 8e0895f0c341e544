// Engine API 4.4 stand-in: Transform3D, a basis and an origin.
#pragma once

#include <godot_cpp/variant/basis.hpp>

namespace godot {

struct Transform3D {
  Basis basis;
  Vector3 origin;

  // Not constexpr (nor = default, which would be): 4.4 has no constant
  // values of the maths types.
  Transform3D() {}
  Transform3D(const Basis& p_basis, const Vector3& p_origin = Vector3()) : basis(p_basis), origin(p_origin) {}

  Transform3D affine_inverse() const;
  Transform3D looking_at(const Vector3& p_target, const Vector3& p_up = Vector3(0, 1, 0)) const;

  Vector3 xform(const Vector3& v) const { return basis.xform(v) + origin; }
  Transform3D operator*(const Transform3D& o) const { return {basis * o.basis, xform(o.origin)}; }
  bool is_equal_approx(const Transform3D& o) const;
  bool operator==(const Transform3D& o) const { return basis == o.basis && origin == o.origin; }
  bool operator!=(const Transform3D& o) const { return !(*this == o); }
};

}  // namespace godot
