#pragma once
// Small numeric helpers shared by the archipelago generator's files.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "data/src/map/archipelago.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"
#include "data/src/util/noise.hpp"

namespace data::map::archipelago::common {

namespace js = ::data::util::js;
namespace noise = ::data::util::noise;

using ::data::util::math::PI;
using ::data::util::math::TAU;
inline constexpr double INF = std::numeric_limits<double>::infinity();

// Octave sums of value noise (three and two octaves, seeds stepping by 1013)
// and the ridged three-octave sum (seeds stepping by 7919).
inline double fbm3(double x, double z, double s) { return noise::fbm(x, z, s, 3); }
inline double fbm2(double x, double z, double s) { return noise::fbm(x, z, s, 2); }
inline double ridged3(double x, double z, double s) { return noise::ridged(x, z, s, 3); }

// Whole coordinates from floor(from) up to every integer <= to, clipped to
// [lo, hi]; empty (hi < lo) when nothing is left.
struct Span {
  std::int32_t lo;
  std::int32_t hi;
};
inline Span span(double from, double to, std::int32_t lo, std::int32_t hi) {
  const double a = std::max(std::floor(from), static_cast<double>(lo));
  const double b = std::min(std::floor(to), static_cast<double>(hi));
  if (!(a <= b)) return {0, -1};
  return {static_cast<std::int32_t>(a), static_cast<std::int32_t>(b)};
}

inline bool is_big(IslandKind kind) { return static_cast<std::uint8_t>(kind) < 2; }

inline bool is_minor(IslandKind kind) {
  return kind == IslandKind::Satellite || kind == IslandKind::Islet || kind == IslandKind::Rock;
}

// The outline test of one island with its per-island values worked out once.
// Tiles clearly inside or clearly outside the band that the lobes and the
// noise wobble can move the edge through are decided from the distance alone;
// the others take the full test. Both paths give the same answer.
class Outline {
 public:
  Outline(const Island& island, double S)
      : is_(island),
        c_(js::cos(island.heading)),
        s_(js::sin(island.heading)),
        wobble_(js::min(3, island.radius * 0.45)),
        nseed_(S + 31) {
    // The edge lies between (1 - depth) * radius and (1 + depth) * radius
    // from the centre, moved by at most half the wobble either way. The
    // margin absorbs rounding in the squared distance.
    constexpr double MARGIN = 1e-6;
    const double far = (island.lobe_depth + 1) * island.radius + 0.5 * wobble_ + MARGIN;
    const double near = (1 - island.lobe_depth) * island.radius - 0.5 * wobble_ - MARGIN;
    out2_ = far > 0 ? far * far : -1;
    in2_ = near > 0 ? near * near : -1;
  }

  bool inside(std::int32_t x, std::int32_t z) const {
    const double dx = (x + 0.5) - is_.x;
    const double dz = (z + 0.5) - is_.z;
    const double u = (dz * s_ + dx * c_) / is_.stretch;
    const double v = (c_ * dz - dx * s_) * is_.stretch;
    const double q = u * u + v * v;
    if (q > out2_) return false;
    if (q < in2_) return true;
    return exact(x, z, u, v);
  }

  // The test as written, without the shortcuts.
  bool exact(std::int32_t x, std::int32_t z, double u, double v) const {
    const double d = js::hypot(u, v);
    const double t = js::atan2(v, u);
    const double edge = (js::cos(t * is_.lobes + is_.lobe_phase) * is_.lobe_depth + 1) * is_.radius - d;
    const double n = fbm3(x / 4.5, z / 4.5, nseed_) - 0.5;
    return n * wobble_ + edge > 0;
  }

  bool exact(std::int32_t x, std::int32_t z) const {
    const double dx = (x + 0.5) - is_.x;
    const double dz = (z + 0.5) - is_.z;
    return exact(x, z, (dz * s_ + dx * c_) / is_.stretch, (c_ * dz - dx * s_) * is_.stretch);
  }

 private:
  const Island& is_;
  double c_;
  double s_;
  double wobble_;
  double nseed_;
  double out2_;
  double in2_;
};

}  // namespace data::map::archipelago::common
