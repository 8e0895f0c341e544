#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/map/world.hpp"
#include "data/src/util/fatal.hpp"

namespace earth_shapes_test {

namespace world = data::map::world;
using world::NormPoint;

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// Points given in tile units of a w x h map, turned into normalised ones.
std::vector<NormPoint> tiles(std::vector<std::pair<double, double>> pts, double w, double h) {
  std::vector<NormPoint> out;
  for (auto [x, y] : pts) out.push_back({x / w, y / h});
  return out;
}

std::vector<std::uint8_t> filled(const std::vector<NormPoint>& pts, int w, int h) {
  std::vector<std::uint8_t> g(static_cast<std::size_t>(w * h), 0);
  world::fill_polygon(g, w, h, pts, 1);
  return g;
}

// Independent even-odd test at a tile centre: cast a ray towards +x and count
// the edges it crosses, with the same half-open rule for vertices.
bool inside(const std::vector<NormPoint>& pts, int w, int h, double cx, double cy) {
  bool in = false;
  for (std::size_t k = 0; k < pts.size(); ++k) {
    const NormPoint a = pts[k];
    const NormPoint b = pts[(k + 1) % pts.size()];
    const double ax = a.u * w, ay = a.v * h, bx = b.u * w, by = b.v * h;
    if ((ay <= cy) == (by <= cy)) continue;
    const double x = ax + (cy - ay) / (by - ay) * (bx - ax);
    if (x >= cx) in = !in;
  }
  return in;
}

}  // namespace

TEST(SmoothOutline, ShortOutlinesComeBackUnchanged) {
  EXPECT_TRUE(world::smooth_outline({}, 100, 100).empty());
  const std::vector<NormPoint> two{{0.1, 0.2}, {0.7, 0.4}};
  EXPECT_EQ(world::smooth_outline(two, 100, 100), two);
}

TEST(SmoothOutline, SamplesEveryThreeTilesAndKeepsEveryVertex) {
  // Edges of 16, 1, 16 and 1 tiles: round(16 / 3) = 5 samples, and the
  // minimum of 1 for the short ones.
  const auto pts = tiles({{10, 10}, {26, 10}, {26, 11}, {10, 11}}, 100, 100);
  const auto out = world::smooth_outline(pts, 100, 100);
  ASSERT_EQ(out.size(), 12u);
  const std::size_t firsts[] = {0, 5, 6, 11};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(out[firsts[k]].u, pts[k].u, 1e-12) << k;
    EXPECT_NEAR(out[firsts[k]].v, pts[k].v, 1e-12) << k;
  }
  // Samples of the long edge advance steadily from its start to its end.
  for (std::size_t j = 1; j < 5; ++j) {
    EXPECT_GT(out[j].u, out[j - 1].u);
    EXPECT_LT(out[j].u, pts[1].u);
  }
}

TEST(SmoothOutline, ZeroLengthEdgeStillGivesOneSample) {
  const auto pts = tiles({{10, 10}, {10, 10}, {20, 10}, {15, 20}}, 50, 50);
  const auto out = world::smooth_outline(pts, 50, 50);
  // 1 (the zero edge) + round(10/3)=3 + round(11.18/3)=4 + round(11.18/3)=4.
  ASSERT_EQ(out.size(), 12u);
  for (const NormPoint& p : out) {
    EXPECT_TRUE(std::isfinite(p.u) && std::isfinite(p.v));
  }
  EXPECT_NEAR(out[0].u, pts[0].u, 1e-12);
  EXPECT_NEAR(out[1].u, pts[1].u, 1e-12);
}

TEST(SmoothOutline, NonFiniteVertexSkipsItsSegmentsInsteadOfLooping) {
  std::vector<NormPoint> pts{{0.1, 0.1}, {INF, 0.1}, {0.5, 0.5}, {0.1, 0.5}};
  const auto out = world::smooth_outline(pts, 100, 100);
  // The two edges touching the vertex at infinity have no sample count and
  // are skipped; the two finite 40-tile edges give 13 samples each.
  EXPECT_EQ(out.size(), 26u);
}

TEST(FillPolygon, RowCentreCountsAsNorth) {
  const int w = 10, h = 10;
  // A rectangle whose top and bottom edges lie exactly on row centres 2.5
  // and 5.5: the top row is filled, the bottom one is not.
  const auto g = filled(tiles({{2, 2.5}, {6, 2.5}, {6, 5.5}, {2, 5.5}}, w, h), w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool want = y >= 2 && y <= 4 && x >= 2 && x <= 5;
      EXPECT_EQ(g[y * w + x], want ? 1 : 0) << x << "," << y;
    }
  }
}

TEST(FillPolygon, VertexOnRowCentreBetweenNorthAndSouthEdgesCountsOnce) {
  const int w = 10, h = 10;
  // Diamond with its left and right vertices on the centre of row 3.
  const auto g = filled(tiles({{1, 3.5}, {4, 1}, {7, 3.5}, {4, 6}}, w, h), w, h);
  for (int x = 0; x < w; ++x) EXPECT_EQ(g[3 * w + x], (x >= 1 && x <= 6) ? 1 : 0) << x;
}

TEST(FillPolygon, MatchesEvenOddAtTileCentres) {
  const int w = 40, h = 30;
  const std::vector<std::vector<std::pair<double, double>>> shapes{
      {{3.2, 4.1}, {30.7, 2.2}, {18.3, 25.9}},                           // triangle
      {{5, 5}, {35, 5}, {35, 25}, {20, 12.3}, {5, 25}},                  // concave
      {{20, 1}, {26, 28}, {4, 9.5}, {36, 9.5}, {14, 28}},                // star: even-odd hole
      {{-10, -10}, {15.5, -3}, {12.25, 14.75}, {-5, 40}},                // partly off the map
      {{1.3, 1.3}, {38.7, 1.3}, {38.7, 28.7}, {1.3, 28.7}, {1.3, 1.3}},  // repeated vertex
  };
  for (std::size_t s = 0; s < shapes.size(); ++s) {
    const auto pts = tiles(shapes[s], w, h);
    const auto g = filled(pts, w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        EXPECT_EQ(g[y * w + x] == 1, inside(pts, w, h, x + 0.5, y + 0.5))
            << "shape " << s << " at " << x << "," << y;
      }
    }
  }
}

TEST(FillPolygon, OffMapOutlinesWriteOnlyTheMap) {
  const int w = 8, h = 6;
  std::vector<std::uint8_t> g(w * h, 7);
  world::fill_polygon(g, w, h, tiles({{1, -9}, {6, -9}, {6, -2}, {1, -2}}, w, h), 1);  // north of the map
  world::fill_polygon(g, w, h, tiles({{20, 1}, {30, 1}, {30, 5}}, w, h), 1);           // east of it
  for (auto c : g) EXPECT_EQ(c, 7);
  // Covering everything and more writes every cell and nothing else.
  world::fill_polygon(g, w, h, tiles({{-5, -5}, {50, -5}, {50, 50}, {-5, 50}}, w, h), 2);
  for (auto c : g) EXPECT_EQ(c, 2);
}

TEST(FillPolygon, WrongGridSizeIsAnError) {
  std::vector<std::uint8_t> g(10, 0);
  EXPECT_THROW(world::fill_polygon(g, 4, 3, tiles({{0, 0}, {3, 0}, {3, 3}}, 4, 3), 1), data::util::Fatal);
}

TEST(AlongPolyline, VisitsEveryTileWithinRadiusInclusiveAtItsDistance) {
  const int w = 16, h = 16;
  struct Case {
    std::vector<std::pair<double, double>> pts;
    double radius;
  };
  const std::vector<Case> cases{
      {{{5, 5}, {6, 5}}, 1.5},  // a one-tile segment; tile (5, 6) lies exactly 1.5 away
      {{{5, 5}, {6, 5}}, 1.6},
      {{{8, 8}}, 2.5},                     // one point: a disc
      {{{2, 3}, {12, 3}, {12, 13}}, 1.0},  // an open corner
      {{{-3, 4}, {4, -3}}, 2.0},           // running off the map
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const auto pts = tiles(cases[c].pts, w, h);
    std::vector<double> seen(w * h, -1);
    std::vector<std::size_t> order;
    world::along_polyline(
        w, h, pts,
        [&](std::size_t i, double d) {
          EXPECT_LT(seen[i], 0) << "visited twice";
          seen[i] = d;
          order.push_back(i);
        },
        cases[c].radius);
    for (std::size_t k = 1; k < order.size(); ++k)
      EXPECT_LT(order[k - 1], order[k]) << "rows outer, ascending";
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        double d = INF;
        const auto& p = cases[c].pts;
        for (std::size_t k = 0; k + 1 < std::max<std::size_t>(p.size(), 2); ++k) {
          const auto a = p[k];
          const auto b = p.size() > 1 ? p[k + 1] : p[k];
          d = std::min(d, world::segment_distance(x + 0.5, y + 0.5, a.first, a.second, b.first, b.second));
        }
        const double got = seen[y * w + x];
        if (d <= cases[c].radius) {
          EXPECT_EQ(got, d) << "case " << c << " tile " << x << "," << y;
        } else {
          EXPECT_LT(got, 0) << "case " << c << " tile " << x << "," << y;
        }
      }
    }
  }
  // The inclusive edge itself.
  std::vector<double> seen(w * h, -1);
  world::along_polyline(
      w, h, tiles({{5, 5}, {6, 5}}, w, h), [&](std::size_t i, double d) { seen[i] = d; }, 1.5);
  EXPECT_EQ(seen[6 * w + 5], 1.5);
}

TEST(AlongPolyline, NoPointsVisitOnlyWithInfiniteRadius) {
  int calls = 0;
  world::along_polyline(
      4, 3, {}, [&](std::size_t, double) { ++calls; }, 1e9);
  EXPECT_EQ(calls, 0);
  std::vector<double> ds;
  world::along_polyline(
      4, 3, {}, [&](std::size_t, double d) { ds.push_back(d); }, INF);
  ASSERT_EQ(ds.size(), 12u);
  for (double d : ds) EXPECT_EQ(d, INF);
  world::along_polyline(
      4, 3, tiles({{1, 1}}, 4, 3), [&](std::size_t, double) { ++calls; }, std::nan(""));
  EXPECT_EQ(calls, 0);
}

TEST(BoxBlur, SingleOneSpreadsANinthOverItsBlock) {
  const int w = 7, h = 6;
  std::vector<float> v(w * h, 0.0f);
  v[3 * w + 3] = 1.0f;
  world::box_blur(v, w, h);
  const float third = static_cast<float>(1.0 / 3);
  const float ninth = static_cast<float>(static_cast<double>(third) / 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool in = std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1;
      EXPECT_EQ(v[y * w + x], in ? ninth : 0.0f) << x << "," << y;
    }
  }
  EXPECT_NEAR(ninth, 1.0f / 9, 1e-7);
}

TEST(BoxBlur, TwiceIsTriangularAndEdgesReplicate) {
  const int w = 9, h = 9;
  std::vector<float> v(w * h, 0.0f);
  v[4 * w + 4] = 81.0f;
  world::box_blur(v, w, h);
  world::box_blur(v, w, h);
  const double tri[] = {1, 2, 3, 2, 1};
  double total = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int dx = x - 4, dy = y - 4;
      const double want = (std::abs(dx) <= 2 && std::abs(dy) <= 2) ? tri[dx + 2] * tri[dy + 2] : 0.0;
      EXPECT_NEAR(v[y * w + x], want, 1e-4) << x << "," << y;
      total += v[y * w + x];
    }
  }
  EXPECT_NEAR(total, 81.0, 1e-3);
  // A constant field stays constant: the edges are replicated, not zero.
  std::vector<float> c(5 * 4, 0.25f);
  world::box_blur(c, 5, 4);
  for (float x : c) EXPECT_EQ(x, 0.25f);
}

TEST(BoxBlur, OneWideOrOneHighGridIsUnchangedAlongThatAxis) {
  std::vector<float> row{0, 3, 0, 0};  // one row: only the horizontal pass acts
  world::box_blur(row, 4, 1);
  EXPECT_EQ(row, (std::vector<float>{1, 1, 1, 0}));
  std::vector<float> col{0, 3, 0, 0};  // one column: only the vertical pass acts
  world::box_blur(col, 1, 4);
  EXPECT_EQ(col, (std::vector<float>{1, 1, 1, 0}));
  std::vector<float> one{0.7f};
  world::box_blur(one, 1, 1);
  EXPECT_EQ(one[0], 0.7f);
  std::vector<float> wrong(5);
  EXPECT_THROW(world::box_blur(wrong, 2, 2), data::util::Fatal);
}

}  // namespace earth_shapes_test
