/*
 * Checks curve_at, which reads evenly spaced samples as a piecewise-linear curve over t in [0, 1],
 * clamps t outside that range, returns NaN for a NaN t and throws Fatal with fewer than two
 * samples. It also checks smoothstep, whose cases fit 3t² − 2t³ with no clamping.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/data/flight.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/math.hpp"

namespace flight_test {

namespace flight = data::data::flight;

TEST(CurveAt, ClampsAndInterpolates) {
  const std::vector<double> two{0, 10};
  const std::vector<double> five{0, 4, 2, 2, -6};  // four segments of 0.25
  struct Case {
    const std::vector<double>* curve;
    double t, want;
  };
  // Worked through: t = 0.875 on `five` lies halfway along the last segment, from 2 to -6, giving
  // -2; ±1e300 clamp to the end samples.
  const Case cases[] = {
      {&two, 0.25, 2.5}, {&two, -3, 0},      {&two, 7, 10},      {&two, 0, 0},    {&two, 1, 10},
      {&two, -0.0, 0},   {&five, 0.125, 2},  {&five, 0.25, 4},   {&five, 0.5, 2}, {&five, 0.875, -2},
      {&five, 1, -6},    {&five, 1e300, -6}, {&five, -1e300, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, flight::curve_at(*c.curve, c.t)) << "t = " << c.t;
  EXPECT_TRUE(std::isnan(flight::curve_at(two, std::numeric_limits<double>::quiet_NaN())));
  // The drawing's 33-sample curves: the last sample at t = 1, the middle at 0.5.
  std::vector<double> c33(33);
  // With 32 segments, t = 1 lands on sample 32 (1024) and t = 0.5 on sample 16 (256), so both
  // checks are exact.
  for (int i = 0; i < 33; ++i) c33[i] = i * i;
  EXPECT_EQ(1024.0, flight::curve_at(c33, 1.0));
  EXPECT_EQ(256.0, flight::curve_at(c33, 0.5));
}

TEST(CurveAt, FewerThanTwoSamplesIsFatal) {
  const std::vector<double> one{3};
  EXPECT_THROW(flight::curve_at(one, 0.5), data::util::Fatal);
  EXPECT_THROW(flight::curve_at({}, 0.5), data::util::Fatal);
}

TEST(Smoothstep, IsTheUnclampedCubic) {
  struct Case {
    double t, want;
  };
  // Past [0, 1] the cubic runs on: t = 2 gives 12 − 16 = −4.
  const Case cases[] = {{0, 0}, {1, 1}, {0.5, 0.5}, {0.25, 0.15625}, {2, -4}, {-1, 5}};
  for (const auto& c : cases) EXPECT_EQ(c.want, data::util::math::smoothstep(c.t)) << c.t;
}

}  // namespace flight_test
