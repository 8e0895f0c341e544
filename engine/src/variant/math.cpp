/*
 * Implements the vector, basis, transform, projection and colour math the values need. Basis
 * stores three rows but its constructor takes columns, so transposing and the adjugate inverse
 * come from row and column swaps. Transform3D is built from Basis calls, and Projection keeps four
 * columns indexed columns[c][r]. Degenerate input, such as a zero determinant or a malformed
 * colour text, reports an engine error and returns a default-constructed value.
 */
#include <cmath>

#include <godot_cpp/variant/basis.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/projection.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/transform3d.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include "engine/src/host/host.hpp"
#include "engine/src/variant/access.hpp"

namespace godot {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr real_t APPROX = 1e-5f;

bool approx(real_t a, real_t b) {
  // The tolerance is relative to the first argument only, with 1e-5 as the smallest allowed
  // difference. approx(1000, 1000.005) holds since 0.005 < 0.01, while approx(0, 0.00002) fails.
  return a == b || std::fabs(a - b) < APPROX * std::max<real_t>(1, std::fabs(a));
}

int hex_digit(char32_t c) {
  if (c >= '0' && c <= '9') return int(c - '0');
  if (c >= 'a' && c <= 'f') return int(c - 'a') + 10;
  if (c >= 'A' && c <= 'F') return int(c - 'A') + 10;
  return -1;
}

// The channels of an html colour text, or false when it is malformed.
bool parse_html(const String& p_text, Color& r_color) {
  // This is a copy, so stripping the '#' leaves p_text untouched.
  std::u32string t = engine::ValueAccess::chars(p_text);
  if (!t.empty() && t[0] == U'#') t.erase(0, 1);
  const size_t n = t.size();
  if (n != 3 && n != 4 && n != 6 && n != 8) return false;
  // Three or four digits give one digit per channel, and six or eight give two; alpha stays 1 when
  // absent. A single digit v scales as v * 17, so '#f80' gives red 1, green 136/255 and blue 0.
  const size_t width = n <= 4 ? 1 : 2;
  float channel[4] = {0, 0, 0, 1};
  for (size_t c = 0; c < n / width; ++c) {
    int v = 0;
    for (size_t k = 0; k < width; ++k) {
      int d = hex_digit(t[c * width + k]);
      if (d < 0) return false;
      v = v * 16 + d;
    }
    channel[c] = width == 1 ? float(v * 17) / 255.0f : float(v) / 255.0f;
  }
  r_color = Color(channel[0], channel[1], channel[2], channel[3]);
  return true;
}

}  // namespace

real_t Vector2::length() const { return std::sqrt(x * x + y * y); }

Vector2 Vector2::normalized() const {
  real_t l = length();
  // A zero vector normalizes to zero instead of dividing by zero.
  return l == 0 ? Vector2() : Vector2(x / l, y / l);
}

real_t Vector3::length() const { return std::sqrt(length_squared()); }

Vector3 Vector3::normalized() const {
  real_t l = length();
  return l == 0 ? Vector3() : Vector3(x / l, y / l, z / l);
}

bool Vector3::is_equal_approx(const Vector3& o) const {
  return approx(x, o.x) && approx(y, o.y) && approx(z, o.z);
}

Basis::Basis(const Vector3& p_x_axis, const Vector3& p_y_axis, const Vector3& p_z_axis) {
  set_column(0, p_x_axis);
  set_column(1, p_y_axis);
  set_column(2, p_z_axis);
}

Basis::Basis(const Vector3& p_axis, real_t p_angle) {
  // Rodrigues' rotation formula.
  const Vector3 a = p_axis;
  // p_axis is used as given, so the result is a rotation only for a unit axis; p_angle is in
  // radians.
  const real_t c = std::cos(p_angle), s = std::sin(p_angle), t = 1 - c;
  rows[0] = {t * a.x * a.x + c, t * a.x * a.y - s * a.z, t * a.x * a.z + s * a.y};
  rows[1] = {t * a.x * a.y + s * a.z, t * a.y * a.y + c, t * a.y * a.z - s * a.x};
  rows[2] = {t * a.x * a.z - s * a.y, t * a.y * a.z + s * a.x, t * a.z * a.z + c};
}

Basis Basis::from_scale(const Vector3& p_scale) {
  return Basis(Vector3(p_scale.x, 0, 0), Vector3(0, p_scale.y, 0), Vector3(0, 0, p_scale.z));
}

real_t Basis::determinant() const { return rows[0].dot(rows[1].cross(rows[2])); }

// The constructor takes columns, so passing the rows as columns yields the transpose.
Basis Basis::transposed() const { return Basis(rows[0], rows[1], rows[2]); }

Basis Basis::inverse() const {
  const real_t det = determinant();
  if (det == 0) {
    engine::host::engine_error("Basis::inverse", "Determinant is zero.");
    return Basis();
  }
  // The adjugate: the cofactors of the transpose, whose rows are the cross
  // products of pairs of columns.
  const Vector3 c0 = get_column(0), c1 = get_column(1), c2 = get_column(2);
  Basis inv;
  inv.rows[0] = c1.cross(c2) / det;
  inv.rows[1] = c2.cross(c0) / det;
  inv.rows[2] = c0.cross(c1) / det;
  return inv;
}

// Left-multiplying by the diagonal scales each row: scaled((2, 1, 1)) doubles row 0 and leaves the
// others.
Basis Basis::scaled(const Vector3& p_scale) const { return from_scale(p_scale) * *this; }

Basis Basis::looking_at(const Vector3& p_target, const Vector3& p_up, bool p_use_model_front) {
  if (p_target.length_squared() == 0 || p_up.length_squared() == 0 ||
      p_up.cross(p_target).length_squared() == 0) {
    engine::host::engine_error("Basis::looking_at",
                               "The target is zero, the up vector is zero, or the two are colinear.");
    return Basis();
  }
  Vector3 z = p_target.normalized();
  // By default the basis's -Z points at the target; with p_use_model_front, +Z does. x and y then
  // complete the frame around it.
  if (!p_use_model_front) z = -z;
  const Vector3 x = p_up.cross(z).normalized();
  const Vector3 y = z.cross(x);
  return Basis(x, y, z);
}

Basis Basis::operator*(const Basis& o) const {
  Basis r;
  // Entry (i, j) is row i of this dotted with column j of o.
  for (int i = 0; i < 3; ++i)
    r.rows[i] = {o.get_column(0).dot(rows[i]), o.get_column(1).dot(rows[i]), o.get_column(2).dot(rows[i])};
  return r;
}

bool Basis::is_equal_approx(const Basis& o) const {
  return rows[0].is_equal_approx(o.rows[0]) && rows[1].is_equal_approx(o.rows[1]) &&
         rows[2].is_equal_approx(o.rows[2]);
}

Transform3D Transform3D::affine_inverse() const {
  const Basis inv = basis.inverse();
  // Inverts the basis, then maps the negated origin through it, so the result undoes both the
  // basis and the translation.
  return Transform3D(inv, inv.xform(-origin));
}

Transform3D Transform3D::looking_at(const Vector3& p_target, const Vector3& p_up) const {
  return Transform3D(Basis::looking_at(p_target - origin, p_up), origin);
}

bool Transform3D::is_equal_approx(const Transform3D& o) const {
  return basis.is_equal_approx(o.basis) && origin.is_equal_approx(o.origin);
}

Projection Projection::create_perspective(real_t p_fovy, real_t p_aspect, real_t p_z_near, real_t p_z_far,
                                          bool p_flip_fov) {
  double fovy = p_fovy;
  // p_fovy is the full angle in degrees, and tan takes half of it in radians. For 90 degrees at
  // aspect 2: tan 45° = 1, divided by 2 gives 0.5, atan gives 26.57°, and doubling gives 53.13°.
  if (p_flip_fov) {
    // p_fovy is horizontal: the vertical angle that gives it at this aspect.
    fovy = std::atan(std::tan(fovy * PI / 360.0) / p_aspect) * 360.0 / PI;
  }
  const double radians = fovy * PI / 360.0;
  const double depth = double(p_z_far) - double(p_z_near);
  const double sine = std::sin(radians);
  Projection m;
  if (depth == 0 || sine == 0 || p_aspect == 0) {
    engine::host::engine_error("Projection::create_perspective", "Degenerate perspective.");
    return m;
  }
  const double cotangent = std::cos(radians) / sine;
  m.columns[0][0] = real_t(cotangent / p_aspect);
  m.columns[1][1] = real_t(cotangent);
  // After the divide by w = -z, depth maps -near to -1 and -far to +1. With near 1 and far 3, z =
  // -1 gives (2 - 3) / 1 = -1, and z = -3 gives (6 - 3) / 3 = 1.
  m.columns[2][2] = real_t(-(double(p_z_far) + p_z_near) / depth);
  m.columns[2][3] = -1;
  m.columns[3][2] = real_t(-2 * double(p_z_near) * p_z_far / depth);
  m.columns[3][3] = 0;
  return m;
}

Projection Projection::inverse() const {
  // Gauss-Jordan elimination with partial pivoting, in double precision.
  double a[4][8];
  // Builds the augmented matrix [M | I] row by row; reading columns[c][r] transposes the column
  // storage into rows.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      a[r][c] = columns[c][r];
      a[r][c + 4] = r == c ? 1 : 0;
    }
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    // Only an exactly zero pivot counts as singular. Choosing the largest-magnitude pivot avoids a
    // small one whenever a larger one exists.
    if (a[pivot][c] == 0) {
      engine::host::engine_error("Projection::inverse", "The matrix is singular.");
      return Projection();
    }
    for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
    const double d = a[c][c];
    for (int k = 0; k < 8; ++k) a[c][k] /= d;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double f = a[r][c];
      for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
    }
  }
  Projection inv;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) inv.columns[c][r] = real_t(a[r][c + 4]);
  return inv;
}

Vector4 Projection::xform(const Vector4& v) const {
  Vector4 r;
  for (int row = 0; row < 4; ++row)
    r[row] = columns[0][row] * v.x + columns[1][row] * v.y + columns[2][row] * v.z + columns[3][row] * v.w;
  return r;
}

Vector3 Projection::xform(const Vector3& v) const {
  const Vector4 r = xform(Vector4(v.x, v.y, v.z, 1));
  // Treats v as a point (w = 1) and divides by the resulting w.
  return Vector3(r.x, r.y, r.z) / r.w;
}

Projection Projection::operator*(const Projection& o) const {
  Projection r;
  // Column c of the product is this applied to o's column c, so (this * o).xform(v) equals
  // xform(o.xform(v)).
  for (int c = 0; c < 4; ++c) r.columns[c] = xform(o.columns[c]);
  return r;
}

Color Color::html(const String& p_rgba) {
  Color c;
  if (parse_html(p_rgba, c)) return c;
  // Reports and returns a default Color. html_is_valid parses the same way without reporting.
  engine::host::engine_error("Color::html", "Invalid color code: " + engine::host::utf8(p_rgba) + ".");
  return Color();
}

bool Color::html_is_valid(const String& p_color) {
  Color c;
  return parse_html(p_color, c);
}

}  // namespace godot
