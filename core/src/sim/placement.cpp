#include "core/src/sim/placement.hpp"

#include <cmath>
#include <cstdint>

namespace core::sim::placement {

bool is_offshore(const data::map::terrain::GameMap& map, double tx, double tz, double size) {
  const double w = static_cast<double>(map.w), h = static_cast<double>(map.h);
  // Rows outer, columns inner; the first tile off the map or on land decides.
  for (double row = tz; row < tz + size; row += 1) {
    for (double col = tx; col < tx + size; col += 1) {
      if (!(col >= 0 && row >= 0 && col < w && row < h)) return false;
      const auto i =
          static_cast<std::uint64_t>(std::floor(row)) * map.w + static_cast<std::uint64_t>(std::floor(col));
      if (i >= map.tiles.size() || map.tiles[i] > 1) return false;
    }
  }
  return true;
}

}  // namespace core::sim::placement
