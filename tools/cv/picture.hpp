#pragma once
// The picture of a map that `cv map` and `cv match` both draw on: terrain
// colours shaded by height, a few pixels per tile on small maps.

#include <cstdint>
#include <string>
#include <vector>

#include "data/src/map/terrain.hpp"
#include "tools/cv/png.hpp"

namespace tools::cv {

struct Picture {
  std::uint64_t px = 1;  // pixels per tile
  std::uint64_t w = 0, h = 0;
  std::vector<std::uint8_t> rgb;

  // Paints the pixels [x0, x1) x [y0, y1), clipped to the picture.
  void fill(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, Rgb c);
  // Mixes `c` into one pixel by `weight` (0 keeps it, 1 replaces it).
  void tint(std::uint64_t x, std::uint64_t y, Rgb c, double weight);
  void write(const std::string& path) const;
};

// The map's terrain, about 640 pixels across. Throws std::runtime_error for
// a map without tiles.
Picture terrain_picture(const data::map::terrain::GameMap& m);

// A "#rrggbb" colour; grey for anything else.
Rgb parse_colour(const std::string& text);

}  // namespace tools::cv
