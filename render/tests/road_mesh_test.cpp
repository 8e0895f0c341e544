/*
 * Tests the base pieces the road geometry rests on. Network snaps points to half-unit cells and
 * merges repeated segments, and grid_key and link_key stay one-to-one over the largest map.
 * MeshBuf writes vertices, colours, attributes and ground samples, and arrays() derives normals
 * from faces. The value noise and js_to_fixed are checked for exact results, including
 * wrap-around, non-finite input and rounding on binary values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "data/src/util/fatal.hpp"
#include "data/src/util/rng.hpp"
#include "render/src/road_geometry/mesh.hpp"
#include "render/src/road_geometry/network.hpp"

namespace rg = render::road_geometry;

namespace {

TEST(RoadNetwork, SnapsPointsAndMergesSegments) {
  rg::Network n;
  // Both ends fall in one cell, so the call adds a single node and no link.
  n.link(1, true, 1.1, 1.0, 1.2, 1.1);  // one cell
  EXPECT_EQ(n.nodes.size(), 1u);
  EXPECT_TRUE(n.links.empty());

  n.link(1, false, 0, 0, 3, 0);
  // The reversed segment between the same two nodes merges into the existing link. It takes style
  // 3, stays unsmooth because the first was not smooth, and keeps the direction it was first
  // entered with.
  n.link(3, true, 3, 0, 0, 0);
  ASSERT_EQ(n.links.size(), 1u);
  EXPECT_EQ(n.links[0].style, 3);
  EXPECT_FALSE(n.links[0].smooth);
  EXPECT_EQ(n.links[0].a, 1u);  // as first entered
  EXPECT_EQ(n.nodes[1].links, (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(n.nodes[2].links, (std::vector<std::uint32_t>{0}));
  // Nodes keep the point they were made with.
  EXPECT_EQ(n.nodes[0].x, 1.1);
  EXPECT_EQ(n.nodes[0].z, 1.0);

  EXPECT_EQ(rg::grid_key(-0.25, 0.25), 1);
  // Points of tall maps: with a row of 2048 cells the first pair would share
  // a node, with 4096 the second.
  EXPECT_NE(n.node(0, 1024), n.node(0.5, 0));
  EXPECT_NE(n.node(0, 2100), n.node(0.5, 52));
  // A NaN coordinate is cell 0, and far points do not overflow the keys.
  EXPECT_EQ(rg::grid_key(std::nan(""), 0.5), 1);
  EXPECT_EQ(rg::grid_key(1e300, -1e300), rg::grid_key(1e200, -std::numeric_limits<double>::infinity()));
}

// Draws 10000 random segments and checks that a node key always stands for one cell, and a link
// key for one unordered pair of node keys.
TEST(RoadNetwork, KeysOfTheLargestMapNeverCollide) {
  data::util::rng::Rng rng(7);
  std::set<std::int64_t> nodes;
  std::set<std::pair<std::int64_t, std::int64_t>> pairs;
  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> links;
  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> cells;
  const auto point = [&] {
    // Half-unit points over 2160 x 1528, both ways round.
    const bool tall = rng.next() < 0.5;
    // floor(r * 4321) / 2 gives 0 to 2160 in steps of 0.5, and floor(r * 3057) / 2 gives 0 to
    // 1528.
    const double a = std::floor(rng.next() * 4321) / 2, b = std::floor(rng.next() * 3057) / 2;
    return tall ? std::pair{b, a} : std::pair{a, b};
  };
  for (int i = 0; i < 10000; ++i) {
    const auto [x1, z1] = point();
    const auto [x2, z2] = point();
    const std::int64_t k1 = rg::grid_key(x1, z1), k2 = rg::grid_key(x2, z2);
    for (const auto& [k, x, z] : {std::tuple{k1, x1, z1}, std::tuple{k2, x2, z2}}) {
      const auto cell = std::pair{std::int64_t(2 * x), std::int64_t(2 * z)};
      const auto [it, fresh] = cells.emplace(k, cell);
      ASSERT_TRUE(fresh || it->second == cell) << x << "," << z;
    }
    // Both ends in one cell make no link, so only distinct keys go on to the link check.
    if (k1 == k2) continue;
    const auto ends = std::pair{std::min(k1, k2), std::max(k1, k2)};
    // The keys reach link_key in random order but are compared with the sorted pair, so both
    // orders must give the same key.
    const auto [it, fresh] = links.emplace(rg::link_key(k1, k2), ends);
    ASSERT_TRUE(fresh || it->second == ends);
  }
}

// Answers a fixed colour and normal, counting the points asked for.
struct CountingSampler : rg::GroundSampler {
  // Mutable because sample_ground is const and still has to count.
  mutable int calls = 0;
  rg::GroundSample sample_ground(double x, double) const override {
    ++calls;
    // Red grows by 0.1 with each call, so a vertex's colour shows which sample it got, and the
    // normal points down for negative x.
    return {{0.1 * (calls), 0.2, 0.3}, {0, x < 0 ? -1.0 : 1.0, 0}};
  }
};

TEST(RoadMeshBuf, SamplesOnlyBlendedVerticesAndKeepsTheLastSample) {
  CountingSampler s;
  rg::MeshBuf m;
  m.sampler = &s;
  m.grain = 0.4;
  m.earth = 0.6;
  const rg::Rgb red{1, 0, 0};
  EXPECT_EQ(m.vy(false, red, 0, 0, 0, 0, 0), 0u);  // no sample yet: black
  EXPECT_EQ(m.vy(false, red, 1, 0, 0, 0.5, 0), 1u);
  EXPECT_EQ(m.vy(false, red, 2, 0, 0, 0, 0), 2u);  // the previous sample
  EXPECT_EQ(m.vy(true, red, 3, 0, 0, 1, 1), 3u);   // own colour, solid
  // Only vertices 1 and 3, whose sixth argument is nonzero, asked the sampler. Vertex 2 reused the
  // previous sample, and vertex 0 came before any sample.
  EXPECT_EQ(s.calls, 2);
  EXPECT_EQ(m.col, (std::vector<double>{0, 0, 0, 0.1, 0.2, 0.3, 0.1, 0.2, 0.3, 1, 0, 0}));
  EXPECT_EQ(m.attr, (std::vector<double>{0.4, 0.6, 0, 0.4, 0.6, 0, 0.4, 0.6, 0, 0, 0.6, 1}));
  ASSERT_EQ(m.ground.size(), 14u);
  EXPECT_EQ(m.ground[0], 1);
  EXPECT_EQ(m.ground[7], 3);

  // arrays() must leave the buffer as it was, so it can be called again after more vertices are
  // added.
  const rg::MeshBuf before = m;
  const rg::RoadMeshArrays a = m.arrays();
  EXPECT_EQ(m.pos, before.pos);
  EXPECT_EQ(m.col, before.col);
  EXPECT_EQ(m.ground, before.ground);
  // Unsampled vertices keep their own colour as the ground colour.
  EXPECT_EQ(a.ground_col,
            (std::vector<float>{0, 0, 0, 0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f, 0.2f, 0.2f, 0.3f}));
}

TEST(RoadMeshBuf, NormalsComeFromFacesOfNonSolidTriangles) {
  CountingSampler s;
  rg::MeshBuf m;
  m.sampler = &s;
  const rg::Rgb c{1, 1, 1};
  // A solid first vertex: the triangle adds nothing.
  m.vy(true, c, 0, 0, 0, 0, 1);
  m.vy(true, c, 0, 1, 1, 0, 0);
  m.vy(true, c, 1, 0, 0, 0, 0);
  m.tri(0, 1, 2);
  for (std::size_t v = 0; v < 3; ++v) {
    // With the only triangle skipped, every normal keeps y = 1.
    EXPECT_EQ(m.arrays().normal[3 * v + 1], 1.0f);
  }

  // Two tilted triangles sharing an edge; the larger weighs more.
  rg::MeshBuf t;
  t.sampler = &s;
  t.vy(true, c, 0, 0, 0, 0, 0);
  t.vy(true, c, 0, 0, 1, 0, 0);
  t.vy(true, c, 1, 1, 0, 0, 0);     // small face, tilted towards -x
  t.vy(true, c, -3, 0, 0, 0.7, 0);  // large flat face; this vertex is ground
  t.tri(0, 1, 2);
  t.tri(0, 3, 1);
  // up is positive for the first triangle, so its face counts towards the normals of its vertices.
  EXPECT_GT(rg::MeshBuf::up(t.pos, 0, 1, 2), 0);
  const rg::RoadMeshArrays a = t.arrays();
  // Vertex 0: (-1, 1, 0) + (0, 3, 0), normalised.
  EXPECT_FLOAT_EQ(a.normal[0], static_cast<float>(-1 / std::sqrt(17.0)));
  EXPECT_FLOAT_EQ(a.normal[1], static_cast<float>(4 / std::sqrt(17.0)));
  // Vertex 3 has blend 0.7: the sampled normal, as given.
  EXPECT_EQ(a.normal[10], -1.0f);

  // An index past the four vertices makes both arrays() and up() fail with Fatal instead of
  // reading out of range.
  t.idx.push_back(0);
  t.idx.push_back(1);
  t.idx.push_back(9);
  EXPECT_THROW(t.arrays(), data::util::Fatal);
  EXPECT_THROW(rg::MeshBuf::up(t.pos, 0, 1, 4), data::util::Fatal);
}

TEST(RoadMeshBuf, MottleScalesOnlyNonSolidColours) {
  rg::MeshBuf m;
  m.mottle = 0.5;
  const rg::Rgb c{0.5, 0.5, 0.5};
  m.vy(true, c, 2.3, 0, 4.1, 0, 0);
  m.vy(true, c, 2.3, 0, 4.1, 0, 1);
  // The noise is read at 1.7 times the position, mapped by 2v - 1 and scaled by mottle. Only the
  // vertex whose last argument is 0 gets the factor.
  const double t = 1 + 0.5 * (2 * rg::vnoise(1.7 * 2.3, 1.7 * 4.1) - 1);
  EXPECT_EQ(m.col[0], t * 0.5);
  EXPECT_EQ(m.col[3], 0.5);
}

TEST(RoadNoise, IsTheLatticeAtIntegersAndWrapsAt256) {
  const auto& lat = render::road_geometry::LATTICE();
  EXPECT_EQ(rg::vnoise(0, 0), lat[0]);
  EXPECT_EQ(rg::vnoise(17, 3), lat[3 * 256 + 17]);
  // -1 wraps to column 255 and -256 to row 0. At 255.5 the result is the mean of index 255 and
  // index 0, so interpolation wraps too.
  EXPECT_EQ(rg::vnoise(-1, -256), lat[255]);
  EXPECT_EQ(rg::vnoise(255.5, 0), (static_cast<double>(lat[255]) + lat[0]) / 2);
  EXPECT_EQ(rg::vnoise(3, 255.5), (static_cast<double>(lat[255 * 256 + 3]) + lat[3]) / 2);
  // Non-finite input gives NaN rather than some wrapped lattice value.
  EXPECT_TRUE(std::isnan(rg::vnoise(std::nan(""), 1)));
  EXPECT_TRUE(std::isnan(rg::vnoise(1, std::numeric_limits<double>::infinity())));
}

TEST(RoadKeyText, ToFixedIsJavaScripts) {
  struct Case {
    double v;
    unsigned digits;
    const char* want;
  };
  // Rounding works on the exact binary value: 1.005, 2.675 and 9.995 lie just below their halves
  // and go down, while 0.125 is exact and goes up. From 1e21 on, the exponent form is used.
  const Case cases[] = {
      {1.005, 2, "1.00"}, {0.125, 2, "0.13"},      {2.5, 0, "3"},
      {99.5, 0, "100"},   {0.5, 0, "1"},           {-0.001, 2, "-0.00"},
      {-0.0, 2, "0.00"},  {1e21, 2, "1e+21"},      {std::nan(""), 2, "NaN"},
      {2.675, 2, "2.67"}, {999.995, 2, "1000.00"}, {-1.5, 0, "-2"},
      {0, 0, "0"},        {12.3456, 3, "12.346"},  {-std::numeric_limits<double>::infinity(), 1, "-Infinity"},
      {9.995, 2, "9.99"}, {0.0625, 3, "0.063"},    {123456789012345680000.0, 2, "123456789012345683968.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(rg::js_to_fixed(c.v, c.digits), c.want) << c.v << " " << c.digits;
  // The result is "0." followed by 100 digits, 102 characters. A digit count of 65496 is refused
  // with Fatal.
  EXPECT_EQ(rg::js_to_fixed(1.0 / 3, 100).size(), 102u);
  EXPECT_THROW(rg::js_to_fixed(1, 65496), data::util::Fatal);
}

}  // namespace
