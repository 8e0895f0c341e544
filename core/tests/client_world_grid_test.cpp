// The client world's building grid and placement view: which mirrored
// building stands on each tile and node, the city of each building, the
// placement queries and the client's refusal of a building that would wall
// units in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/src/net/city_index.hpp"
#include "core/src/net/client_world.hpp"
#include "core/tests/client_world_fixture.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/rng.hpp"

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

// The index against the plain loop, over layouts that reach its edges: every
// query point of each layout asked for a farm and for any other building.
TEST(CityIndex, AnswersAsThePlainLoop) {
  namespace ci = core::net::city_index;
  namespace js = data::util::js;
  constexpr double INF = std::numeric_limits<double>::infinity();
  constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();
  const double reach = ci::FARM_REACH;
  struct Layout {
    std::string name;
    std::vector<ci::City> cities;
    std::vector<std::pair<double, double>> points;
    std::vector<double> sides{};  // none: the map sizes below
  };
  std::vector<Layout> layouts{
      {"ties at one distance: the lower id, whatever the order",
       {{30, 20, 8}, {10, 20, 3}, {20, 30, 5}, {20, 10, 9}, {23, 24, 7}, {17, 16, 4}},
       {{20, 20}, {20, 21}, {25, 20}, {20, 15}}},
      // The same true distance (the square root of 50) from two directions,
      // where the last bit of each hypot decides.
      {"one true distance, two roundings",
       {{1, 7, 2}, {5, 5, 1}, {-5, -5, 3}, {7, -1, 4}},
       {{0, 0}, {0.5, 0}}},
      {"farms just inside and just outside the reach",
       {{reach, 0, 1}, {0, std::nextafter(reach, INF), 2}, {-reach, 0.25, 3}},
       {{0, 0}, {0.125, 0}, {-0.125, 0}, {std::nextafter(0.0, 1.0), 0}}},
      {"cities stacked on one position",
       {{4, 4, 9}, {4, 4, 2}, {4, 4, 7}, {6, 4, 1}},
       {{5, 4}, {3, 4}, {5.5, 9}}},
      {"cities off the map and far away",
       {{-1e6, 5, 4}, {2147483650.0, -2147483646.0, 5}, {-3, -3, 6}, {1e300, -1e300, 7}, {-1e308, 0, 8}},
       {{0, 0}, {-1e6, 0}, {2e9, -2e9}, {1e308, 0}, {-1e300, 1e300}}},
      // On the map of 9 tiles, a city just past its edge (weighed by every
      // question) is nearer than those on it.
      {"a city just past the map's edge",
       {{8.9, 1.9, 1},
        {9.5, 1, 2},
        {1, 1, 3},
        {1, 8, 4},
        {2, 8, 5},
        {3, 8, 6},
        {4, 8, 7},
        {1, 7, 8},
        {2, 7, 9},
        {3, 7, 10},
        {4, 7, 11}},
       {{8.9, 1}, {1, 8.9}}},
      {"positions that are not numbers or infinite",
       {{NAN_, 1, 2}, {1, INF, 3}, {-INF, 0, 4}, {2, 2, 5}},
       {{0, 0}, {NAN_, 0}, {0, INF}, {2, 2}}},
  };
  // A town of cities at random half tiles and buildings anywhere on it, and
  // at half tiles, where every building of a mirror stands.
  data::util::rng::Rng rng(17);
  Layout town{"a random town", {}, {}};
  for (std::uint32_t id = 1; id <= 400; ++id)
    town.cities.push_back({std::floor(rng.next() * 128) / 2, std::floor(rng.next() * 128) / 2, id});
  for (int i = 0; i < 3000; ++i) town.points.emplace_back(rng.next() * 70 - 3, rng.next() * 70 - 3);
  for (int i = 0; i < 3000; ++i)
    town.points.emplace_back(std::floor(rng.next() * 140) / 2 - 3, std::floor(rng.next() * 140) / 2 - 3);
  layouts.push_back(std::move(town));
  // Cities on a circle around (32, 32), ids scrambled: every half tile near
  // the centre is nearly as far from all of them, and many exactly as far
  // from several.
  Layout ring{"a ring of cities around the buildings", {}, {}};
  for (std::int64_t x2 = 0; x2 < 128; ++x2) {
    for (std::int64_t z2 = 0; z2 < 128; ++z2) {
      const std::int64_t r = (x2 - 64) * (x2 - 64) + (z2 - 64) * (z2 - 64);
      const auto id = static_cast<std::uint32_t>((x2 * 131 + z2 * 71) % 997 + 1);
      if (r >= 48 * 48 && r < 48 * 48 + 96) ring.cities.push_back({x2 / 2.0, z2 / 2.0, id});
      if (r < 20 * 20) ring.points.emplace_back(x2 / 2.0, z2 / 2.0);
    }
  }
  layouts.push_back(std::move(ring));
  // Every city of a circle at one exact distance from its centre (in half
  // tiles, x^2 + z^2 = `n`): at the centre all of them are nearest, and
  // js::hypot rounds that one distance two ways. The lowest id goes to a
  // city rounded up, so that only the rule's order (least js::hypot, then
  // the lower id) gives the loop's answer. Asked at the centre and at the
  // half tiles about it, on the largest map.
  const auto circle = [](std::string name, std::int64_t centre2, std::int64_t n, std::size_t count) {
    Layout l{std::move(name), {}, {}, {1528, INF}};
    for (std::int64_t x2 = -1600; x2 <= 1600; ++x2) {
      const std::int64_t rest = n - x2 * x2;
      const auto z2 = rest < 0 ? -1 : std::llround(std::sqrt(static_cast<double>(rest)));
      if (z2 * z2 != rest) continue;
      for (const std::int64_t z :
           z2 == 0 ? std::vector<std::int64_t>{0} : std::vector<std::int64_t>{z2, -z2}) {
        const auto id = static_cast<std::uint32_t>((l.cities.size() * 37 + 11) % 211 + 1);
        l.cities.push_back({static_cast<double>(centre2 + x2) / 2, static_cast<double>(centre2 + z) / 2, id});
      }
    }
    EXPECT_EQ(l.cities.size(), count) << l.name;
    const double centre = static_cast<double>(centre2) / 2;
    const auto from_centre = [centre](const ci::City& c) { return js::hypot(c.x - centre, c.z - centre); };
    const auto by_distance = [&](const ci::City& a, const ci::City& b) {
      return from_centre(a) < from_centre(b);
    };
    const auto by_id = [](const ci::City& a, const ci::City& b) { return a.id < b.id; };
    const auto [nearest, farthest] = std::minmax_element(l.cities.begin(), l.cities.end(), by_distance);
    EXPECT_LT(from_centre(*nearest), from_centre(*farthest)) << l.name << ": one rounding only";
    std::swap(farthest->id, std::min_element(l.cities.begin(), l.cities.end(), by_id)->id);
    for (std::int64_t dx = -3; dx <= 3; ++dx) {
      for (std::int64_t dz = -3; dz <= 3; ++dz)
        l.points.emplace_back(static_cast<double>(centre2 + dx) / 2, static_cast<double>(centre2 + dz) / 2);
    }
    return l;
  };
  layouts.push_back(circle("96 cities on whole tiles about a whole tile", 1528, 4 * 160'225, 96));
  layouts.push_back(circle("128 cities on whole tiles about a half tile", 1529, 1'602'250, 128));
  layouts.push_back(circle("24 cities in a farm's reach", 401, 325, 24));
  // On a map that holds every city of the town, on one that leaves most of
  // them off it, and on map sizes that are no number.
  for (const Layout& l : layouts) {
    for (const double side : l.sides.empty() ? std::vector<double>{64.0, 9.0, INF, NAN_} : l.sides) {
      ci::CityIndex index;
      index.build(l.cities, side, side);
      for (const auto& [x, z] : l.points) {
        for (const bool farm : {false, true}) {
          EXPECT_EQ(index.nearest(x, z, farm), ci::CityIndex::nearest_by_loop(l.cities, x, z, farm))
              << l.name << " on a map of " << side << ": (" << x << ", " << z << ")" << (farm ? " farm" : "");
        }
      }
    }
  }
  // A city with id 0 would read as no city: it never answers, in whatever
  // order the loop meets it.
  const std::vector<ci::City> with_zero{{1, 1, 0}, {3, 3, 6}};
  const std::vector<ci::City> zero_last{{3, 3, 6}, {1, 1, 0}};
  ci::CityIndex zero;
  zero.build(with_zero, 8, 8);
  EXPECT_EQ(zero.nearest(1, 1, false), 6u);
  EXPECT_EQ(ci::CityIndex::nearest_by_loop(with_zero, 1, 1, false), 6u);
  EXPECT_EQ(ci::CityIndex::nearest_by_loop(zero_last, 1, 1, false), 6u);
}

// An index copied, its original asked on, rebuilt on other cities and
// destroyed: the copy answers from its own cities (under the sanitizers, a
// copy reading the original's storage fails here).
TEST(CityIndex, CopiesAnswerFromTheirOwnCities) {
  namespace ci = core::net::city_index;
  std::vector<ci::City> cities;
  for (std::uint32_t id = 1; id <= 300; ++id)
    cities.push_back({static_cast<double>(id % 20) * 3, static_cast<double>(id / 20) * 3, id});
  std::vector<ci::City> others = cities;
  for (ci::City& c : others) c.id += 1000;
  auto original = std::make_unique<ci::CityIndex>();
  original->build(cities, 64, 64);
  // On the map and past its edge.
  for (double x = 0; x < 60; x += 0.5) original->nearest(x, 30, false), original->nearest(x, 80.5, false);
  ci::CityIndex copy = *original;
  ci::CityIndex moved_from = *original;
  ci::CityIndex moved = std::move(moved_from);
  original->build(others, 64, 64);
  for (double x = 0; x < 60; x += 0.5) original->nearest(x, 31, false);
  original.reset();
  for (double x = 0; x < 60; x += 0.5) {
    for (const double z : {30.0, 31.0, 12.5, 80.5}) {
      EXPECT_EQ(copy.nearest(x, z, false), ci::CityIndex::nearest_by_loop(cities, x, z, false))
          << x << " " << z;
      EXPECT_EQ(moved.nearest(x, z, true), ci::CityIndex::nearest_by_loop(cities, x, z, true))
          << x << " " << z;
    }
  }
}

// Through snapshots: every building's city is the plain loop's over the
// viewer's cities of the moment, as cities come, go and change hands; and a
// snapshot that changes no building's type, owner or presence leaves the grid
// and the cities as they were.
TEST(ClientWorldGrid, CitiesFollowTheSnapshots) {
  namespace ci = core::net::city_index;
  const auto& index = data::data::buildings::BUILDING_INDEX();
  const auto type = [&](const char* id) { return static_cast<std::int32_t>(index.at(id)); };
  const auto rec = [&](std::uint32_t id, std::int32_t owner, const char* t, std::int32_t tx,
                       std::int32_t tz) {
    return protocol::BuildingRec{
        .id = id, .type = type(t), .owner = owner, .tx = tx, .tz = tz, .hp = 10, .max_hp = 10, .flags = 1};
  };
  cw::ClientWorld w = fx::world(std::vector<std::string_view>(48, std::string(48, '.')));
  w.add_nodes(
      std::vector<protocol::NodeInfo>{{.id = 60, .kind = 0, .tx = 3, .tz = 41, .size = 1, .rare = -1},
                                      {.id = 61, .kind = 1, .tx = 41, .tz = 41, .size = 2, .rare = -1},
                                      {.id = 62, .kind = 0, .tx = 41, .tz = 41, .size = 1, .rare = -1}});
  double tick = 1;
  const auto apply = [&](protocol::Snapshot s) {
    s.tick = tick++;
    w.apply(std::move(s), tick * 100);
  };
  const auto expect_loop = [&](const std::string& step) {
    std::vector<ci::City> mine;
    for (const cw::CBuilding& b : w.buildings) {
      if (b.type_id == "city" && b.owner == w.me) mine.push_back({b.x, b.z, b.id});
    }
    for (const cw::CBuilding& b : w.buildings) {
      const std::uint32_t want =
          b.type_id == "city" ? b.id : ci::CityIndex::nearest_by_loop(mine, b.x, b.z, b.type_id == "farm");
      EXPECT_EQ(b.city, want) << step << ": building " << b.id;
    }
  };
  protocol::Snapshot first;
  first.b = {rec(20, 0, "city", 4, 4),  rec(21, 0, "city", 30, 4),   rec(22, 1, "city", 16, 30),
             rec(1, 0, "farm", 12, 4),  rec(2, 0, "granary", 17, 4), rec(3, 1, "barracks", 16, 20),
             rec(4, 0, "farm", 20, 10), rec(5, 0, "granary", 40, 40)};
  apply(std::move(first));
  expect_loop("first snapshot");
  ASSERT_EQ(w.buildings.get(3)->city, 20u);

  protocol::Snapshot added;
  added.b = {rec(23, 0, "city", 16, 14)};
  apply(std::move(added));
  expect_loop("a city added");
  EXPECT_EQ(w.buildings.get(3)->city, 23u);

  protocol::Snapshot removed;
  removed.rm = {21};
  apply(std::move(removed));
  expect_loop("a city removed");

  protocol::Snapshot taken;
  taken.b = {rec(23, 1, "city", 16, 14), rec(22, 0, "city", 16, 30)};
  apply(std::move(taken));
  expect_loop("cities changing hands");
  EXPECT_EQ(w.buildings.get(3)->city, 22u);

  // A building that comes over another and over a deposit: painted on top,
  // as a whole rebuild paints it.
  protocol::Snapshot over;
  over.b = {rec(6, 1, "barracks", 40, 41), rec(7, 0, "granary", 2, 40)};
  apply(std::move(over));
  expect_loop("buildings over others");
  cw::ClientWorld whole = w;
  whole.rebuild_building_grid();
  EXPECT_EQ(w.building_grid, whole.building_grid);
  EXPECT_EQ(w.building_grid[41 * 48 + 41], 6u);
  EXPECT_EQ(w.nodes.at(60u).building, 7u);
  EXPECT_EQ(w.nodes.at(61u).building, 6u) << "a deposit under two buildings: the later";
  EXPECT_EQ(w.nodes.at(62u).building, 6u) << "two deposits with one corner";

  // Hit points alone change no grid cell and no city: marks made by hand
  // stay. A new type finds the building's city again, and nothing more.
  w.building_grid[47 * 48 + 47] = 999;
  w.buildings.get_mut(1)->city = 777;
  protocol::Snapshot hurt;
  hurt.b = {rec(3, 1, "barracks", 16, 20)};
  hurt.b->front().hp = 4;
  apply(std::move(hurt));
  EXPECT_EQ(w.buildings.get(3)->hp, 4);
  EXPECT_EQ(w.building_grid[47 * 48 + 47], 999u) << "painted anew for hit points";
  EXPECT_EQ(w.buildings.get(1)->city, 777u) << "cities found anew for hit points";
  protocol::Snapshot retyped;
  retyped.b = {rec(2, 0, "farm", 17, 4)};
  apply(std::move(retyped));
  EXPECT_EQ(w.building_grid[47 * 48 + 47], 999u) << "painted anew for a type";
  EXPECT_EQ(w.buildings.get(1)->city, 777u) << "every city found anew for one building's type";
  EXPECT_EQ(w.buildings.get(2)->city, 0u) << "a farm out of every city's reach";
}

// Random snapshot sequences against a whole rebuild: buildings coming,
// going, changing owner and type, ids sent twice in one snapshot and used
// again later, a few and many of the viewer's cities coming and going at
// once, buildings off the map and with id 0 (refused), nodes coming and
// going, foreign buildings remembered and then dropped by the fog, and full
// snapshots. After each, every building's city is the plain rule's over the
// viewer's cities, and the grid, the cities and the deposits' buildings are
// those of a copy rebuilt whole. Copies taken along the way, kept in a
// growing vector, answer alike once the original is gone.
TEST(ClientWorldGrid, SnapshotsAgreeWithAWholeRebuild) {
  namespace ci = core::net::city_index;
  const auto& index = data::data::buildings::BUILDING_INDEX();
  const std::vector<std::int32_t> types{
      static_cast<std::int32_t>(index.at("city")),     static_cast<std::int32_t>(index.at("city")),
      static_cast<std::int32_t>(index.at("farm")),     static_cast<std::int32_t>(index.at("granary")),
      static_cast<std::int32_t>(index.at("barracks")), static_cast<std::int32_t>(index.at("mine"))};
  const auto city_type = types.front();
  constexpr std::int32_t SIDE = 40;
  const auto expect_whole = [&](const cw::ClientWorld& w, const std::string& step) {
    std::vector<ci::City> mine;
    for (const cw::CBuilding& b : w.buildings) {
      if (b.type_id == "city" && b.owner == w.me) mine.push_back({b.x, b.z, b.id});
    }
    cw::ClientWorld whole = w;
    whole.rebuild_building_grid();
    for (const cw::CBuilding& b : w.buildings) {
      const std::uint32_t want =
          b.type_id == "city" ? b.id : ci::CityIndex::nearest_by_loop(mine, b.x, b.z, b.type_id == "farm");
      ASSERT_EQ(b.city, want) << step << ": building " << b.id;
      ASSERT_EQ(whole.buildings.get(b.id)->city, want) << step << ": rebuilt, building " << b.id;
    }
    ASSERT_EQ(w.building_grid, whole.building_grid) << step;
    for (const auto& [id, node] : w.nodes) ASSERT_EQ(node.building, whole.nodes.at(id).building) << step;
  };
  for (const std::uint64_t seed : {1, 2, 3, 4, 5, 6}) {
    data::util::rng::Rng rng(seed);
    const auto below = [&](std::int32_t n) { return static_cast<std::int32_t>(rng.next() * n); };
    auto w = std::make_unique<cw::ClientWorld>(
        fx::world(fx::start(std::vector<std::string_view>(SIDE, std::string(SIDE, '.')), 3, 0)));
    std::vector<cw::ClientWorld> copies;
    std::uint32_t next_node = 500;
    const auto record = [&](std::uint32_t id, std::int32_t type) {
      return protocol::BuildingRec{.id = id,
                                   .type = type,
                                   .owner = below(3) == 0 ? 1 : 0,
                                   .tx = below(SIDE + 2) - 1,
                                   .tz = below(SIDE + 2) - 1,
                                   .hp = 10,
                                   .max_hp = 10,
                                   .flags = 1};
    };
    for (int step = 0; step < 80; ++step) {
      protocol::Snapshot s;
      s.tick = step + 1;
      s.full = below(15) == 0;
      s.b.emplace();
      // Ids from a small pool, so that they come back; now and then one sent
      // twice, the second time as something else.
      for (std::int32_t n = below(10); n > 0; --n) {
        s.b->push_back(
            record(static_cast<std::uint32_t>(below(90)), types[static_cast<std::size_t>(below(6))]));
        if (below(8) == 0) s.b->push_back(record(s.b->back().id, types[static_cast<std::size_t>(below(6))]));
      }
      if (below(5) == 0) {  // many cities at once: of the viewer, or taken from it
        for (std::int32_t n = 9 + below(8); n > 0; --n) s.b->push_back(record(100 + below(40), city_type));
      }
      if (below(10) == 0) s.b->push_back(record(0, city_type));
      s.rm.emplace();
      for (std::int32_t n = below(6); n > 0; --n) s.rm->push_back(static_cast<std::uint32_t>(below(140)));
      s.ev.emplace();
      for (std::int32_t n = below(3); n > 0; --n)
        s.ev->push_back(protocol::ClientEvent{core::sim::commands::GameEvent{
            core::sim::commands::ev::Death{.id = static_cast<std::uint32_t>(below(140))}}});
      if (below(4) == 0) {
        s.oil = std::vector<protocol::NodeInfo>{{.id = next_node++,
                                                 .kind = below(5),
                                                 .tx = below(SIDE),
                                                 .tz = below(SIDE),
                                                 .size = 2,
                                                 .rare = -1}};
      }
      if (below(12) == 0 && next_node > 500) s.gone = std::vector<std::uint32_t>{next_node - 1};
      w->apply(std::move(s), (step + 1) * 100.0);
      expect_whole(*w, "seed " + std::to_string(seed) + " step " + std::to_string(step));
      if (step % 20 == 7) copies.push_back(*w);
    }
    w.reset();
    for (cw::ClientWorld& copy : copies) {
      protocol::Snapshot s;
      s.tick = copy.tick + 1;
      s.b = std::vector<protocol::BuildingRec>{record(300, types[3]), record(301, city_type)};
      copy.apply(std::move(s), (copy.tick + 1) * 100);
      expect_whole(copy, "a copy, seed " + std::to_string(seed));
    }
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
