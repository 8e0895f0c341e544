/*
 * Turns colour texts into linear or sRGB colours and samples terrain. Palette texts per biome go
 * through parse_hex, are decoded to linear by srgb_decode and are re-encoded to bytes by
 * srgb_encode_byte. SRGB_BYTE is a 4097-entry lookup that srgb_byte indexes by rounding linear
 * times 4096. TerrainSampler::sample_ground blends the vertex colours and normals of the cell
 * around a point bilinearly and normalises the normal.
 */
#include "render/src/ground.hpp"

#include <cmath>

#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "render/src/terrain_field.hpp"

namespace render::ground {

namespace js = data::util::js;

namespace {

// The palettes as their texts, one row per biome in biome order.
struct PaletteTexts {
  std::array<std::string_view, 8> tiles;
  std::string_view cleared;
};

// Indexed by biome value, three rows; the eight tile texts are in tile-class order.
constexpr std::array<PaletteTexts, 3> PALETTE_TEXTS{{
    // temperate
    {.tiles = {"#1d4b73", "#2f6f93", "#d8c690", "#5f9440", "#8e7c4f", "#406c2c", "#7d766b", "#dde4e9"},
     .cleared = "#76653f"},
    // arid
    {.tiles = {"#1d4b73", "#2f7a93", "#dcc38a", "#9aa35c", "#b9975d", "#6f7f3a", "#9a7e62", "#efe7d8"},
     .cleared = "#a48c58"},
    // tundra
    {.tiles = {"#1b4262", "#2c6680", "#b9b19a", "#728f69", "#8b8375", "#4a6a4c", "#7e7c7a", "#d3dce2"},
     .cleared = "#7a7663"},
}};

const PaletteTexts& texts_of(Biome biome) {
  return data::util::at(PALETTE_TEXTS, static_cast<std::size_t>(biome));
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// sRGB component to linear light, with the decoder's folded constants.
double srgb_decode(double c) {
  // The folded constants are 1/12.92, 1/1.055 and 0.055/1.055 of the sRGB decode.
  if (c < 0.04045) return c * 0.0773993808;
  return js::pow(c * 0.9478672986 + 0.0521327014, 2.4);
}

// Linear component back to an sRGB byte, as the palette textures do it.
std::uint8_t srgb_encode_byte(double l) {
  const double s = srgb_encode(l);
  const double b = js::round(s * 255.0);
  // NaN and non-positive values give 0.
  if (!(b > 0.0)) return 0;
  if (b > 255.0) return 255;
  return static_cast<std::uint8_t>(b);
}

Rgb palette_linear(std::string_view text) {
  const std::optional<Rgb> srgb = parse_hex(text);
  // Text that does not parse decodes as white.
  if (!srgb) return {1.0, 1.0, 1.0};
  return {srgb_decode((*srgb)[0]), srgb_decode((*srgb)[1]), srgb_decode((*srgb)[2])};
}

}  // namespace

double srgb_encode(double linear) {
  return linear < 0.0031308 ? linear * 12.92 : 1.055 * js::pow(linear, 0.41666) - 0.055;
}

std::optional<Rgb> parse_hex(std::string_view text) {
  // Only "#" followed by 3 or 6 characters passes; anything else is nullopt.
  if (text.empty() || text.front() != '#') return std::nullopt;
  const std::string_view rest = text.substr(1);
  // The length, with an accepted "+" counted, picks the form; checking it
  // first also keeps the value within 32 bits.
  if (rest.size() != 6 && rest.size() != 3) return std::nullopt;
  // A "+" right after "#" is skipped but still counts towards the length.
  std::size_t i = rest.front() == '+' ? 1 : 0;
  std::uint32_t v = 0;
  for (; i < rest.size(); ++i) {
    const int d = hex_digit(rest[i]);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  if (rest.size() == 6) {
    // For example, "#ff8000" gives (1, 128/255, 0).
    return Rgb{((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
  }
  // The short form scales each digit by 15, so "#f80" gives (1, 8/15, 0).
  return Rgb{((v >> 8) & 15) / 15.0, ((v >> 4) & 15) / 15.0, (v & 15) / 15.0};
}

Rgb three_color(std::string_view text) { return palette_linear(text); }

std::array<std::uint8_t, 3> three_color_srgb_bytes(std::string_view text) {
  const Rgb l = palette_linear(text);
  return {srgb_encode_byte(l[0]), srgb_encode_byte(l[1]), srgb_encode_byte(l[2])};
}

TilePalette tile_palette(Biome biome) {
  const PaletteTexts& t = texts_of(biome);
  TilePalette p;
  p.cleared = palette_linear(t.cleared);
  for (std::size_t c = 0; c < t.tiles.size(); ++c) p.tiles[c] = palette_linear(t.tiles[c]);
  // snow and rock copy tile classes 7 and 6, which the loop just above filled.
  p.snow = *p.tiles[7];
  p.rock = *p.tiles[6];
  return p;
}

const std::array<std::string_view, 8>& tile_colors(Biome biome) { return texts_of(biome).tiles; }

std::string_view clearing_color(Biome biome) { return texts_of(biome).cleared; }

std::array<std::uint8_t, 24> tile_colors_srgb(Biome biome) {
  std::array<std::uint8_t, 24> out{};
  const auto& texts = tile_colors(biome);
  for (std::size_t c = 0; c < texts.size(); ++c) {
    const auto b = three_color_srgb_bytes(texts[c]);
    // Eight colours of three bytes each, in tile order.
    for (std::size_t k = 0; k < 3; ++k) out[c * 3 + k] = b[k];
  }
  return out;
}

const std::array<std::uint8_t, 4097>& SRGB_BYTE() {
  static const std::array<std::uint8_t, 4097> table = [] {
    std::array<std::uint8_t, 4097> t{};
    const double inv_gamma = 1.0 / 2.4;
    for (std::size_t i = 0; i < t.size(); ++i) {
      // Entry i is the byte for linear i/4096; the extra 4097th entry covers exactly 1.0.
      const double l = static_cast<double>(i) / 4096.0;
      // Unlike encode_byte: the exponent is 1 / 2.4 and the power branch is
      // taken strictly above the threshold.
      const double s = l > 0.0031308 ? 1.055 * js::pow(l, inv_gamma) - 0.055 : l * 12.92;
      const double b = js::round(s * 255.0);
      t[i] = b > 255.0 ? 255 : b > 0.0 ? static_cast<std::uint8_t>(b) : 0;
    }
    return t;
  }();
  return table;
}

std::uint8_t srgb_byte(double linear) {
  // NaN maps to 0, and rounding picks the nearest entry: linear 0.5 reads entry 2048.
  if (std::isnan(linear)) return 0;
  const double i = js::round(linear * 4096.0);
  // Values at or below 0 read entry 0; values at or above 1 read entry 4096.
  if (!(i > 0.0)) return SRGB_BYTE()[0];
  if (i >= 4096.0) return SRGB_BYTE()[4096];
  return SRGB_BYTE()[static_cast<std::size_t>(i)];
}

GroundSample TerrainSampler::sample_ground(double x, double z) const {
  const std::size_t w = width, h = height;
  if (w == 0 || h == 0) return {};
  const std::size_t vertices = (w + 1) * (h + 1);
  // Colours come from w x h tiles and the height grids hold one value per vertex, (w + 1) x (h +
  // 1), so shorter grids would be read out of range.
  if (tiles.size() < w * h || normal_heights.size() < vertices || color_heights.size() < vertices) {
    data::util::fatal("terrain sampler: the grids are smaller than the map");
  }
  // Math.min and Math.max keep a NaN, which then reads vertex (0, 0) with NaN
  // weights: NaN out, never a read outside the grid.
  x = js::max(0.0, js::min(x, static_cast<double>(w) - 0.0001));
  z = js::max(0.0, js::min(z, static_cast<double>(h) - 0.0001));
  const double fx0 = std::floor(x), fz0 = std::floor(z);
  const std::size_t ix = std::isnan(fx0) ? 0 : static_cast<std::size_t>(fx0);
  const std::size_t iz = std::isnan(fz0) ? 0 : static_cast<std::size_t>(fz0);
  // For example, x = 2.25 gives ix 2 and weight fx 0.25 towards column 3.
  const double fx = x - fx0, fz = z - fz0;

  // Corner order matches lerp: s[0] and s[1] along x at iz, then s[2] and s[3] at iz + 1.
  const std::array<std::size_t, 4> vx{ix, ix + 1, ix, ix + 1};
  const std::array<std::size_t, 4> vz{iz, iz, iz + 1, iz + 1};
  std::array<Rgb, 4> col{};
  std::array<Vec3, 4> nor{};
  for (std::size_t k = 0; k < 4; ++k) {
    col[k] = terrain_field::vertex_color(tiles, color_heights, w, h, vx[k], vz[k], palette, cleared);
    nor[k] = terrain_field::vertex_normal(normal_heights, w, h, vx[k], vz[k]);
  }
  const auto lerp = [&](const std::array<Rgb, 4>& s, std::size_t c) {
    return (s[0][c] * (1 - fx) + s[1][c] * fx) * (1 - fz) + (s[2][c] * (1 - fx) + s[3][c] * fx) * fz;
  };
  GroundSample out;
  Vec3 n{};
  for (std::size_t c = 0; c < 3; ++c) {
    out.color[c] = lerp(col, c);
    n[c] = lerp(nor, c);
  }
  double len = js::hypot3(n[0], n[1], n[2]);
  // A zero-length blend leaves the normal at (0, 0, 0) instead of dividing by zero.
  if (len == 0.0) len = 1.0;
  out.normal = {n[0] / len, n[1] / len, n[2] / len};
  return out;
}

}  // namespace render::ground
