/*
 * Checks the js helpers against JavaScript Number semantics: rounding, min and max, sign, two- and
 * three-term hypot, wrapping integer conversions, two number-to-text forms and the transcendental
 * functions. Results are compared with SameDouble, which tells -0 from +0 and lets NaN match NaN.
 * Where a result must follow a formula exactly, the raw bit patterns from `bits` are compared
 * instead. Each text form is also read back with strtod over random bit patterns, to show it still
 * names the same double.
 */
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/util/js.hpp"
#include "data/src/util/rng.hpp"

namespace js_test {

namespace js = data::util::js;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Same value and, for zeros, the same sign; NaN equals NaN.
::testing::AssertionResult SameDouble(double expected, double actual) {
  // NaN compares unequal to itself, so it is matched before the general test.
  if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
  // 0.0 == -0.0 is true, so the sign bits are compared as well.
  if (expected == actual && std::signbit(expected) == std::signbit(actual))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << expected << (std::signbit(expected) ? " (neg)" : "")
                                       << ", got " << actual << (std::signbit(actual) ? " (neg)" : "");
}

// Copies the double's bytes into an integer: equal patterns mean the same value, sign of zero and
// last bit included.
std::uint64_t bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

}  // namespace

// Halves round toward +infinity (2.5 → 3, -2.5 → -2). 0.49999999999999994 must give 0 even though
// adding 0.5 to it rounds to 1 in doubles. 4503599627370495.5 (2^52 − 0.5) must round up to 2^52.
TEST(JsRound, MatchesMathRound) {
  struct Case {
    double x, want;
  };
  const Case cases[] = {
      {2.5, 3},
      {-2.5, -2},
      {-0.5, -0.0},
      {-0.2, -0.0},
      {-0.0, 0.0},  // unlike Math.round, which keeps -0: only negative inputs give -0
      {0.0, 0.0},
      {0.49999999999999994, 0},
      {-0.49999999999999994, -0.0},
      {0.5, 1},
      {1.4999999999999998, 1},
      {-1.5, -1},
      {-1.5000000000000002, -2},
      {4503599627370495.5, 4503599627370496},
      {-4503599627370495.5, -4503599627370495},
      {4503599627370497, 4503599627370497},
      {1e300, 1e300},
      {-1e300, -1e300},
      {kInf, kInf},
      {-kInf, -kInf},
      {kNaN, kNaN},
  };
  for (const auto& c : cases) EXPECT_TRUE(SameDouble(c.want, js::round(c.x))) << "round(" << c.x << ")";
}

// A NaN in either place wins both min and max. -0 counts as below +0 whichever argument comes
// first.
TEST(JsMinMax, NaNAndSignedZeros) {
  struct Case {
    double a, b, min, max;
  };
  const Case cases[] = {
      {0.0, -0.0, -0.0, 0.0}, {-0.0, 0.0, -0.0, 0.0}, {0.0, 0.0, 0.0, 0.0},       {-0.0, -0.0, -0.0, -0.0},
      {kNaN, 1, kNaN, kNaN},  {1, kNaN, kNaN, kNaN},  {-kInf, kNaN, kNaN, kNaN},  {1, 2, 1, 2},
      {2, 1, 1, 2},           {-3, 3, -3, 3},         {-kInf, kInf, -kInf, kInf}, {7, 7, 7, 7},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(SameDouble(c.min, js::min(c.a, c.b))) << "min(" << c.a << ", " << c.b << ")";
    EXPECT_TRUE(SameDouble(c.max, js::max(c.a, c.b))) << "max(" << c.a << ", " << c.b << ")";
  }
}

TEST(JsSign, KeepsZerosAndNaN) {
  struct Case {
    double x, want;
  };
  const Case cases[] = {{3, 1}, {-0.001, -1}, {kInf, 1}, {-kInf, -1}, {0.0, 0.0}, {-0.0, -0.0}, {kNaN, kNaN}};
  // Zeros keep their sign and NaN stays NaN; every other value maps to ±1, infinities included.
  for (const auto& c : cases) EXPECT_TRUE(SameDouble(c.want, js::sign(c.x))) << "sign(" << c.x << ")";
}

// An infinity wins over a NaN in either position; NaN with a finite value stays NaN.
TEST(JsHypot, SpecialValuesAndExactness) {
  struct Case {
    double a, b, want;
  };
  const Case cases[] = {
      {3, 4, 5},
      {-3, 4, 5},
      {kInf, kNaN, kInf},
      {kNaN, -kInf, kInf},
      {kNaN, 1, kNaN},
      {0.0, -0.0, 0.0},
      {-0.0, -0.0, 0.0},
      {5, 0, 5},
      {1e308, 1e308, 1.4142135623730951e308},  // scaling keeps the squares finite
      {1e-310, 0, 1e-310},                     // and subnormals exact
  };
  for (const auto& c : cases) EXPECT_TRUE(SameDouble(c.want, js::hypot(c.a, c.b))) << c.a << ", " << c.b;
  // The defined formula, bit for bit, on values where the platform's hypot
  // may round differently.
  for (double a : {0.1, 1.7, 123.456, 1e-5}) {
    for (double b : {0.3, 2.9, 0.001, 77.0}) {
      // The formula under test: divide both by the larger, m, and then scale back. For a = 0.1, b
      // = 0.3: m = 0.3, x ≈ 1/3, y = 1.
      const double m = a > b ? a : b;
      const double x = a / m, y = b / m;
      EXPECT_EQ(bits(std::sqrt(x * x + y * y) * m), bits(js::hypot(a, b))) << a << ", " << b;
    }
  }
}

// As with two terms, an infinity anywhere beats a NaN.
TEST(JsHypot3, SpecialValuesAndCompensatedSum) {
  struct Case {
    double a, b, c, want;
  };
  const Case cases[] = {
      {1, 2, 2, 3},       {2, 3, 6, 7},        {-1, -2, 2, 3}, {kNaN, 1, -kInf, kInf},
      {kNaN, 1, 2, kNaN}, {0.0, -0.0, 0, 0.0}, {0, 0, 4, 4},   {1e308, 0, 0, 1e308},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(SameDouble(c.want, js::hypot3(c.a, c.b, c.c))) << c.a << ", " << c.b << ", " << c.c;
  }
  // The compensation takes part on the third term: work it through by hand.
  const double a = 0.1, b = 0.7, c = 0.3;
  // m is the largest of the three; each q is the square of a term over m.
  const double m = 0.7, qa = (a / m) * (a / m), qb = (b / m) * (b / m), qc = (c / m) * (c / m);
  // Kahan summation: with the sum starting at qa, (qa − 0.0) − qa sets the running error to 0.
  double sum = qa, comp = (qa - 0.0) - qa;
  // Second term: the carried error is taken off first, and comp then keeps the low bits the
  // addition lost.
  double t = qb - comp, u = sum + t;
  comp = (u - sum) - t;
  sum = u;
  // Third term: the compensation from the second step is applied before the final add, and sqrt(u)
  // · m must match bit for bit.
  t = qc - comp;
  u = sum + t;
  EXPECT_EQ(bits(std::sqrt(u) * m), bits(js::hypot3(a, b, c)));
}

TEST(JsToUint32, WrapsLikeUnsignedShift) {
  struct Case {
    double x;
    std::uint32_t u;
    std::int32_t i;
  };
  const Case cases[] = {
      {-1, 4294967295u, -1},
      {kNaN, 0, 0},
      {kInf, 0, 0},
      {-kInf, 0, 0},
      {4294967297.5, 1, 1},
      {4294967296.7, 0, 0},
      {3.9, 3, 3},
      {-3.9, 4294967293u, -3},
      {-0.5, 0, 0},
      {-0.0, 0, 0},
      {2147483648.0, 2147483648u, -2147483647 - 1},
      {2147483647.9, 2147483647u, 2147483647},
      {-4294967296.0 * 3 - 5, 4294967291u, -5},
      {1e20, 1661992960u, 1661992960},  // 1e20 mod 2^32
      {9007199254740993.0, 0, 0},       // 2^53 (nearest double), a multiple of 2^32
      {1.8446744073709552e19, 0, 0},    // 2^64
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.u, js::to_u32(c.x)) << "to_u32(" << c.x << ")";
    EXPECT_EQ(c.u, js::to_uint32(c.x)) << "to_uint32(" << c.x << ")";
    EXPECT_EQ(c.i, js::to_int32(c.x)) << "to_int32(" << c.x << ")";
  }
}

// Integral values below 1e21 in magnitude saturate at the int64 limits (1e19 →
// 9223372036854775807, -1e20 → INT64_MIN). 1e21 and above are written out in full digits, and tiny
// values get leading zeros (5e-324 has 323 of them). -0 prints as "0".
TEST(JsNumToString, NeverWritesAnExponent) {
  struct Case {
    double x;
    std::string want;
  };
  const Case cases[] = {
      {kNaN, "NaN"},
      {kInf, "Infinity"},
      {-kInf, "-Infinity"},
      {0.0, "0"},
      {-0.0, "0"},
      {5, "5"},
      {-12, "-12"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0.1, "0.1"},
      {1.5, "1.5"},
      {-0.5, "-0.5"},
      {1e-7, "0.0000001"},
      {-1.5e-10, "-0.00000000015"},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {123.456, "123.456"},
      {1e21, "1000000000000000000000"},
      {1.5e22, "15000000000000000000000"},
      {-1e21, "-1000000000000000000000"},
      {1e19, "9223372036854775807"},
      {9223372036854775808.0, "9223372036854775807"},
      {-9223372036854775808.0, "-9223372036854775808"},
      {-1e20, "-9223372036854775808"},
      {9007199254740992.0, "9007199254740992"},
      {4294967295.0, "4294967295"},
      {1e20 + 0.5, "9223372036854775807"},  // integral at this magnitude
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, js::num_to_string(c.x)) << "num_to_string(" << c.x << ")";
}

// Expected texts come from a JavaScript engine (String(x)); the values are
// written as x.toExponential() gave them.
TEST(JsNumber, MatchesEcmaScriptNumberToString) {
  struct Case {
    double x;
    const char* want;
  };
  // JavaScript's form switches to an exponent from 1e21 up and below 1e-6: 1e-6 is "0.000001" but
  // 1e-7 is "1e-7". Large values below 1e21 pad their shortest digits with zeros
  // (123456789012345680000).
  const Case cases[] = {
      {kNaN, "NaN"},
      {kInf, "Infinity"},
      {-kInf, "-Infinity"},
      {0.0, "0"},
      {-0.0, "0"},
      {1e+0, "1"},
      {1e+2, "100"},
      {1.5e+0, "1.5"},
      {-2.5e+0, "-2.5"},
      {3.0000000000000004e-1, "0.30000000000000004"},
      {9.007199254740992e+15, "9007199254740992"},
      {1.2345678901234568e+20, "123456789012345680000"},
      {1e+21, "1e+21"},
      {1.2e+21, "1.2e+21"},
      {1e-6, "0.000001"},
      {1.5e-6, "0.0000015"},
      {1e-7, "1e-7"},
      {-1e-7, "-1e-7"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {1e+100, "1e+100"},
      {-1e+100, "-1e+100"},
      {1.7976931348623157e+308, "1.7976931348623157e+308"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {1.23456e+2, "123.456"},
      {-1.234e-4, "-0.0001234"},
      {1e+20, "100000000000000000000"},
      {9.999999999999998e+19, "99999999999999980000"},
      {3.333333333333333e-1, "0.3333333333333333"},
      {-6.666666666666666e-1, "-0.6666666666666666"},
      {4.294967295e+9, "4294967295"},
      {5e-1, "0.5"},
      {9.999e-6, "0.000009999"},
      {3.14159e-5, "0.0000314159"},
      {1.5e-323, "1.5e-323"},
      {6.02214076e+23, "6.02214076e+23"},
      {1.7e-9, "1.7e-9"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, js::js_number(c.x)) << "js_number(" << c.x << ")";
}

// Both texts read back as the same double, and num_to_string never carries
// an exponent, over values spread across the whole exponent range.
TEST(JsNumberText, RoundTripsOverRandomBitPatterns) {
  data::util::rng::Rng r(20240601);
  for (int i = 0; i < 20000; ++i) {
    // Two random 32-bit halves are joined into one 64-bit pattern, so exponents across the whole
    // range come up.
    const std::uint64_t hi = static_cast<std::uint64_t>(r.next() * 4294967296.0);
    const std::uint64_t lo = static_cast<std::uint64_t>(r.next() * 4294967296.0);
    const std::uint64_t b = (hi << 32) | lo;
    double x;
    std::memcpy(&x, &b, sizeof x);
    // NaN and the infinities have word texts, and both forms print -0 as "0", so these cannot read
    // back to the same bits.
    if (!std::isfinite(x) || x == 0.0) continue;
    const std::string j = js::js_number(x);
    // strtod must rebuild the exact double, so the printed digits identify x.
    EXPECT_EQ(bits(x), bits(std::strtod(j.c_str(), nullptr))) << j;
    // num_to_string saturates integral values below 1e21, so e.g. 1e20 would not read back.
    if (std::trunc(x) == x && std::fabs(x) < 1e21) continue;  // the saturating integer path
    const std::string n = js::num_to_string(x);
    EXPECT_EQ(n.find('e'), std::string::npos) << n;
    EXPECT_EQ(bits(x), bits(std::strtod(n.c_str(), nullptr))) << n;
  }
}

// The portable library's functions: exact special cases and known values
// within an ulp. (Bit-for-bit agreement across machines is the library's
// promise; here we check that each name reaches the right function.)
TEST(JsTranscendental, ReachTheRightFunctions) {
  const double pi = 3.141592653589793;
  // sin keeps the sign of -0.
  EXPECT_TRUE(SameDouble(-0.0, js::sin(-0.0)));
  EXPECT_DOUBLE_EQ(1.0, js::sin(pi / 2));
  EXPECT_DOUBLE_EQ(0.5, js::sin(pi / 6));
  EXPECT_EQ(1.0, js::cos(0.0));
  EXPECT_DOUBLE_EQ(-1.0, js::cos(pi));
  EXPECT_DOUBLE_EQ(1.0, js::tan(pi / 4));
  EXPECT_DOUBLE_EQ(pi / 2, js::asin(1.0));
  EXPECT_DOUBLE_EQ(pi, js::acos(-1.0));
  // Outside [-1, 1] asin has no real value and gives NaN.
  EXPECT_TRUE(std::isnan(js::asin(2.0)));
  EXPECT_DOUBLE_EQ(pi, js::atan2(0.0, -1.0));
  EXPECT_DOUBLE_EQ(-pi / 2, js::atan2(-1.0, 0.0));
  EXPECT_DOUBLE_EQ(pi / 4, js::atan2(3.0, 3.0));
  EXPECT_EQ(1.0, js::exp(0.0));
  EXPECT_DOUBLE_EQ(2.718281828459045, js::exp(1.0));
  // exp of -infinity is exactly 0.
  EXPECT_EQ(0.0, js::exp(-kInf));
  EXPECT_EQ(1024.0, js::pow(2.0, 10.0));
  EXPECT_DOUBLE_EQ(1.4142135623730951, js::pow(2.0, 0.5));
  EXPECT_DOUBLE_EQ(0.125, js::pow(2.0, -3.0));
  // As in Math.pow, a zero exponent gives 1 even for a NaN base.
  EXPECT_EQ(1.0, js::pow(kNaN, 0.0));
}

}  // namespace js_test
