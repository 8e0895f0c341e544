#pragma once
// Headings and bearings: 0 points along +z and pi/2 along +x, so that a
// heading h moves a unit along (sin h, cos h). Ship gunnery and flight keep
// their angles in (-pi, pi] through the one rule below.

#include <cmath>
#include <numbers>

namespace core::sim::angles {

inline constexpr double PI = std::numbers::pi;
inline constexpr double TWO_PI = 2 * std::numbers::pi;

// The angle brought into (-pi, pi] by subtracting 2 pi while it is above pi
// and adding 2 pi while it is at or below -pi. An angle of very large
// magnitude (only a damaged saved heading holds one) is first reduced by the
// exact remainder, since stepping by 2 pi would never end for it (or take
// millions of steps); an infinite angle gives NaN, as NaN gives NaN.
inline double wrap(double a) {
  constexpr double STEPPED = 1024;
  if (!(std::fabs(a) <= STEPPED)) a = std::fmod(a, TWO_PI);
  while (a > PI) a -= TWO_PI;
  while (a <= -PI) a += TWO_PI;
  return a;
}

}  // namespace core::sim::angles
