#pragma once
// Headings and bearings: 0 points along +z and pi/2 along +x, so that a
// heading h moves a unit along (sin h, cos h). Ship gunnery and flight keep
// their angles in (-pi, pi] through the one rule below.

#include <cmath>

#include "data/src/util/math.hpp"

namespace core::sim::angles {

using ::data::util::math::PI;
using ::data::util::math::TAU;

// The angle brought into (-pi, pi] by subtracting 2 pi while it is above pi
// and adding 2 pi while it is at or below -pi. An angle of very large
// magnitude (only a damaged saved heading holds one) is first reduced by the
// exact remainder, since stepping by 2 pi would never end for it (or take
// millions of steps); an infinite angle gives NaN, as NaN gives NaN.
inline double wrap(double a) {
  constexpr double STEPPED = 1024;
  if (!(std::fabs(a) <= STEPPED)) a = std::fmod(a, TAU);
  while (a > PI) a -= TAU;
  while (a <= -PI) a += TAU;
  return a;
}

}  // namespace core::sim::angles
