// The client world's building grid and placement view: which mirrored
// building stands on each tile and node, the city of each building, the
// placement queries and the client's refusal of a building that would wall
// units in.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/src/net/client_world.hpp"
#include "core/tests/client_world_fixture.hpp"

namespace client_world_grid_test {
namespace {

namespace cw = core::net::client_world;
namespace fx = client_world_fixture;
namespace protocol = core::net::protocol;

const std::vector<std::string_view> FIELD(24, "................................");  // 32 x 24

std::vector<std::size_t> tiles_of(const cw::ClientWorld& w, std::uint32_t id) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < w.building_grid.size(); ++i) {
    if (w.building_grid[i] == id) out.push_back(i);
  }
  return out;
}

TEST(ClientWorldGrid, FootprintsAreMarkedClippedAndCleared) {
  cw::ClientWorld w = fx::world(FIELD);
  w.buildings.insert(1, fx::building(1, 0, "barracks", 10, 4));
  cw::CBuilding edge = fx::building(2, 1, "barracks", 31, 23);
  w.buildings.insert(2, edge);
  cw::CBuilding corner = fx::building(3, 1, "barracks", -2, -1);
  w.buildings.insert(3, corner);
  w.rebuild_building_grid();
  EXPECT_FALSE(w.grid_dirty);
  std::vector<std::size_t> nine;
  for (std::size_t z = 4; z < 7; ++z) {
    for (std::size_t x = 10; x < 13; ++x) nine.push_back(z * 32 + x);
  }
  EXPECT_EQ(tiles_of(w, 1), nine);
  EXPECT_EQ(tiles_of(w, 2), std::vector<std::size_t>{23 * 32 + 31});
  EXPECT_EQ(tiles_of(w, 3), (std::vector<std::size_t>{0, 32}));
  EXPECT_EQ(w.building_on_tile(11.9, 6.2), 1);
  EXPECT_EQ(w.building_type_at(11.9, 6.2), std::optional<std::string_view>("barracks"));
  EXPECT_EQ(w.building_on_tile(13, 6), 0);
  EXPECT_EQ(w.building_on_tile(-0.5, 3), std::nullopt);
  EXPECT_EQ(w.building_on_tile(32, 3), std::nullopt);

  w.buildings.remove(1);
  w.rebuild_building_grid();
  EXPECT_TRUE(tiles_of(w, 1).empty());
  for (const std::size_t i : nine) EXPECT_EQ(w.building_grid[i], 0u);
  // A size no building has only marks the tiles of the map.
  cw::CBuilding huge = fx::building(4, 1, "barracks", 30, 22);
  huge.size = 1e300;
  w.buildings.insert(4, huge);
  w.rebuild_building_grid();
  EXPECT_EQ(tiles_of(w, 4).size(), 4u) << "the later building takes the shared tile";
  EXPECT_EQ(w.building_grid.back(), 4u);
}

TEST(ClientWorldGrid, OverlapsGoToTheLaterBuildingAndDepositsLearnTheirBuilding) {
  cw::ClientWorld w = fx::world(FIELD);
  w.add_nodes(
      std::vector<protocol::NodeInfo>{{.id = 50, .kind = 0, .tx = 6, .tz = 6, .size = 2, .rare = -1},
                                      {.id = 51, .kind = 2, .tx = 7, .tz = 7, .size = 1, .rare = -1},
                                      {.id = 52, .kind = 1, .tx = 20, .tz = 20, .size = 2, .rare = -1}});
  w.nodes.at(51u).building = 77;
  w.nodes.at(52u).building = 78;
  w.buildings.insert(1, fx::building(1, 0, "barracks", 5, 5));
  cw::CBuilding mine = fx::building(2, 1, "mine", 6, 6);
  mine.built = false;
  w.buildings.insert(2, mine);
  w.rebuild_building_grid();
  EXPECT_EQ(w.building_grid[5 * 32 + 5], 1u);
  EXPECT_EQ(w.building_grid[6 * 32 + 6], 2u);
  EXPECT_EQ(w.building_grid[7 * 32 + 7], 2u);
  EXPECT_EQ(w.nodes.at(50u).building, 2u);
  EXPECT_EQ(w.nodes.at(51u).building, 77u) << "a fish node keeps its value";
  EXPECT_EQ(w.nodes.at(52u).building, 0u) << "an oil node with nothing on it";
}

TEST(ClientWorldGrid, EachBuildingTakesTheViewersNearestCity) {
  struct Case {
    std::string type;
    double distance;
    bool belongs;
  };
  for (const Case& c : std::vector<Case>{
           {"farm", 9.5, true}, {"farm", 9.6, false}, {"barracks", 9.6, true}, {"barracks", 40, true}}) {
    cw::ClientWorld w = fx::world(std::vector<std::string_view>(60, std::string(60, '.')));
    w.buildings.insert(1, fx::building(1, 0, "city", 5, 5));  // centre (7, 7)
    cw::CBuilding b = fx::building(2, 1, c.type, 20, 20);     // another player's: cities are the viewer's
    b.x = 7 + c.distance;
    b.z = 7;
    w.buildings.insert(2, b);
    w.rebuild_building_grid();
    EXPECT_EQ(w.buildings.get(1)->city, 1u);
    EXPECT_EQ(w.buildings.get(2)->city, c.belongs ? 1u : 0u) << c.type << " " << c.distance;
  }
  // On a tie the city with the lower id, in whatever order the mirror got
  // them (a city lost from sight and seen again goes to the back); a city of
  // another player takes nothing.
  for (const bool later_first : {false, true}) {
    cw::ClientWorld w = fx::world(std::vector<std::string_view>(40, std::string(40, '.')));
    w.buildings.insert(5, fx::building(5, 1, "city", 18, 18));      // centre (20, 20), not the viewer's
    const cw::CBuilding west = fx::building(3, 0, "city", 8, 18);   // centre (10, 20)
    const cw::CBuilding east = fx::building(4, 0, "city", 28, 18);  // centre (30, 20)
    w.buildings.insert(later_first ? 4 : 3, later_first ? east : west);
    w.buildings.insert(later_first ? 3 : 4, later_first ? west : east);
    cw::CBuilding mid = fx::building(9, 0, "barracks", 0, 0);
    mid.x = 20, mid.z = 20;
    w.buildings.insert(9, mid);
    w.rebuild_building_grid();
    EXPECT_EQ(w.buildings.get(9)->city, 3u) << later_first;
    EXPECT_EQ(w.buildings.get(5)->city, 5u);
    EXPECT_EQ(w.count_in_city(3, "barracks"), 1);
    EXPECT_EQ(w.count_in_city(5, "city"), 0) << "another player's";
  }
}

TEST(ClientWorldGrid, PlacementQueries) {
  cw::ClientWorld w = fx::world(FIELD);
  w.buildings.insert(1, fx::building(1, 0, "city", 2, 2));
  cw::CBuilding seen = fx::building(2, 1, "city", 20, 2);
  seen.remembered = true;
  w.buildings.insert(2, seen);
  cw::CBuilding wc = fx::building(3, 1, "woodcutter", 10, 10);
  wc.built = false;
  w.buildings.insert(3, wc);
  w.territory[33] = 1;
  EXPECT_EQ(w.territory_owner(1.5, 1.2), 0);
  EXPECT_EQ(w.territory_owner(0, 0), -1);
  EXPECT_EQ(w.territory_owner(-1, 0), -1);
  EXPECT_EQ(w.count_owned(0, "city"), 1);
  EXPECT_EQ(w.count_owned(1, "city"), 0) << "a remembered building is not counted";
  EXPECT_EQ(w.city_list().size(), 2u);
  EXPECT_TRUE(w.wonder_taken("woodcutter") == false);
  EXPECT_TRUE(w.wonder_taken("city"));
  const auto camps = w.camp_list();
  ASSERT_EQ(camps.size(), 1u);
  EXPECT_EQ(camps[0].id, 3);
  EXPECT_EQ(camps[0].x, 11);
  // A grid id the building map does not know names no type.
  w.building_grid[5 * 32 + 5] = 999;
  EXPECT_EQ(w.building_on_tile(5, 5), 999);
  EXPECT_EQ(w.building_type_at(5, 5), std::nullopt);
}

// A ring of mountains with a three-tile gap at the top (columns 13 to 15 of
// row 4) and a one-tile gap in the left wall (column 8, row 10).
std::vector<std::string> walled() {
  std::vector<std::string> rows(24, std::string(32, '.'));
  for (int x = 8; x <= 20; ++x) rows[4][x] = rows[14][x] = '#';
  for (int z = 4; z <= 14; ++z) rows[z][8] = rows[z][20] = '#';
  for (int x = 13; x <= 15; ++x) rows[4][x] = '.';
  rows[10][8] = '.';
  return rows;
}

cw::ClientWorld walled_world(std::int32_t you = 0) {
  const auto rows = walled();
  const std::vector<std::string_view> views(rows.begin(), rows.end());
  cw::ClientWorld w = fx::world(views, you);
  std::fill(w.territory.begin(), w.territory.end(), 1);
  w.units.insert(100, fx::unit(100, 0, "citizen", 14.5, 10.5));
  return w;
}

TEST(ClientWorldPlacement, ABuildingThatWouldWallUnitsInIsRefused) {
  struct Case {
    std::string name;
    std::uint32_t in_left_gap;  // building id on the left gap's tile, 0 for none
    bool unit_inside;
    std::string unit_type;
    std::optional<std::string> reason;
  };
  const std::vector<Case> cases{
      {"the left gap stays open", 0, false, "citizen", std::nullopt},
      {"a building the mirror does not know closes it", 999, false, "citizen", "It would wall units in"},
      {"a mirrored walkable farm leaves it open", 7, false, "citizen", std::nullopt},
      {"a mirrored barracks closes it", 8, false, "citizen", "It would wall units in"},
      {"a unit inside a building is not walled in", 999, true, "citizen", std::nullopt},
      {"nor is a ship", 999, false, "galley", std::nullopt},
  };
  for (const Case& c : cases) {
    cw::ClientWorld w = walled_world();
    w.units.get_mut(100)->inside = c.unit_inside;
    if (c.unit_type != "citizen") w.units.insert(100, fx::unit(100, 0, c.unit_type, 14.5, 10.5));
    w.buildings.insert(7, fx::building(7, 0, "farm", 25, 18));
    w.buildings.insert(8, fx::building(8, 0, "barracks", 25, 2));
    w.rebuild_building_grid();
    if (c.in_left_gap != 0) w.building_grid[10 * 32 + 8] = c.in_left_gap;
    const auto r = w.check_placement("barracks", 14.5, 5.5);
    EXPECT_EQ(r.reason, c.reason) << c.name;
    EXPECT_EQ(r.ok, !c.reason.has_value()) << c.name;
    EXPECT_EQ(r.tx, 13) << c.name;
    EXPECT_EQ(r.tz, 4) << c.name;
  }
}

TEST(ClientWorldPlacement, SpectatorsAndTheSharedRules) {
  cw::ClientWorld onlooker = walled_world(-1);
  const auto r = onlooker.check_placement("barracks", 14.5, 5.5);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.reason, "Spectating");
  EXPECT_EQ(r.tx, 0);
  EXPECT_EQ(r.tz, 0);
  // The shared rules' own refusals come through unchanged.
  cw::ClientWorld w = walled_world();
  EXPECT_EQ(w.check_placement("barracks", 14.5, 10.5).reason, std::nullopt);
  EXPECT_EQ(w.check_placement("barracks", 8.5, 8.5).reason, "Blocked by terrain");
  EXPECT_EQ(w.check_placement("nonsense", 14.5, 10.5).reason, "Unknown building");
  std::fill(w.territory.begin(), w.territory.end(), 0);
  EXPECT_EQ(w.check_placement("barracks", 14.5, 10.5).reason, "Must be inside your territory");
}

}  // namespace
}  // namespace client_world_grid_test
