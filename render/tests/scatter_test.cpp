/*
 * Tests the tree scatter and the transform builder. trees_on is run over a grid of tiles plus the
 * corners of the int range. Each tree must stay in range, and the kind count may change only the
 * kind. trs is checked against the identity and against a matrix built by hand from yaw, pitch and
 * roll rotations and a scale. That matrix is laid out column-major, with the translation in
 * entries 12 to 14.
 */
#include "render/src/scatter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace scatter_test {

namespace scatter = render::scatter;
using scatter::Mat4;

// A 24 by 24 grid spaced 37 and 11 apart, plus five tiles at int minimum and maximum: 581 tiles in
// all.
std::vector<std::pair<int, int>> sweep() {
  std::vector<std::pair<int, int>> tiles;
  for (int y = -12; y < 12; ++y) {
    for (int x = -12; x < 12; ++x) tiles.emplace_back(x * 37, y * 11 + 5);
  }
  const int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
  tiles.insert(tiles.end(), {{lo, lo}, {hi, hi}, {lo, hi}, {0, 0}, {hi, -1}});
  return tiles;
}

TEST(TreesOn, SpotsStayInsideTheirTileAndIgnoreTheKindCount) {
  std::size_t twos = 0;
  for (const auto& [x, y] : sweep()) {
    const auto three = scatter::trees_on(x, y, 3), one = scatter::trees_on(x, y, 1),
               none = scatter::trees_on(x, y, 0);
    // Every tile carries one or two trees.
    ASSERT_TRUE(three.size() == 1 || three.size() == 2);
    // The kind count changes only the kind: with 1 or 0 every kind is 0 and every other field
    // equals the call with 3.
    ASSERT_EQ(one.size(), three.size());
    ASSERT_EQ(none.size(), three.size());
    twos += three.size() == 2;
    for (std::size_t i = 0; i < three.size(); ++i) {
      const auto& t = three[i];
      // Spots keep a 0.2 margin inside their unit tile, x and z alike.
      EXPECT_TRUE(t.x >= x + 0.2 && t.x < x + 0.8) << x << ',' << y << ' ' << t.x;
      EXPECT_TRUE(t.z >= y + 0.2 && t.z < y + 0.8) << x << ',' << y << ' ' << t.z;
      EXPECT_TRUE(t.yaw >= 0 && t.yaw < 2 * std::numbers::pi);
      EXPECT_TRUE(t.scale >= 0.8 && t.scale < 1.3);
      // Height lies in [0.9, 1.2) of the tree's own scale, not an absolute range.
      EXPECT_TRUE(t.height >= t.scale * 0.9 && t.height < t.scale * 1.2);
      EXPECT_LT(t.kind, 3u);
      for (const auto* other : {&one[i], &none[i]}) {
        EXPECT_EQ(other->x, t.x);
        EXPECT_EQ(other->z, t.z);
        EXPECT_EQ(other->yaw, t.yaw);
        EXPECT_EQ(other->scale, t.scale);
        EXPECT_EQ(other->height, t.height);
        EXPECT_EQ(other->kind, 0u);
      }
    }
  }
  // Both counts occur over the sweep (some 45 % of tiles carry two trees).
  EXPECT_GT(twos, 100u);
  // With 581 tiles this asks for between 101 and 480 two-tree tiles.
  EXPECT_LT(twos, sweep().size() - 100);
}

// Multiplies two row-major 3×3 matrices and stores the result column-major (entry c*4+r) in the
// top-left of a zeroed Mat4; callers fill the last column.
Mat4 product(const std::array<std::array<double, 3>, 3>& a, const std::array<std::array<double, 3>, 3>& b) {
  Mat4 m{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += a[r][k] * b[k][c];
      m[c * 4 + r] = s;
    }
  }
  return m;
}

TEST(Trs, IdentityAndTheRotationProduct) {
  // Argument order is x, y, z, yaw, sx, sy, sz, pitch, roll; zero angles and unit scale leave only
  // the translation.
  const Mat4 id = scatter::trs(4, 5, 6, 0, 1, 1, 1, 0, 0);
  EXPECT_EQ(id, (Mat4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}));

  struct Case {
    double yaw, pitch, roll, sx, sy, sz;
  };
  const Case cases[] = {{0.7, 0, 0, 1, 2, 3},
                        {0.3, 1.1, -0.4, 0.5, 1, 2},
                        {-2.9, -0.2, 3.0, 1, 1, 1},
                        {4.0, 2.5, 0.9, 2, 0.25, 1}};
  for (const Case& c : cases) {
    using R = std::array<std::array<double, 3>, 3>;
    const double cy = std::cos(c.yaw), sy = std::sin(c.yaw), cp = std::cos(c.pitch), sp = std::sin(c.pitch);
    const double cr = std::cos(c.roll), sr = std::sin(c.roll);
    // Rotations about y, x and z; the expected matrix is Ry·Rx·Rz·S.
    const R ry{{{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}}};
    const R rx{{{1, 0, 0}, {0, cp, -sp}, {0, sp, cp}}};
    const R rz{{{cr, -sr, 0}, {sr, cr, 0}, {0, 0, 1}}};
    const Mat4 yx = product(ry, rx);
    // Reads the column-major result back into row-major form so it can feed the next product.
    const R ryx{{{yx[0], yx[4], yx[8]}, {yx[1], yx[5], yx[9]}, {yx[2], yx[6], yx[10]}}};
    const R s{{{c.sx, 0, 0}, {0, c.sy, 0}, {0, 0, c.sz}}};
    const Mat4 rot = product(ryx, rz);
    const R rr{{{rot[0], rot[4], rot[8]}, {rot[1], rot[5], rot[9]}, {rot[2], rot[6], rot[10]}}};
    Mat4 want = product(rr, s);
    want[12] = 1.5;
    want[13] = -2;
    want[14] = 7;
    want[15] = 1;
    const Mat4 got = scatter::trs(1.5, -2, 7, c.yaw, c.sx, c.sy, c.sz, c.pitch, c.roll);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << "yaw " << c.yaw << " entry " << i;
    // The bottom row of the linear part must be exactly zero, not just near it.
    EXPECT_EQ(got[3], 0.0);
    EXPECT_EQ(got[7], 0.0);
    EXPECT_EQ(got[11], 0.0);
  }
}

}  // namespace scatter_test
