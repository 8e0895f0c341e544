#pragma once
// The minimap's dot painter: one batch of dots (buildings or units) painted
// as opaque squares into the minimap's RGBA8 bytes, clipped to the fitted
// rectangle of the map inside the image. Later dots paint over earlier ones.
// Engine-free.

#include <cstdint>
#include <span>

#include "render/src/minimap.hpp"

namespace gd::overlays {

// The map's rectangle inside the image, whole pixels.
struct FitRect {
  std::int64_t x0 = 0;
  std::int64_t w = 0;
  std::int64_t y0 = 0;
  std::int64_t h = 0;
};

// Paints `dots` (side `size` pixels, at least 1) into `rgba`, whose rows
// are `row_length` pixels long. Only pixels inside both the rectangle and
// the byte span are written.
void paint_dots(const FitRect& fit, std::int64_t row_length, std::span<std::uint8_t> rgba,
                std::span<const render::minimap::Dot> dots, double size);

}  // namespace gd::overlays
