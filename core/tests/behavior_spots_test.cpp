// Work spots around buildings and nodes: which tiles give spots, their
// order, the fallbacks, recomputing after the grid changes, and handing
// each worker and builder its spot.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/behavior.hpp"
#include "core/tests/behavior_fixture.hpp"

namespace behavior_spots_test {

namespace {

namespace behavior = core::sim::behavior;
using behavior::Spot;
using game_fixture::World;

std::vector<Spot> spots_in(const std::vector<double>& list) {
  std::vector<Spot> out;
  for (std::size_t i = 0; i + 3 < list.size(); i += 4)
    out.push_back({list[i], list[i + 1], list[i + 2], list[i + 3]});
  return out;
}

// The ring spot of the tile whose centre is (cx + dx, cz + dz): its centre
// moved a fifth of the way towards the footprint's centre.
Spot ring_spot(double cx, double cz, double dx, double dz) { return {cx + 0.8 * dx, cz + 0.8 * dz, cx, cz}; }

void expect_spots(const std::vector<Spot>& got, const std::vector<Spot>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-12) << what << " spot " << i;
    EXPECT_NEAR(got[i].z, want[i].z, 1e-12) << what << " spot " << i;
    EXPECT_NEAR(got[i].fx, want[i].fx, 1e-12) << what << " spot " << i;
    EXPECT_NEAR(got[i].fz, want[i].fz, 1e-12) << what << " spot " << i;
  }
}

bool by_position(const Spot& a, const Spot& b) { return std::pair{a.x, a.z} < std::pair{b.x, b.z}; }

TEST(WorkSpots, RingSpotsInterleaveAroundTheFootprint) {
  World w(std::vector<std::string_view>(8, "........"), 1);
  const auto got =
      spots_in(behavior::ring_spots(w.g, false, {.x0 = 2, .z0 = 2, .size = 2, .cx = 3, .cz = 3}));
  // The twelve ring tiles by angle around the centre (x offset first),
  // emitted at positions 0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11 of that order.
  const std::pair<double, double> by_angle[] = {{-0.5, -1.5}, {-1.5, -1.5}, {-1.5, -0.5}, {-1.5, 0.5},
                                                {-1.5, 1.5},  {-0.5, 1.5},  {0.5, 1.5},   {1.5, 1.5},
                                                {1.5, 0.5},   {1.5, -0.5},  {1.5, -1.5},  {0.5, -1.5}};
  std::vector<Spot> want;
  for (const int k : {0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11}) {
    want.push_back(ring_spot(3, 3, by_angle[k].first, by_angle[k].second));
  }
  expect_spots(got, want, "a free ring");
}

TEST(WorkSpots, OnlyTheAccessComponentGivesSpots) {
  // Around the footprint (columns and rows 2-3): a large sea above, a small
  // sea pocket at (1, 3), a large land area to the right and below, and a
  // land strip at (0-1, 2) cut off by water and mountains.
  World w({"~~~~~~~", "~~~~~~~", "..##..~", "~~##..~", "~#...~~", "~#....~"}, 1);
  const behavior::Footprint fp{.x0 = 2, .z0 = 2, .size = 2, .cx = 3, .cz = 3};
  struct Case {
    const char* what;
    bool sea;
    std::vector<Spot> want;  // in any order
  };
  const Case cases[] = {
      {"offshore: only the large sea",
       true,
       {ring_spot(3, 3, -1.5, -1.5), ring_spot(3, 3, -0.5, -1.5), ring_spot(3, 3, 0.5, -1.5),
        ring_spot(3, 3, 1.5, -1.5)}},
      {"on land: not the cut-off strip",
       false,
       {ring_spot(3, 3, 1.5, -0.5), ring_spot(3, 3, 1.5, 0.5), ring_spot(3, 3, -0.5, 1.5),
        ring_spot(3, 3, 0.5, 1.5), ring_spot(3, 3, 1.5, 1.5)}},
  };
  for (const Case& c : cases) {
    auto got = spots_in(behavior::ring_spots(w.g, c.sea, fp));
    auto want = c.want;
    std::sort(got.begin(), got.end(), by_position);
    std::sort(want.begin(), want.end(), by_position);
    expect_spots(got, want, c.what);
    const std::uint32_t comp = behavior::access_comp(w.g, c.sea, fp);
    EXPECT_EQ(comp, static_cast<std::uint32_t>(c.sea ? w.g.nav.sea_comp[0] : w.g.nav.land_comp[2 * 7 + 4]))
        << c.what;
  }
  EXPECT_EQ(behavior::access_comp(w.g, false, {.x0 = 20, .z0 = 20, .size = 2}), 0u) << "off the map";
}

TEST(WorkSpots, FallbacksAndTheGridVersion) {
  World w({".........", ".BBBBBB..", ".B....B..", ".B....B..", ".B....B..", ".B....B..", ".BBBBBB..",
           "........."},
          1);
  w.g.next_id = 100;
  const std::uint32_t builder = w.add_unit(0, "citizen", 0.5, 0.5);
  const std::uint32_t well = w.add_building(0, "oil_well", 3, 3);  // 2 x 2, centre (4, 4), walled in
  behavior::ensure_work_spots(w.g, well);
  // The tiles inside the wall form a land area of their own that reaches it.
  EXPECT_EQ(w.g.b(well).spots_ver, w.g.nav.version);
  EXPECT_EQ(spots_in(*w.g.b(well).spots).size(), 12u);

  // Filling the ring changes the grid's version: the well, now enclosed,
  // gets the one spot below its lower edge, and a builder the one below it.
  std::uint32_t id = 500;
  for (int z = 2; z <= 5; ++z) {
    for (int x = 2; x <= 5; ++x) {
      if (x < 3 || x > 4 || z < 3 || z > 4) w.g.nav.set_building(id++, x, z, 1, false, true);
    }
  }
  behavior::ensure_work_spots(w.g, well);
  expect_spots(spots_in(*w.g.b(well).spots), {{4, 4 + 1 + 0.8, 4, 4}}, "walled in");
  EXPECT_EQ(w.g.b(well).spots_ver, w.g.nav.version);
  EXPECT_EQ(behavior::build_spot(w.g, well, builder), (Spot{4, 4 + 1 + 0.6, 4, 4}));

  const std::uint32_t fish = w.add_node(7, 7);
  w.g.nm(fish).node_kind = data::map::terrain::NodeKind::fish;
  behavior::ensure_work_spots(w.g, fish);
  expect_spots(spots_in(*w.g.n(fish).spots), {{7.5, 7.5, 7.5, 7.5}}, "fish away from water");
  behavior::ensure_work_spots(w.g, 9999);  // neither building nor node: nothing
}

TEST(WorkSpots, BuildersSpreadOverTheRing) {
  World w(std::vector<std::string_view>(8, "........"), 1);
  w.g.next_id = 3;
  const std::uint32_t well = w.add_building(0, "oil_well", 3, 3);  // id 3
  const std::uint32_t a = w.add_unit(0, "citizen", 1.2, 4);        // id 4
  const std::uint32_t b = w.add_unit(0, "citizen", 1.2, 4);        // id 5
  const auto ring =
      spots_in(behavior::ring_spots(w.g, false, {.x0 = 3, .z0 = 3, .size = 2, .cx = 4, .cz = 4}));
  // Both stand west of the well; the id term sends them to different spots
  // on that side.
  const Spot sa = behavior::build_spot(w.g, well, a), sb = behavior::build_spot(w.g, well, b);
  EXPECT_NE(sa, sb);
  for (const Spot& s : {sa, sb}) {
    EXPECT_NE(std::find(ring.begin(), ring.end(), s), ring.end());
    EXPECT_LT(s.x, 4);
  }
}

TEST(WorkSpots, SpotAtWrapsEveryIndex) {
  const std::vector<double> list = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
  const std::pair<double, double> cases[] = {{0, 0}, {2, 4}, {3, 0}, {-1, 4}, {-4, 4}, {7, 2}};
  for (const auto& [k, x] : cases) EXPECT_EQ(behavior::spot_at(list, k).x, x) << k;
}

TEST(WorkSpots, WorkersKeepTheirSpotsAndNewcomersTakeTheNearestFree) {
  World w(std::vector<std::string_view>(12, "............"), 1);
  const std::uint32_t farm = w.add_building(0, "farm", 5, 5);  // centre (6.5, 6.5)
  w.g.bm(farm).slots = 6;
  // Farm spots: the centre, then the four corners 0.85 out, each facing a
  // point 0.3 east and 1 south of it.
  behavior::ensure_work_spots(w.g, farm);
  const std::vector<double> list = *w.g.b(farm).spots;
  expect_spots(spots_in(list),
               {{6.5, 6.5, 6.8, 7.5},
                {5.65, 5.65, 5.95, 6.65},
                {7.35, 5.65, 7.65, 6.65},
                {5.65, 7.35, 5.95, 8.35},
                {7.35, 7.35, 7.65, 8.35}},
               "farm");
  std::vector<Spot> spot;
  for (int k = 0; k < 5; ++k) spot.push_back(behavior::spot_at(list, k));
  const std::uint32_t on4 = w.add_unit(0, "citizen", 7.35, 7.35);
  const std::uint32_t on0 = w.add_unit(0, "citizen", 6.5, 6.5);
  const std::uint32_t on2 = w.add_unit(0, "citizen", 7.2, 5.8);
  for (const std::uint32_t u : {on4, on0, on2}) w.g.bm(farm).workers.push_back(u);
  EXPECT_EQ(behavior::chop_spot(w.g, farm, on4), spot[4]);
  EXPECT_EQ(behavior::chop_spot(w.g, farm, on0), spot[0]);
  EXPECT_EQ(behavior::chop_spot(w.g, farm, on2), spot[2]);

  const std::uint32_t late = w.add_unit(0, "citizen", 4, 9);
  const std::uint32_t later = w.add_unit(0, "citizen", 11, 11);
  const std::uint32_t last = w.add_unit(0, "citizen", 1, 1);
  for (const std::uint32_t u : {late, later, last}) w.g.bm(farm).workers.push_back(u);
  EXPECT_EQ(behavior::chop_spot(w.g, farm, late), spot[3]) << "the nearest free spot";
  EXPECT_EQ(behavior::chop_spot(w.g, farm, later), spot[1]) << "the only one left";
  EXPECT_EQ(behavior::chop_spot(w.g, farm, last), spot[0]) << "no spot left: share the first";
  EXPECT_EQ(behavior::chop_spot(w.g, farm, on4), spot[4]);
  EXPECT_EQ(behavior::chop_spot(w.g, farm, on2), spot[2]);

  // A new building anywhere changes the grid's version: the assignment is
  // made again from where the workers stand now.
  w.g.um(on0).x = 5.7;
  w.g.um(on0).z = 5.6;
  w.g.um(later).x = 6.5;
  w.g.um(later).z = 6.4;
  w.add_building(0, "farm", 0, 0);
  EXPECT_EQ(behavior::chop_spot(w.g, farm, on0), spot[1]);
  EXPECT_EQ(behavior::chop_spot(w.g, farm, later), spot[0]);
}

TEST(WorkSpots, WoodcuttersStandBesideTheirNearestTrees) {
  // Stripes of forest: many trees in reach, each with grass beside it.
  World w(std::vector<std::string_view>(13, "F.F.F.F.F.F.F"), 1);
  const std::uint32_t camp = w.add_building(0, "woodcutter", 5, 5);  // centre (6, 6)
  behavior::ensure_work_spots(w.g, camp);
  const auto spots = spots_in(*w.g.b(camp).spots);
  EXPECT_EQ(spots.size(), 14u) << "only the nearest trees";
  double last = 0;
  for (const Spot& s : spots) {
    // Each faces the centre of a forest tile and stands on the grass beside
    // it, 30% of the way towards the tree.
    const auto tile = static_cast<std::size_t>(s.fz) * w.g.map.w + static_cast<std::size_t>(s.fx);
    EXPECT_EQ(w.g.map.tiles[tile], data::map::terrain::TILE_FOREST);
    EXPECT_NEAR(std::abs(s.x - s.fx), 0.7, 1e-12);
    EXPECT_EQ(s.z, s.fz);
    const double d = std::hypot(s.fx - 6, s.fz - 6);
    EXPECT_GE(d, last) << "nearest trees first";
    last = d;
  }
}

}  // namespace

}  // namespace behavior_spots_test
