/*
 * Checks the construction-site builder, wall_extent and fire_points in render::construction. site
 * sends each piece, crane and rubble through a SiteSink. Recorder stores those calls in order, so
 * a test can pick out the pieces of one kind along one side and read their transforms, with scale
 * in columns 0 and 1 and position in elements 12 to 14. Each site test copies base_site, a site
 * centred at x 10, z 20 on ground 1.5, and changes a few fields. It then passes yes or no as the
 * crane predicate, which records every kind it is asked about.
 */
#include "render/src/construction.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "data/src/util/js.hpp"
#include "render/src/scatter.hpp"

namespace construction_test {

namespace cs = render::construction;
using cs::Mat4;

// Every call, in order.
struct Recorder : cs::SiteSink {
  struct Piece {
    bool big;
    std::uint8_t piece;
    Mat4 m;
  };
  struct Crane {
    std::uint8_t kind;
    Mat4 m;
    // The crane's pose: 64 channels, with channel c at element c − 1.
    cs::PoseImage pose;
  };
  std::vector<Piece> pieces;
  std::vector<Crane> cranes;
  // Only counted; the per-side test expects none.
  int rubbles = 0;

  void piece(bool big, std::uint8_t p, const Mat4& m) override { pieces.push_back({big, p, m}); }
  void crane(std::uint8_t kind, const Mat4& m, const cs::PoseImage& pose) override {
    cranes.push_back({kind, m, pose});
  }
  void rubble(std::uint8_t, const Mat4&) override { ++rubbles; }

  // Pieces of one kind along the side whose direction is (ux, uz) (the
  // column 0 of every piece).
  std::vector<Mat4> of(std::uint8_t p, int side) const {
    // Unit directions of sides 0 to 3: +x, +z, −x, −z.
    const double dir[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    std::vector<Mat4> out;
    for (const Piece& q : pieces) {
      // Column 0 is normalised first because pieces are scaled along it (plank widths vary), so
      // only its direction decides the side, to within 1e-9.
      const double len = std::hypot(q.m[0], q.m[2]);
      if (q.piece == p && std::fabs(q.m[0] / len - dir[side][0]) < 1e-9 &&
          std::fabs(q.m[2] / len - dir[side][1]) < 1e-9) {
        out.push_back(q.m);
      }
    }
    return out;
  }
};

// Piece numbers as the tests read them from piece calls: pole 0, foot 1, bay 2, brace 3, ladder 4.
enum : std::uint8_t { POLE, FOOT, BAY, BRACE, LADDER };

cs::SiteInfo base_site() {
  return {.x = 10,
          .z = 20,
          .ground = 1.5,
          .size = 2,
          .half_x = 1.0,
          .half_z = 0.7,
          .height = 2,
          .rise = 0,
          .seed = 0,
          .kind = 0};
}

// Kinds the crane predicate was asked about; cleared before each site call whose questions are
// checked.
std::vector<std::uint8_t> asked;
bool yes(std::uint8_t k) {
  asked.push_back(k);
  return true;
}
bool no(std::uint8_t k) {
  asked.push_back(k);
  return false;
}

TEST(Site, LevelsPolesAndPieceCountsPerSide) {
  struct Case {
    double rise;
    std::uint8_t kind;
    std::uint32_t seed;
    double levels, pole;
  };
  // Each case gives the level count and the poles' y scale (m[5]) expected for a rise, kind and
  // seed: rise 0 gives one level, 0.9 gives two and 5 gives four.
  const Case cases[] = {
      {0, 0, 0, 1, 0.57}, {0, 2, 1, 1, 0.79}, {0.9, 0, 2, 2, 1.2}, {0.9, 5, 3, 2, 1.2}, {5, 1, 7, 4, 2.15},
  };
  for (const Case& c : cases) {
    cs::SiteInfo info = base_site();
    info.rise = c.rise;
    info.kind = c.kind;
    info.seed = c.seed;
    Recorder r;
    asked.clear();
    cs::site(r, info, yes, 0.0);
    EXPECT_TRUE(asked.empty());  // size 2: no crane is considered
    EXPECT_TRUE(r.cranes.empty());
    // Each side is 2 (half + 0.2) long: 2.4 along x and 1.8 along z. Poles per side are
    // round(length / 0.55), at least one, so 2.4 / 0.55 ≈ 4.36 gives 4 and 1.8 / 0.55 ≈ 3.27 gives
    // 3.
    const double sides[4] = {2 * 1.2, 2 * 0.9, 2 * 1.2, 2 * 0.9};
    for (int s = 0; s < 4; ++s) {
      const double n = std::max(1.0, std::round(sides[s] / 0.55));
      const auto poles = r.of(POLE, s);
      ASSERT_EQ(poles.size(), n) << "side " << s;
      for (const Mat4& m : poles) EXPECT_NEAR(m[5], c.pole, 1e-12);
      EXPECT_EQ(r.of(FOOT, s).size(), n);
      // Each pole carries one foot and one bay per level, and each side has one brace.
      EXPECT_EQ(r.of(BAY, s).size(), n * c.levels);
      EXPECT_EQ(r.of(BRACE, s).size(), 1u);
      // The ladder stands only on side (seed + 1) mod 4 and has one segment more than there are
      // levels.
      EXPECT_EQ(r.of(LADDER, s).size(), s == int((c.seed + 1) % 4) ? c.levels + 1 : 0) << "side " << s;
    }
    // Pieces are big only for kind 2.
    for (const auto& p : r.pieces) EXPECT_EQ(p.big, c.kind == 2);
    EXPECT_EQ(r.rubbles, 0);
  }
}

TEST(Site, BaysSplitTheSide) {
  struct Case {
    double half;  // half_x: side 0 is 2 (half + 0.2) long
    std::size_t bays;
    double plank;  // x scale of a plank
  };
  // For half 0.35 the side is 1.1 long, giving 2 bays and plank 1.0. For half −0.1 the side is 0.2
  // long, which rounds to 0 bays and is raised to one, giving plank 0.2 / 0.55. For half 1.0 the
  // side is 2.4 long, giving 4 bays and plank 0.6 / 0.55. A plank's x scale is the bay width over
  // 0.55.
  const Case cases[] = {{0.35, 2, 1.0}, {-0.1, 1, 0.2 / 0.55}, {1.0, 4, 2.4 / 4 / 0.55}};
  for (const Case& c : cases) {
    cs::SiteInfo info = base_site();
    info.half_x = c.half;
    Recorder r;
    cs::site(r, info, no, 0.0);
    const auto poles = r.of(POLE, 0);
    ASSERT_EQ(poles.size(), c.bays);
    const double w = 2 * (c.half + 0.2) / static_cast<double>(c.bays);
    for (std::size_t i = 0; i < poles.size(); ++i) {
      // Poles start at the side's near end, x − (half + 0.2), step by one bay width, and all stand
      // at ground 1.5.
      EXPECT_NEAR(poles[i][12], 10 - (c.half + 0.2) + w * static_cast<double>(i), 1e-12);
      EXPECT_EQ(poles[i][13], 1.5);
    }
    for (const Mat4& bay : r.of(BAY, 0)) {
      EXPECT_NEAR(bay[0], c.plank, 1e-12);
      EXPECT_NEAR(bay[13], 1.5 + 0.42, 1e-12);  // side 0 has no level offset
    }
    // Side 1's bays sit 0.03 higher than side 0's.
    for (const Mat4& bay : r.of(BAY, 1)) EXPECT_NEAR(bay[13], 1.5 + 0.42 + 0.03, 1e-12);
  }
}

TEST(Site, CraneCornerScaleAndLadderSide) {
  // The ladder test below builds its expected offset from this exact value of tan(0.12).
  EXPECT_EQ(data::util::js::tan(0.12), 0.1205793372113053);
  struct Case {
    double size, height;
    std::uint32_t seed;
    std::uint8_t kind;
    bool ok;
    bool asked, drawn;
    double cx, cz, scale;
    int ladder_side;
  };
  // Sizes under 3 never ask for a crane, nor does kind 5. Size 3 asks, and a crane is drawn only
  // when the predicate agrees. The corner's signs follow the seed, and the crane's scale runs from
  // 0.55 at height 0 to 1.25 at height 9.
  const Case cases[] = {
      {2.9, 2, 0, 0, true, false, false, 0, 0, 0, 1},
      {3, 2, 0, 0, false, true, false, 0, 0, 0, 1},
      {3, 1.4, 0, 0, true, true, true, 10 - 1.55, 20 - 1.25, 1.0, 1},
      {3, 2, 3, 1, true, true, true, 10 + 1.55, 20 + 1.25, 2.6 / 2.4, 0},
      {4, 0, 1, 2, true, true, true, 10 + 1.55, 20 - 1.25, 0.55, 2},
      {4, 9, 2, 0, true, true, true, 10 - 1.55, 20 + 1.25, 1.25, 3},
      {4, 2, 0, 5, true, false, false, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    cs::SiteInfo info = base_site();
    info.size = c.size;
    info.height = c.height;
    info.seed = c.seed;
    info.kind = c.kind;
    Recorder r;
    asked.clear();
    cs::site(r, info, c.ok ? yes : no, 3.25);
    EXPECT_EQ(asked, c.asked ? std::vector<std::uint8_t>{c.kind} : std::vector<std::uint8_t>{}) << c.size;
    ASSERT_EQ(r.cranes.size(), c.drawn ? 1u : 0u) << c.size << ' ' << int(c.kind);
    EXPECT_FALSE(r.pieces.empty());
    if (c.drawn) {
      const auto& k = r.cranes[0];
      EXPECT_EQ(k.kind, c.kind);
      EXPECT_NEAR(k.m[12], c.cx, 1e-12);
      EXPECT_EQ(k.m[13], 1.5);
      EXPECT_NEAR(k.m[14], c.cz, 1e-12);
      EXPECT_NEAR(std::hypot(k.m[0], k.m[1], k.m[2]), c.scale, 1e-12);
      EXPECT_NEAR(k.m[5], c.scale, 1e-12);  // upright
      // Its forward axis (column 2) points at the building.
      const double fx = k.m[8], fz = k.m[10], tx = 10 - c.cx, tz = 20 - c.cz;
      // A zero cross product keeps the forward axis parallel to the line to the centre, and the
      // positive dot product keeps it facing inward.
      EXPECT_NEAR((fx * tz - fz * tx), 0.0, 1e-12);
      EXPECT_GT(fx * tx + fz * tz, 0.0);
      // Only channels 26, 28 and 31 of the crane pose are set; element 27, which is channel 28, is
      // an angle in [0, 2π).
      for (int ch = 1; ch <= 64; ++ch) {
        const float v = k.pose[static_cast<std::size_t>(ch - 1)];
        if (ch == 26 || ch == 28 || ch == 31) {
          EXPECT_NE(v, 0.0f) << ch;
        } else {
          EXPECT_EQ(v, 0.0f) << ch;
        }
      }
      EXPECT_TRUE(k.pose[27] >= 0 && k.pose[27] < 2 * std::numbers::pi);
    }
    // The ladder side still follows (seed + 1) mod 4 when a crane is present.
    for (int s = 0; s < 4; ++s) EXPECT_EQ(r.of(LADDER, s).empty(), s != c.ladder_side) << s;
  }
}

TEST(Site, LadderReachesTheTopLeaningIn) {
  cs::SiteInfo info = base_site();
  info.seed = 3;  // ladder on side 0, outward normal (0, -1)
  info.rise = 0.9;
  Recorder r;
  cs::site(r, info, no, 0.0);
  const auto ladder = r.of(LADDER, 0);
  ASSERT_EQ(ladder.size(), 3u);
  // g = 0.1 + tan(0.12) × 0.94 ≈ 0.2133 is how far the ladder foot stands out from z = 20 − 0.9.
  // Side 0 has 4 bays of 0.6, and the ladder sits at the middle of the last one: x = 10 − 1.2 +
  // 3.5 × 0.6 = 10.9.
  const double g = 0.1 + 0.1205793372113053 * (0.42 * 2 + 0.1);
  const double hx = 1.2, hz = 0.9, n = 4, w = 2 * hx / n;
  EXPECT_NEAR(ladder[0][12], 10 - hx + (n - 0.5) * w, 1e-12);
  EXPECT_NEAR(ladder[0][14], 20 - hz - g, 1e-12);
  EXPECT_EQ(ladder[0][13], 1.5);
  // Each segment starts 0.42 up the leaning rail; the top one is 0.55 long.
  EXPECT_NEAR(ladder[2][13], 1.5 + std::cos(0.12) * 0.84, 1e-12);
  EXPECT_NEAR(ladder[2][14], 20 - hz - g + std::sin(0.12) * 0.84, 1e-12);
  EXPECT_NEAR(std::hypot(ladder[1][4], ladder[1][5], ladder[1][6]), 1.0, 1e-12);
  EXPECT_NEAR(std::hypot(ladder[2][4], ladder[2][5], ladder[2][6]), 0.55, 1e-12);
  // The rail leans towards the walls (+z on this side).
  EXPECT_GT(ladder[0][6], 0.0);
}

// Flattens vertices into the x, y, z float layout that wall_extent and fire_points read.
std::vector<float> model(std::initializer_list<std::array<float, 3>> vertices) {
  std::vector<float> out;
  for (const auto& v : vertices) out.insert(out.end(), v.begin(), v.end());
  return out;
}

TEST(WallExtent, HeightAndWallsAboveTheSkirt) {
  struct Case {
    std::vector<float> positions;
    double scale;
    double hx, hz, h;
  };
  // 0.3 is the least value each measure takes, as the empty and below-ground cases show. In the
  // third case the vertex at y 0.05 lies in the skirt and adds nothing to the half extents. Those
  // come from x 0.9 and z 0.7, while (0, 1, 0) sets the height, and scale 2 doubles all three.
  const Case cases[] = {
      {{}, 1, 0.3, 0.3, 0.3},
      {model({{5, -1, 5}, {-4, -0.5f, 2}}), 1, 0.3, 0.3, 0.3},
      {model({{0, 1, 0}, {5, 0.05f, -6}, {0.9f, 0.5f, -0.2f}, {-0.1f, 0.13f, 0.7f}}), 1, 0.9f, 0.7f, 1},
      {model({{0, 1, 0}, {5, 0.05f, -6}, {0.9f, 0.5f, -0.2f}, {-0.1f, 0.13f, 0.7f}}), 2, 1.8f, 1.4f, 2},
      {{0, 4, 0, 1, 2}, 1, 0.3, 0.3, 4},  // the partial vertex is ignored
  };
  for (const Case& c : cases) {
    const cs::Walls w = cs::wall_extent(c.positions, c.scale);
    EXPECT_EQ(w.half_x, c.hx);
    EXPECT_EQ(w.half_z, c.hz);
    EXPECT_EQ(w.height, c.h);
  }
}

TEST(FirePoints, HighUpwardAndApart) {
  // The fallback point sits at 0.8 times the model's height, and at 0.8 times 0.3 when there are
  // no vertices.
  const auto empty = cs::fire_points({}, {}, 1);
  EXPECT_EQ(empty, (std::vector<std::array<double, 3>>{{0, 0.8 * 0.3, 0}}));

  // A roof of 20 x 20 upward vertices 0.1 apart at height 2: eight points,
  // each at least 0.45 from the others.
  std::vector<float> roof, up;
  for (int i = 0; i < 400; ++i) {
    roof.insert(roof.end(), {static_cast<float>(i % 20) * 0.1f, 2.0f, static_cast<float>(i / 20) * 0.1f});
    up.insert(up.end(), {0, 1, 0});
  }
  const auto pts = cs::fire_points(roof, up, 1);
  ASSERT_EQ(pts.size(), 8u);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_GE(std::hypot(pts[i][0] - pts[j][0], pts[i][2] - pts[j][2]), 0.45);
  }
  // Wall faces do not burn; a vertex without a normal is not tested.
  const auto walls = model({{0, 2, 0}, {1, 2, 0}, {0, 0, 0}});
  const std::vector<float> faces{1, 0, 0};
  // The first vertex's normal faces sideways, so that vertex is rejected. The other two have no
  // normal: the top one at (1, 2, 0) is taken and the one on the ground is not.
  EXPECT_EQ(cs::fire_points(walls, faces, 1), (std::vector<std::array<double, 3>>{{1, 2, 0}}));
  // With both normals rejecting their vertices and only the ground vertex left, the fallback point
  // at 0.8 × height 2 is returned.
  EXPECT_EQ(cs::fire_points(walls, std::vector<float>{1, 0, 0, 0.2f, 0.3f, 0}, 1),
            (std::vector<std::array<double, 3>>{{0, 0.8 * 2, 0}}));

  // A million vertices: only every 2500th is visited. Those lie low, all the
  // others high, so nothing is taken.
  std::vector<float> big(3'000'000, 0.0f);
  for (std::size_t i = 0; i < 1'000'000; ++i) {
    if (i % 2500 != 0) big[i * 3 + 1] = 3.0f;
  }
  // The fallback height 3 exists only in vertices never visited, so the height is measured over
  // all vertices while only the sampled ones are candidates.
  EXPECT_EQ(cs::fire_points(big, {}, 1), (std::vector<std::array<double, 3>>{{0, 0.8 * 3, 0}}));
}

TEST(FirePoints, AtTheDrawnScaleInSinglePrecision) {
  // Every coordinate of a visited vertex is scaled and rounded to a float,
  // as the walls are measured: 0.1f x 1.7 is 0.17000000253319739 as a
  // double, 0.17000000178813934 as a float. At scale 1 the model's own
  // floats come back.
  struct Case {
    float x, y, z;
    double scale;
    std::array<double, 3> want;
  };
  const Case cases[] = {
      {0.1f, 1.0f, 0.3f, 1.7, {0.17000000178813934, 1.7000000476837158, 0.5099999904632568}},
      {0.1f, 1.0f, 0.3f, 1, {0.10000000149011612, 1, 0.30000001192092896}},
      {-2.2f, 0.7f, 1e-3f, 0.3, {-0.6600000262260437, 0.20999999344348907, 0.0003000000142492354}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    const std::vector<float> vertex{c.x, c.y, c.z};
    // The wanted values are floats widened to double, so the comparison can be exact.
    EXPECT_EQ(cs::fire_points(vertex, {}, c.scale), (std::vector<std::array<double, 3>>{c.want}));
  }
}

}  // namespace construction_test
