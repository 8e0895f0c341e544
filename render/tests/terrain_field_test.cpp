/*
 * Tests the functions that turn a tile-code grid and a vertex height grid into render data: a
 * coordinate hash in [0, 1), per-vertex colour and normal, relief softening, per-tile water depth
 * bytes, the sRGB curves, and a sampler that blends vertices at any ground point. Heights hold one
 * value per vertex, (w + 1) x (h + 1) for w x h tiles, row by row, so the 4 x 3 Field has 20
 * heights. The colour tests multiply in, or divide out, the per-vertex brightness factor 0.92 +
 * 0.16 * hash(x, z), so they can compare results with palette entries.
 */
#include "render/src/terrain_field.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "render/src/ground.hpp"

namespace terrain_field_test {

namespace tf = render::terrain_field;
namespace ground = render::ground;
using ground::Rgb;
using ground::Vec3;

const ground::TilePalette& temperate() {
  // Built once, on first use, and shared by every test.
  static const ground::TilePalette p = ground::tile_palette(ground::Biome::temperate);
  return p;
}

Rgb scaled(const Rgb& c, double f) { return {c[0] * f, c[1] * f, c[2] * f}; }

void expect_near(const Rgb& got, const Rgb& want, double tol, const char* what) {
  for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tol) << what << " component " << k;
}

// A small map with varied codes and relief.
struct Field {
  std::size_t w = 4, h = 3;
  std::vector<std::uint8_t> tiles{2, 3, 5, 6, 6, 4, 1, 0, 7, 6, 6, 2};
  std::vector<float> heights{0.5f, 0.8f, 1.2f, 1.1f, 0.9f, 0.4f, 1.5f, 2.0f, 1.4f, 1.0f,
                             0.2f, 1.0f, 3.5f, 3.0f, 0.7f, 0.0f, 0.6f, 4.0f, 2.5f, 0.3f};
};

TEST(TerrainHash, KnownValuesAndRange) {
  EXPECT_EQ(tf::hash(0, 0), 0.0);
  // h = 374761393 + 668265263 (mod 2^32), then the mixing steps, by hand.
  std::uint32_t h = 374761393u + 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // Dividing the 32-bit mix by 2^32 gives a value in [0, 1). The loop checks that range, including
  // the int extremes.
  EXPECT_EQ(tf::hash(1, 1), h / 4294967296.0);
  for (int a = -3; a < 3; ++a) {
    for (int b : {std::numeric_limits<int>::min(), -1, 0, 7, std::numeric_limits<int>::max()}) {
      const double v = tf::hash(a, b);
      EXPECT_TRUE(v >= 0 && v < 1) << a << ' ' << b;
    }
  }
}

TEST(VertexColor, CornerIsItsTileTimesTheCornerBrightness) {
  const Field f;
  const Rgb got = tf::vertex_color(f.tiles, f.heights, f.w, f.h, 0, 0, temperate());
  // Vertex (0, 0) touches only tile (0, 0), which has code 2. hash(0, 0) is 0, so the factor is
  // exactly 0.92.
  EXPECT_EQ(got, scaled(*temperate().tiles[2], 0.92));
  // Vertex (W, H) sees only the last tile.
  const double fac = 0.92 + 0.16 * tf::hash(4, 3);
  EXPECT_EQ(tf::vertex_color(f.tiles, f.heights, f.w, f.h, 4, 3, temperate()),
            scaled(*temperate().tiles[2], fac));
}

TEST(VertexColor, SnowOnRockyPeaks) {
  const auto& p = temperate();
  const Rgb halfway = {(p.rock[0] + p.snow[0]) / 2, (p.rock[1] + p.snow[1]) / 2, (p.rock[2] + p.snow[2]) / 2};
  struct Case {
    std::vector<std::uint8_t> tiles;
    float centre;
    Rgb want;  // before the brightness factor
    double tol;
  };
  // On a 2 x 2 map the centre vertex touches all four tiles. With all four rocky, a height of 3.19
  // or less gives rock, 5 gives snow, and 3.95 gives exactly halfway. Three rocky tiles out of
  // four still take snow at 9. Two out of four give the plain mean of rock and tile 2's colour,
  // with no snow.
  const Case cases[] = {
      {{6, 6, 6, 6}, 5.0f, p.snow, 1e-15},
      {{6, 6, 6, 6}, 3.0f, p.rock, 1e-15},
      {{6, 6, 6, 6}, 3.19f, p.rock, 1e-15},
      {{6, 6, 6, 6}, 3.95f, halfway, 1e-7},
      {{6, 6, 6, 2}, 9.0f, p.snow, 1e-15},
      {{6, 2, 6, 2},
       9.0f,
       {(p.rock[0] + p.tiles[2]->at(0)) / 2, (p.rock[1] + p.tiles[2]->at(1)) / 2,
        (p.rock[2] + p.tiles[2]->at(2)) / 2},
       1e-15},
  };
  const double fac = 0.92 + 0.16 * tf::hash(1, 1);
  for (const Case& c : cases) {
    // Nine heights, one per vertex of the 3 x 3 vertex grid, with only the centre raised.
    std::vector<float> heights(9, 0.0f);
    heights[4] = c.centre;
    const Rgb got = tf::vertex_color(c.tiles, heights, 2, 2, 1, 1, p);
    expect_near(scaled(got, 1 / fac), c.want, c.tol, "snow");
  }
}

TEST(VertexColor, ClearedMaskAndMissingCodes) {
  const auto& p = temperate();
  struct Case {
    std::vector<std::uint8_t> tiles;
    std::vector<std::uint8_t> mask;
    std::size_t x;  // vertex (x, 0) of a W x 1 map
    Rgb want;
  };
  // A mask entry of 1 selects the palette's cleared colour. An entry of 0, an empty mask, or a
  // tile past the mask's end keeps the tile's colour. Vertex (2, 0) of the 2 x 1 map reads only
  // tile 1, which lies past the one-entry mask. Codes 8 and 200 fall back to rock.
  const Case cases[] = {
      {{5}, {1}, 0, *p.cleared},     {{5}, {0}, 0, *p.tiles[5]}, {{5}, {}, 0, *p.tiles[5]},
      {{5, 5}, {1}, 2, *p.tiles[5]},  // beyond a short mask
      {{5, 5}, {1}, 0, *p.cleared},  {{8}, {}, 0, p.rock},       {{200}, {}, 0, p.rock},
  };
  for (const Case& c : cases) {
    // (w + 1) x 2 heights, all zero, so no case reaches snow.
    const std::vector<float> heights(2 * (c.tiles.size() + 1), 0.0f);
    const double fac = 0.92 + 0.16 * tf::hash(static_cast<std::int32_t>(c.x), 0);
    EXPECT_EQ(tf::vertex_color(c.tiles, heights, c.tiles.size(), 1, c.x, 0, p, c.mask), scaled(c.want, fac))
        << "tile " << int(c.tiles[0]) << " mask " << c.mask.size() << " x " << c.x;
  }
  // A palette without a cleared colour, or a code without an entry, falls back.
  ground::TilePalette q = p;
  q.cleared.reset();
  q.tiles[4].reset();
  const std::vector<std::uint8_t> tiles{4}, mask{1};
  const std::vector<float> heights(4, 0.0f);
  // hash(0, 0) is 0, so the factor is again 0.92.
  EXPECT_EQ(tf::vertex_color(tiles, heights, 1, 1, 0, 0, q, mask), scaled(q.rock, 0.92));
}

TEST(VertexNormal, FlatGridIsUpEverywhereAndCornerIsTriangleA) {
  const std::vector<float> flat(5 * 4, 2.5f);
  for (std::size_t z = 0; z <= 3; ++z) {
    // A flat grid gives exactly (0, 1, 0) at every vertex, borders included.
    for (std::size_t x = 0; x <= 4; ++x) EXPECT_EQ(tf::vertex_normal(flat, 4, 3, x, z), (Vec3{0, 1, 0}));
  }
  const Field f;
  // Triangle A of tile (0, 0): (h00 - h10, 1, h00 - h01).
  const double ax = double(f.heights[0]) - f.heights[1], az = double(f.heights[0]) - f.heights[5];
  const double len = std::sqrt(ax * ax + 1 + az * az);
  const Vec3 n = tf::vertex_normal(f.heights, f.w, f.h, 0, 0);
  EXPECT_NEAR(n[0], ax / len, 1e-15);
  EXPECT_NEAR(n[1], 1 / len, 1e-15);
  EXPECT_NEAR(n[2], az / len, 1e-15);
  // An interior vertex on a plane y = 0.5 x + 0.25 z has the plane's normal.
  std::vector<float> plane(5 * 4);
  for (std::size_t z = 0; z <= 3; ++z) {
    for (std::size_t x = 0; x <= 4; ++x) plane[z * 5 + x] = float(0.5 * x + 0.25 * z);
  }
  const double pl = std::sqrt(0.25 + 1 + 0.0625);
  // Along row 1, the vertices at x = 0, 2 and 4 all give (-0.5, 1, -0.25) normalised. Border
  // vertices, which have fewer triangles, still match the plane.
  for (std::size_t x : {0u, 2u, 4u}) {
    const Vec3 p = tf::vertex_normal(plane, 4, 3, x, 1);
    EXPECT_NEAR(p[0], -0.5 / pl, 1e-12) << x;
    EXPECT_NEAR(p[1], 1 / pl, 1e-12) << x;
    EXPECT_NEAR(p[2], -0.25 / pl, 1e-12) << x;
  }
  // NaN heights give NaN, never a division by a NaN length.
  std::vector<float> bad(flat);
  bad[0] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::isnan(tf::vertex_normal(bad, 4, 3, 0, 0)[0]));
}

TEST(SoftenRelief, RaisedVertexOnAPlateau) {
  std::vector<float> g(7 * 7, 0.5f);
  g[3 * 7 + 3] = 1.0f;
  tf::soften_relief(g, 6, 6);
  // The raised vertex becomes 0.6 of itself plus 0.4 of its 3 x 3 mean, (8 * 0.5 + 1) / 9.
  EXPECT_EQ(g[3 * 7 + 3], static_cast<float>(0.6 + 0.4 * (0.5 * 8 + 1) / 9));
  EXPECT_EQ(g[2 * 7 + 2], static_cast<float>(0.6 * 0.5 + 0.4 * (0.5 * 8 + 1) / 9));  // reads the copy
  // The 3 x 3 block around (1, 1) doesn't reach (3, 3), so its mean is 0.5 and the blend gives
  // back 0.5.
  EXPECT_EQ(g[1 * 7 + 1], 0.5f);
  // A coast vertex next to water keeps its height; the border never changes.
  std::vector<float> coast(7 * 7, 0.5f);
  coast[0] = 2.0f;
  coast[2 * 7 + 1] = 0.1f;
  coast[4 * 7 + 4] = 2.0f;
  const std::vector<float> before = coast;
  tf::soften_relief(coast, 6, 6);
  EXPECT_EQ(coast[0], 2.0f);
  EXPECT_EQ(coast[1 * 7 + 1], 0.5f);  // sees 0.1
  // (4, 4) is an interior vertex with no low neighbour, so it is softened.
  EXPECT_NE(coast[4 * 7 + 4], 2.0f);

  std::vector<float> low(7 * 7, 0.1f);
  low[3 * 7 + 3] = 0.14f;
  const std::vector<float> low_before = low;
  tf::soften_relief(low, 6, 6);
  // Every vertex here has a 0.1 neighbour, as in the coast case, so nothing changes.
  EXPECT_EQ(low, low_before);
  std::vector<float> narrow(2 * 5, 1.0f);
  narrow[2 * 2 + 1] = 3.0f;
  const std::vector<float> narrow_before = narrow;
  tf::soften_relief(narrow, 1, 4);
  // A grid one tile wide has no interior vertex, so nothing changes.
  EXPECT_EQ(narrow, narrow_before);
  std::vector<float> wrong(10, 1.0f);
  // 10 heights don't match the 4 x 4 vertices of 3 x 3 tiles, so soften_relief raises Fatal.
  EXPECT_THROW(tf::soften_relief(wrong, 3, 3), data::util::Fatal);
}

TEST(WaterDepth, BytesByMeanCornerHeight) {
  struct Case {
    float corner;
    int want;
  };
  // Each tile maps the mean of its four corner heights to a byte. Means of 0, -0.15 and 3 give 0,
  // -0.85 gives 128, and -2 and -1.55 give 255. NaN gives 0. Every byte is overwritten, replacing
  // the 77s.
  const Case cases[] = {{0.0f, 0},
                        {-0.15f, 0},
                        {-2.0f, 255},
                        {-0.85f, 128},
                        {-1.55f, 255},
                        {3.0f, 0},
                        {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const Case& c : cases) {
    const std::vector<float> heights(3 * 2, c.corner);
    std::vector<std::uint8_t> out(2, 77);
    tf::water_depth(heights, 2, 1, out);
    EXPECT_EQ(out, (std::vector<std::uint8_t>(2, std::uint8_t(c.want)))) << c.corner;
  }
  // Each tile reads its own four corners.
  const std::vector<float> ramp{0, 0, -1.7f, -1.7f, 0, 0, -1.7f, -1.7f};  // 3 x 1 tiles
  std::vector<std::uint8_t> out(3);
  tf::water_depth(ramp, 3, 1, out);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 128, 255}));
  std::vector<std::uint8_t> none;
  tf::water_depth({}, 0, 5, none);  // nothing to write
  // A zero-width map writes nothing into the empty buffer. The same empty buffer is too small for
  // 3 tiles, so water_depth raises Fatal.
  EXPECT_THROW(tf::water_depth(ramp, 3, 1, none), data::util::Fatal);
}

TEST(SrgbCurves, PlainFormulas) {
  struct Case {
    double in, to_linear, to_srgb;
  };
  // 0.04045 and 0.0031308 are where each sRGB curve switches between its linear piece and its
  // power piece. 0.5 checks the power pieces against exact values.
  const Case cases[] = {
      {0.0, 0.0, 0.0},
      {0.04045, 0.04045 / 12.92, 1.055 * std::pow(0.04045, 1 / 2.4) - 0.055},
      {0.0031308, 0.0031308 / 12.92, 0.0031308 * 12.92},
      {1.0, 1.0, 1.0},
      {0.5, 0.21404114048223255, 0.7353569830524495},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(tf::srgb_to_linear(c.in), c.to_linear, 1e-15) << c.in;
    EXPECT_NEAR(tf::linear_to_srgb(c.in), c.to_srgb, 1e-15) << c.in;
  }
  // The two curves must invert each other across [0, 1] in sixteenths.
  for (double v = 0; v <= 1; v += 0.0625) EXPECT_NEAR(tf::linear_to_srgb(tf::srgb_to_linear(v)), v, 1e-12);
}

ground::TerrainSampler sampler_of(const Field& f) {
  // The same heights serve both normals and colours, and there is no cleared mask.
  return {.tiles = f.tiles,
          .normal_heights = f.heights,
          .color_heights = f.heights,
          .palette = temperate(),
          .width = f.w,
          .height = f.h,
          .cleared = {}};
}

TEST(SampleGround, ClampsIntoTheMapAndInterpolates) {
  const Field f;
  const auto s = sampler_of(f);
  // The clamp stops 0.0001 short of (W, H), so sampling at (4, 3) must equal sampling 0.0001
  // inside, exactly.
  const auto far = s.sample_ground(4, 3), inside = s.sample_ground(4 - 0.0001, 3 - 0.0001);
  EXPECT_EQ(far.color, inside.color);
  EXPECT_EQ(far.normal, inside.normal);
  // Near (W, H) the sample is the corner vertex, up to the clamp's 0.0001.
  expect_near(far.color, tf::vertex_color(f.tiles, f.heights, f.w, f.h, 4, 3, temperate()), 1e-3,
              "far corner");

  const auto before = s.sample_ground(-5, -5);
  // Negative positions clamp to vertex (0, 0). Its colour comes through exactly, and its normal
  // comes back renormalised with hypot3.
  EXPECT_EQ(before.color, tf::vertex_color(f.tiles, f.heights, f.w, f.h, 0, 0, temperate()));
  const Vec3 n0 = tf::vertex_normal(f.heights, f.w, f.h, 0, 0);
  const double l0 = data::util::js::hypot3(n0[0], n0[1], n0[2]);
  EXPECT_EQ(before.normal, (Vec3{n0[0] / l0, n0[1] / l0, n0[2] / l0}));

  // Halfway between two vertices: the mean colour, a unit normal.
  const auto mid = s.sample_ground(1.5, 1);
  const Rgb a = tf::vertex_color(f.tiles, f.heights, f.w, f.h, 1, 1, temperate());
  const Rgb b = tf::vertex_color(f.tiles, f.heights, f.w, f.h, 2, 1, temperate());
  expect_near(mid.color, {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2}, 1e-15, "mid");
  EXPECT_NEAR(std::sqrt(mid.normal[0] * mid.normal[0] + mid.normal[1] * mid.normal[1] +
                        mid.normal[2] * mid.normal[2]),
              1.0, 1e-15);
}

TEST(SampleGround, DegenerateInputs) {
  const Field f;
  const auto s = sampler_of(f);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN coordinates carry NaN into both colour and normal. Huge or infinite coordinates are
  // clamped and give finite values.
  const auto n = s.sample_ground(nan, 1.0);
  EXPECT_TRUE(std::isnan(n.color[0]) && std::isnan(n.normal[1]));
  const auto big = s.sample_ground(1e300, -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isfinite(big.color[0]) && std::isfinite(big.normal[1]));

  ground::TerrainSampler empty{.tiles = {},
                               .normal_heights = {},
                               .color_heights = {},
                               .palette = temperate(),
                               .width = 0,
                               .height = 7,
                               .cleared = {}};
  const auto e = empty.sample_ground(1, 1);
  // A zero-width map gives black and straight up, whatever the position.
  EXPECT_EQ(e.color, (Rgb{0, 0, 0}));
  EXPECT_EQ(e.normal, (Vec3{0, 1, 0}));
  ground::TerrainSampler short_grid = s;
  short_grid.color_heights = std::span<const float>(f.heights).first(5);
  // Only five colour heights for a 5 x 4 vertex grid, so sample_ground raises Fatal.
  EXPECT_THROW(short_grid.sample_ground(1, 1), data::util::Fatal);
}

}  // namespace terrain_field_test
