#pragma once
// Sampling of the aircraft curves (takeoff, landing, pose): a curve is a list
// of evenly spaced samples, sample i standing for the parameter i / (n - 1).

#include <span>

namespace data::data::flight {

// The curve at t, clamped to [0, 1], interpolated linearly between
// neighbouring samples; NaN gives NaN. A curve needs at least two samples.
double curve_at(std::span<const double> curve, double t);

}  // namespace data::data::flight
