#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "data/src/util/fatal.hpp"
#include "data/src/util/rng.hpp"
#include "render/src/road_geometry/chains.hpp"
#include "render/src/road_geometry/sweep.hpp"
#include "render/tests/road_fixture.hpp"

namespace rg = render::road_geometry;

namespace {

using road_test::buffer;
using road_test::built;
using road_test::Built;

std::size_t sweep_segments(const std::vector<rg::SecPt>& sec) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 1 < sec.size(); ++i) {
    n += std::fabs(sec[i + 1].x - sec[i].x) >= 1e-6 || std::fabs(sec[i + 1].y - sec[i].y) >= 1e-6;
  }
  return n;
}

TEST(RoadSweep, SquareCapsCloseTheRaisedParts) {
  const rg::StyleData& s = rg::style_at(3);
  Built b = built(3, {{2, 2, 3, 2}});
  rg::MeshBuf m = buffer();
  const std::vector<rg::RoadPt> pts = rg::sweep_chain(m, b.net, b.chains.chains[0]);
  EXPECT_EQ(pts.size(), 2u);
  const std::size_t n = s.sec.size(), rows = 4;
  std::size_t walls = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    walls += std::max(s.sec[i].y, s.sec[i + 1].y) >= 0.012 && std::fabs(s.sec[i].x - s.sec[i + 1].x) >= 1e-6;
  }
  EXPECT_GT(walls, 0u);
  EXPECT_EQ(m.vertex_count(), rows * n + 2 * walls * 4);
  EXPECT_EQ(m.idx.size() / 3, (rows - 1) * sweep_segments(s.sec) * 2 + 2 * walls * 2);
  // Rows every third of the way, all on the ground plus their heights.
  for (std::size_t r = 0; r < rows; ++r) EXPECT_NEAR(m.pos[3 * (r * n + 11)], 2 + r / 3.0, 1e-12);
  EXPECT_NEAR(m.pos[3 * 11 + 1], 0.008 + s.crown_y, 1e-15);
  // The first wall stands at the start, the last at the end; both reach
  // from under the surface to the top of the kerb.
  const std::size_t w0 = rows * n;
  EXPECT_EQ(m.pos[3 * w0], 2);
  EXPECT_NEAR(m.pos[3 * w0 + 1], 0.004, 1e-15);
  EXPECT_EQ(m.pos[3 * (m.vertex_count() - 1)], 3);
}

TEST(RoadSweep, RoundCapsAtHalfUnitDeadEnds) {
  const rg::StyleData& s = rg::style_at(0);
  Built b = built(0, {{2.5, 2.5, 3.5, 2.5}});
  rg::MeshBuf m = buffer();
  rg::sweep_chain(m, b.net, b.chains.chains[0]);
  const std::size_t n = s.sec.size(), half = (n + 1) / 2;  // the centre point belongs to both halves
  EXPECT_EQ(m.vertex_count(), 4 * n + 2 * 10 * half);
  EXPECT_EQ(m.idx.size() / 3, 3 * sweep_segments(s.sec) * 2 + 2 * 2 * 4 * (half - 1) * 2);
  // The caps reach past both ends by about (1 + soft_b) times the edge.
  double lo = 1e9, hi = -1e9;
  for (std::size_t v = 0; v < m.vertex_count(); ++v)
    lo = std::min(lo, m.pos[3 * v]), hi = std::max(hi, m.pos[3 * v]);
  EXPECT_LT(lo, 2.5 - s.edge);
  EXPECT_GT(hi, 3.5 + s.edge);

  // The same road between whole-number nodes gets square cuts.
  Built sq = built(0, {{2, 2.5, 3, 2.5}});
  rg::MeshBuf m2 = buffer();
  rg::sweep_chain(m2, sq.net, sq.chains.chains[0]);
  EXPECT_EQ(m2.vertex_count(), 4 * n);  // a flat section has no walls
}

TEST(RoadSweep, SharpBendsBecomeArcs) {
  Built b = built(1, {{0, 0, 5, 0}, {5, 0, 5, 5}});
  rg::MeshBuf m = buffer();
  const std::vector<rg::RoadPt> pts = rg::sweep_chain(m, b.net, b.chains.chains[0]);
  std::size_t arcs = 0;
  for (const rg::RoadPt& p : pts) {
    if (!p.arc) continue;
    ++arcs;
    EXPECT_NEAR(p.lim_r, 0.96 * 0.6, 1e-9);
    EXPECT_EQ(p.lim_l, rg::NO_LIMIT);
    EXPECT_NEAR(std::hypot(p.p.x - 4.4, p.p.z - 0.6), 0.6, 1e-9);  // about the arc's centre
  }
  EXPECT_EQ(arcs, 6u);
  EXPECT_EQ(pts.size(), 8u);

  Built slight = built(1, {{0, 0, 5, 0}, {5, 0, 10, 0.2}});
  rg::MeshBuf m2 = buffer();
  EXPECT_EQ(rg::sweep_chain(m2, slight.net, slight.chains.chains[0]).size(), 3u);
}

rg::RowFrame row(double x, double z, double ax = 0, double az = 1) { return {{x, z}, {ax, az}}; }

TEST(RoadSweep, SeamsWanderAndWinding) {
  // Two points at one place are a colour seam: no triangles between them.
  const rg::StyleData& lime = rg::style_at(2);
  rg::MeshBuf m = buffer();
  rg::sweep_rows(m, lime.sec, {row(0, 0), row(1, 0)}, false, 0);
  EXPECT_EQ(m.idx.size() / 3, 2 * sweep_segments(lime.sec));
  EXPECT_LT(sweep_segments(lime.sec), lime.sec.size() - 1);

  // Wander 0.055 reaches full strength at 0.07: half of it at 0.035.
  rg::MeshBuf w = buffer();
  w.wander = 0.055;
  std::vector<rg::SecPt> prof(2);
  prof[1].x = 0.035;
  std::vector<rg::RowFrame> rows;
  for (int i = 0; i < 400; ++i) rows.push_back(row(i * 0.731, 3.1));
  rg::sweep_rows(w, prof, rows, false, 0.07);
  double most = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(w.pos[6 * i + 2], 3.1);  // the centre never moves
    const double off = w.pos[6 * i + 5] - 3.1 - 0.035;
    EXPECT_LE(std::fabs(off), 0.0275 + 1e-12);
    most = std::max(most, std::fabs(off));
  }
  EXPECT_GT(most, 0.01);

  // Rows running towards -x need flipped triangles; a pair whose test is
  // exactly 0 (a repeated row) keeps that winding.
  rg::MeshBuf f = buffer();
  rg::sweep_rows(f, prof, {row(2, 0), row(1, 0), row(1, 0)}, false, 0);
  ASSERT_EQ(f.idx.size(), 12u);
  EXPECT_GT(rg::MeshBuf::up(f.pos, f.idx[0], f.idx[1], f.idx[2]), 0);
  EXPECT_EQ(f.idx[6], 2u);
  EXPECT_EQ(f.idx[7], 4u);  // (A0, B0, B1): flipped
  EXPECT_EQ(f.idx[8], 5u);

  std::vector<rg::SecPt> other(3);
  EXPECT_THROW(rg::sweep_rows(
                   f, [&](std::size_t i) -> const std::vector<rg::SecPt>& { return i ? other : prof; },
                   {row(0, 0), row(1, 0)}, false, 0),
               data::util::Fatal);
}

TEST(RoadSweep, ShortAndDegenerateChains) {
  Built b = built(3, {{2, 2, 3, 2}});
  rg::Chain c = b.chains.chains[0];
  c.trim_a = 0.5;
  c.trim_b = 0.49;
  rg::MeshBuf m = buffer();
  EXPECT_TRUE(rg::sweep_chain(m, b.net, c).empty());
  EXPECT_EQ(m.vertex_count(), 0u);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (std::uint8_t style : {0, 1, 3}) {
    for (double bad : {nan, 1e300, -1e300, std::numeric_limits<double>::infinity()}) {
      rg::Chain d = b.chains.chains[0];
      d.style = style;
      d.pts = {{2, 2}, {bad, 2}, {3, 4}, {5, 4}};
      rg::MeshBuf mb = buffer();
      rg::build_chain(mb, b.net, d);
      d.closed = true;
      rg::build_chain(mb, b.net, d);
      EXPECT_THROW(rg::round_end(mb, rg::style_at(style), {{1, 1}}, true), data::util::Fatal);
    }
  }
  rg::MeshBuf ok = buffer();
  EXPECT_NO_THROW(rg::round_end(ok, rg::style_at(0), {{1, 1}, {2, 1}}, true));
}

// Junction stubs at both ends, so that the chain has no caps.
TEST(RoadSweep, RunningSurfaceFacesUpOnRandomLines) {
  const rg::StyleData& s = rg::style_at(3);
  const std::size_t n = s.sec.size();
  data::util::rng::Rng rng(11);
  std::size_t facing = 0, flat = 0;
  for (int trial = 0; trial < 60; ++trial) {
    rg::Network net;
    std::vector<rg::Pt> pts = {{50, 50}};
    double heading = rng.next() * 6.283;
    for (int k = 0; k < 8; ++k) {
      heading += (rng.next() - 0.5) * 5.5;
      const double len = 0.5 + 3 * rng.next();
      pts.push_back({pts.back().x + len * std::cos(heading), pts.back().z + len * std::sin(heading)});
    }
    for (std::size_t i = 1; i < pts.size(); ++i)
      net.link(3, false, pts[i - 1].x, pts[i - 1].z, pts[i].x, pts[i].z);
    for (const rg::Pt& e : {pts.front(), pts.back()}) {
      net.link(3, false, e.x, e.z, e.x + 7, e.z + 7);
      net.link(3, false, e.x, e.z, e.x - 7, e.z + 7);
    }
    const rg::Chains c = rg::chains_of(net);
    for (const rg::Chain& ch : c.chains) {
      if (ch.pts.size() < 3) continue;
      rg::MeshBuf m = buffer();
      rg::sweep_chain(m, net, ch);
      ASSERT_EQ(m.vertex_count() % n, 0u);
      const auto running = [&](std::uint32_t v) { return std::fabs(s.sec[v % n].x) < s.half; };
      for (std::size_t t = 0; t < m.idx.size(); t += 3) {
        if (!running(m.idx[t]) || !running(m.idx[t + 1]) || !running(m.idx[t + 2])) continue;
        // Rows clamped to one offset on the inside of a bend meet in
        // triangles of no area, whose sign is rounding; every other one
        // faces up.
        const double up = rg::MeshBuf::up(m.pos, m.idx[t], m.idx[t + 1], m.idx[t + 2]);
        EXPECT_GT(up, -1e-12) << "trial " << trial;
        up > 1e-12 ? ++facing : ++flat;
      }
    }
  }
  EXPECT_GT(facing, 8 * flat);
}

}  // namespace
