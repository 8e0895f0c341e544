// The road builder: which chunks a build outputs, the key texts that decide
// it, the height under roads and the styles by age.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "render/src/road_builder.hpp"
#include "render/tests/road_fixture.hpp"

namespace road_builder_test {

namespace rb = render::road_builder;
namespace rn = render::road_network;
namespace rg = render::road_geometry;
using data::map::streets::StreetSegment;

const double NaN = std::numeric_limits<double>::quiet_NaN();

// Open land, heights rising gently and unevenly so that levelling shows.
rb::GroundCopy ground(std::uint32_t w, std::uint32_t h) {
  rb::GroundCopy g{.tiles = std::vector<std::uint8_t>(std::size_t{w} * h, 2),
                   .cleared = std::vector<std::uint8_t>(std::size_t{w} * h, 0),
                   .width = w,
                   .height = h,
                   .flatten = true};
  for (std::uint32_t z = 0; z <= h; ++z)
    for (std::uint32_t x = 0; x <= w; ++x)
      g.heights.push_back(0.3f + 0.07f * static_cast<float>((x * 7 + z * 3) % 5));
  return g;
}

// A request whose only roads are worn rows of slot 0 (age 3: dirt).
rb::Request request(std::uint32_t w, std::uint32_t h, std::vector<std::array<int, 3>> rows) {
  auto roads = std::make_shared<std::vector<std::uint8_t>>(std::size_t{w} * h, 0);
  for (const auto& [x0, x1, y] : rows)
    for (int x = x0; x <= x1; ++x)
      (*roads)[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] = 1;
  return {.ages = {3}, .roads = std::move(roads)};
}

std::vector<std::pair<std::uint32_t, bool>> summary(const std::vector<rb::RoadChunk>& out) {
  std::vector<std::pair<std::uint32_t, bool>> s;
  for (const rb::RoadChunk& c : out) s.emplace_back(c.chunk, c.arrays.has_value());
  return s;
}

using Summary = std::vector<std::pair<std::uint32_t, bool>>;

TEST(RoadBuilder, OutputsOnlyChunksWhoseRoadsChanged) {
  rb::RoadBuilder b(ground(48, 16));
  const auto in_first = request(48, 16, {{{2, 10, 5}}});
  const auto in_second = request(48, 16, {{{18, 28, 5}}});
  const auto first = b.build(in_first);
  EXPECT_EQ(summary(first), (Summary{{0, true}}));
  EXPECT_FALSE(first[0].arrays->idx.empty());
  EXPECT_TRUE(b.build(in_first).empty());

  // The road leaves chunk 0 for chunk 1: chunk 0 comes back once, empty.
  EXPECT_EQ(summary(b.build(in_second)), (Summary{{0, false}, {1, true}}));
  EXPECT_FALSE(b.keys.contains(0u));
  EXPECT_TRUE(b.build(in_second).empty());
  EXPECT_EQ(summary(b.build(in_first)), (Summary{{1, false}, {0, true}}));
}

TEST(RoadBuilder, ANewBuildingRebuildsOnlyTheChunksOverItsPad) {
  rb::RoadBuilder b(ground(48, 16));
  auto in = request(48, 16, {{{2, 12, 5}}, {{34, 44, 5}}});
  EXPECT_EQ(summary(b.build(in)), (Summary{{0, true}, {2, true}}));
  const std::string before = b.keys.at(0u);
  // A house just below the first road.
  in.sites.push_back({.kind = "house", .id = 50, .owner = 0, .x = 6, .y = 6, .size = 2, .built = true});
  EXPECT_EQ(summary(b.build(in)), (Summary{{0, true}}));
  EXPECT_NE(b.keys.at(0u), before);
  // A building without a pad changes no height.
  in.sites.push_back(
      {.kind = "dock", .id = 51, .owner = 0, .x = 38, .y = 6, .size = 2, .built = true, .no_pad = true});
  EXPECT_TRUE(b.build(in).empty());
}

TEST(RoadBuilder, TilesChanged) {
  rb::RoadBuilder b(ground(4, 4));
  const std::vector<std::uint32_t> edits{5, 3, 9};
  b.tiles_changed(edits);
  const std::vector<std::uint32_t> more{6, 0x107, 16, 3, 99, 4};  // low byte; indices off the map ignored
  b.tiles_changed(more);
  for (std::size_t t = 0; t < 16; ++t) {
    const bool changed = t == 5 || t == 6;
    EXPECT_EQ(b.tiles[t], t == 5 ? 3 : t == 6 ? 7 : 2) << t;
    EXPECT_EQ(b.cleared[t], changed ? 1 : 0) << t;
  }
}

TEST(RoadBuilder, StylesByAge) {
  struct Case {
    std::int32_t owner;
    bool track;
    std::optional<std::pair<std::uint8_t, bool>> kind;
  };
  const std::vector<double> ages{1, 5, 6, 5.5, 7, NaN, 0.5};
  const std::vector<Case> cases{
      {0, false, std::nullopt}, {0, true, {{0, true}}},   {-1, false, std::nullopt}, {-1, true, {{0, true}}},
      {7, false, std::nullopt}, {6, true, {{0, true}}},   {1, false, {{1, false}}},  {1, true, {{1, true}}},
      {2, false, {{2, false}}}, {3, false, {{3, false}}}, {4, true, {{3, true}}},    {5, false, {{3, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.owner << " " << c.track);
    const std::vector<StreetSegment> segs{{{1.5, 1.5}, {2.5, 1.5}, c.owner, std::uint8_t(c.track ? 1 : 0)}};
    const rg::Network net = rb::network(segs, ages);
    ASSERT_EQ(net.links.size(), c.kind ? 1u : 0u);
    if (c.kind) {
      EXPECT_EQ(net.links[0].style, c.kind->first);
      EXPECT_EQ(net.links[0].smooth, c.kind->second);
    }
  }
}

TEST(RoadBuilder, MeshHeight) {
  // One tile whose far corner is raised: the two triangles differ in the
  // last bits along their shared diagonal.
  const std::vector<float> quad{0.1f, 0.1f, 0.1f, 0.7f};
  EXPECT_EQ(rb::mesh_height(quad, 1, 1, 0.3, 0.7), double(0.1f));
  const double tx = 0.3, tz = 0.7;  // x - floor(x) and z - floor(z) at (0.3, 0.7)
  EXPECT_EQ(tx + tz, 1.0);
  EXPECT_NE(
      double(0.7f) + (1 - tx) * (double(0.1f) - double(0.7f)) + (1 - tz) * (double(0.1f) - double(0.7f)),
      double(0.1f));
  EXPECT_TRUE(std::isnan(rb::mesh_height(quad, 1, 1, NaN, 0.5)));
  EXPECT_TRUE(std::isnan(rb::mesh_height(quad, 1, 1, 0.5, NaN)));

  // 2 x 1 tiles: heights 0, 1, 2 on the top row and 10, 11, 12 below.
  const std::vector<float> g{0, 1, 2, 10, 11, 12};
  for (const auto& [x, z, expected] : std::vector<std::array<double, 3>>{
           {2, 0, 1.9999}, {5, 0, 1.9999}, {-3, -3, 0}, {1.5, 0.5, 6.5}, {0.25, 0.25, 2.75}})
    EXPECT_NEAR(rb::mesh_height(g, 2, 1, x, z), expected, 1e-12) << x << "," << z;
}

TEST(RoadBuilder, PieceKeysAndChunks) {
  const auto flat = [](double, double) { return 0.0; };
  // A chain of two points is chunked by its second, one of three by its middle.
  const auto two = road_test::built(1, {{15.5, 5.5, 16.5, 5.5}});
  const auto three = road_test::built(1, {{14.5, 5.5, 15.5, 5.5}, {15.5, 5.5, 16.5, 5.5}});
  EXPECT_EQ(rb::pieces(two.net, two.chains, flat, 40).at(0).chunk, 1u);
  EXPECT_EQ(rb::pieces(three.net, three.chains, flat, 40).at(0).chunk, 0u);
  EXPECT_EQ(rb::chunk_of(40, 33, 17), 5u);
  EXPECT_EQ(rb::chunk_of(40, -1, 5), 0u);
  EXPECT_EQ(rb::chunk_of(40, NaN, 5), 0u);

  // A point at -0.004 is written "0"; both ends are dead ends.
  const auto edge = road_test::built(1, {{-0.004, 5, 1, 5}});
  const auto p = rb::pieces(
      edge.net, edge.chains, [](double x, double) { return x / 10; }, 40);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].key, "cdirt0.00,0.00ab|0,500,0;100,500,10");

  // A T: three chains and one junction keyed by its node and arms.
  const auto t = road_test::built(3, {{0.5, 5.5, 5.5, 5.5}, {5.5, 5.5, 10.5, 5.5}, {5.5, 5.5, 5.5, 9.5}});
  const auto pt = rb::pieces(t.net, t.chains, flat, 40);
  ASSERT_EQ(pt.size(), 4u);
  EXPECT_EQ(pt[3].kind, rb::PieceKind::junction);
  EXPECT_EQ(pt[3].key.rfind("jasphalt|" + std::to_string(rg::grid_key(5.5, 5.5)) + ",0|asphalt", 0), 0u)
      << pt[3].key;
  EXPECT_EQ(pt[3].chunk, 0u);
}

}  // namespace road_builder_test
