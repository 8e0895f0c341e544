#pragma once
// A point or direction on the ground plane, in map units, with the few
// operations the road geometry shares. Lengths are JavaScript's hypot.

#include <vector>

#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"

namespace render::road_geometry {

using ::data::util::math::PI;

struct Pt {
  double x = 0;
  double z = 0;
  bool operator==(const Pt&) const = default;
};

inline Pt operator+(Pt a, Pt b) { return {a.x + b.x, a.z + b.z}; }
inline Pt operator-(Pt a, Pt b) { return {a.x - b.x, a.z - b.z}; }
inline Pt operator*(Pt a, double k) { return {a.x * k, a.z * k}; }
inline double dot(Pt a, Pt b) { return a.x * b.x + a.z * b.z; }
inline double length(Pt v) { return data::util::js::hypot(v.x, v.z); }
// The across vector of a direction: a quarter turn towards +z from +x.
inline Pt across_of(Pt d) { return {-d.z, d.x}; }
// v / |v|, or v itself when its length is 0 (or not a number).
inline Pt unit(Pt v) {
  const double l = length(v);
  return l > 0 ? v * (1 / l) : v;
}
// v / |v|, dividing by 1 when the length is 0.
inline Pt unit_or_self(Pt v) {
  const double l = length(v);
  return v * (1 / (l == 0 ? 1 : l));
}
// The summed segment lengths of a polyline.
inline double line_length(const std::vector<Pt>& p) {
  double l = 0;
  for (std::size_t i = 1; i < p.size(); ++i) l += length(p[i] - p[i - 1]);
  return l;
}

}  // namespace render::road_geometry
