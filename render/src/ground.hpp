#pragma once
// Colours of the drawing side: colour texts, the sRGB <-> linear conversions,
// the ground palettes of the three biomes, the linear-to-sRGB byte table of
// the terrain mesh builder, and the ground sampler that applies the vertex
// rules of the terrain field at any point of the map. Colours are linear
// everywhere inside the drawing logic; texts and textures hold sRGB.
//
// Everything here is a pure function of its inputs (the byte table is built
// once, safely from any thread), so the terrain chunk workers and the road
// worker may call it concurrently.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "data/src/map/terrain.hpp"

namespace render::ground {

// Three double components (red, green, blue), sRGB-encoded or linear as the
// function that hands it out says.
using Rgb = std::array<double, 3>;
// A direction (x, y, z).
using Vec3 = std::array<double, 3>;

using Biome = data::map::terrain::Biome;

// "#rrggbb" or "#rgb" as sRGB components in 0..1; none for anything else.
// One "+" straight after the "#" is skipped but still counts towards the
// length that decides the form, so "#+12345" is a six-character colour.
std::optional<Rgb> parse_hex(std::string_view text);

// The linear colour of a text; white when the text does not parse.
Rgb three_color(std::string_view text);

// A text parsed, decoded to linear light and encoded back to sRGB bytes;
// white bytes for a malformed text. Palette textures and the minimap use it.
std::array<std::uint8_t, 3> three_color_srgb_bytes(std::string_view text);

// One linear component encoded to sRGB as the palette textures, the apron
// texture and the minimap encode: the exponent is the literal 0.41666 and
// the linear branch is taken below 0.0031308. No clamping.
double srgb_encode(double linear);

// The ground palette of one biome, linear.
struct TilePalette {
  std::optional<Rgb> cleared;                 // felled-forest ground
  std::array<std::optional<Rgb>, 8> tiles{};  // by terrain code 0..7
  Rgb snow{};                                 // = tiles[7]
  Rgb rock{};                                 // = tiles[6]; the colour of a code without an entry
};

TilePalette tile_palette(Biome biome);

// The palette's texts as stored: one per terrain code 0..7, and the colour of
// cleared ground.
const std::array<std::string_view, 8>& tile_colors(Biome biome);
std::string_view clearing_color(Biome biome);

// sRGB bytes of terrain codes 0..7 in code order (red, green, blue each).
std::array<std::uint8_t, 24> tile_colors_srgb(Biome biome);

// Entry i is the sRGB byte of the linear value i / 4096. Built on first use.
const std::array<std::uint8_t, 4097>& SRGB_BYTE();

// The table read for one linear component: index Math.round(l * 4096)
// clamped to 0..4096; NaN gives 0 without reading the table.
std::uint8_t srgb_byte(double linear);

// The ground colour and unit normal at a point.
struct GroundSample {
  Rgb color{};
  Vec3 normal{0, 1, 0};
};

// A borrowed view of a map's ground. Normals come from `normal_heights`, the
// snow line from `color_heights` (the terrain keeps its unflattened heights
// there, so that a pad does not move the snow).
struct TerrainSampler {
  std::span<const std::uint8_t> tiles;    // W x H terrain codes
  std::span<const float> normal_heights;  // (W + 1) x (H + 1)
  std::span<const float> color_heights;   // (W + 1) x (H + 1)
  TilePalette palette;
  std::size_t width = 0;
  std::size_t height = 0;
  std::span<const std::uint8_t> cleared;  // optional: empty when there is no mask

  // Bilinear over the four vertices around (x, z), the point clamped into the
  // map. A map of width or height 0 gives black and (0, 1, 0). Spans shorter
  // than the map are a broken invariant of the caller (data::util::Fatal).
  GroundSample sample_ground(double x, double z) const;
};

}  // namespace render::ground
