// The road network planner: which towns are planned again, and how worn
// roads become lines joined to each other and to the town streets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "render/src/road_builder.hpp"
#include "render/src/road_network.hpp"

namespace road_network_test {

namespace rn = render::road_network;
namespace streets = data::map::streets;
using render::road_builder::Request;
using streets::StreetSegment;

// Tiles are stored row by row at index y * w + x, and every tile starts as code 2, which the
// open-land test below shows can carry a road.
struct Map {
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  std::vector<std::uint8_t> tiles;
  // Widening width to std::size_t before the multiply keeps the tile count from wrapping in 32-bit
  // arithmetic on large maps.
  Map(std::uint32_t width, std::uint32_t height)
      : w(width), h(height), tiles(std::size_t{width} * height, 2) {}
  streets::TileView view() const { return {tiles, w, h}; }
};

// Both helpers make a built site of size 3 with its corner at (x, y), so a site at (10, 10) covers
// columns and rows 10 to 12; they differ only in kind.
rn::RoadSite city(std::uint32_t id, std::int32_t owner, std::int32_t x, std::int32_t y) {
  return {.kind = "city", .id = id, .owner = owner, .x = x, .y = y, .size = 3, .built = true};
}

rn::RoadSite farm(std::uint32_t id, std::int32_t owner, std::int32_t x, std::int32_t y) {
  return {.kind = "farm", .id = id, .owner = owner, .x = x, .y = y, .size = 3, .built = true};
}

// Worn road bytes: the listed tiles worn by `slot`.
std::shared_ptr<const std::vector<std::uint8_t>> worn(const Map& m, std::vector<std::pair<int, int>> tiles,
                                                      std::uint8_t slot = 0) {
  // A zero byte means no wear, and each listed tile gets slot + 1, so byte 1 marks slot 0 and byte
  // 3 marks slot 2.
  auto r = std::make_shared<std::vector<std::uint8_t>>(m.tiles.size(), 0);
  for (const auto& [x, y] : tiles)
    (*r)[static_cast<std::size_t>(y) * m.w + static_cast<std::size_t>(x)] = slot + 1;
  return r;
}

// Both ends are included, so row(50, 60, 30) gives 11 tiles.
std::vector<std::pair<int, int>> row(int x0, int x1, int y) {
  std::vector<std::pair<int, int>> out;
  for (int x = x0; x <= x1; ++x) out.emplace_back(x, y);
  return out;
}

// Returns the address of a town's street list, so comparing addresses across two plans shows
// whether that town was planned again or its list was reused; at() throws if the id has no entry.
const void* town_list(const rn::RoadPlanner& p, std::uint32_t id) { return p.towns.at(id).streets.get(); }

TEST(RoadPlanner, IdenticalRequestsReuseTownsAndTidiedStreets) {
  const Map m(80, 50);
  Request r{
      .sites = {city(1, 0, 20, 20), farm(2, 0, 26, 20)}, .ages = {3}, .roads = worn(m, row(50, 60, 30))};
  rn::RoadPlanner p;
  const auto first = p.plan(m.view(), r);
  ASSERT_TRUE(p.last.has_value());
  const void* town = town_list(p, 1);
  // The buffer address is kept so the second plan can prove the tidied streets were not rebuilt.
  const auto* tidied = p.last->tidied.data();
  const std::size_t streets_only = p.last->tidied.size();
  ASSERT_GT(streets_only, 0u);
  // The result holds the town streets and the worn road, as tracks of slot 0.
  EXPECT_GT(first.size(), streets_only);
  // Worn-road segments carry track 1, as the seg helper builds them, while the town streets given
  // to the linker below use track 0.
  EXPECT_TRUE(std::any_of(first.begin(), first.end(),
                          [](const StreetSegment& s) { return s.track == 1 && s.owner == 0; }));

  const auto second = p.plan(m.view(), r);
  EXPECT_EQ(town_list(p, 1), town);
  ASSERT_EQ(p.last->towns.size(), 1u);
  EXPECT_EQ(p.last->towns[0].get(), town);
  EXPECT_EQ(p.last->tidied.data(), tidied);  // not tidied again
  EXPECT_EQ(second, first);
}

// With the city's corner at x 20, the reach lies between 42 and 43 tiles: a farm at x 62 causes
// the town to be planned again, and one at x 63 does not.
TEST(RoadPlanner, TownsArePlannedAgainWhenTheirNeighbourhoodChanges) {
  const Map m(120, 60);
  // Farm corners 42 and 43 tiles right of the town's: centres 42 and 43 apart.
  for (const auto& [farm_x, replanned] : {std::pair{62, true}, std::pair{63, false}}) {
    SCOPED_TRACE(farm_x);
    Request r{.sites = {city(1, 0, 20, 20)}, .ages = {3}};
    // A fresh planner on each pass makes the first plan fill the town's entry, so the second plan
    // alone decides whether the list changes.
    rn::RoadPlanner p;
    p.plan(m.view(), r);
    const void* before = town_list(p, 1);
    r.sites.push_back(farm(7, 0, farm_x, 20));
    p.plan(m.view(), r);
    EXPECT_EQ(town_list(p, 1) != before, replanned);
  }

  // A new nodes version plans every town again; a town gone loses its entry.
  Request r{.sites = {city(1, 0, 10, 10), city(2, 0, 90, 40)}, .ages = {3}, .nodes_version = 4};
  rn::RoadPlanner p;
  p.plan(m.view(), r);
  const void* a = town_list(p, 1);
  const void* b = town_list(p, 2);
  r.nodes_version = 5;
  p.plan(m.view(), r);
  EXPECT_NE(town_list(p, 1), a);
  EXPECT_NE(town_list(p, 2), b);
  // Removing city 1 must also drop its cached entry, and the last result then lists only city 2's
  // street list, at the same address as the cache.
  r.sites.erase(r.sites.begin());
  p.plan(m.view(), r);
  ASSERT_EQ(p.towns.size(), 1u);
  EXPECT_EQ(p.towns.begin()->first, 2u);
  ASSERT_EQ(p.last->towns.size(), 1u);
  EXPECT_EQ(p.last->towns[0].get(), town_list(p, 2));
}

// Each case fails one town condition: the owner must index into ages (one entry, so owner 1 is out
// of range and so is -1), the site must be built, and its age must be a number other than 1.
TEST(RoadPlanner, CitiesThatAreNoTownsGetNoStreetsButBlockRoads) {
  const Map m(40, 30);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    bool built;
    std::int32_t owner;
    double age;
  };
  for (const Case& c : {Case{"not built", false, 0, 3}, Case{"owner past the ages", true, 1, 3},
                        Case{"negative owner", true, -1, 3}, Case{"first age", true, 0, 1},
                        Case{"age not a number", true, 0, nan}}) {
    SCOPED_TRACE(c.what);
    rn::RoadSite s = city(1, c.owner, 10, 10);
    s.built = c.built;
    // A worn road straight through the city's footprint (columns 10 to 12).
    Request r{.sites = {s}, .ages = {c.age}, .roads = worn(m, row(4, 18, 11))};
    rn::RoadPlanner p;
    const auto out = p.plan(m.view(), r);
    EXPECT_TRUE(p.towns.empty());
    // The road runs past the footprint on both sides, so some segments must remain even though
    // none may enter it.
    ASSERT_FALSE(out.empty());
    for (const StreetSegment& seg : out) {
      EXPECT_EQ(seg.track, 1);
      for (const auto& [x, y] : {seg.a, seg.b})
        EXPECT_FALSE(x > 10 && x < 13 && y > 10 && y < 13) << x << "," << y;
    }
  }
}

// The worn road links before tidying.
std::vector<StreetSegment> links(const Map& m, const std::vector<std::uint8_t>& roads,
                                 const std::vector<StreetSegment>& town = {},
                                 const std::vector<rn::RoadSite>& sites = {}) {
  // With the defaults there are no town streets to join and no sites to avoid.
  return rn::detail::road_segments(m.view(), town, sites, roads);
}

// Unlike worn, the byte is written as given: b = 1 is slot 0, and b = 2 is slot 1, which the
// street test below expects to come out as owner 1.
std::vector<std::uint8_t> bytes(const Map& m, const std::vector<std::pair<int, int>>& tiles,
                                std::uint8_t b = 1) {
  std::vector<std::uint8_t> r(m.tiles.size(), 0);
  for (const auto& [x, y] : tiles) r[static_cast<std::size_t>(y) * m.w + static_cast<std::size_t>(x)] = b;
  return r;
}

// Ends are tile centres, so tiles (4, 4) and (5, 4) give the segment (4.5, 4.5) to (5.5, 4.5); the
// last field sets track 1, as worn roads have.
StreetSegment seg(double x0, double y0, double x1, double y1, std::int32_t owner = 0) {
  return {{x0, y0}, {x1, y1}, owner, 1};
}

TEST(RoadSegments, WideRoadsThinToLines) {
  const Map m(30, 12);
  auto tiles = row(3, 20, 5);
  for (const auto& t : row(3, 20, 6)) tiles.push_back(t);
  // A strip two tiles high and 18 long must come out as a single line, with every segment on one
  // row.
  const auto out = links(m, bytes(m, tiles));
  ASSERT_GE(out.size(), 12u);
  std::set<double> rows;
  for (const StreetSegment& s : out) {
    EXPECT_EQ(s.a.second, s.b.second);  // no link across the strip
    rows.insert(s.a.second);
  }
  EXPECT_EQ(rows.size(), 1u);

  // Two tiles, each with one neighbour, both stay and are linked.
  EXPECT_EQ(links(m, bytes(m, {{4, 4}, {5, 4}})), (std::vector{seg(4.5, 4.5, 5.5, 4.5)}));
}

TEST(RoadSegments, OnlyOpenLandOutsideBuildingsCarriesRoads) {
  struct Case {
    std::uint8_t middle_code;
    bool under_building;
    std::size_t expected;
  };
  // Codes 2, 3, 4 and 7 keep the middle of the three-tile road, giving two links; any other code,
  // or a building on top, removes it and leaves two tiles with no neighbour, which gives no link
  // at all.
  for (const Case& c :
       {Case{2, false, 2}, Case{3, false, 2}, Case{4, false, 2}, Case{7, false, 2}, Case{0, false, 0},
        Case{1, false, 0}, Case{5, false, 0}, Case{6, false, 0}, Case{2, true, 0}}) {
    SCOPED_TRACE(int(c.middle_code));
    Map m(12, 12);
    m.tiles[5 * 12 + 5] = c.middle_code;
    std::vector<rn::RoadSite> sites;
    // A farm at (5, 5) covers columns 5 to 7 of row 5, so it covers the middle tile and also the
    // right one.
    if (c.under_building) sites.push_back(farm(3, 0, 5, 5));
    EXPECT_EQ(links(m, bytes(m, {{4, 5}, {5, 5}, {6, 5}}), {}, sites).size(), c.expected);
  }
}

TEST(RoadSegments, CornersStreetsAndOwners) {
  const Map m(12, 12);
  // Diagonal neighbours are joined through an occupied corner tile.
  auto bend = row(2, 5, 5);
  // Seven tiles, (2..5, 5) then (5, 6..8), give six links; since the corner tile (5, 5) is worn,
  // (4, 5) and (5, 6) are joined through it and not diagonally.
  for (int y = 6; y <= 8; ++y) bend.emplace_back(5, y);
  const auto around = links(m, bytes(m, bend));
  EXPECT_EQ(around.size(), 6u);
  for (const StreetSegment& s : around) EXPECT_TRUE(s.a.first == s.b.first || s.a.second == s.b.second);
  // Without a worn corner tile between them, two diagonal tiles are linked directly.
  EXPECT_EQ(links(m, bytes(m, {{5, 5}, {6, 6}})), (std::vector{seg(5.5, 5.5, 6.5, 6.5)}));

  // A worn tile beside a town street joins it; street tiles are not linked
  // to each other even when worn.
  const std::vector<StreetSegment> town{{{6.5, 5.5}, {7.5, 5.5}, 0, 0}};
  // Byte 2 is slot 1, so the join to the street's end at (6.5, 5.5) comes out with owner 1.
  EXPECT_EQ(links(m, bytes(m, {{5, 5}}, 2), town), (std::vector{seg(5.5, 5.5, 6.5, 5.5, 1)}));
  EXPECT_TRUE(links(m, bytes(m, {{6, 5}, {7, 5}}), town).empty());

  // Tiles of slots 0 and 2: one segment for each.
  auto roads = bytes(m, {{5, 5}});
  // Byte 3 puts tile (6, 5) in slot 2, beside tile (5, 5) in slot 0.
  roads[5 * 12 + 6] = 3;
  // The expected order lists the slot 0 segment before the slot 2 segment.
  EXPECT_EQ(links(m, roads), (std::vector{seg(5.5, 5.5, 6.5, 5.5, 0), seg(5.5, 5.5, 6.5, 5.5, 2)}));
}

TEST(RoadSegments, ShortOrLongRoadListsAreReadOnlyWithinTheMap) {
  const Map m(12, 12);
  auto longer = bytes(m, {{4, 4}, {5, 4}});
  // The extra bytes past the 144 map tiles are all 1, yet only the one link inside the map is
  // expected.
  longer.resize(1000, 1);
  EXPECT_EQ(links(m, longer).size(), 1u);
  // This list is 53 bytes long, so tile (4, 4) at index 52 is its last byte and the neighbour (5,
  // 4) at index 53 is counted as unworn.
  std::vector<std::uint8_t> shorter(4 * 12 + 5, 0);
  shorter[4 * 12 + 4] = 1;  // its neighbour lies past the list
  EXPECT_TRUE(links(m, shorter).empty());
}

TEST(RoadSites, SizesTruncateAndSaturate) {
  const double inf = std::numeric_limits<double>::infinity();
  // Values are cut toward zero (3.9 to 3, -2.5 to -2), NaN becomes 0, and values out of range
  // clamp to the int32 limits.
  for (const auto& [in, out] : std::vector<std::pair<double, std::int32_t>>{
           {3.9, 3}, {-2.5, -2}, {std::nan(""), 0}, {1e12, 2147483647}, {-inf, -2147483647 - 1}})
    EXPECT_EQ(rn::site_size(in), out) << in;
}

}  // namespace road_network_test
