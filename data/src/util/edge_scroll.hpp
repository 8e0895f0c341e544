#pragma once
// Edge scrolling: which way the camera pans when the pointer rests at an
// edge of the viewport. Pure: the position and the viewport size in, the pan
// direction out.

#include <algorithm>
#include <utility>

namespace data::util {

// The pan direction (each of x and y -1, 0 or +1) for the pointer at
// (mx, my) in a w × h viewport. Within 6 pixels of an edge the view pans
// that way; near a corner (a sixth of the side, at most 80 pixels) it pans
// both ways; more than 80 pixels outside it does not pan at all.
inline std::pair<double, double> edge_scroll(double mx, double my, double w, double h) {
  if (my > h + 80 || mx < -80 || my < -80 || mx > w + 80) return {0, 0};
  const auto side = [](double v, double size) { return v < 6 ? -1.0 : v >= size - 6 ? 1.0 : 0.0; };
  const double sx = side(mx, w);
  const double sy = side(my, h);
  const double zx = std::min(w / 6, 80.0);
  const double zy = std::min(h / 6, 80.0);
  const auto zone = [](double v, double size, double z) { return v < z ? -1.0 : v >= size - z ? 1.0 : 0.0; };
  if (sx == 0 && sy == 0) return {0, 0};
  if (sx == 0) return {zone(mx, w, zx), sy};
  if (sy == 0) return {sx, zone(my, h, zy)};
  return {sx, sy};
}

}  // namespace data::util
