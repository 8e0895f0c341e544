/*
 * Tests the two steps of the border layer. owner_edges turns one owner's tiles into directed unit
 * edges between vertex indices, grouped by start vertex. ribbons turns those edges into ribbon
 * triangles laid over a height function. Grid builds the tile bytes, the per-block counts that
 * owner_edges uses to choose which blocks to scan, and vertex indices in the (width + 1)-wide
 * vertex grid. Edge tests compare whole maps in iteration order or check orientation and totals on
 * a random map; ribbon tests count floats, nine per triangle, and check where the points lie.
 */
#include "render/src/borders.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/src/util/rng.hpp"

namespace borders_test {

namespace borders = render::borders;
using borders::EdgeMap;
using borders::Vertex;

// A map drawn as text, one character per tile: '.' nobody, a digit an owner.
struct Grid {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> bytes;
  // Width comes from the first row, so rows must be non-empty and all of that length; any
  // character other than '.' becomes its value minus '0'.
  explicit Grid(std::vector<std::string> rows)
      : width(static_cast<std::uint32_t>(rows[0].size())), height(static_cast<std::uint32_t>(rows.size())) {
    for (const auto& r : rows)
      for (char ch : r) bytes.push_back(ch == '.' ? 0 : static_cast<std::uint8_t>(ch - '0'));
  }
  Grid(std::uint32_t w, std::uint32_t h) : width(w), height(h), bytes(std::size_t{w} * h, 0) {}
  std::uint32_t blocks_per_row() const { return (width + 63) / 64; }
  // Counts per 64 x 64 block, as the border layer keeps them.
  std::vector<std::uint16_t> counts(std::uint8_t owner) const {
    // One counter per 64 x 64 block, with blocks in row-major order and blocks_per_row of them per
    // row.
    std::vector<std::uint16_t> c(std::size_t{blocks_per_row()} * ((height + 63) / 64), 0);
    for (std::uint32_t r = 0; r < height; ++r)
      for (std::uint32_t col = 0; col < width; ++col)
        if (bytes[std::size_t{r} * width + col] == owner) ++c[r / 64 * blocks_per_row() + col / 64];
    return c;
  }
  EdgeMap edges(std::uint8_t owner) const {
    const auto c = counts(owner);
    return borders::owner_edges(bytes, width, height, owner, c, blocks_per_row());
  }
  // Vertex (row, col) of the tile corners; a 4-wide map has 5 vertices per row, so v(1, 2) is 1 *
  // 5 + 2 = 7.
  Vertex v(std::uint32_t row, std::uint32_t col) const { return Vertex{row} * (width + 1) + col; }
};

using Entries = std::vector<std::pair<Vertex, std::vector<Vertex>>>;
// Copies the map out in iteration order, so the comparisons below check order as well as content.
Entries entries(const EdgeMap& m) { return Entries(m.begin(), m.end()); }

TEST(OwnerEdges, SidesFacingOtherLandOrTheMapEdgeInFindingOrder) {
  const Grid mid({"....", ".3..", "...."});
  const Grid corner({"3.", ".."});
  const Grid pair({"33", "5."});
  const Grid diag({"3.", ".3"});
  struct Case {
    const char* what;
    const Grid& g;
    Entries want;
  };
  // Each tile adds its outer sides in the order top, right, bottom, left, tile by tile in
  // row-major order; in the pair case the right side of tile (0, 0) is shared with the same owner
  // and is missing, while its bottom faces owner 5 and stays.
  const Case cases[] = {
      {"middle tile",
       mid,
       {{mid.v(1, 1), {mid.v(1, 2)}},
        {mid.v(1, 2), {mid.v(2, 2)}},
        {mid.v(2, 2), {mid.v(2, 1)}},
        {mid.v(2, 1), {mid.v(1, 1)}}}},
      {"corner tile keeps its map-edge sides",
       corner,
       {{corner.v(0, 0), {corner.v(0, 1)}},
        {corner.v(0, 1), {corner.v(1, 1)}},
        {corner.v(1, 1), {corner.v(1, 0)}},
        {corner.v(1, 0), {corner.v(0, 0)}}}},
      {"shared side left out, other owner is an edge",
       pair,
       {{pair.v(0, 0), {pair.v(0, 1)}},
        {pair.v(1, 1), {pair.v(1, 0)}},
        {pair.v(1, 0), {pair.v(0, 0)}},
        {pair.v(0, 1), {pair.v(0, 2)}},
        {pair.v(0, 2), {pair.v(1, 2)}},
        {pair.v(1, 2), {pair.v(1, 1)}}}},
      {"corner shared by two tiles lists both edges",
       diag,
       {{diag.v(0, 0), {diag.v(0, 1)}},
        {diag.v(0, 1), {diag.v(1, 1)}},
        {diag.v(1, 1), {diag.v(1, 0), diag.v(1, 2)}},
        {diag.v(1, 0), {diag.v(0, 0)}},
        {diag.v(1, 2), {diag.v(2, 2)}},
        {diag.v(2, 2), {diag.v(2, 1)}},
        {diag.v(2, 1), {diag.v(1, 1)}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(entries(c.g.edges(3)), c.want) << c.what;
}

TEST(OwnerEdges, ClockwiseWithTheLandOnTheInnerSide) {
  // A seeded blob of three owners over two blocks in each direction.
  Grid g(90, 70);
  data::util::rng::Rng rng(7);
  // Owners 1 to 3 are drawn per tile from seed 7, so the map is the same on every run and covers 2
  // x 2 blocks.
  for (auto& b : g.bytes) b = static_cast<std::uint8_t>(rng.index(3) + 1);
  // Owner of the tile that holds point (x, z), or -1 off the map, so a side on the map edge always
  // has a non-owner on its outer half.
  const auto owner_at = [&](double x, double z) -> int {
    if (x < 0 || z < 0 || x >= g.width || z >= g.height) return -1;
    return g.bytes[static_cast<std::size_t>(z) * g.width + static_cast<std::size_t>(x)];
  };
  std::size_t total = 0;
  for (std::uint8_t o = 1; o <= 3; ++o) {
    for (const auto& [a, tos] : g.edges(o)) {
      for (Vertex b : tos) {
        const double ax = a % (g.width + 1), az = a / (g.width + 1);
        const double dx = double(b % (g.width + 1)) - ax, dz = double(b / (g.width + 1)) - az;
        ASSERT_EQ(std::abs(dx) + std::abs(dz), 1.0);
        // For a unit step (dx, dz), the offset (-dz, dx) points to the land side: along the top of
        // a tile, (1, 0) gives (0, 0.5), which is the tile below that side.
        const double mx = ax + dx / 2, mz = az + dz / 2;
        EXPECT_EQ(owner_at(mx + 0.5 * -dz, mz + 0.5 * dx), o);
        EXPECT_NE(owner_at(mx - 0.5 * -dz, mz - 0.5 * dx), o);
        ++total;
      }
    }
  }
  // A side on the map edge is an edge once; a side between two owners is an
  // edge of each of them.
  std::size_t sides = 2 * (g.width + g.height);
  // Each side between two different owners adds 2, one edge for each owner; the sum must equal the
  // number of edges emitted.
  for (std::uint32_t r = 0; r < g.height; ++r)
    for (std::uint32_t c = 0; c < g.width; ++c) {
      const auto o = g.bytes[std::size_t{r} * g.width + c];
      if (c + 1 < g.width && g.bytes[std::size_t{r} * g.width + c + 1] != o) sides += 2;
      if (r + 1 < g.height && g.bytes[std::size_t{r + 1} * g.width + c] != o) sides += 2;
    }
  EXPECT_EQ(total, sides);
}

TEST(OwnerEdges, BlocksCountedZeroAreNotVisited) {
  Grid g(130, 70);              // 3 x 2 blocks
  g.bytes[5 * 130 + 5] = 4;     // block 0
  g.bytes[66 * 130 + 70] = 4;   // block 4
  g.bytes[66 * 130 + 129] = 4;  // block 5
  const auto full = g.counts(4);
  // Tile (5, 5) is in block 0, tile (66, 70) in block 1 * 3 + 1 = 4, and tile (66, 129) in block 1
  // * 3 + 2 = 5.
  ASSERT_EQ(full, (std::vector<std::uint16_t>{1, 0, 0, 0, 1, 1}));
  struct Case {
    std::vector<std::uint16_t> counts;
    std::size_t tiles;  // 4 vertices per lone tile
  };
  // The counts only steer which blocks are scanned: zeroing block 4 hides its tile, and the
  // nonzero counts for blocks 1 and 2, which hold no tile of owner 4, find nothing.
  const Case cases[] = {{full, 3}, {{1, 0, 0, 0, 0, 1}, 2}, {{0, 0, 0, 0, 0, 0}, 0}, {{0, 9, 9, 0, 0, 0}, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(borders::owner_edges(g.bytes, g.width, g.height, 4, c.counts, g.blocks_per_row()).size(),
              4 * c.tiles);
  }
}

// Ground at a constant height of 1, above the water level of -0.1 used below, so no segment is
// cut.
double flat(double, double) { return 1.0; }

TEST(Ribbons, LoopsBecomeFourTimesAsManySegmentsTwoTrianglesEach) {
  const Grid mid({"....", ".3..", "...."});
  const Grid wide({".....", ".33..", "....."});
  const Grid diag({"3.", ".3"});
  EdgeMap three;  // a path under four vertices is dropped
  three[0] = {1};
  three[1] = {5};
  three[5] = {0};
  struct Case {
    const char* what;
    EdgeMap edges;
    std::uint32_t width;
    std::size_t triangles;
  };
  // Each loop vertex gives 4 segments and each segment 2 triangles: 4 vertices give 32 triangles,
  // the two-tile loop of 6 vertices gives 48, and the diagonal pair, joined at its shared corner,
  // gives 8 vertices and 64.
  const Case cases[] = {
      {"one tile: 4 vertices, 16 points", mid.edges(3), mid.width, 32},
      {"two tiles: 6 vertices, smoothed", wide.edges(3), wide.width, 48},
      {"tiles touching at a corner walk as one loop of 8", diag.edges(3), diag.width, 64},
      {"three-vertex path", three, 4, 0},
      {"nothing", EdgeMap{}, 4, 0},
  };
  for (const Case& c : cases) {
    const auto tri = borders::ribbons(c.edges, c.width, flat, -0.1);
    ASSERT_EQ(tri.size(), c.triangles * 9) << c.what;
    // The y of every point is the flat ground of 1.0 plus a lift of 0.06.
    for (std::size_t i = 1; i < tri.size(); i += 3) ASSERT_EQ(tri[i], 1.0 + 0.06) << c.what;
  }
}

TEST(Ribbons, SingleTileRibbonLiesInsideTheTile) {
  const Grid mid({"....", ".3..", "...."});
  const auto tri = borders::ribbons(mid.edges(3), mid.width, flat, -0.1);
  ASSERT_EQ(tri.size(), 32u * 9);
  // Corner cutting starts the loop a quarter of a quarter along the top side.
  EXPECT_EQ(tri[0], 1.375);
  EXPECT_EQ(tri[2], 1.0);
  const auto dist_to_centre = [](double x, double z) { return std::hypot(x - 1.5, z - 1.5); };
  // Each segment takes 18 floats, two triangles of three xyz points each; the inner point starts
  // at t + 3 and the segment's next outer point at t + 6.
  for (std::size_t t = 0; t < tri.size(); t += 18) {
    // (Oa, Ia, Ob): the inner point is 0.2 from the outer one, toward the middle.
    const double ox = tri[t], oz = tri[t + 2], ix = tri[t + 3], iz = tri[t + 5];
    EXPECT_NEAR(std::hypot(ix - ox, iz - oz), 0.2, 1e-12);
    EXPECT_LT(dist_to_centre(ix, iz), dist_to_centre(ox, oz));
    for (std::size_t k = t; k < t + 18; k += 3) {
      EXPECT_GE(tri[k], 1.0);
      EXPECT_LE(tri[k], 2.0);
      EXPECT_GE(tri[k + 2], 1.0);
      EXPECT_LE(tri[k + 2], 2.0);
    }
  }
}

TEST(Ribbons, SegmentsOverWaterAreCut) {
  const Grid mid({"....", ".3..", "...."});
  // Sea west of x = 1.5, land east of it.
  const auto coast = [](double x, double) { return x < 1.5 ? -2.0 : 0.5; };
  const auto tri = borders::ribbons(mid.edges(3), mid.width, coast, -0.1);
  ASSERT_GT(tri.size(), 0u);
  // Segments on the land half survive and those over the sea are dropped, so the count lies
  // strictly between 0 and the full 32 triangles.
  ASSERT_LT(tri.size(), 32u * 9);
  for (std::size_t t = 0; t < tri.size(); t += 18) {
    // The segment's midpoint (Oa + Ob) / 2 is on land.
    EXPECT_GE((tri[t] + tri[t + 6]) / 2, 1.5);
    // A vertex over the sea sits on the water level.
    for (std::size_t k = t; k < t + 18; k += 3) EXPECT_EQ(tri[k + 1], (tri[k] < 1.5 ? -0.1 : 0.5) + 0.06);
  }
  // Ground exactly at the water level is water; NaN ground is not land either.
  const auto level = [](double, double) { return -0.1; };
  const auto nan = [](double, double) { return std::nan(""); };
  // Land must lie strictly above the water level, and a NaN height is never above it, so neither
  // height function keeps a segment.
  EXPECT_TRUE(borders::ribbons(mid.edges(3), mid.width, level, -0.1).empty());
  EXPECT_TRUE(borders::ribbons(mid.edges(3), mid.width, nan, -0.1).empty());
}

}  // namespace borders_test
