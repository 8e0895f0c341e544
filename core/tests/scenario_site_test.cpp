// Scenario sites on hand-drawn maps: the home point of a player and its
// fallbacks, the coast search (edge squares, ties, offsets), the water
// tests, and the ring search for a building's site.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/scenario.hpp"
#include "core/src/sim/placement.hpp"
#include "core/tests/game_fixture.hpp"

namespace scenario_site_test {

namespace {

namespace sc = core::scenario;
namespace terrain = data::map::terrain;

std::vector<std::string_view> rows_of(std::size_t w, std::size_t h, char fill) {
  static std::deque<std::string> keep;  // views into it stay valid
  keep.emplace_back(w, fill);
  return std::vector<std::string_view>(h, keep.back());
}

// What a site resolves to, or its error text.
std::string where(const core::sim::game::Game& g, const sc::Site& site, std::int32_t default_player) {
  const auto r = sc::resolve(g, site, default_player);
  if (const auto* e = std::get_if<sc::ScenarioError>(&r)) return e->text;
  const sc::Point p = std::get<sc::Point>(r);
  return std::to_string(p.x) + "," + std::to_string(p.z);
}

sc::SiteNear near(sc::Near anchor = sc::Near::capital, std::optional<std::int32_t> of = {},
                  std::optional<double> dx = {}, std::optional<double> dz = {}) {
  sc::SiteNear s;
  s.near = anchor;
  s.of = of;
  s.dx = dx;
  s.dz = dz;
  return s;
}

std::string pt(double x, double z) { return std::to_string(x) + "," + std::to_string(z); }

// Eleven columns: land in 0..5, water in 6..10. Only land tiles at column 3
// see a whole 5 x 5 of water five tiles east; nearer the water the square
// would reach past the east edge.
const std::vector<std::string_view> EDGE = {
    "......=====", "......=====", "......=====", "......=====", "......=====", "......=====",
    "......=====", "......=====", "......=====", "......=====", "......=====",
};

TEST(ScenarioSites, HomePointAndItsFallbacks) {
  game_fixture::World w(rows_of(40, 30, '.'), 4);
  w.g.map.starts = {{1, 1}, {2, 2}, {7.5, 8.5}};
  // Player 0: a barracks first, then its capital; player 1: a barracks, then
  // a city without the flag; player 2 owns nothing; player 3 has no start.
  w.add_building(0, "barracks", 20, 20);
  const std::uint32_t capital = w.add_building(0, "city", 30, 5);
  w.g.bm(capital).capital = true;
  const std::uint32_t first = w.add_building(1, "barracks", 10, 20);
  w.add_building(1, "city", 5, 5);
  const auto& cap = w.g.b(capital);
  const auto& bar = w.g.b(first);
  const struct {
    sc::Site site;
    std::int32_t default_player;
    std::string want;
  } cases[] = {
      {sc::SiteAt{10, 20}, 3, pt(10, 20)},
      {sc::SiteAt{-500, 1e6}, 0, pt(-500, 1e6)},
      {near(), 0, pt(cap.x, cap.z)},
      {near(sc::Near::capital, 0), 2, pt(cap.x, cap.z)},
      {near(), 1, pt(bar.x, bar.z)},
      {near(), 2, pt(7.5, 8.5)},
      {near(sc::Near::capital, 2, 1.5, -2), 0, pt(9, 6.5)},
      {near(), 3, pt(20, 15)},
      {near(sc::Near::capital, -1), 0, pt(20, 15)},
  };
  for (const auto& c : cases) EXPECT_EQ(where(w.g, c.site, c.default_player), c.want) << c.want;
}

TEST(ScenarioSites, MapsWithoutOpenWaterFailForCoastAndWater) {
  const std::string no_water = "Scenario: this map has no open water to place things on";
  for (const char fill : {'.', '='}) {
    game_fixture::World w(rows_of(20, 20, fill), 1);
    EXPECT_EQ(where(w.g, near(), 0), pt(10, 10)) << fill;
    EXPECT_EQ(where(w.g, near(sc::Near::coast), 0), no_water) << fill;
    EXPECT_EQ(where(w.g, near(sc::Near::water), 0), no_water) << fill;
    EXPECT_FALSE(sc::nearest_coast(w.g.map, 10, 10)) << fill;
  }
}

TEST(ScenarioSites, CoastSearch) {
  const auto edge = grid_fixture::ascii_map(EDGE).map;
  // The nearest coast tile to (5, 5) with a whole square of water is in
  // column 3; columns 4 and 5 would need tiles past the edge.
  EXPECT_EQ(sc::nearest_coast(edge, 5, 5),
            (sc::CoastFind{.land = {3.5, 5.5}, .water = {8.5, 5.5}, .distance = 2}));
  // Water above and below a land band: four coastal tiles at one distance
  // from (4.5, 10); the lower row wins, then the lower column.
  std::vector<std::string_view> band(21, ".........");
  for (const std::size_t r : {0, 1, 2, 3, 4, 16, 17, 18, 19, 20}) band[r] = "=========";
  const auto found = sc::nearest_coast(grid_fixture::ascii_map(band).map, 4.5, 10);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->land, (sc::Point{4.5, 7.5}));
  EXPECT_EQ(found->water, (sc::Point{4.5, 2.5}));
  // Too small to search, however wet.
  EXPECT_FALSE(
      sc::nearest_coast(grid_fixture::ascii_map(std::vector<std::string_view>(12, "....")).map, 0, 0));
}

TEST(ScenarioSites, OffsetsAreAddedAfterTheCoastSearch) {
  game_fixture::World w(EDGE, 1);
  w.g.map.starts = {{5, 5}};
  EXPECT_EQ(where(w.g, near(sc::Near::coast), 0), pt(3.5, 5.5));
  EXPECT_EQ(where(w.g, near(sc::Near::water, {}, 3), 0), pt(11.5, 5.5));
  EXPECT_EQ(where(w.g, near(sc::Near::coast, {}, {}, -10), 0), pt(3.5, -4.5));
}

TEST(ScenarioSites, WaterTests) {
  const auto edge = grid_fixture::ascii_map(EDGE).map;
  const struct {
    sc::Point p;
    bool water, deep;
  } cases[] = {
      {{6.0, 5.0}, true, false},   // water, but land two tiles west
      {{8.9, 5.2}, true, true},    // columns 6..10 all water
      {{9.0, 5.0}, true, false},   // column 11 is off the map
      {{8.5, 1.5}, true, false},   // row -1 is off the map
      {{5.9, 5.0}, false, false},  // land
      {{-0.5, 3}, false, false},   // off the map
      {{1e300, 1e300}, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sc::water_at(edge, c.p), c.water) << c.p.x << "," << c.p.z;
    EXPECT_EQ(sc::deep_water(edge, c.p), c.deep) << c.p.x << "," << c.p.z;
  }
}

// A refused point moves out ring by ring: ring 0.5 tries east, then south,
// then west and north (which round back onto the first footprint), then
// ring 1 starts east again and turns a quarter of a right angle at a time.
TEST(ScenarioSites, BuildingSiteRingSearch) {
  const double s = core::defs::building_def("barracks").size;
  const double corner = 8, x = corner + 0.3 + s / 2;
  using Tiles = std::vector<std::pair<std::size_t, std::size_t>>;
  const struct {
    Tiles mountains;
    std::pair<double, double> want;
  } cases[] = {
      {{}, {8, 8}},
      {{{8, 8}}, {9, 8}},
      {{{8, 8}, {8 + static_cast<std::size_t>(s), 8}}, {8, 9}},
      {{{8, 8}, {8 + static_cast<std::size_t>(s), 8}, {8, 8 + static_cast<std::size_t>(s)}}, {9, 9}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> rows(24, std::string(24, '.'));
    for (const auto& [col, row] : c.mountains) rows[row][col] = '#';
    const std::vector<std::string_view> view(rows.begin(), rows.end());
    game_fixture::World w(view, 1);
    const auto site = sc::find_building_site(w.g, "barracks", {x, x}, 0);
    ASSERT_TRUE(site) << c.mountains.size();
    EXPECT_EQ(std::pair(site->tx, site->tz), c.want) << c.mountains.size();
  }
}

TEST(ScenarioSites, BuildingSiteIgnoresTerritoryAndAgeButNotTheGround) {
  game_fixture::World w(rows_of(30, 30, '.'), 2);
  // Every tile is player 1's territory; player 0 places a silo of the
  // seventh age there all the same.
  w.g.territory.owner.assign(w.g.territory.owner.size(), 2);
  ASSERT_EQ(w.g.territory_owner(15, 15), 1);
  const auto silo = sc::find_building_site(w.g, "missile_silo", {15, 15}, 0);
  ASSERT_TRUE(silo);
  EXPECT_EQ(std::pair(silo->tx, silo->tz), std::pair(14.0, 14.0));
  EXPECT_FALSE(sc::find_building_site(w.g, "no_such_building", {15, 15}, 0));
  EXPECT_FALSE(sc::find_building_site(w.g, "barracks", {15, 15}, 2));
  EXPECT_FALSE(sc::find_building_site(w.g, "barracks", {15, 15}, -1));
  game_fixture::World wet(rows_of(60, 60, '='), 1);
  EXPECT_FALSE(sc::find_building_site(wet.g, "barracks", {30, 30}, 0));
}

}  // namespace

}  // namespace scenario_site_test
