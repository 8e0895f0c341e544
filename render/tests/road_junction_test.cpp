#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "render/src/road_geometry/chains.hpp"
#include "render/src/road_geometry/junction.hpp"
#include "render/src/road_geometry/parts.hpp"
#include "render/tests/road_fixture.hpp"

namespace rg = render::road_geometry;

namespace {

using road_test::buffer;

// A hand-made junction at (5.5, 5.5): one chain per arm (style, angle, set-back).
struct Hand {
  rg::Network net;
  std::vector<rg::Chain> chains;
  rg::Junction j;
};

Hand hand(const std::vector<std::tuple<std::uint8_t, double, double>>& arms) {
  Hand h;
  h.net.node(5.5, 5.5);
  for (const auto& [style, ang, set] : arms) {
    rg::Chain c;
    c.style = style;
    rg::Arm a;
    a.chain = static_cast<std::uint32_t>(h.chains.size());
    a.dir = {std::cos(ang), std::sin(ang)};
    a.ang = std::atan2(a.dir.z, a.dir.x);
    a.set = set;
    a.at_start = true;
    h.chains.push_back(c);
    h.j.arms.push_back(a);
    h.j.style = std::max(h.j.style, style);
  }
  return h;
}

TEST(RoadJunction, ATOfOneStyle) {
  rg::Network net;
  net.link(3, false, 0.5, 5.5, 5.5, 5.5);
  net.link(3, false, 5.5, 5.5, 10.5, 5.5);
  net.link(3, false, 5.5, 5.5, 5.5, 9.5);
  const rg::Chains c = rg::chains_of(net);
  ASSERT_EQ(c.junctions.size(), 1u);
  const rg::Junction& j = c.junctions[0];
  const rg::StyleData& s = rg::style_at(3);
  const double set = j.arms[0].set;
  const double r = std::min(s.fillet, set - 0.02 - s.edge);
  ASSERT_GT(r, 0.01);
  for (std::size_t a : {0u, 1u}) {
    const rg::Corner k = rg::corner_of(net, c.chains, j, a);
    std::size_t arc = 0;
    for (const rg::RowFrame& row : k.rows) arc += row.lim_r == 0.97 * r;
    EXPECT_EQ(arc, 6u);
    EXPECT_EQ(k.inset, std::max(s.corner_in, -(s.edge - 0.01)));
  }
  // Opposite the side road the roads run on: one midpoint row between runs.
  const rg::Corner open = rg::corner_of(net, c.chains, j, 2);
  std::size_t mids = 0;
  for (const rg::RowFrame& row : open.rows) {
    mids += std::fabs(row.o.x - 5.5) < 1e-12 && std::fabs(row.o.z - (5.5 - s.edge)) < 1e-12;
    EXPECT_EQ(row.lim_r, rg::NO_LIMIT);
  }
  EXPECT_EQ(mids, 1u);

  rg::MeshBuf one = buffer(), two = buffer();
  rg::build_junction(one, net, c.chains, j);
  rg::build_junction(two, net, c.chains, j);
  EXPECT_GT(one.vertex_count(), 0u);
  EXPECT_EQ(one.pos, two.pos);
  EXPECT_EQ(one.col, two.col);
  EXPECT_EQ(one.idx, two.idx);
}

TEST(RoadJunction, SharpEmptyOpenAndReflexCorners) {
  const rg::StyleData& s = rg::style_at(3);
  // Two asphalt roads at 90 degrees, set back less than the crossing + 0.02.
  Hand sharp = hand({{3, 0, 0.40}, {3, rg::PI / 2, 0.40}});
  const rg::Corner k = rg::corner_of(sharp.net, sharp.chains, sharp.j, 0);
  std::size_t mitres = 0;
  for (const rg::RowFrame& row : k.rows) {
    if (row.lim_r != 0) continue;
    ++mitres;
    EXPECT_NEAR(row.o.x, 5.5 + s.edge, 1e-12);
    EXPECT_NEAR(row.o.z, 5.5 + s.edge, 1e-12);
  }
  EXPECT_EQ(mitres, 1u);
  Hand empty = hand({{3, 0, 0.30}, {3, rg::PI / 2, 0.30}});
  const rg::Corner none = rg::corner_of(empty.net, empty.chains, empty.j, 0);
  EXPECT_TRUE(none.rows.empty());
  EXPECT_EQ(none.inset, 0);

  // A change of style on a straight road: two open corners of one midpoint each.
  Hand through = hand({{1, 0, 0.5}, {3, rg::PI, 0.5}});
  for (std::size_t a : {0u, 1u}) {
    const rg::Corner c = rg::corner_of(through.net, through.chains, through.j, a);
    EXPECT_EQ(c.rows.size(), 5u);  // run, midpoint, run
    EXPECT_EQ(c.style, 3);
  }

  // A reflex corner of 270 degrees from asphalt to dirt: an outer arc of six
  // rows whose radius goes from one edge to the other.
  Hand reflex = hand({{1, -rg::PI / 2, 0.5}, {3, 0, 0.5}});
  const rg::Corner arc = rg::corner_of(reflex.net, reflex.chains, reflex.j, 1);
  std::vector<double> radii;
  for (const rg::RowFrame& row : arc.rows) {
    const double d = std::hypot(row.o.x - 5.5, row.o.z - 5.5);
    if (std::fabs(std::hypot(row.across.x, row.across.z) - 1) < 1e-12 &&
        std::fabs((row.o.x - 5.5) * row.across.z - (row.o.z - 5.5) * row.across.x) < 1e-12) {
      radii.push_back(d);  // rows pointing straight out from the node
    }
  }
  ASSERT_EQ(radii.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    const double e3 = s.edge, e1 = rg::style_at(1).edge;
    EXPECT_NEAR(radii[i], e3 + (e1 - e3) * static_cast<double>(i) / 5, 1e-12);
  }
}

TEST(RoadJunction, ASmallRimIsNotPavedButMouthsAreMade) {
  // Two asphalt arms straight through, set back by nothing: the rim keeps
  // two points, so the middle stays bare; the zebra crossings are made.
  Hand h = hand({{3, 0, 0}, {3, rg::PI, 0}});
  rg::MeshBuf m = buffer();
  rg::build_junction(m, h.net, h.chains, h.j);
  const std::vector<rg::Corner> corners = {rg::corner_of(h.net, h.chains, h.j, 0),
                                           rg::corner_of(h.net, h.chains, h.j, 1)};
  EXPECT_LT(rg::junction_rim(m, h.net, h.chains, h.j, corners).size(), 3u);
  EXPECT_EQ(m.vertex_count(), 2 * rg::style_at(3).mouth.size() * 4);

  Hand wide = hand({{3, 0, 0.5}, {3, rg::PI, 0.5}});
  rg::MeshBuf w = buffer();
  rg::build_junction(w, wide.net, wide.chains, wide.j);
  EXPECT_GT(w.vertex_count(), m.vertex_count() + 2 * rg::style_at(3).corner.size());
}

// The vertices of every part the junction places on its apron, when each is
// placed only when not skipped and inside the rim.
TEST(RoadJunction, ApronPartsOnlyInsideTheRim) {
  const rg::StyleData& dirt = rg::style_at(1);
  bool seen_in = false, seen_out = false;
  for (int trial = 0; trial < 12; ++trial) {
    const double set = 0.12 + 0.03 * trial;
    Hand h = hand(
        {{1, 0.3, set}, {1, 0.3 + rg::PI / 2, set}, {1, 0.3 + rg::PI, set}, {1, 0.3 + 3 * rg::PI / 2, set}});
    h.net.nodes[0].key = rg::grid_key(5.5, 5.5) + trial;  // a fresh apron turn each time
    rg::MeshBuf m = buffer();
    m.wander = dirt.wander;
    std::vector<rg::Corner> corners;
    std::size_t strips = 0;
    for (std::size_t a = 0; a < 4; ++a) {
      corners.push_back(rg::corner_of(h.net, h.chains, h.j, a));
      if (corners.back().rows.size() >= 2) strips += corners.back().rows.size() * dirt.corner.size();
    }
    const std::vector<rg::RingPt> rim = rg::junction_rim(m, h.net, h.chains, h.j, corners);
    ASSERT_GE(rim.size(), 3u);
    const double seed = rg::junction_seed(h.net, h.j);
    const double b = 2 * rg::PI * rg::hash01(static_cast<double>(h.net.nodes[0].key), 23, 1);
    std::size_t apron = 0;
    for (std::size_t p = 0; p < dirt.apron.size(); ++p) {
      const rg::PartData& pd = dirt.apron[p];
      const rg::Pt at = {5.5 + pd.u * std::cos(b) - pd.v * std::sin(b),
                         5.5 + pd.u * std::sin(b) + pd.v * std::cos(b)};
      if (rg::scatter(seed, 99, static_cast<double>(p)).skip) continue;
      const bool in = rg::in_rim(rim, at);
      (in ? seen_in : seen_out) = true;
      if (in) apron += pd.kind == rg::PartKind::rock ? rg::SPEC().rocks[pd.mesh].v.size() / 3 : 4;
    }
    rg::MeshBuf built = buffer();
    rg::build_junction(built, h.net, h.chains, h.j);
    EXPECT_EQ(built.vertex_count(), strips + 1 + 2 * rim.size() + apron) << trial;
  }
  EXPECT_TRUE(seen_in);
  EXPECT_TRUE(seen_out);
  // The even-odd rule on a square.
  const std::vector<rg::RingPt> sq = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  EXPECT_TRUE(rg::in_rim(sq, {0.5, 0.5}));
  EXPECT_FALSE(rg::in_rim(sq, {1.5, 0.5}));
  EXPECT_FALSE(rg::in_rim({}, {0, 0}));
}

}  // namespace
