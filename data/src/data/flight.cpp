/*
 * Keeps the aircraft motion curves as static constexpr arrays of 49 samples each and hands them
 * out as spans over that storage, so they stay valid for the whole program. curve_at reads any
 * such span at a progress value: it clamps the value to [0, 1], maps it onto the sample positions
 * and interpolates linearly between the two neighbouring samples. Callers pair one of the curve
 * functions with curve_at; nothing is cached or shared beyond the constant arrays.
 */
#include "data/src/data/flight.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <string>

#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace data::data::flight {

namespace js = ::data::util::js;

// Worked on 49 samples (span 48): t = 0.5 gives pos 24 and returns curve[24], 0.5 for the landing
// curve; t = 0.01 gives pos 0.48 and 0 + 0.005 * 0.48 = 0.0024 there; t = 1 gives pos 48, segment
// 47, weight 1, so curve[48].
double curve_at(std::span<const double> curve, double t) {
  const std::size_t n = curve.size();
  // With fewer than two samples there is no segment, and n - 1 would wrap for an empty span.
  if (n < 2) ::data::util::fatal("curve_at needs at least two samples, got " + std::to_string(n));
  const double span = static_cast<double>(n - 1);
  const double u = js::max(js::min(t, 1.0), 0.0);
  const double pos = u * span;
  const double f = std::floor(pos);
  // A NaN position is returned before it is cast to an index; casting NaN to size_t is undefined
  // behaviour.
  if (std::isnan(f)) return f;
  // The last segment serves t = 1.
  const double i = js::min(f, span - 1.0);
  // Here i is at most span - 1, so at + 1 is at most n - 1 and both reads stay inside the span.
  const auto at = static_cast<std::size_t>(i);
  const double a = curve[at], b = curve[at + 1];
  return a + (b - a) * (pos - i);
}

// Rises from 0 to 1 without falling, so curve_at on it yields a progress fraction; its middle
// sample is exactly 0.5.
std::span<const double> landing_curve() {
  static constexpr std::array<double, 49> CURVE = {
      0,      0.005,  0.0187, 0.0388, 0.0632, 0.0897, 0.1163, 0.1413, 0.1649, 0.1872, 0.2083, 0.2284, 0.2477,
      0.2665, 0.2849, 0.3033, 0.3219, 0.3411, 0.3612, 0.3827, 0.4061, 0.4314, 0.4568, 0.4796, 0.5,    0.5207,
      0.5417, 0.5622, 0.5829, 0.6044, 0.6273, 0.6509, 0.6748, 0.6984, 0.7211, 0.7423, 0.7616, 0.7785, 0.7938,
      0.8097, 0.8274, 0.8472, 0.8695, 0.8946, 0.9226, 0.9508, 0.9757, 0.9933, 1};
  return CURVE;
}

// Rises from 0 to 1 without falling; samples 14 and 15 are equal, which is the hold named in the
// header.
std::span<const double> takeoff_curve() {
  static constexpr std::array<double, 49> CURVE = {
      0,      0.0012, 0.0048, 0.0112, 0.0204, 0.0327, 0.0483, 0.067,  0.0888, 0.1137, 0.1414, 0.1702, 0.1958,
      0.2138, 0.22,   0.22,   0.2211, 0.227,  0.2373, 0.2514, 0.2684, 0.2876, 0.3085, 0.3304, 0.3534, 0.3773,
      0.4022, 0.4278, 0.4543, 0.4815, 0.5097, 0.5391, 0.5701, 0.6017, 0.6316, 0.6588, 0.6839, 0.7076, 0.7307,
      0.754,  0.7782, 0.8037, 0.8312, 0.8612, 0.8944, 0.9304, 0.9646, 0.99,   1};
  return CURVE;
}

// Zero for the first 34 samples, that is up to a progress of 33/48, about 0.69, then climbs to 1
// at the last sample.
std::span<const double> takeoff_altitude_curve() {
  static constexpr std::array<double, 49> CURVE = {
      0,     0,      0,      0,     0,      0,      0,     0,      0,      0,      0,     0,      0,
      0,     0,      0,      0,     0,      0,      0,     0,      0,      0,      0,     0,      0,
      0,     0,      0,      0,     0,      0,      0,     0,      0.0127, 0.0486, 0.104, 0.1754, 0.2593,
      0.352, 0.4501, 0.5499, 0.648, 0.7407, 0.8246, 0.896, 0.9514, 0.9873, 1};
  return CURVE;
}

std::span<const double> takeoff_pitch_curve() {
  static constexpr std::array<double, 49> CURVE = {
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0.0022, 0.0146, 0.0361, 0.0648, 0.0985, 0.135,  0.1724, 0.2086, 0.2414, 0.2688, 0.2887, 0.299,
      0.2971, 0.2807, 0.2531, 0.2177, 0.1781, 0.1378, 0.1003, 0.0692, 0.0479, 0.04};
  return CURVE;
}

// Starts at 1 and reaches 0 at sample 24, progress 0.5; every later sample stays 0.
std::span<const double> landing_altitude_curve() {
  static constexpr std::array<double, 49> CURVE = {
      1,      0.9949, 0.9803, 0.957,  0.9259, 0.8879, 0.8438, 0.7944, 0.7407, 0.6836, 0.6238, 0.5624, 0.5,
      0.4376, 0.3762, 0.3164, 0.2593, 0.2056, 0.1562, 0.1121, 0.0741, 0.043,  0.0197, 0.0051, 0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
      0,      0,      0,      0,      0,      0,      0,      0,      0,      0};
  return CURVE;
}

// Goes negative first (lowest about -0.12 near sample 10), turns positive, peaks at 0.13 at sample
// 24, and is 0 from sample 34 on.
std::span<const double> landing_pitch_curve() {
  static constexpr std::array<double, 49> CURVE = {
      0,       -0.0036, -0.0135, -0.0278, -0.0451, -0.0637, -0.082,  -0.0984, -0.1111, -0.1187,
      -0.1194, -0.1134, -0.1015, -0.0848, -0.0642, -0.0409, -0.0157, 0.0102,  0.036,   0.0605,
      0.0828,  0.102,   0.1169,  0.1266,  0.13,    0.1261,  0.1154,  0.0998,  0.0811,  0.0609,
      0.0411,  0.0234,  0.0096,  0.0015,  0,       0,       0,       0,       0,       0,
      0,       0,       0,       0,       0,       0,       0,       0,       0};
  return CURVE;
}

}  // namespace data::data::flight
