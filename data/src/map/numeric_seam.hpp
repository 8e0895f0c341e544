/*
 * Number helpers on doubles that behave like JavaScript's Math.round, Math.min, Math.max,
 * Math.hypot and ToUint32/ToInt32, including NaN, infinity and signed zero, plus SLEEF's portable
 * sin and cos, a coordinate hash and a small 32-bit generator. The map modules reach them through
 * namespace aliases.
 */
#pragma once
// NOT YET BUILT ELSEWHERE: stand-ins for data::util::js, data::util::rng and
// data::util::math until the numeric helpers land; the map modules reach
// them through namespace aliases so that switching is a one-line change.

#include <cmath>
#include <cstdint>
#include <limits>

#include <sleef.h>

namespace data::map::seam {

// From 2^52 up every double is already whole, so it comes back unchanged. x + 0.5 can round up,
// since 0.49999999999999994 + 0.5 gives 1, and the check steps that back. A negative x rounding to
// zero gives -0, and halves go up: -2.5 gives -2.
inline double round(double x) {
  if (std::isnan(x) || std::isinf(x) || std::fabs(x) >= 4503599627370496.0) return x;
  double r = std::floor(x + 0.5);
  if (r - 0.5 > x) r -= 1;
  if (x < 0 && r == 0) return -0.0;
  return r;
}

// NaN in either argument wins; 0 and -0 compare equal, and -0 is returned.
inline double min(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
  if (a == b) return std::signbit(a) ? a : b;
  return a < b ? a : b;
}

// As min, but for equal zeros +0 is returned.
inline double max(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
  if (a == b) return std::signbit(a) ? b : a;
  return a > b ? a : b;
}

// Scaling by the larger magnitude keeps the squares from overflowing; an infinite argument beats
// NaN.
inline double hypot(double a, double b) {
  if (std::isinf(a) || std::isinf(b)) return std::numeric_limits<double>::infinity();
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
  if (a == 0 && b == 0) return 0;
  const double m = std::fmax(std::fabs(a), std::fabs(b));
  const double x = a / m, y = b / m;
  return m * std::sqrt(x * x + y * y);
}

inline double cos(double x) { return Sleef_cosd1_u10purec(x); }
inline double sin(double x) { return Sleef_sind1_u10purec(x); }

// Truncates, then wraps modulo 2^32: -1 gives 4294967295, and 4294967297 gives 1.
inline std::uint32_t to_uint32(double x) {
  if (std::isnan(x) || std::isinf(x)) return 0;
  const double t = std::trunc(x);
  double m = std::fmod(t, 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return static_cast<std::uint32_t>(m);
}

// The wrapped value read as signed: 4294967295 gives -1.
inline std::int32_t to_int32(double x) { return static_cast<std::int32_t>(to_uint32(x)); }

inline double smoothstep(double t) { return t * t * (3 - 2 * t); }

inline double hash2(double x, double z, double seed) {
  const std::uint32_t ix = to_uint32(x), iz = to_uint32(z), is = to_uint32(std::trunc(seed));
  std::uint32_t h = ix * 374761393u + iz * 668265263u + is * 2147483647u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h = h ^ (h >> 16);
  return static_cast<double>(h) / 4294967296.0;
}

// A zero seed is replaced by a fixed non-zero state; next() returns t / 2^32, in [0, 1).
struct Rng {
  std::uint32_t s = 0x9E3779B9u;
  explicit Rng(std::uint32_t seed) : s(seed == 0 ? 0x9E3779B9u : seed) {}
  double next() {
    s += 0x6D2B79F5u;
    std::uint32_t t = (s ^ (s >> 15)) * (s | 1u);
    t = (t + (t ^ (t >> 7)) * (t | 61u)) ^ t;
    return static_cast<double>(t ^ (t >> 14)) / 4294967296.0;
  }
  double int_(double n) { return std::floor(next() * n); }
  double range(double lo, double hi) { return lo + next() * (hi - lo); }
  bool chance(double p) { return next() < p; }
};

}  // namespace data::map::seam
