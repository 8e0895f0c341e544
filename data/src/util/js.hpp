#pragma once
// Numbers with JavaScript's Math and Number semantics. Every rounding,
// clamping, distance and number text of the simulation, the generators and
// the tables goes through here, so that all machines compute the same bits.
//
// The names round, min, max, sin, ... shadow <cmath> and <algorithm>: always
// call them qualified (js::round), never through a using-directive.
//
// Trigonometric, exponential and power functions come from SLEEF's scalar
// "purec" variants, which are written in portable C without FMA or
// platform-dependent instruction choices. Their prototypes are declared here
// rather than through <sleef.h>, which drags in every vector intrinsic header;
// js.cpp includes <sleef.h> as well, so a mismatch would not compile.

#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string>

// Declared exactly as <sleef.h> does, return qualifier included, so that a
// translation unit that includes both still compiles.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
extern "C" {
[[gnu::const]] const double Sleef_sind1_u10purec(double);
[[gnu::const]] const double Sleef_cosd1_u10purec(double);
[[gnu::const]] const double Sleef_tand1_u10purec(double);
[[gnu::const]] const double Sleef_asind1_u10purec(double);
[[gnu::const]] const double Sleef_acosd1_u10purec(double);
[[gnu::const]] const double Sleef_atand1_u10purec(double);
[[gnu::const]] const double Sleef_atan2d1_u10purec(double, double);
[[gnu::const]] const double Sleef_expd1_u10purec(double);
[[gnu::const]] const double Sleef_powd1_u10purec(double, double);
}
#pragma GCC diagnostic pop

namespace data::util::js {

// Math.round: halves go toward +infinity; -0.5 gives -0. One difference
// that existing results depend on: -0 itself gives +0 (the sign test is x < 0).
inline double round(double x) {
  // NaN fails every comparison, so it takes this exit too.
  if (!(std::fabs(x) < 4503599627370496.0)) return x;  // 2^52 and beyond are integral already
  double r = std::floor(x + 0.5);
  // x + 0.5 can round up across an integer (0.49999999999999994 + 0.5 == 1).
  if (r - 0.5 > x) r -= 1.0;
  if (r == 0.0 && x < 0.0) return -0.0;
  return r;
}

// Math.min of two values: NaN wins, and -0 counts below +0.
inline double min(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
  if (a == b) {
    if (a == 0.0) return std::signbit(a) ? a : b;  // -0 unless both are +0
    return a;
  }
  return a < b ? a : b;
}

// Math.max of two values: NaN wins, and +0 counts above -0.
inline double max(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
  if (a == b) {
    if (a == 0.0) return std::signbit(a) ? b : a;  // +0 unless both are -0
    return a;
  }
  return a > b ? a : b;
}

// Math.sign: NaN stays NaN and both zeros keep their sign.
inline double sign(double x) {
  if (x > 0.0) return 1.0;
  if (x < 0.0) return -1.0;
  return x;
}

// Math.hypot of two values. Scaling by the larger magnitude keeps the squares
// from overflowing; the sum is computed in a fixed order without fused
// multiply-add so the last bit is the same everywhere (the platform's hypot
// is not).
inline double hypot(double a, double b) {
  if (std::isinf(a) || std::isinf(b)) return std::numeric_limits<double>::infinity();
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
  const double aa = std::fabs(a), ab = std::fabs(b);
  const double m = aa > ab ? aa : ab;
  if (m == 0.0) return 0.0;
  const double x = aa / m, y = ab / m;
  // A compensated sum of two terms: the correction is zero after the first,
  // so this is exactly x*x + y*y.
  return std::sqrt(x * x + y * y) * m;
}

// Math.hypot of three values, with a compensated (Kahan) sum of the scaled
// squares in the order a, b, c.
inline double hypot3(double a, double b, double c) {
  if (std::isinf(a) || std::isinf(b) || std::isinf(c)) return std::numeric_limits<double>::infinity();
  if (std::isnan(a) || std::isnan(b) || std::isnan(c)) return std::numeric_limits<double>::quiet_NaN();
  const double aa = std::fabs(a), ab = std::fabs(b), ac = std::fabs(c);
  double m = aa > ab ? aa : ab;
  m = m > ac ? m : ac;
  if (m == 0.0) return 0.0;
  const double qs[3] = {(aa / m) * (aa / m), (ab / m) * (ab / m), (ac / m) * (ac / m)};
  double sum = 0.0, comp = 0.0;
  for (double q : qs) {
    const double t = q - comp;
    const double u = sum + t;
    comp = (u - sum) - t;
    sum = u;
  }
  return std::sqrt(sum) * m;
}

// ToUint32 (x >>> 0): truncate toward zero, wrap modulo 2^32; NaN and the
// infinities give 0.
inline std::uint32_t to_u32(double x) {
  if (x >= 0.0 && x < 4294967296.0) return static_cast<std::uint32_t>(x);  // common case, already in range
  if (!std::isfinite(x)) return 0;
  double r = std::fmod(std::trunc(x), 4294967296.0);  // exact; takes the sign of x
  if (r < 0.0) r += 4294967296.0;
  if (r < 0.0) r = 0.0;
  if (r > 4294967295.0) r = 4294967295.0;
  return static_cast<std::uint32_t>(r);
}

// Second name of to_u32, as the generators call it.
inline std::uint32_t to_uint32(double x) { return to_u32(x); }

// ToInt32 (x | 0): ToUint32 read as a two's-complement signed value.
inline std::int32_t to_int32(double x) { return static_cast<std::int32_t>(to_u32(x)); }

// A float truncated toward zero to the integer type T, saturating at T's
// limits; NaN gives 0. Grid and disc bounds go through this, so that no
// coordinate from a save or a stray position is an undefined conversion.
template <std::signed_integral T>
T saturate(double x) {
  if (std::isnan(x)) return 0;
  // The limits of 32- and 64-bit integers are powers of two, exact as doubles.
  constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
  constexpr double hi = -lo;
  if (x <= lo) return std::numeric_limits<T>::min();
  if (x >= hi) return std::numeric_limits<T>::max();
  return static_cast<T>(x);
}

// A key whose integer order is IEEE 754's total order of doubles: -NaN,
// -inf, ..., -0, +0, ..., +inf, NaN. Sorting by it is a strict weak order
// even with NaN, where comparing the doubles themselves is not.
inline std::int64_t total_order_key(double x) {
  const auto bits = std::bit_cast<std::int64_t>(x);
  return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

// Number text for ids and keys: JavaScript's shortest round-trip digits, but
// never an exponent. Integral values below 1e21 in magnitude are written as a
// signed 64-bit integer, saturating at 2^63 (existing ids depend on that).
std::string num_to_string(double x);

// JavaScript's own Number::toString (radix 10): plain decimal for decimal
// exponents from -7 to 20, exponent form ("1e+21", "1.5e-7") outside.
std::string js_number(double x);

inline double sin(double x) { return Sleef_sind1_u10purec(x); }
inline double cos(double x) { return Sleef_cosd1_u10purec(x); }
inline double tan(double x) { return Sleef_tand1_u10purec(x); }
inline double asin(double x) { return Sleef_asind1_u10purec(x); }
inline double acos(double x) { return Sleef_acosd1_u10purec(x); }
inline double atan(double x) { return Sleef_atand1_u10purec(x); }
inline double atan2(double y, double x) { return Sleef_atan2d1_u10purec(y, x); }
inline double exp(double x) { return Sleef_expd1_u10purec(x); }
inline double pow(double x, double y) { return Sleef_powd1_u10purec(x, y); }

}  // namespace data::util::js
