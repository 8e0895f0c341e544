/*
 * Tests the minimap: image size and scale, fitting into a square panel, ping placement and fading,
 * building and unit dots, texel colours, refresh timing and partial repaint. A Minimap is built
 * for one map size, then fed through update() with the view footprint, the tile, fog and territory
 * grids, the things to mark, fog and territory ChunkFlags, and a clock in milliseconds. update()
 * returns true when it repainted. World holds the three byte grids that a test edits between
 * updates; its fog starts at 2, which the texel test treats as in sight.
 */
#include "render/src/minimap.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/src/terrain_field.hpp"

namespace minimap_test {

namespace mm = render::minimap;
using render::grid_watch::ChunkFlags;
using render::grid_watch::GridWatch;

const auto BIOME = render::ground::Biome::temperate;
// Slot colours: owner 0 is red and owner 1 is blue. The dot test expects an owner with no slot
// here, such as 9, to be drawn grey.
const std::vector<std::string> COLORS = {"#ff0000", "#3355aa"};

mm::Minimap make(std::uint32_t w, std::uint32_t h) { return mm::Minimap(w, h, BIOME, COLORS); }

// The scale is the smallest whole number that brings the long side to 400 pixels or less, with
// sizes rounded up. For 1000x600, 1000/2 = 500 is too big, so the scale is 3 and the width is
// ceil(1000/3) = 334. For 401 wide the scale is 2, giving 201. A 0x0 map still gets scale 1 and an
// empty image.
TEST(Minimap, ImageScaleKeepsTheLongSideNear400) {
  struct Case {
    std::uint32_t w, h, scale, px_w, px_h;
  };
  const Case cases[] = {{1000, 600, 3, 334, 200},
                        {400, 400, 1, 400, 400},
                        {401, 100, 2, 201, 50},
                        {0, 0, 1, 0, 0},
                        {7, 1, 1, 7, 1}};
  for (const Case& c : cases) {
    const auto m = make(c.w, c.h);
    EXPECT_EQ(m.scale, c.scale) << c.w << "x" << c.h;
    EXPECT_EQ(m.px_w, c.px_w) << c.w << "x" << c.h;
    EXPECT_EQ(m.px_h, c.px_h) << c.w << "x" << c.h;
    // Four bytes per pixel: the image is RGBA.
    EXPECT_EQ(m.image.size(), std::size_t{c.px_w} * c.px_h * 4);
  }
}

// minimap_fit scales the longer side to the panel side and centres the other side. For 200x100 in
// 220, the height is 110, and (220 - 110) / 2 = 55 is the y offset.
TEST(Minimap, FitAndLayout) {
  struct Case {
    double w, h, side;
    mm::Fit want;
  };
  const Case fits[] = {{64, 64, 220, {0, 0, 220, 220}},
                       {200, 100, 220, {0, 55, 220, 110}},
                       {100, 200, 220, {55, 0, 110, 220}}};
  for (const Case& c : fits) {
    const auto f = mm::minimap_fit(c.w, c.h, c.side);
    EXPECT_EQ(f.x, c.want.x);
    EXPECT_EQ(f.y, c.want.y);
    EXPECT_EQ(f.w, c.want.w);
    EXPECT_EQ(f.h, c.want.h);
  }
  auto sq = make(64, 64);
  const auto p = sq.layout(0, 0, 220, 220, 1);
  EXPECT_FALSE(p.letterboxed);
  EXPECT_EQ(p.w, 220);
  // 220 / 64 = 3.4375 is exact in binary, so an exact comparison is safe.
  EXPECT_EQ(p.px_per_tile, 3.4375);
  EXPECT_EQ(sq.units.size, 4);
  EXPECT_EQ(sq.buildings.size, 6);
  // A small texture at display scale 2: dots at their least size, doubled.
  auto wide = make(201, 100);
  // 201x100 stays at scale 1. Fitting it into 100 gives a height of 100 * 100 / 201 = 49.75, which
  // rounds to 50, and a y of 20 + (100 - 49.75) / 2, which rounds to 45.
  const auto q = wide.layout(10, 20, 100, 100, 2);
  EXPECT_TRUE(q.letterboxed);
  EXPECT_EQ(q.x, 10);
  EXPECT_EQ(q.y, 45);  // 20 + 25.124..., rounded
  EXPECT_EQ(q.h, 50);
  EXPECT_EQ(wide.units.size, 4);
  EXPECT_EQ(wide.buildings.size, 6);
}

// Each ping holds x, z, birth time and a kind; the kind selects the colour (kind 0 gives 0xff2a1c,
// kind 3 gives 0xffb52e).
TEST(Minimap, PingsAgeFadeAndPulse) {
  const std::vector<mm::Ping> pings = {
      {10, 20, 0, 0}, {10, 20, 500, 3}, {10, 20, 1000, 0}, {10, 20, 6500, 0}, {10, 20, 7000, 1}};
  // 100 and 40 are the map size, so u = 10 / 100 = 0.1 and v = 20 / 40 = 0.5. 200 and 80 are the
  // panel size, so the 9-pixel ring and 3-pixel dot become fractions of it. Pings come back in
  // input order, with only the live ones kept.
  const auto d = mm::place_pings(pings, 6000, 100, 40, 200, 80);
  // Ages 6000 (gone), 5500, 5000, -500 (not yet), -1000 (not yet).
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].color, 0xffb52eu);
  // At age 5000 a ping is at full strength (ring 0.95, dot 1). At age 5500 the ring drops to a
  // quarter of 0.95 and the dot to 0.2.
  EXPECT_DOUBLE_EQ(d[0].ring_alpha, 0.5 * 0.95 * 0.5);
  EXPECT_NEAR(d[0].dot_alpha, 0.4 * 0.5, 1e-12);
  EXPECT_EQ(d[0].ring[0], 9.0 / 200);
  EXPECT_EQ(d[0].ring[1], 9.0 / 80);
  EXPECT_EQ(d[0].dot[1], 3.0 / 80);
  EXPECT_EQ(d[0].u, 0.1);
  EXPECT_EQ(d[0].v, 0.5);
  EXPECT_EQ(d[1].color, 0xff2a1cu);
  EXPECT_EQ(d[1].ring_alpha, 0.95);
  EXPECT_EQ(d[1].dot_alpha, 1.0);
}

// Converts an sRGB byte value, which may be fractional, to the linear float that dot colours are
// stored as.
float lin(double byte) { return static_cast<float>(render::terrain_field::srgb_to_linear(byte / 255)); }

TEST(Minimap, DotsByOwnerSightAndHiding) {
  auto m = make(100, 50);
  ChunkFlags fog(100, 50), ter(100, 50);
  const std::vector<std::uint8_t> zeros(5000, 0);
  // Three all-zero grids of 100 * 50 = 5000 bytes: tile code 0, fog 0 and no territory.
  const mm::Grids g{zeros, zeros, zeros};
  const std::vector<mm::MinimapThing> buildings = {
      {25, 10, 0, true, false}, {50, 0, 0, false, false}, {0, 50, 1, false, false}, {1, 1, 9, false, false}};
  const std::vector<mm::MinimapThing> units = {
      {5, 5, 1, false, true}, {5, 5, 1, false, false}, {5, 5, -1, false, false}};
  ASSERT_TRUE(m.update({}, g, buildings, units, fog, ter, 1000));
  const auto red = render::ground::three_color_srgb_bytes("#ff0000");
  const auto blue = render::ground::three_color_srgb_bytes("#3355aa");
  ASSERT_EQ(m.buildings.dots.size(), 4u);
  EXPECT_EQ(m.buildings.dots[0].u, 0.25f);
  EXPECT_EQ(m.buildings.dots[0].v, 0.8f);
  // A remembered building is dimmed to 0.6 of its slot colour. One in view is brightened by 1.1,
  // so red 255 is capped at 255 while blue is scaled without rounding.
  EXPECT_EQ(m.buildings.dots[0].color[0], lin(red[0] * 0.6));   // remembered
  EXPECT_EQ(m.buildings.dots[1].color[0], lin(255));            // in view, capped
  EXPECT_EQ(m.buildings.dots[2].color[2], lin(blue[2] * 1.1));  // not rounded
  EXPECT_EQ(m.buildings.dots[3].color[1], lin(220));            // no such slot: grey
  ASSERT_EQ(m.units.dots.size(), 2u);                           // the hidden one has none
  // The test expects a unit dot to use its plain slot colour, without the 1.1 used for buildings.
  // Owner -1 gives 255 on the green channel.
  EXPECT_EQ(m.units.dots[0].color[1], lin(blue[1]));
  EXPECT_EQ(m.units.dots[1].color[1], lin(255));
}

struct World {
  std::uint32_t w, h;
  std::vector<std::uint8_t> tiles, fog, territory;
  World(std::uint32_t w, std::uint32_t h)
      : w(w),
        h(h),
        tiles(std::size_t{w} * h, 0),
        fog(std::size_t{w} * h, 2),
        territory(std::size_t{w} * h, 0) {}
  mm::Grids grids() const { return {tiles, fog, territory}; }
  // Image rows are stored from the top, so image row 0 shows the last map rows.
  const std::uint8_t* pixel(const mm::Minimap& m, std::uint32_t px, std::uint32_t image_row) const {
    return m.image.data() + (std::size_t{image_row} * m.px_w + px) * 4;
  }
};

// 800x4 gets scale 2, giving 400x2 pixels, each averaging a 2x2 block of tiles. Tiles alternate
// codes 1 and 3. Since tile_colors_srgb holds three bytes per code, tc[3] and tc[9] are the red
// bytes of codes 1 and 3.
TEST(Minimap, TexelsAverageTintAndDim) {
  // 800 x 4: two tiles per pixel.
  World wd(800, 4);
  for (std::size_t i = 0; i < wd.tiles.size(); ++i) wd.tiles[i] = static_cast<std::uint8_t>(i % 2 ? 3 : 1);
  wd.fog[1 * 800 + 1] = 0;        // centre of pixel (0, 0) never seen, its square otherwise in sight
  wd.tiles[1 * 800 + 4] = 8;      // unknown code under pixel (2, 0)
  wd.fog[3 * 800 + 5] = 1;        // centre of pixel (2, 1) only explored
  wd.territory[3 * 800 + 7] = 2;  // centre of pixel (3, 1) claimed by slot 1
  auto m = make(800, 4);
  ASSERT_EQ(m.px_h, 2u);
  ChunkFlags fog(800, 4), ter(800, 4);
  // The first update is stamped at exactly one refresh interval after time 0.
  ASSERT_TRUE(m.update({}, wd.grids(), {}, {}, fog, ter, 0 + mm::REFRESH_MS));
  const auto tc = render::ground::tile_colors_srgb(BIOME);
  const auto blue = render::ground::three_color_srgb_bytes("#3355aa");
  const double mean_r = (double(tc[3]) + tc[9]) / 2;
  struct Case {
    const char* what;
    std::uint32_t px, image_row;
    double r;
  };
  // Image row 0 holds the last map rows.
  const Case cases[] = {
      {"unexplored centre", 0, 1, 0},
      {"code above 7", 2, 1, 0},
      {"plain", 1, 1, mean_r},
      {"plain, last rows", 1, 0, mean_r},
      {"explored only", 2, 0, mean_r * 0.55},
      {"claimed", 3, 0, mean_r * 0.62 + blue[0] * 0.38},
  };
  for (const Case& c : cases) {
    const auto* p = wd.pixel(m, c.px, c.image_row);
    EXPECT_EQ(p[0], mm::to_uint8(c.r)) << c.what;
    EXPECT_EQ(p[3], 255) << c.what;
  }
  // The test expects to_uint8 to wrap out-of-range values rather than clamp them: -1.5 gives 255
  // and 256.9 gives 0.
  EXPECT_EQ(mm::to_uint8(-1.5), 255);
  EXPECT_EQ(mm::to_uint8(256.9), 0);
}

TEST(Minimap, RefreshCadenceAndTheClockGoingBack) {
  World wd(10, 10);
  auto m = make(10, 10);
  ChunkFlags fog(10, 10), ter(10, 10);
  // Footprints are the view corners in tile coordinates, turned into fractions of the 10x10 map.
  const mm::Footprint a = {{{0, 0}, {5, 0}, {5, 5}, {0, 5}}};
  const mm::Footprint b = {{{-3, 0}, {20, 0}, {5, 2.5}, {0, 5}}};
  ASSERT_TRUE(m.update(a, wd.grids(), {}, {}, fog, ter, 1e6));
  // Only 100 ms after the last refresh, so there is no repaint; the view is still updated. -3/10
  // is clamped to 0, 20/10 is clamped to 1, and z = 2.5 maps to 1 - 0.25 = 0.75.
  EXPECT_FALSE(m.update(b, wd.grids(), {}, {}, fog, ter, 1e6 + 100));
  EXPECT_EQ(m.view[0][0], 0.0f);
  EXPECT_EQ(m.view[1][0], 1.0f);
  EXPECT_EQ(m.view[2][1], 0.75f);
  // A call that does not refresh leaves last_refresh unchanged, so the interval is always measured
  // from the last repaint.
  EXPECT_EQ(m.last_refresh, 1e6);
  // The clock set back an hour: refresh at once rather than an hour later.
  EXPECT_TRUE(m.update(a, wd.grids(), {}, {}, fog, ter, 1e6 - 3.6e6));
  // 249 ms after the backward jump is still inside the interval, so that clock reading has become
  // the new reference.
  EXPECT_FALSE(m.update(a, wd.grids(), {}, {}, fog, ter, 1e6 - 3.6e6 + 249));
}

// 130x70 at scale 1 with 64-tile blocks gives 3 blocks across and 2 down. Tile (100, 66) lies in
// block column 1, row 1, which is block 1 * 3 + 1 = 4.
TEST(Minimap, OneChangedTileRepaintsItsBlockOnly) {
  World wd(130, 70);  // 3 x 2 blocks at one tile per pixel
  for (std::size_t i = 0; i < wd.tiles.size(); ++i) wd.tiles[i] = static_cast<std::uint8_t>(i * 7 % 8);
  auto m = make(130, 70);
  ChunkFlags fog(130, 70), ter(130, 70);
  GridWatch fog_watch(wd.fog.size());
  // Each fog byte that changed since the last scan marks its index in the fog ChunkFlags, and
  // update() repaints only the marked blocks.
  fog_watch.scan(wd.fog, [&](std::size_t i, std::uint8_t, std::uint8_t) { fog.mark_index(i); });
  ASSERT_TRUE(m.update({}, wd.grids(), {}, {}, fog, ter, 1000));
  // A stale pixel in block 0 shows whether that block was repainted.
  const std::size_t stale = ((std::size_t{69}) * 130 + 0) * 4;  // map row 0, col 0
  // Flipping the byte leaves a value that a repaint of block 0 would overwrite.
  m.image[stale] ^= 0xff;
  const std::uint8_t stale_value = m.image[stale];
  wd.fog[66 * 130 + 100] = 1;  // block 4
  fog_watch.scan(wd.fog, [&](std::size_t i, std::uint8_t, std::uint8_t) { fog.mark_index(i); });
  ASSERT_TRUE(m.update({}, wd.grids(), {}, {}, fog, ter, 1250));
  EXPECT_EQ(m.image[stale], stale_value);
  m.image[stale] ^= 0xff;
  auto full = make(130, 70);
  ChunkFlags f2(130, 70), t2(130, 70);
  ASSERT_TRUE(full.update({}, wd.grids(), {}, {}, f2, t2, 1000));
  // After the stale byte is restored, the partly repainted image must equal a fresh full render of
  // the same grids.
  EXPECT_EQ(m.image, full.image);
}

}  // namespace minimap_test
