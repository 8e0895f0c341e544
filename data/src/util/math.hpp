#pragma once
// Small shaping functions and the angle constants shared by the map
// generators, the presentation and the sound: π and τ named once, degrees to
// radians, and the camera's focal length in pixels. Pure functions; any
// thread.

#include <numbers>

#include "data/src/util/js.hpp"

namespace data::util::math {

inline constexpr double PI = std::numbers::pi;
inline constexpr double TAU = 2 * PI;

// π/180 as a single-precision value, the factor the camera formulas are
// written with (kept so that a focal length is the same to the last bit
// whether computed in floats or in doubles from the same inputs).
inline constexpr double DEG_SHORT = 0.017453292;
static_assert(static_cast<float>(DEG_SHORT) == 0.017453292F, "one factor in both precisions");

// Radians of `deg` degrees, as deg × π / 180 in that order.
constexpr double deg_to_rad(double deg) { return deg * PI / 180.0; }

// The focal length in pixels of a camera with a vertical field of view of
// `fov_deg` degrees over a view `height_px` pixels high:
// height / (2 tan(fov × DEG_SHORT × 0.5)), every step in the precision of T
// (the tangent itself in doubles through the portable wrapper).
template <class T>
T focal_px(T fov_deg, T height_px) {
  const T half = fov_deg * static_cast<T>(DEG_SHORT) * static_cast<T>(0.5);
  return height_px / (static_cast<T>(2) * static_cast<T>(js::tan(static_cast<double>(half))));
}

// The cubic ease t * t * (3 - 2t). No clamping: callers clamp where needed.
inline double smoothstep(double t) { return t * t * (3.0 - 2.0 * t); }

}  // namespace data::util::math
