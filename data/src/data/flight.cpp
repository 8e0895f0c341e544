#include "data/src/data/flight.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <string>

#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace data::data::flight {

namespace js = ::data::util::js;

double curve_at(std::span<const double> curve, double t) {
  const std::size_t n = curve.size();
  if (n < 2) ::data::util::fatal("curve_at needs at least two samples, got " + std::to_string(n));
  const double span = static_cast<double>(n - 1);
  const double u = js::max(js::min(t, 1.0), 0.0);
  const double pos = u * span;
  const double f = std::floor(pos);
  if (std::isnan(f)) return f;
  // The last segment serves t = 1.
  const double i = js::min(f, span - 1.0);
  const auto at = static_cast<std::size_t>(i);
  const double a = curve[at], b = curve[at + 1];
  return a + (b - a) * (pos - i);
}

std::span<const double> landing_curve() {
  static constexpr std::array<double, 49> CURVE = {
      0,      0.005,  0.0187, 0.0388, 0.0632, 0.0897, 0.1163, 0.1413, 0.1649, 0.1872, 0.2083, 0.2284, 0.2477,
      0.2665, 0.2849, 0.3033, 0.3219, 0.3411, 0.3612, 0.3827, 0.4061, 0.4314, 0.4568, 0.4796, 0.5,    0.5207,
      0.5417, 0.5622, 0.5829, 0.6044, 0.6273, 0.6509, 0.6748, 0.6984, 0.7211, 0.7423, 0.7616, 0.7785, 0.7938,
      0.8097, 0.8274, 0.8472, 0.8695, 0.8946, 0.9226, 0.9508, 0.9757, 0.9933, 1};
  return CURVE;
}

std::span<const double> takeoff_curve() {
  static constexpr std::array<double, 49> CURVE = {
      0,      0.0012, 0.0048, 0.0112, 0.0204, 0.0327, 0.0483, 0.067,  0.0888, 0.1137, 0.1414, 0.1702, 0.1958,
      0.2138, 0.22,   0.22,   0.2211, 0.227,  0.2373, 0.2514, 0.2684, 0.2876, 0.3085, 0.3304, 0.3534, 0.3773,
      0.4022, 0.4278, 0.4543, 0.4815, 0.5097, 0.5391, 0.5701, 0.6017, 0.6316, 0.6588, 0.6839, 0.7076, 0.7307,
      0.754,  0.7782, 0.8037, 0.8312, 0.8612, 0.8944, 0.9304, 0.9646, 0.99,   1};
  return CURVE;
}

}  // namespace data::data::flight
