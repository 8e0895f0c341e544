/*
 * Builds road nets from the shared fixture, sweeps a chain into centre-line points with
 * sweep_chain, and then lets place_parts write the chain's decorations (quads, rocks and tufts)
 * into a MeshBuf. The sweep has to run first, because place_parts consumes the points it returns.
 * The tests check that repeats are the same on each build and stay aligned when the start is
 * trimmed, that parts keep their written size, that junction mouths stay clear, how single rocks
 * and tufts are shaped, how the hash and yaw helpers read their arguments, and that non-finite
 * points place nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "data/src/util/fatal.hpp"
#include "render/src/road_geometry/chains.hpp"
#include "render/src/road_geometry/parts.hpp"
#include "render/src/road_geometry/sweep.hpp"
#include "render/tests/road_fixture.hpp"

namespace rg = render::road_geometry;

namespace {

using road_test::buffer;
using road_test::built;
using road_test::Built;

// A single link of the given style along the line z = 2.5, from x0 to x1; built returns the net
// together with its chains.
Built straight(std::uint8_t style, double x0, double x1, double z = 2.5) {
  return built(style, {{x0, z, x1, z}});
}

// The parts of a chain alone, in a buffer of their own.
rg::MeshBuf parts_of(const Built& b, const rg::Chain& c) {
  rg::MeshBuf sweep = buffer();
  // The swept road surface goes into a buffer that is then thrown away, so only the parts end up
  // in m.
  const std::vector<rg::RoadPt> pts = rg::sweep_chain(sweep, b.net, c);
  rg::MeshBuf m = buffer();
  rg::place_parts(m, b.net, c, pts);
  return m;
}

// Centres of the quads of a buffer holding quads only.
std::vector<rg::Pt> quad_centres(const rg::MeshBuf& m) {
  std::vector<rg::Pt> out;
  // Positions are xyz triples, so 3 * i is a vertex's x and 3 * i + 2 its z; the v + 4 bound skips
  // any incomplete final group.
  for (std::size_t v = 0; v + 4 <= m.vertex_count(); v += 4) {
    double x = 0, z = 0;
    for (std::size_t k = 0; k < 4; ++k) x += m.pos[3 * (v + k)], z += m.pos[3 * (v + k) + 2];
    out.push_back({x / 4, z / 4});
  }
  return out;
}

TEST(RoadParts, RepeatsCountFromTheUntrimmedStart) {
  for (std::uint8_t style : {0, 1}) {
    const Built b = straight(style, 0.5, 12.5);
    rg::MeshBuf one = buffer(), two = buffer();
    // Building the same chain twice must give identical buffers, so placement depends only on its
    // inputs.
    rg::build_chain(one, b.net, b.chains.chains[0]);
    rg::build_chain(two, b.net, b.chains.chains[0]);
    EXPECT_EQ(one.pos, two.pos);
    EXPECT_EQ(one.col, two.col);
    EXPECT_EQ(one.idx, two.idx);
  }

  // Asphalt (no scatter, quads only): a set-back moves no surviving part.
  const Built b = straight(3, 0.5, 10.5);
  rg::Chain c = b.chains.chains[0];
  const std::vector<rg::Pt> all = quad_centres(parts_of(b, c));
  // Setting back the start by 0.7 must drop the early repeats without shifting the later ones, so
  // the kept centres match the untrimmed run and all lie at x of 1.2 or more.
  c.trim_a = 0.7;
  const std::vector<rg::Pt> trimmed = quad_centres(parts_of(b, c));
  ASSERT_GT(trimmed.size(), 10u);
  EXPECT_LT(trimmed.size(), all.size());
  for (const rg::Pt& p : trimmed) {
    bool found = false;
    for (const rg::Pt& q : all) found = found || (std::fabs(p.x - q.x) < 1e-9 && std::fabs(p.z - q.z) < 1e-9);
    EXPECT_TRUE(found) << p.x << "," << p.z;
    EXPECT_GE(p.x, 0.5 + 0.7);
  }
}

TEST(RoadParts, WithoutScatterEveryRepeatIsThePartAsWritten) {
  const rg::StyleData& s = rg::style_at(3);
  const Built b = straight(3, 0.5, 10.5);
  const rg::MeshBuf m = parts_of(b, b.chains.chains[0]);
  ASSERT_EQ(m.vertex_count() % 4, 0u);
  std::set<double> sides;
  for (std::size_t v = 0; v < m.vertex_count(); v += 4) {
    const double* p = &m.pos[3 * v];
    // Corners C1 .. C4: length along x, width along z, unscaled.
    const double l = p[6] - p[0], w = p[5] - p[2];
    const bool centre_line = std::fabs(l - s.parts[0].l) < 1e-12 && std::fabs(w - s.parts[0].w) < 1e-12;
    const bool kerb_joint = std::fabs(l - s.parts[1].l) < 1e-12 && std::fabs(w - s.parts[1].w) < 1e-12;
    EXPECT_TRUE(centre_line || kerb_joint);
    EXPECT_EQ(m.col[3 * v], (centre_line ? s.parts[0] : s.parts[1]).col[0]);  // tone 1
    if (kerb_joint) sides.insert((p[2] + p[5]) / 2);
  }
  EXPECT_EQ(sides.size(), 1u);  // side 1 on every repeat
  // Kerb joints sit at the road's z of 2.5, offset by the part's own v.
  EXPECT_NEAR(*sides.begin(), 2.5 + s.parts[1].v, 1e-12);

  // Too short for the largest part between the two dead-end margins.
  double widest = 0;
  // Each part needs half its larger side plus 0.03 at each end, so a chain 0.01 shorter than 2 *
  // widest + 0.04 must hold none.
  for (const rg::PartData& p : s.parts) widest = std::max(widest, std::max(p.l, p.w) * 0.5 + 0.03);
  const Built shorter = straight(3, 0.5, 0.5 + 2 * widest + 0.04 - 0.01);
  EXPECT_EQ(parts_of(shorter, shorter.chains.chains[0]).vertex_count(), 0u);
}

TEST(RoadParts, MouthsStayFreeAndQuadsSkipBends) {
  // A T of asphalt: parts keep mouth_len clear of the junction end.
  Built t;
  // Three links meet at (5.5, 5.5), so the node there has three links and every chain has the
  // junction at one end.
  t.net.link(3, false, 0.5, 5.5, 5.5, 5.5);
  t.net.link(3, false, 5.5, 5.5, 10.5, 5.5);
  t.net.link(3, false, 5.5, 5.5, 5.5, 9.5);
  t.chains = rg::chains_of(t.net);
  const rg::StyleData& s = rg::style_at(3);
  for (const rg::Chain& c : t.chains.chains) {
    rg::MeshBuf sweep = buffer();
    const std::vector<rg::RoadPt> pts = rg::sweep_chain(sweep, t.net, c);
    rg::MeshBuf m = buffer();
    rg::place_parts(m, t.net, c, pts);
    const bool junction_at_start = t.net.nodes[c.a].links.size() == 3;
    // The junction end is the first swept point when the chain starts at that node, and the last
    // one otherwise.
    const rg::Pt end = junction_at_start ? pts.front().p : pts.back().p;
    for (const rg::Pt& q : quad_centres(m)) EXPECT_GE(std::hypot(q.x - end.x, q.z - end.z), s.mouth_len);
  }

  // Dirt along a tight spiral: every quad straddles a bend, the rocks stay.
  rg::Chain c;
  c.style = 1;
  std::vector<rg::RoadPt> pts;
  Built b = straight(1, 0.5, 1.5);
  c.a = 0;
  c.b = 1;
  for (int i = 0; i < 200; ++i) {
    rg::RoadPt p;
    // A step of 0.4363 rad on a radius of 0.1155 gives chords of about 2 * 0.1155 * sin(0.218),
    // which is 0.05.
    const double a = i * 0.4363;  // 25 degrees a step of 0.05
    p.p = {20 + 0.1155 * std::cos(a), 20 + 0.1155 * std::sin(a)};
    pts.push_back(p);
  }
  rg::MeshBuf m = buffer();
  rg::place_parts(m, b.net, c, pts);
  ASSERT_GT(m.vertex_count(), 0u);
  for (std::size_t v = 0; v < m.vertex_count(); ++v)
    EXPECT_EQ(m.attr[3 * v + 2], 1) << v;  // all solid: rocks
}

TEST(RoadParts, RocksAndTufts) {
  rg::MeshBuf m = buffer();
  m.height = [](double x, double) { return 0.1 * x; };
  rg::PartData rock;
  rock.kind = rg::PartKind::rock;
  rock.mesh = 4;  // a ring at the foot and an apex
  rock.l = 0.4;
  rock.w = 0.2;
  rock.h = 0.05;
  rock.y = 0.003;
  rock.sink = 0.45;
  rock.col = {0.5, 0.5, 0.5};
  // Ground height is 0.1 * x, which is 0.3 at x = 3; the facing is (0, 1), the scale is 2 (so hh =
  // 0.1 and the length becomes 0.8), and the tone is 0.5.
  const std::uint32_t last = rg::part(m, rock, 3, 1, {0, 1}, 2, 0.5);
  const rg::RoadRockMesh& mesh = rg::SPEC().rocks[4];
  // part returns the index of the last vertex it wrote, so last + 1 equals the mesh's vertex
  // count.
  ASSERT_EQ(last + 1, mesh.v.size() / 3);
  // With the numbers above, base = 0.3 + 0.008 + 0.003 - 0.045, which is 0.266.
  const double hh = 0.05 * 2, base = 0.3 + 0.008 + 0.003 - 0.45 * hh;  // one height, at the centre
  for (std::size_t v = 0; v <= last; ++v) {
    const double my = mesh.v[3 * v + 1];
    EXPECT_NEAR(m.pos[3 * v + 1], base + my * hh, 1e-15);
    // The colour is col times the tone 0.5, times a shade that runs from 0.84 at the foot (my = 0)
    // to 1.0 at the apex (my = 1).
    EXPECT_NEAR(m.col[3 * v], 0.5 * 0.5 * (0.84 + 0.16 * my), 1e-15);
    EXPECT_EQ(m.attr[3 * v + 2], 1);
    // Turned to the heading: the mesh's x runs along +z, scaled by l.
    EXPECT_NEAR(m.pos[3 * v + 2], 1 + mesh.v[3 * v] * 0.8, 1e-12);
  }
  EXPECT_EQ(m.idx.size(), mesh.f.size());

  rg::MeshBuf t = buffer();
  rg::PartData tuft;
  tuft.kind = rg::PartKind::tuft;
  tuft.l = tuft.w = 0.1;
  tuft.h = 0.02;
  tuft.y = 0.001;
  // A tuft writes 12 vertices (indices 0 to 11) and 27 indices, in three groups of four vertices.
  EXPECT_EQ(rg::part(t, tuft, 1, 1, {1, 0}, 1.5, 1), 11u);
  EXPECT_EQ(t.idx.size(), 27u);
  for (std::size_t i = 0; i < 3; ++i) {
    // In group i, the top vertex rises to 0.009 + (1 - 0.15 i) * h * scale, and the base stays at
    // 0.009.
    EXPECT_NEAR(t.pos[3 * (4 * i + 3) + 1], 0.008 + 0.001 + (1 - 0.15 * i) * 0.02 * 1.5, 1e-15);
    EXPECT_NEAR(t.pos[3 * (4 * i) + 1], 0.009, 1e-15);
  }

  // Every part of the embedded styles has a mesh; a mesh past the list is Fatal.
  for (const rg::StyleData& s : rg::STYLES()) {
    for (const auto* list : {&s.parts, &s.mouth, &s.corner_parts, &s.apron}) {
      for (const rg::PartData& p : *list) EXPECT_NO_THROW(rg::part(t, p, 0, 0, {1, 0}, 1, 1));
    }
  }
  // An index equal to the size of the rock list is one past its end.
  rock.mesh = rg::SPEC().rocks.size();
  EXPECT_THROW(rg::part(t, rock, 0, 0, {1, 0}, 1, 1), data::util::Fatal);
}

TEST(RoadParts, HashesTakeArgumentsAsUint32) {
  // -1 wraps to 2^32 - 1 when read as uint32, NaN reads as 0, and 2.9 is cut to 2.
  EXPECT_EQ(rg::hash01(-1, 2, 3), rg::hash01(4294967295.0, 2, 3));
  EXPECT_EQ(rg::hash01(std::nan(""), 2.9, 3), rg::hash01(0, 2, 3));
  for (double a : {0.0, 17.0, 123456.0}) {
    const double h = rg::hash01(a, 5, 9);
    EXPECT_TRUE(h >= 0 && h < 1);
  }
  const rg::ScatterDraw s = rg::scatter(77, 3, 2);
  EXPECT_EQ(s.skip, rg::hash01(77, 3, 11) < 0.22);
  EXPECT_TRUE(s.scale >= 0.78 && s.scale < 1.28 && s.tone >= 0.88 && s.tone < 1.1);
  const double y = rg::yaw_at(1.004, 2);
  // 1.004 * 97 = 97.39 and 2.001 * 97 = 194.1, which give the same whole numbers as 97 and 194.
  EXPECT_EQ(y, rg::yaw_at(1.0, 2.001));  // 97x and 97z rounded
  EXPECT_TRUE(y >= 0 && y < 2 * 3.141592653589793);
}

TEST(RoadParts, DegenerateChainsPlaceNothing) {
  const Built b = straight(1, 0.5, 3.5);
  rg::Chain c = b.chains.chains[0];
  // 1e300 is finite but too large to measure with, and NaN and infinity are not finite at all, so
  // one bad middle point must leave the buffer empty.
  for (double bad : {std::nan(""), 1e300, std::numeric_limits<double>::infinity()}) {
    std::vector<rg::RoadPt> pts(3);
    pts[0].p = {0.5, 2.5};
    pts[1].p = {bad, 2.5};
    pts[2].p = {3.5, 2.5};
    rg::MeshBuf m = buffer();
    rg::place_parts(m, b.net, c, pts);
    EXPECT_EQ(m.vertex_count(), 0u);
  }
}

}  // namespace
