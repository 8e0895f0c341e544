/*
 * Cuts a length off a polyline's start by adding segment lengths in c until a segment reaches past
 * d, then keeping the cut point and the rest.
 */
#include "render/src/road_geometry/trim.hpp"

#include "data/src/util/js.hpp"

namespace render::road_geometry::trim {

std::vector<Pt> cut_start(std::vector<Pt> line, double d) {
  if (d <= 0 || line.empty()) return line;
  double c = 0;
  for (std::size_t i = 1; i < line.size(); ++i) {
    const Pt a = line[i - 1], b = line[i];
    const double h = data::util::js::hypot(b.x - a.x, b.z - a.z);
    if (d < c + h) {
      // d = 1.5 over segments of length 1 and 2 gives c = 1 on the second and t = 0.25.
      const double t = (d - c) / h;
      std::vector<Pt> out;
      out.reserve(line.size() - i + 1);
      out.push_back({a.x + (b.x - a.x) * t, a.z + (b.z - a.z) * t});
      out.insert(out.end(), line.begin() + static_cast<std::ptrdiff_t>(i), line.end());
      return out;
    }
    c += h;
  }
  return {line.back()};
}

}  // namespace render::road_geometry::trim
