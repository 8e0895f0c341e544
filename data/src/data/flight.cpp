#include "data/src/data/flight.hpp"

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

}  // namespace data::data::flight
