#pragma once
// Sampling of the aircraft curves (takeoff, landing, pose): a curve is a list
// of evenly spaced samples, sample i standing for the parameter i / (n - 1).

#include <span>

namespace data::data::flight {

// The curve at t, clamped to [0, 1], interpolated linearly between
// neighbouring samples; NaN gives NaN. A curve needs at least two samples.
double curve_at(std::span<const double> curve, double t);

// The pace of a landing (approach, rollout, taxi to the slot) and of a
// take-off (taxi, roll, climb-out) over their progress, 49 samples each.
// The take-off curve holds at 0.22 for one sample: the pause at the
// catapult or the runway threshold.
std::span<const double> landing_curve();
std::span<const double> takeoff_curve();

// The drawing's curves of an aircraft over the progress of a take-off or a
// landing, 49 samples each: the altitude (0 on the ground, 1 at cruise) and
// the nose pitch. The take-off stays on the deck until about 0.69, then
// climbs; its nose rises to about 0.3 and settles near 0.04. The landing is
// down by the middle of its progress; its nose dips, flares, then levels.
std::span<const double> takeoff_altitude_curve();
std::span<const double> takeoff_pitch_curve();
std::span<const double> landing_altitude_curve();
std::span<const double> landing_pitch_curve();

}  // namespace data::data::flight
