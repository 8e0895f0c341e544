/*
 * Paints the minimap model: a downscaled RGBA image of tile colours, fog and territory, plus the
 * building and unit dots, the view outline and the ping draws. The constructor fixes the scale and
 * caches player and tile colours as sRGB bytes. update throttles refreshes, merges the flagged fog
 * and territory blocks and hands each to redraw, which calls texel for every pixel the block
 * touches. place_pings is a pure function of the ping list and the clock.
 */
#include "render/src/minimap.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"
#include "render/src/terrain_field.hpp"

namespace render::minimap {

namespace js = data::util::js;
using ::data::util::math::TAU;

namespace {

constexpr std::uint32_t BLOCK = grid_watch::BLOCK;
constexpr std::array<double, 3> NO_OWNER_BUILDING = {200, 200, 200};
constexpr std::array<double, 3> NO_OWNER_UNIT = {255, 255, 255};
// Share of the owner colour mixed into claimed ground: col * 0.62 + tint * 0.38, so a 100 channel
// under a 200 tint gives 138.
constexpr double TINT_OWN = 0.38;
constexpr double DIM = 0.55;
constexpr double REMEMBERED = 0.6;
constexpr double IN_VIEW = 1.1;
constexpr std::uint32_t PING_ATTACK = 0xff2a1c;
constexpr std::uint32_t PING_OTHER = 0xffb52e;

std::uint8_t byte_at(std::span<const std::uint8_t> grid, std::size_t i) {
  return i < grid.size() ? grid[i] : 0;
}

double clamp01(double v) { return js::min(js::max(v, 0.0), 1.0); }

}  // namespace

// Keeps the low eight bits of js::to_u32, so 256.7 gives 0 and 200.9 gives 200.
std::uint8_t to_uint8(double x) { return static_cast<std::uint8_t>(js::to_u32(x) & 0xffu); }

void Dots::add(double u, double v, double r, double g, double b) {
  const auto lin = [](double c) { return static_cast<float>(terrain_field::srgb_to_linear(c / 255)); };
  dots.push_back({static_cast<float>(u), static_cast<float>(v), {lin(r), lin(g), lin(b)}});
}

Minimap::Minimap(std::uint32_t width, std::uint32_t height, ground::Biome biome,
                 std::span<const std::string> player_colors)
    : width(width), height(height) {
  const std::uint32_t longer = std::max(width, height);
  // Smallest whole number of tiles per pixel that keeps the longer side within MAX_IMAGE_PX, and
  // at least 1. A 1000 x 600 map gets scale (1000 + 399) / 400 = 3 and a 334 x 200 image; a 0 x 0
  // map still gets scale 1 and an empty image.
  scale = std::max<std::uint32_t>(1, (longer + MAX_IMAGE_PX - 1) / MAX_IMAGE_PX);
  px_w = (width + scale - 1) / scale;
  px_h = (height + scale - 1) / scale;
  image.assign(std::size_t{px_w} * px_h * 4, 0);
  for (const auto& text : player_colors) colors.push_back(ground::three_color_srgb_bytes(text));
  const auto tiles = ground::tile_colors_srgb(biome);
  for (std::size_t c = 0; c < 8; ++c) {
    tile_r[c] = tiles[c * 3];
    tile_g[c] = tiles[c * 3 + 1];
    tile_b[c] = tiles[c * 3 + 2];
  }
}

void Minimap::texel(const Grids& grids, std::uint32_t px, std::uint32_t py) {
  const std::uint64_t s = scale;
  // Fog and territory are read at the tile nearest the pixel's centre, clamped into the map: with
  // scale 3, pixel 333 reads column min(1000, width - 1).
  const std::uint64_t cx = std::min<std::uint64_t>(px * s + s / 2, width - 1);
  const std::uint64_t cy = std::min<std::uint64_t>(py * s + s / 2, height - 1);
  const std::uint64_t c = cy * width + cx;
  std::uint8_t* out = image.data() + ((std::size_t{px_h} - 1 - py) * px_w + px) * 4;
  out[3] = 255;
  const std::uint8_t fog = byte_at(grids.fog, c);
  if (fog == 0) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  // Tile colours are averaged as sRGB bytes over the tiles under the pixel, clipped at the map
  // edge, so an edge pixel may cover fewer than scale x scale tiles.
  std::array<double, 3> col{};
  double n = 0;
  const std::uint64_t x_end = std::min<std::uint64_t>(px * s + s, width);
  const std::uint64_t y_end = std::min<std::uint64_t>(py * s + s, height);
  for (std::uint64_t y = py * s; y < y_end; ++y) {
    for (std::uint64_t x = px * s; x < x_end; ++x) {
      const std::uint64_t i = y * width + x;
      const unsigned code = i < grids.tiles.size() ? grids.tiles[i] : 255u;
      if (code > 7) {
        // No colour for this code: the mean is undefined and the pixel black.
        col.fill(std::numeric_limits<double>::quiet_NaN());
      } else {
        col[0] += tile_r[code];
        col[1] += tile_g[code];
        col[2] += tile_b[code];
      }
      n += 1;
    }
  }
  for (double& ch : col) ch /= n;
  const std::uint8_t owner = byte_at(grids.territory, c);
  // Territory byte k stands for player slot k - 1; a byte of 0, or one beyond the colour list,
  // leaves the tile untinted.
  if (owner != 0 && owner - 1u < colors.size()) {
    const auto& tint = colors[owner - 1];
    for (std::size_t k = 0; k < 3; ++k) col[k] = col[k] * (1 - TINT_OWN) + tint[k] * TINT_OWN;
  }
  const double brightness = fog == 2 ? 1.0 : DIM;
  // Example: a tinted 138 on explored ground becomes 138 * 0.55 = 75.9 and is written as 75; a NaN
  // channel is written as 0.
  for (std::size_t k = 0; k < 3; ++k) out[k] = to_uint8(col[k] * brightness);
}

void Minimap::redraw(const Grids& grids, std::uint32_t x0, std::uint32_t y0) {
  if (width == 0 || height == 0 || x0 >= width || y0 >= height) return;
  const std::uint32_t s = scale;
  // Each pixel whose tiles overlap the block is repainted in full. With scale 3, the block at x0 =
  // 64 covers pixels 21 to 42, and pixel 21 also spans tile 63 of the previous block.
  const std::uint32_t px_end = std::min((std::min(x0 + BLOCK, width) - 1) / s, px_w - 1);
  const std::uint32_t py_end = std::min((std::min(y0 + BLOCK, height) - 1) / s, px_h - 1);
  for (std::uint32_t py = y0 / s; py <= py_end; ++py)
    for (std::uint32_t px = x0 / s; px <= px_end; ++px) texel(grids, px, py);
}

bool Minimap::update(const Footprint& footprint, const Grids& grids,
                     std::span<const MinimapThing> building_things, std::span<const MinimapThing> unit_things,
                     grid_watch::ChunkFlags& fog_blocks, grid_watch::ChunkFlags& territory_blocks,
                     double now) {
  const double w = width;
  const double h = height;
  for (std::size_t k = 0; k < 4; ++k) {
    // The outline is moved on every call, before the throttle, with v flipped as for the dots.
    view[k] = {static_cast<float>(clamp01(footprint[k][0] / w)),
               static_cast<float>(clamp01(1 - footprint[k][1] / h))};
  }
  // A clock set back makes the difference negative: refresh then rather than
  // freezing the map until the clock catches up.
  const double since = now - last_refresh;
  if (since >= 0 && since < REFRESH_MS) return false;
  last_refresh = now;
  if (!initialised) {
    initialised = true;
    fog_blocks.mark_all();
  }
  std::vector<std::uint32_t> blocks = fog_blocks.take();
  const std::vector<std::uint32_t> claimed = territory_blocks.take();
  // Territory blocks already flagged for fog are skipped, so no block is painted twice; indices
  // beyond both flag arrays bypass this check and are kept.
  std::vector<std::uint8_t> seen(std::max(fog_blocks.flags.size(), territory_blocks.flags.size()), 0);
  for (std::uint32_t b : blocks)
    if (b < seen.size()) seen[b] = 1;
  for (std::uint32_t b : claimed) {
    if (b < seen.size() && seen[b]) continue;
    if (b < seen.size()) seen[b] = 1;
    blocks.push_back(b);
  }
  const std::uint32_t per_row = fog_blocks.blocks_per_row;
  if (per_row != 0) {
    // Both lists are decoded with the fog flags' blocks_per_row: with 4 blocks per row, block 9
    // starts at column 64, row 128.
    for (std::uint32_t b : blocks) redraw(grids, b % per_row * BLOCK, b / per_row * BLOCK);
  }

  buildings.begin();
  for (const MinimapThing& t : building_things) {
    std::array<double, 3> base = NO_OWNER_BUILDING;
    if (t.owner >= 0 && static_cast<std::size_t>(t.owner) < colors.size()) {
      const auto& c = colors[static_cast<std::size_t>(t.owner)];
      base = {double(c[0]), double(c[1]), double(c[2])};
    }
    const double f = t.remembered ? REMEMBERED : IN_VIEW;
    // In-view buildings are brightened by 1.1 and capped, so a 240 channel becomes 255; remembered
    // buildings are scaled by 0.6.
    buildings.add(t.x / w, 1 - t.z / h, js::min(255.0, base[0] * f), js::min(255.0, base[1] * f),
                  js::min(255.0, base[2] * f));
  }
  units.begin();
  for (const MinimapThing& t : unit_things) {
    if (t.hidden) continue;
    std::array<double, 3> base = NO_OWNER_UNIT;
    if (t.owner >= 0 && static_cast<std::size_t>(t.owner) < colors.size()) {
      const auto& c = colors[static_cast<std::size_t>(t.owner)];
      base = {double(c[0]), double(c[1]), double(c[2])};
    }
    units.add(t.x / w, 1 - t.z / h, base[0], base[1], base[2]);
  }
  return true;
}

// Centres the map's aspect inside a side x side square: a 200 x 100 map in a 300 square gets (0,
// 75, 300, 150).
Fit minimap_fit(double width, double height, double side) {
  if (width >= height) {
    const double fh = side * height / width;
    return {0, (side - fh) / 2, side, fh};
  }
  const double fw = side * width / height;
  return {(side - fw) / 2, 0, fw, side};
}

Placement Minimap::layout(double x, double y, double w, double h, double k) {
  const Fit fit = minimap_fit(width, height, w);
  Placement p;
  p.x = js::round(fit.x + x);
  p.y = js::round(fit.y + y);
  p.w = js::round(fit.w);
  p.h = js::round(fit.h);
  // Pixels per tile before scale k; the dot sizes come from it. At 1.5 per tile and k = 2, units
  // get 3 * 2 = 6 and buildings 4.5 * 2 = 9.
  p.px_per_tile = fit.w / k / width;
  p.letterboxed = p.w < w || p.h < h;
  units.size = js::min(js::max(2 * p.px_per_tile, 2.0), 4.0) * k;
  buildings.size = js::min(js::max(3 * p.px_per_tile, 3.0), 6.0) * k;
  return p;
}

std::vector<PingDraw> place_pings(std::span<const Ping> pings, double now, double width, double height,
                                  double fitted_w, double fitted_h) {
  std::vector<PingDraw> out;
  for (const Ping& p : pings) {
    const double age = now - p.time;
    if (!(age >= 0 && age < PING_LIFE_MS)) continue;  // NaN ages are not drawn either
    // Full strength for 5 s, then a linear fade to 0 at 6 s; the ring restarts each second,
    // growing from 3 to 15 pixels. At age 5500: fade 0.5, phase 0.5, ring 9, ring alpha 0.2375,
    // dot alpha 0.4 * 0.5 = 0.2.
    const double fade = js::min((PING_LIFE_MS - age) / 1000, 1.0);
    const double phase = std::fmod(age, 1000.0) / 1000;
    const double ring = 3 + 12 * phase;
    PingDraw d;
    d.ring = {ring / fitted_w, ring / fitted_h};
    d.dot = {3 / fitted_w, 3 / fitted_h};
    d.u = p.x / width;
    d.v = 1 - p.z / height;
    d.ring_alpha = (1 - phase) * 0.95 * fade;
    d.dot_alpha = (0.7 + 0.3 * js::cos(TAU * phase)) * fade;
    d.color = p.kind == 0 ? PING_ATTACK : PING_OTHER;
    out.push_back(d);
  }
  return out;
}

}  // namespace render::minimap
