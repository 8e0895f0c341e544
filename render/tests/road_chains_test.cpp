/*
 * Tests how chains_of cuts a road network into chains and junctions. A lone segment becomes one
 * open chain, and a node where three roads meet or the style changes becomes a junction whose arms
 * carry set-backs. Those set-backs are copied into the trim of the chain end each arm belongs to.
 * A closed loop becomes one closed chain, and smooth is checked on its own for how many points it
 * produces. Every case is built from plain segments passed through Network::link before chains_of
 * reads the network.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/src/road_geometry/chains.hpp"
#include "render/src/road_geometry/style.hpp"

namespace rg = render::road_geometry;

namespace {

using Seg = std::array<double, 4>;

// Links each segment (x1, z1, x2, z2) in the order given, all with the same style and smooth flag,
// so every case here is one style unless it adds links by hand.
rg::Network network(std::uint8_t style, bool smooth, const std::vector<Seg>& segs) {
  rg::Network n;
  for (const Seg& s : segs) n.link(style, smooth, s[0], s[1], s[2], s[3]);
  return n;
}

TEST(RoadChains, CutsTheGraphAtEndsAndMeetings) {
  {
    rg::Network n = network(2, false, {{1, 1, 4, 1}});
    const rg::Chains c = rg::chains_of(n);
    ASSERT_EQ(c.chains.size(), 1u);
    EXPECT_EQ(c.chains[0].pts.size(), 2u);
    EXPECT_FALSE(c.chains[0].closed);
    EXPECT_TRUE(c.junctions.empty());
    // chains_of marks each link it walks as used, so the network passed in is changed by the call.
    EXPECT_TRUE(n.links[0].used);
  }
  {
    // Three roads from one node; then a straight road with a side road.
    for (const auto& segs : {std::vector<Seg>{{5, 5, 7, 5}, {5, 5, 5, 3}, {5, 5, 3, 6}},
                             std::vector<Seg>{{0, 5, 5, 5}, {5, 5, 10, 5}, {5, 5, 5, 9}}}) {
      rg::Network n = network(1, false, segs);
      const rg::Chains c = rg::chains_of(n);
      EXPECT_EQ(c.chains.size(), 3u);
      ASSERT_EQ(c.junctions.size(), 1u);
      const auto& arms = c.junctions[0].arms;
      ASSERT_EQ(arms.size(), 3u);
      // Arms come out sorted by increasing angle whatever order the segments were linked in, and
      // each dir is a unit vector.
      EXPECT_LT(arms[0].ang, arms[1].ang);
      EXPECT_LT(arms[1].ang, arms[2].ang);
      for (const rg::Arm& a : arms) EXPECT_NEAR(std::hypot(a.dir.x, a.dir.z), 1, 1e-12);
    }
  }
  {
    // A change of style on a straight road: two chains meeting in a
    // junction of two arms, each set back by the 0.12 of a two-arm node.
    rg::Network n;
    n.link(1, false, 0, 0, 3, 0);
    n.link(3, false, 3, 0, 6, 0);
    const rg::Chains c = rg::chains_of(n);
    ASSERT_EQ(c.chains.size(), 2u);
    ASSERT_EQ(c.junctions.size(), 1u);
    EXPECT_EQ(c.junctions[0].style, 3);
    ASSERT_EQ(c.junctions[0].arms.size(), 2u);
    for (const rg::Arm& a : c.junctions[0].arms) EXPECT_EQ(a.set, 0.12);
    // The 0.12 of each arm reappears as the trim of the chain end at the junction: trim_b of the
    // chain ending there and trim_a of the one starting there.
    EXPECT_EQ(c.chains[0].trim_b, 0.12);
    EXPECT_EQ(c.chains[1].trim_a, 0.12);
  }
}

TEST(RoadChains, LoopsAndSmoothing) {
  for (bool smooth : {false, true}) {
    rg::Network n = network(0, smooth, {{1, 1, 3, 1}, {3, 1, 3, 3}, {3, 3, 1, 3}, {1, 3, 1, 1}});
    const rg::Chains c = rg::chains_of(n);
    ASSERT_EQ(c.chains.size(), 1u);
    EXPECT_TRUE(c.chains[0].closed);
    EXPECT_EQ(c.chains[0].a, c.chains[0].b);
    EXPECT_EQ(c.chains[0].smooth, smooth);
    // The four-corner loop grows to 16 points when smoothed, four for each corner, and keeps its 4
    // corners otherwise.
    EXPECT_EQ(c.chains[0].pts.size(), smooth ? 16u : 4u);
    EXPECT_TRUE(c.junctions.empty());
  }
  // One smooth link in a chain makes it unsmooth.
  rg::Network mixed = network(0, true, {{1, 1, 3, 1}, {3, 1, 3, 3}});
  mixed.link(0, false, 3, 3, 5, 3);
  // A chain is smooth only if every link in it is, so the one unsmooth link clears the flag for
  // the whole chain.
  EXPECT_FALSE(rg::chains_of(mixed).chains[0].smooth);

  const std::vector<rg::Pt> line = {{0, 0}, {1, 0}, {2, 0}};
  // With the third argument true, the three-point line becomes 12 points with both ends kept. With
  // it false the input comes back unchanged, and a two-point line gains nothing.
  const std::vector<rg::Pt> s = rg::smooth(line, false, true);
  ASSERT_EQ(s.size(), 12u);
  EXPECT_EQ(s.front(), line.front());
  EXPECT_EQ(s.back(), line.back());
  EXPECT_EQ(s[1], (rg::Pt{0.0625, 0}));  // a quarter of a quarter
  EXPECT_EQ(rg::smooth(line, false, false), line);
  EXPECT_EQ(rg::smooth({{0, 0}, {1, 1}}, false, true).size(), 2u);
  EXPECT_EQ(rg::smooth(line, true, true).size(), 12u);
}

TEST(RoadChains, SetBacksAtAJunctionOfOneStyle) {
  // A T of asphalt: the side road turns after 0.3, which leaves it room for
  // 0.3 - min(0.15, fillet) - 0.02.
  rg::Network n = network(3, false, {{0, 5, 5, 5}, {5, 5, 10, 5}, {5, 5, 5, 5.3}, {5, 5.3, 7, 5.3}});
  const rg::Chains c = rg::chains_of(n);
  ASSERT_EQ(c.junctions.size(), 1u);
  const rg::StyleData& s = rg::style_at(3);
  // k is the set-back of an arm that runs straight on: fillet plus half width plus 0.02, but never
  // less than the style's edge.
  const double k = std::max(s.fillet + s.half + 0.02, s.edge);
  const auto& arms = c.junctions[0].arms;
  ASSERT_EQ(arms.size(), 3u);
  EXPECT_DOUBLE_EQ(arms[0].set, k);  // east
  EXPECT_DOUBLE_EQ(arms[0].room, 5 - 0.02);
  // The north arm turns 0.3 from the node, so its room is smaller than k, and its set-back is
  // clamped down to that room.
  EXPECT_NEAR(arms[1].room, 0.3 - s.fillet - 0.02, 1e-12);  // north, turning
  EXPECT_EQ(arms[1].set, arms[1].room);
  EXPECT_DOUBLE_EQ(arms[2].set, k);  // west
  // Each arm's set-back is written to the end of its chain: trim_a when the arm starts the chain,
  // trim_b otherwise.
  for (const rg::Arm& a : arms) {
    const rg::Chain& ch = c.chains[a.chain];
    EXPECT_EQ(a.set, a.at_start ? ch.trim_a : ch.trim_b);
  }
}

TEST(RoadChains, ShortChainsShareTheirLengthAndRunFromTheSmallerKey) {
  // Two T junctions at x = 5 and x = 5.5 are joined by a middle chain only 0.5 long.
  rg::Network n =
      network(3, false, {{0, 5, 5, 5}, {5, 5, 5.5, 5}, {5.5, 5, 10, 5}, {5, 5, 5, 8}, {5.5, 5, 5.5, 8}});
  const rg::Chains c = rg::chains_of(n);
  ASSERT_EQ(c.junctions.size(), 2u);
  const rg::Chain* mid = nullptr;
  for (const rg::Chain& ch : c.chains) {
    if (ch.pts.size() == 2 && ch.pts[0].x == 5 && ch.pts[1].x == 5.5) mid = &ch;
  }
  ASSERT_NE(mid, nullptr);
  const rg::StyleData& s = rg::style_at(3);
  const double want = std::max(s.fillet + s.half + 0.02, s.edge);
  // Both set-backs (want each) exceed 0.5 - 0.06 together.
  EXPECT_NEAR(mid->trim_a, want * 0.44 / (2 * want), 1e-12);
  EXPECT_NEAR(mid->trim_b, mid->trim_a, 1e-12);
  for (const rg::Junction& j : c.junctions) {
    for (const rg::Arm& a : j.arms) {
      const rg::Chain& ch = c.chains[a.chain];
      EXPECT_EQ(a.set, a.at_start ? ch.trim_a : ch.trim_b);
    }
  }

  // The segments run from (3, 3) down to (1, 1), yet the chain starts at (1, 1), the end whose
  // node key is smaller.
  rg::Network back = network(1, false, {{3, 3, 2, 2}, {2, 2, 1, 1}});
  const rg::Chain ch = rg::chains_of(back).chains.at(0);
  EXPECT_EQ(ch.pts.front(), (rg::Pt{1, 1}));
  EXPECT_EQ(ch.pts.back(), (rg::Pt{3, 3}));
  EXPECT_LT(back.nodes[ch.a].key, back.nodes[ch.b].key);
}

}  // namespace
