/*
 * Holds value_noise, fbm and ridged to results computed here from hash2, smoothstep and explicit
 * octave sums. Integer lattice points must return the corner hash. Random points, ordinary and
 * near the 32-bit edge, must match reference_noise exactly and stay in [0, 1). Octave sums must
 * equal their weighted terms divided by the total amplitude. Every comparison is exact on doubles,
 * so a change to the library's order of arithmetic fails here.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "data/src/util/math.hpp"
#include "data/src/util/noise.hpp"
#include "data/src/util/rng.hpp"

namespace noise_test {

namespace noise = data::util::noise;
namespace rng = data::util::rng;
namespace math = data::util::math;

namespace {

// Value noise written directly from its definition, every corner through
// hash2, to hold the fast lattice path against.
double reference_noise(double x, double z, double seed) {
  const double x0 = std::floor(x), z0 = std::floor(z);
  const double c00 = rng::hash2(x0, z0, seed), c10 = rng::hash2(x0 + 1, z0, seed);
  const double c01 = rng::hash2(x0, z0 + 1, seed), c11 = rng::hash2(x0 + 1, z0 + 1, seed);
  const double sx = math::smoothstep(x - x0), sz = math::smoothstep(z - z0);
  // Interpolates along x on both z rows, then along z. The tests compare doubles with EXPECT_EQ,
  // so this grouping must stay as written.
  const double a = c00 + (c10 - c00) * sx;
  const double b = c01 + (c11 - c01) * sx;
  return a + (b - a) * sz;
}

}  // namespace

TEST(Noise, ValueNoiseAtLatticePointsIsTheCornerHash) {
  struct Case {
    double x, z, seed;
  };
  // Cases cover the signed 32-bit extremes, a coordinate of 5e9 beyond them, fractional seeds of
  // both signs and a seed above 2^32.
  const Case cases[] = {{0, 0, 0},          {3, 7, 42},
                        {-5, 12, 313},      {1000, -2000, -99},
                        {2147483647, 1, 7}, {-2147483648, -1, 8},
                        {5e9, 3, 1},        {7, 11, 123.9},
                        {7, 11, -123.9},    {0, 0, 4294967296.0 + 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(noise::value_noise(c.x, c.z, c.seed), rng::hash2(c.x, c.z, c.seed)) << c.x << "," << c.z;
    EXPECT_EQ(noise::value_noise(c.x, c.z, c.seed), noise::value_noise(c.x, c.z, c.seed));
  }
}

TEST(Noise, ValueNoiseMatchesItsDefinitionEverywhere) {
  rng::Rng r(12345);
  for (int i = 0; i < 20000; ++i) {
    // Mostly ordinary map coordinates, some near and beyond the 32-bit edge.
    const double scale = i % 10 == 0 ? 4.3e9 : 3000.0;
    const double x = (r.next() - 0.5) * scale;
    const double z = (r.next() - 0.5) * scale;
    const double seed = std::floor((r.next() - 0.5) * 1e6);
    const double v = noise::value_noise(x, z, seed);
    ASSERT_EQ(v, reference_noise(x, z, seed)) << x << "," << z << "," << seed;
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
  }
  // A NaN coordinate yields NaN rather than a value in range.
  EXPECT_TRUE(std::isnan(noise::value_noise(std::nan(""), 1, 2)));
}

TEST(Noise, OctaveSumsDivideByTheirAmplitudes) {
  const double x = 12.37, z = -4.81, s = 99;
  auto vn = [&](int i, double seed_step) {
    // Octave i samples at frequency 2^i with seed s + seed_step * i. The fbm sums step by 1013 and
    // the ridged sums by 7919.
    const double f = std::ldexp(1.0, i);
    return noise::value_noise(x * f, z * f, s + seed_step * i);
  };
  auto rd = [&](int i) { return 1 - std::fabs(2 * vn(i, 7919) - 1); };
  // Amplitudes halve per octave: 1 + 0.5 + 0.25 = 1.75 for three octaves and 1.9375 for five.
  EXPECT_EQ(noise::fbm(x, z, s, 3), ((vn(0, 1013) + vn(1, 1013) * 0.5) + vn(2, 1013) * 0.25) / 1.75);
  EXPECT_EQ(noise::fbm(x, z, s, 5),
            ((((vn(0, 1013) + vn(1, 1013) * 0.5) + vn(2, 1013) * 0.25) + vn(3, 1013) * 0.125) +
             vn(4, 1013) * 0.0625) /
                1.9375);
  // With one octave the total amplitude is 1, so fbm returns the first octave unchanged.
  EXPECT_EQ(noise::fbm(x, z, s, 1), vn(0, 1013));
  EXPECT_EQ(noise::ridged(x, z, s, 4), (((rd(0) + 0.5 * rd(1)) + 0.25 * rd(2)) + 0.125 * rd(3)) / 1.875);
}

}  // namespace noise_test
