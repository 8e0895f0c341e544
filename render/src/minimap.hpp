#pragma once
// The minimap's engine-independent model: a low-resolution image of the map
// (several tiles averaged into one pixel, at most about 400 pixels along the
// longer side), dimmed where the viewer has only explored, black where it
// never looked and tinted where land is claimed; the dots of buildings and
// units; the camera's ground footprint; and the attack pings. The image is
// repainted only in the 64 x 64-tile blocks whose fog or territory changed,
// and at most four times a second.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "render/src/grid_watch.hpp"
#include "render/src/ground.hpp"

namespace render::minimap {

inline constexpr double REFRESH_MS = 250;
inline constexpr double PING_LIFE_MS = 6000;
inline constexpr std::uint32_t MAX_IMAGE_PX = 400;

// JavaScript's ToUint8: 0 when not finite, else truncated toward zero and
// wrapped modulo 256.
std::uint8_t to_uint8(double x);

struct Dot {
  float u = 0;  // minimap coordinates: u = x / width, v = 1 - z / height
  float v = 0;
  std::array<float, 3> color{};  // linear
};

struct Dots {
  std::vector<Dot> dots;
  double size = 3.0;  // side of one dot square in texture pixels

  // r, g, b are sRGB in 0..255.
  void add(double u, double v, double r, double g, double b);
  void begin() { dots.clear(); }
};

// A building or unit as handed to the model each frame.
struct MinimapThing {
  double x = 0;
  double z = 0;
  std::int32_t owner = -1;  // player slot, negative for none
  bool remembered = false;  // a building known from earlier sight, not in view
  bool hidden = false;      // a unit that is not drawn
};

struct Ping {
  double x = 0;
  double z = 0;
  double time = 0;  // ms on the frame clock
  std::uint8_t kind = 0;
};

struct PingDraw {
  std::array<double, 2> ring{};  // radius as a fraction of the fitted width, height
  std::array<double, 2> dot{};
  double u = 0;
  double v = 0;
  double ring_alpha = 0;
  double dot_alpha = 0;
  std::uint32_t color = 0;  // 0xRRGGBB
};

// The map's rectangle inside a square of side `side`.
struct Fit {
  double x = 0;  // offset
  double y = 0;
  double w = 0;  // fitted size
  double h = 0;
};

struct Placement {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  double px_per_tile = 0;
  bool letterboxed = false;
};

// The byte grids the image is painted from, one byte per tile. Bytes past the
// end of a short grid read as 0 (fog: never seen; territory: nobody); a
// missing terrain byte reads as an unknown code.
struct Grids {
  std::span<const std::uint8_t> tiles;
  std::span<const std::uint8_t> fog;  // 0 never seen, 1 explored, 2 in sight
  std::span<const std::uint8_t> territory;
};

using Footprint = std::array<std::array<double, 2>, 4>;  // world (x, z)

struct Minimap {
  std::vector<std::uint8_t> image;  // RGBA, px_w x px_h, the last map rows first
  Dots units;
  Dots buildings;
  std::vector<std::array<std::uint8_t, 3>> colors;  // sRGB by player slot
  std::uint32_t scale = 1;                          // tiles per pixel
  std::uint32_t px_w = 0;
  std::uint32_t px_h = 0;
  std::array<std::array<float, 2>, 4> view{};  // footprint in minimap coordinates
  double last_refresh = 0;
  std::array<std::uint8_t, 8> tile_r{};
  std::array<std::uint8_t, 8> tile_g{};
  std::array<std::uint8_t, 8> tile_b{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool initialised = false;

  Minimap() = default;
  Minimap(std::uint32_t width, std::uint32_t height, ground::Biome biome,
          std::span<const std::string> player_colors);

  // Moves the view outline; at most every 250 ms repaints the flagged blocks
  // (all of them the first time) and rebuilds the dots. True when it did.
  bool update(const Footprint& footprint, const Grids& grids, std::span<const MinimapThing> building_things,
              std::span<const MinimapThing> unit_things, grid_watch::ChunkFlags& fog_blocks,
              grid_watch::ChunkFlags& territory_blocks, double now);

  // Repaints the pixels of the 64 x 64-tile block at column x0, row y0.
  void redraw(const Grids& grids, std::uint32_t x0, std::uint32_t y0);
  // Paints pixel (px, py); py counts from the first map row.
  void texel(const Grids& grids, std::uint32_t px, std::uint32_t py);

  // Places the map in the rectangle (x, y, w, h) at display scale k and sizes
  // the dots to match.
  Placement layout(double x, double y, double w, double h, double k);
};

Fit minimap_fit(double width, double height, double side);

std::vector<PingDraw> place_pings(std::span<const Ping> pings, double now, double width, double height,
                                  double fitted_w, double fitted_h);

}  // namespace render::minimap
