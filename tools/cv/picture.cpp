/*
 * Draws a map's terrain into an RGB buffer and writes it out as a PNG. terrain_picture picks a
 * whole number of pixels per tile and paints each tile as a square through fill, in a palette
 * colour scaled by the ground height at the tile's centre. fill and tint both index rgb as rows of
 * w pixels of 3 bytes, so rgb must hold w * h * 3 bytes; write hands it to write_png, which
 * refuses any other size.
 */
#include "tools/cv/picture.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace tools::cv {

namespace {

// Indexed by tile code; a code of 8 or more is drawn pure red instead.
constexpr std::array<Rgb, 8> PICTURE_TILE_COLOURS{{
    {24, 52, 110},    // deep water
    {52, 104, 170},   // shallow water
    {222, 206, 142},  // sand
    {104, 164, 72},   // grass
    {164, 162, 94},   // scrub
    {34, 92, 44},     // forest
    {128, 116, 104},  // mountain
    {240, 242, 246},  // snow
}};

// Gives -1 for any character that is not a hex digit, which parse_colour treats as a bad colour.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Each bound is clamped to the picture, so x0 = -2, x1 = 3 on a 2-pixel-wide picture paints x 0
// and 1; an empty or wholly outside rectangle paints nothing.
void Picture::fill(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, Rgb c) {
  const auto wi = static_cast<std::int64_t>(w), hi = static_cast<std::int64_t>(h);
  for (std::int64_t y = std::max<std::int64_t>(y0, 0); y < std::min(y1, hi); ++y) {
    for (std::int64_t x = std::max<std::int64_t>(x0, 0); x < std::min(x1, wi); ++x) {
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)) * 3];
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
    }
  }
}

void Picture::tint(std::uint64_t x, std::uint64_t y, Rgb c, double weight) {
  if (x >= w || y >= h) return;
  std::uint8_t* p = &rgb[(y * w + x) * 3];
  for (std::size_t i = 0; i < 3; ++i) {
    // Weight 0.25 mixing black into a channel of 200 gives 200 * 0.75 = 150.
    p[i] = static_cast<std::uint8_t>(std::clamp(p[i] * (1 - weight) + c[i] * weight, 0.0, 255.0));
  }
}

void Picture::write(const std::string& path) const {
  write_png(path, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), rgb);
}

Picture terrain_picture(const data::map::terrain::GameMap& m) {
  namespace terrain = data::map::terrain;
  if (m.w == 0 || m.h == 0 || m.tiles.size() < m.w * m.h)
    throw std::runtime_error("map has no tiles to draw");
  Picture pic;
  // A 96-tile map gets 640 / 96 = 6 pixels per tile, 576 pixels across; a map wider than 640 tiles
  // still gets 1.
  pic.px = std::max<std::uint64_t>(1, 640 / std::max(m.w, m.h));
  pic.w = m.w * pic.px;
  pic.h = m.h * pic.px;
  pic.rgb.assign(pic.w * pic.h * 3, 0);
  const auto px = static_cast<std::int64_t>(pic.px);
  for (std::uint64_t tz = 0; tz < m.h; ++tz) {
    for (std::uint64_t tx = 0; tx < m.w; ++tx) {
      const std::uint8_t code = m.tiles[tz * m.w + tx];
      Rgb c = code < PICTURE_TILE_COLOURS.size() ? PICTURE_TILE_COLOURS[code] : Rgb{255, 0, 0};
      const double hgt = terrain::height_at(m, tx + 0.5, tz + 0.5);
      // Height 2 gives 1.04; height -3 gives 0.44, raised to the floor of 0.55.
      const double shade = std::clamp(0.8 + hgt * 0.12, 0.55, 1.15);
      for (auto& ch : c) ch = static_cast<std::uint8_t>(std::clamp(ch * shade, 0.0, 255.0));
      const auto x = static_cast<std::int64_t>(tx), z = static_cast<std::int64_t>(tz);
      pic.fill(x * px, z * px, (x + 1) * px, (z + 1) * px, c);
    }
  }
  return pic;
}

Rgb parse_colour(const std::string& text) {
  // Anything but '#' and exactly six hex digits gives grey; "#ff8000" gives {255, 128, 0}.
  if (text.size() != 7 || text[0] != '#') return {128, 128, 128};
  Rgb c{};
  for (std::size_t i = 0; i < 3; ++i) {
    const int hi = hex_digit(text[1 + 2 * i]), lo = hex_digit(text[2 + 2 * i]);
    if (hi < 0 || lo < 0) return {128, 128, 128};
    c[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return c;
}

}  // namespace tools::cv
