// Path requests, goal resolution, goals and distances to entities, work
// release, eviction from footprints and the geography queries, on drawn
// maps.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/sim/game.hpp"
#include "core/tests/game_fixture.hpp"
#include "data/src/util/fatal.hpp"

namespace game_paths_test {

namespace {

namespace game = core::sim::game;
using core::sim::nav::Goal;
using game_fixture::rect;
using game_fixture::World;

// Two islands over a three-tile strait.
const std::vector<std::string_view> STRAIT = {
    "....~~~....",
    "....~~~....",
    "....~~~....",
};

// The same islands forty tiles apart.
const std::vector<std::string_view> OCEAN = {
    "....================================....",
    "....================================....",
};

// 40 x 40 grass with a closed ring of buildings around (16..18, 16..18).
std::vector<std::string> ring_rows() {
  std::vector<std::string> rows(40, std::string(40, '.'));
  for (int i = 15; i <= 19; ++i) {
    rows[15][i] = rows[19][i] = 'B';
    rows[i][15] = rows[i][19] = 'B';
  }
  return rows;
}

TEST(GamePaths, RequestsQueueAUnitOnceWithTheNewestGoal) {
  World w(STRAIT, 1);
  const std::uint32_t foot = w.add_unit(0, "hoplite", 1.5, 1.5);
  const std::uint32_t plane = w.add_unit(0, "fighter", 5.5, 1.5);
  game::Game& g = w.g;

  g.request_path(foot, rect(2, 0, 2, 0));
  g.request_path(foot, rect(3, 2, 3, 2));
  EXPECT_EQ(std::vector<std::uint32_t>(g.path_queue.begin(), g.path_queue.end()),
            std::vector<std::uint32_t>{foot});
  EXPECT_TRUE(g.u(foot).path_pending);
  EXPECT_EQ(g.u(foot).goal, rect(3, 2, 3, 2));

  // An aircraft flies straight to the point and is never queued.
  g.request_path(plane, game::point_goal(9.25, 0.75));
  g.request_path(plane, game::point_goal(8.25, 2.75));
  EXPECT_EQ(g.path_queue.size(), 1u);
  EXPECT_FALSE(g.u(plane).path_pending);
  EXPECT_EQ(g.u(plane).path, (std::vector<double>{8.25, 2.75}));
  EXPECT_EQ(g.u(plane).path_idx, 0u);

  EXPECT_THROW(g.request_path(99, rect(0, 0, 0, 0)), data::util::Fatal);
}

TEST(GamePaths, GoalsAreMadeReachableForTheUnitsOwnArea) {
  struct Case {
    const char* what;
    const std::vector<std::string_view>* map;
    const char* type;
    double x, z;
    Goal goal, want;
  };
  const Goal on_far_island = rect(8, 1, 9, 1);
  const Goal own_point = {.x0 = 3, .z0 = 1, .x1 = 3, .z1 = 1, .px = 3.5, .pz = 1.5, .point = true};
  const Goal water_point = {.x0 = 6, .z0 = 1, .x1 = 6, .z1 = 1, .px = 6.5, .pz = 1.5, .point = true};
  const Case cases[] = {
      {"a reachable tile in the rectangle keeps the goal", &STRAIT, "hoplite", 1.5, 1.5, rect(2, 0, 5, 0),
       rect(2, 0, 5, 0)},
      {"a goal on the other island becomes a point on the unit's own", &STRAIT, "hoplite", 1.5, 1.5,
       on_far_island, own_point},
      {"a point goal aims from its point", &STRAIT, "hoplite", 0.5, 0.5,
       Goal{.x0 = 9, .z0 = 0, .x1 = 9, .z1 = 0, .px = 9.5, .pz = 2.5, .point = true},
       Goal{.x0 = 3, .z0 = 2, .x1 = 3, .z1 = 2, .px = 3.5, .pz = 2.5, .point = true}},
      {"a ship aims at the water nearest the land goal", &STRAIT, "trireme", 4.5, 1.5, on_far_island,
       water_point},
      {"no tile of the own island within 24 keeps the goal", &OCEAN, "hoplite", 1.5, 0.5, rect(37, 0, 38, 1),
       rect(37, 0, 38, 1)},
      {"a unit with no area within 4 keeps the goal", &OCEAN, "hoplite", 20.5, 0.5, rect(1, 0, 1, 0),
       rect(1, 0, 1, 0)},
      {"a rectangle partly off the map is clamped", &STRAIT, "hoplite", 1.5, 1.5, rect(-5, -5, 0, 0),
       rect(-5, -5, 0, 0)},
  };
  for (const Case& c : cases) {
    World w(*c.map, 1);
    const std::uint32_t id = w.add_unit(0, c.type, c.x, c.z);
    EXPECT_EQ(w.g.resolve_goal(id, c.goal), c.want) << c.what;
    EXPECT_EQ(w.g.u(id).x, c.x) << c.what;
  }
}

TEST(GamePaths, AUnitWalledIntoAPocketStepsOutUnlessItsGoalIsInside) {
  const std::vector<std::string> rows = ring_rows();
  const std::vector<std::string_view> map(rows.begin(), rows.end());

  World out(map, 1);
  const std::uint32_t a = out.add_unit(0, "hoplite", 17.5, 17.5);
  EXPECT_EQ(out.g.resolve_goal(a, rect(2, 2, 3, 3)), rect(2, 2, 3, 3));
  const auto& moved = out.g.u(a);
  const bool inside_ring = moved.x > 15 && moved.x < 19 && moved.z > 15 && moved.z < 19;
  EXPECT_FALSE(inside_ring) << moved.x << "," << moved.z;
  EXPECT_EQ(moved.x - static_cast<int>(moved.x), 0.5);

  // A goal corner that is not a number counts as the map's first tile.
  World odd(map, 1);
  const std::uint32_t c = odd.add_unit(0, "hoplite", 17.5, 17.5);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  odd.g.resolve_goal(c, Goal{.x0 = nan, .z0 = nan, .x1 = nan, .z1 = nan, .px = nan, .pz = nan});
  EXPECT_FALSE(odd.g.u(c).x == 17.5 && odd.g.u(c).z == 17.5);

  World in(map, 1);
  const std::uint32_t b = in.add_unit(0, "hoplite", 17.5, 17.5);
  EXPECT_EQ(in.g.resolve_goal(b, rect(16, 16, 16, 16)), rect(16, 16, 16, 16));
  EXPECT_EQ(in.g.u(b).x, 17.5);
  EXPECT_EQ(in.g.u(b).z, 17.5);
}

TEST(GamePaths, EntityGoalsAndDistances) {
  World w(STRAIT, 1);
  const std::uint32_t site = w.add_building(0, "barracks", 0, 0);  // three tiles square
  const std::uint32_t node = w.add_node(8, 1, 2);
  const std::uint32_t unit = w.add_unit(0, "hoplite", 9.25, 0.75);
  game::Game& g = w.g;

  EXPECT_EQ(g.entity_goal(site, 1),
            (Goal{.x0 = -1, .z0 = -1, .x1 = 3, .z1 = 3, .px = 1.5, .pz = 1.5, .point = false}));
  EXPECT_EQ(g.entity_goal(node, 0),
            (Goal{.x0 = 8, .z0 = 1, .x1 = 9, .z1 = 2, .px = 9, .pz = 2, .point = false}));
  EXPECT_EQ(g.entity_goal(unit, 5), game::point_goal(9.25, 0.75));
  EXPECT_THROW(g.entity_goal(999, 0), data::util::Fatal);

  auto& walker = g.um(unit);
  const auto& barracks = *g.ents.get(site);
  struct Case {
    double x, z, want;
  };
  const Case cases[] = {
      {1.2, 2.9, 0},   // inside the footprint
      {-1.0, 1.0, 1},  // one tile west of its west edge, same row
      {4.5, 1.5, 1.5},
      {6.0, 7.0, 5},  // 3 by 4 beyond the corner
  };
  for (const Case& c : cases) {
    walker.x = c.x;
    walker.z = c.z;
    EXPECT_DOUBLE_EQ(game::dist_to(walker, barracks), c.want) << c.x << "," << c.z;
  }

  // Between units: centre distance less the target's radius, never below 0.
  const std::uint32_t other = w.add_unit(0, "hoplite", 1.5, 1.5);
  const double radius = g.u(other).def->radius;
  walker.x = 1.5 + 3;
  walker.z = 1.5 + 4;
  EXPECT_DOUBLE_EQ(game::dist_to(walker, *g.ents.get(other)), 5 - radius);
  walker.x = 1.5;
  walker.z = 1.5;
  EXPECT_EQ(game::dist_to(walker, *g.ents.get(other)), 0);
}

TEST(GamePaths, ReleasingWorkLeavesThePlaceAndTheBuilding) {
  World w(
      {
          "..........",
          "..........",
          "..........",
          "..........",
          "..........",
          "..........",
      },
      1);
  const std::uint32_t site = w.add_building(0, "barracks", 2, 1);
  const std::uint32_t node = w.add_node(8, 0, 1);
  const std::uint32_t worker = w.add_unit(0, "citizen", 3.5, 2.5);
  const std::uint32_t other = w.add_unit(0, "citizen", 3.5, 2.5);
  game::Game& g = w.g;

  g.bm(site).workers = {other, worker, worker};
  g.um(worker).work_id = site;
  g.um(worker).at_work = true;
  g.um(worker).inside = site;
  g.release_work(worker);
  EXPECT_EQ(g.b(site).workers, (std::vector<std::uint32_t>{other, worker}));  // the first entry only
  EXPECT_EQ(g.u(worker).work_id, 0u);
  EXPECT_FALSE(g.u(worker).at_work);
  EXPECT_EQ(g.u(worker).inside, 0u);
  // Put down just beyond the footprint's far edge (rows 1..3), at row 4.
  EXPECT_EQ(g.u(worker).x, 3.5);
  EXPECT_EQ(g.u(worker).z, 4.5);

  // A node as the work place; `inside` naming no building is just cleared.
  g.nm(node).workers = {other};
  g.um(other).work_id = node;
  g.um(other).inside = node;
  g.release_work(other);
  EXPECT_TRUE(g.n(node).workers.empty());
  EXPECT_EQ(g.u(other).inside, 0u);
  EXPECT_EQ(g.u(other).x, 3.5);
  EXPECT_EQ(g.u(other).z, 2.5);
}

TEST(GamePaths, EvictionMovesLandAndSeaUnitsOffAFootprint) {
  World w(
      {
          "~~~~~~~~",
          "~~~~~~~~",
          "........",
          "........",
          "........",
          "........",
          "........",
      },
      1);
  const std::uint32_t walker = w.add_unit(0, "hoplite", 2.5, 4.5);
  const std::uint32_t edge = w.add_unit(0, "hoplite", 4.7, 3.8);  // within 0.2 of the edge
  const std::uint32_t away = w.add_unit(0, "hoplite", 6.5, 6.5);
  const std::uint32_t plane = w.add_unit(0, "fighter", 3.5, 4.5);
  const std::uint32_t ship = w.add_unit(0, "trireme", 3.5, 1.5);
  game::Game& g = w.g;
  g.um(walker).path = std::vector<double>{1, 1};
  g.um(away).path = std::vector<double>{1, 1};

  const std::uint32_t site = w.add_building(0, "barracks", 1.5, 1.8);  // tiles 1..3 by 1..3
  g.evict_units(site);

  auto off_footprint = [&](std::uint32_t id) {
    const auto& u = g.u(id);
    return !(u.x >= 1 && u.x < 4 && u.z >= 1 && u.z < 4);
  };
  EXPECT_TRUE(off_footprint(walker));
  EXPECT_FALSE(g.u(walker).path.has_value());
  EXPECT_TRUE(off_footprint(edge));
  EXPECT_EQ(g.u(away).x, 6.5);
  EXPECT_TRUE(g.u(away).path.has_value());
  EXPECT_EQ(g.u(plane).x, 3.5);
  EXPECT_EQ(g.u(ship).z, 1.5);  // on water the building did not cover
}

TEST(GamePaths, AreasNearAPoint) {
  World w(STRAIT, 1);
  game::Game& g = w.g;
  const std::uint32_t west = g.land_comp_near(1.5, 1.5, 0);
  const std::uint32_t east = g.land_comp_near(9.5, 1.5, 0);
  const std::uint32_t sea = g.sea_near(5.5, 1.5, 0);
  EXPECT_NE(west, 0u);
  EXPECT_NE(east, 0u);
  EXPECT_NE(west, east);
  EXPECT_NE(sea, 0u);

  // From the water, the nearest land within the radius.
  EXPECT_EQ(g.land_comp_near(4.5, 1.5, 1), west);
  EXPECT_EQ(g.land_comp_near(5.5, 1.5, 1), 0u);
  EXPECT_EQ(g.sea_near(2.5, 1.5, 1), 0u);
  EXPECT_EQ(g.sea_near(3.5, 1.5, 1), sea);

  // The land mass looks only at the own tile with radius 0.
  EXPECT_EQ(g.mass_near(5.5, 1.5, 0), 0u);
  EXPECT_NE(g.mass_near(4.5, 1.5, 1), 0u);
  EXPECT_NE(g.mass_near(-3.5, 1.5, 4), 0u);  // from off the map, rings reach it
  EXPECT_EQ(g.mass_near(-3.5, 1.5, 3), 0u);
}

// The label readers of a read-only world (the computer players' view) never
// answer from labels that lag behind the grid: they refuse until the grid is
// refreshed, while the world's own readers refresh first. A read that needs
// no label still answers.
TEST(GamePaths, AReadOnlyWorldRefusesStaleLabelsAndTheWorldsOwnReadersRefresh) {
  World w(std::vector<std::string_view>(3, "..........."), 1);
  game::Game& g = w.g;
  const game::Game& view = g;
  g.nav.refresh_components();
  const std::uint32_t whole = view.land_comp_near(1.5, 1.5, 0);
  ASSERT_NE(whole, 0u);
  EXPECT_EQ(view.land_comp_near(9.5, 1.5, 0), whole);

  const std::uint32_t wall = w.add_building(0, "barracks", 4, 0);  // columns 4..6 of every row
  ASSERT_TRUE(g.nav.labels_stale());
  const struct Row {
    const char* name;
    bool (*read)(const game::Game&, std::uint32_t);
  } refused[] = {
      {"land", [](const game::Game& v, std::uint32_t) { return v.land_comp_near(1.5, 1.5, 0) != 0; }},
      {"land from afar",
       [](const game::Game& v, std::uint32_t) { return v.land_comp_near(5.5, 1.5, 3) != 0; }},
      {"mass", [](const game::Game& v, std::uint32_t) { return v.mass_near(1.5, 1.5, 0) != 0; }},
      {"beside", [](const game::Game& v, std::uint32_t b) { return v.beside_land(b, 1); }},
      {"nearest in a component",
       [](const game::Game& v, std::uint32_t) {
         return v.nav.nearest_passable(core::sim::nav::Domain::land, 1, 2, 5.5, 1.5) >= 0;
       }},
  };
  for (const Row& r : refused) EXPECT_THROW(r.read(view, wall), data::util::Fatal) << r.name;
  // Reads that touch no label: under the wall with no reach, and any
  // passable tile.
  EXPECT_EQ(view.land_comp_near(5.5, 1.5, 0), 0u);
  EXPECT_GE(view.nav.nearest_passable(core::sim::nav::Domain::land, 0, 2, 5.5, 1.5), 0);
  EXPECT_TRUE(g.nav.labels_stale());

  // The world's own reader refreshes and sees the split; the read-only view
  // then agrees with it.
  const std::uint32_t west = g.land_comp_near(1.5, 1.5, 0);
  EXPECT_FALSE(g.nav.labels_stale());
  const std::uint32_t east = view.land_comp_near(9.5, 1.5, 0);
  EXPECT_NE(west, east);
  EXPECT_EQ(view.land_comp_near(1.5, 1.5, 0), west);
  EXPECT_TRUE(view.beside_land(wall, east));
  EXPECT_TRUE(view.beside_land(wall, west));
}

TEST(GamePaths, LandReachability) {
  World w(STRAIT, 1);
  game::Game& g = w.g;
  const std::uint32_t site = w.add_building(0, "barracks", 8, 0);  // leaves the east island's column 7
  const std::uint32_t buoy = w.add_node(5, 1, 1);                  // in the strait
  const std::uint32_t west = w.add_unit(0, "hoplite", 1.5, 1.5);
  const std::uint32_t west_comp = g.land_comp_near(1.5, 1.5, 0);
  const std::uint32_t east_comp = g.land_comp_near(7.5, 1.5, 0);
  ASSERT_NE(west_comp, east_comp);

  EXPECT_TRUE(g.beside_land(site, east_comp));
  EXPECT_FALSE(g.beside_land(site, west_comp));
  EXPECT_FALSE(g.beside_land(buoy, west_comp));  // the ring around it is water
  EXPECT_FALSE(g.beside_land(west, west_comp));  // a unit is never beside land

  EXPECT_TRUE(g.reachable_by_land(west, false, 0, 2.5, 0.5));
  EXPECT_FALSE(g.reachable_by_land(west, false, 0, 7.5, 1.5));
  EXPECT_FALSE(g.reachable_by_land(west, true, site, 0, 0));

  // Far out at sea no land is found within 4: the unit's area is unknown.
  World sea(OCEAN, 1);
  const std::uint32_t adrift = sea.add_unit(0, "hoplite", 20.5, 0.5);
  EXPECT_TRUE(sea.g.reachable_by_land(adrift, false, 0, 38.5, 0.5));
  const std::uint32_t ashore = sea.add_unit(0, "hoplite", 1.5, 0.5);
  EXPECT_FALSE(sea.g.reachable_by_land(ashore, false, 0, 38.5, 0.5));
  EXPECT_TRUE(sea.g.reachable_by_land(ashore, false, 0, 20.5, 0.5));  // no land near the point either
}

}  // namespace

}  // namespace game_paths_test
