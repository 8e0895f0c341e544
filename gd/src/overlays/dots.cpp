#include "gd/src/overlays/dots.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "render/src/terrain_field.hpp"

namespace gd::overlays {

namespace {

std::uint8_t encode(float linear) {
  const double s = std::clamp(render::terrain_field::linear_to_srgb(linear), 0.0, 1.0);
  return static_cast<std::uint8_t>(std::round(s * 255.0));  // halves away from zero
}

// A pixel bound: truncated toward zero, kept inside a range that cannot
// overflow (NaN gives the low end).
std::int64_t bound(double v, std::int64_t lo, std::int64_t hi) {
  if (!(v > static_cast<double>(lo))) return lo;
  if (v >= static_cast<double>(hi)) return hi;
  return static_cast<std::int64_t>(v);
}

}  // namespace

void paint_dots(const FitRect& fit, std::int64_t row_length, std::span<std::uint8_t> rgba,
                std::span<const render::minimap::Dot> dots, double size) {
  if (fit.w <= 0 || fit.h <= 0 || row_length <= 0) return;
  const double side = std::max(size, 1.0);
  const double half = 0.5 * side;
  const auto pixels = static_cast<std::int64_t>(rgba.size() / 4);
  for (const render::minimap::Dot& d : dots) {
    const std::array<std::uint8_t, 3> c{encode(d.color[0]), encode(d.color[1]), encode(d.color[2])};
    const double cx = static_cast<double>(d.u) * static_cast<double>(fit.w) + static_cast<double>(fit.x0);
    const double cy =
        (1.0 - static_cast<double>(d.v)) * static_cast<double>(fit.h) + static_cast<double>(fit.y0);
    const double left = std::round(cx - half), top = std::round(cy - half);
    const std::int64_t x0 = bound(left, fit.x0, fit.x0 + fit.w);
    const std::int64_t x1 = bound(left + side, fit.x0, fit.x0 + fit.w);
    const std::int64_t y0 = bound(top, fit.y0, fit.y0 + fit.h);
    const std::int64_t y1 = bound(top + side, fit.y0, fit.y0 + fit.h);
    for (std::int64_t y = y0; y < y1; ++y)
      for (std::int64_t x = x0; x < x1; ++x) {
        const std::int64_t at = x + y * row_length;
        if (x < 0 || y < 0 || at >= pixels) continue;
        std::uint8_t* p = &rgba[static_cast<std::size_t>(at) * 4];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
        p[3] = 255;
      }
  }
}

}  // namespace gd::overlays
