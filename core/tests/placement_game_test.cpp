// The placement queries answered by a real world, and the placement rules
// run over it.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/sim/placement.hpp"
#include "core/tests/game_fixture.hpp"
#include "data/src/util/fatal.hpp"

namespace placement_game_test {

namespace {

namespace placement = core::sim::placement;
namespace terrain = data::map::terrain;
namespace ents = core::sim::entities;

// 40 x 24: forest in the middle of the top rows, water along the bottom.
const std::vector<std::string_view> ROWS{
    "........................................", "..................FFFF..................",
    "..................FFFF..................", "........................................",
    "........................................", "........................................",
    "........................................", "........................................",
    "........................................", "........................................",
    "........................................", "........................................",
    "........................................", "........................................",
    "........................................", "........................................",
    "........................................", "........................................",
    "........................................", "........................................",
    "........................................", "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
    "========================================", "========================================",
};

// Fixture world built from ROWS. The tests below treat players 0 and 1 as real and players 2 and
// -1 as unknown. The helpers write straight into g, so a test can reshape the world after a view
// over it already exists.
struct World : game_fixture::World {
  World() : game_fixture::World(ROWS, 2) {}

  // Adds through the fixture, then overwrites built, so a caller can make an unfinished site. The
  // reference comes from g.bm and is the stored entity, which is why tests can set alive or
  // city_id on it afterwards.
  ents::Building& add(std::int32_t owner, std::string_view type, double tx, double tz, bool built = true) {
    ents::Building& b = g.bm(add_building(owner, type, tx, tz));
    b.built = built;
    return b;
  }
  // Sets the kind both on the entity and in g.nav. The nav call takes integer tile coordinates and
  // size, so fractional positions are truncated there (30.7 would register at tile 30), while the
  // entity keeps the double values.
  ents::ResourceNode& node(terrain::NodeKind kind, double tx, double tz, double size) {
    ents::ResourceNode& n = g.nm(add_node(tx, tz, size));
    n.node_kind = kind;
    g.nav.set_node(n.id, kind, static_cast<std::int32_t>(tx), static_cast<std::int32_t>(tz),
                   static_cast<std::int32_t>(size));
    return n;
  }
  // Writes the territory byte row-major at z * w + x and stores owner + 1, so a zero byte stays
  // free for unclaimed ground, which the view reports as -1. For example, own(1, 0, 3) stores 2 at
  // index 3 * 40 + 0 = 120, and at() throws for a cell outside the layer.
  void own(std::int32_t owner, std::size_t x, std::size_t z) {
    g.territory.owner.at(z * g.map.w + x) = static_cast<std::uint8_t>(owner + 1);
  }
};

TEST(PlacementGameView, AnswersFromTheWorld) {
  World w;
  // The view is built before any own or add call and still sees their effects, so it reads the
  // live world on each query.
  const placement::GameView view(w.g);
  w.own(1, 0, 3);
  EXPECT_EQ(view.territory_owner(0.5, 3.5), 1);
  EXPECT_EQ(view.territory_owner(-0.5, 3.5), -1);  // not column 0's owner
  // Column 40 is one past the last column of the 40-wide map.
  EXPECT_EQ(view.territory_owner(40, 3.5), -1);
  EXPECT_EQ(view.territory_owner(1.5, 3.5), -1);  // unclaimed

  const ents::Building& barracks = w.add(0, "barracks", 10, 10);
  ents::Building& gone = w.add(1, "barracks", 20, 10);
  gone.alive = false;
  // The barracks added at (10, 10) covers tile (11, 12); 11.7 falls on column 11, so the query
  // yields its id.
  EXPECT_EQ(view.building_on_tile(11.7, 12), std::optional<std::int32_t>(barracks.id));
  // An empty tile inside the map answers 0, not nullopt; nullopt is kept for points off the map,
  // as the next two lines check.
  EXPECT_EQ(view.building_on_tile(5, 5), std::optional<std::int32_t>(0));
  EXPECT_EQ(view.building_on_tile(-1, 5), std::nullopt);
  EXPECT_EQ(view.building_on_tile(40, 5), std::nullopt);
  EXPECT_EQ(view.building_type_at(12, 12), std::optional<std::string_view>("barracks"));
  EXPECT_EQ(view.building_type_at(21, 11), std::nullopt);  // a dead building's tile
  EXPECT_EQ(view.building_type_at(5, 5), std::nullopt);

  const ents::ResourceNode& metal = w.node(terrain::NodeKind::metal, 30, 5, 2);
  ents::ResourceNode& oil = w.node(terrain::NodeKind::oil, 34, 5, 2);
  oil.building_id = barracks.id;  // as if a deposit building stood on it
  // The node at (30, 5) with size 2 covers tiles 30..31 by 5..6, so (31, 6) is on it and (29, 6)
  // is the empty neighbour, answering 0.
  EXPECT_EQ(view.node_on_tile(31, 6), static_cast<std::int32_t>(metal.id));
  EXPECT_EQ(view.node_on_tile(29, 6), 0);
  EXPECT_EQ(view.node_kind_of(static_cast<std::int32_t>(oil.id)), terrain::NodeKind::oil);
  // Zero, a negative id, a building's id and an id never issued all give no kind; only node ids
  // yield one.
  for (const std::int32_t id : {0, -1, static_cast<std::int32_t>(barracks.id), 999})
    EXPECT_EQ(view.node_kind_of(id), std::nullopt) << id;
  // Nodes are listed in creation order. A free node has building_id 0, and the oil node carries
  // the id of the building tied to it.
  const auto nodes = view.node_list();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].id, metal.id);
  EXPECT_EQ(nodes[0].building_id, 0u);
  EXPECT_EQ(nodes[1].id, oil.id);
  EXPECT_EQ(nodes[1].building_id, barracks.id);
  EXPECT_EQ(nodes[1].kind, terrain::NodeKind::oil);
  EXPECT_EQ(std::pair(nodes[1].tx, nodes[1].size), std::pair(34.0, 2.0));
}

TEST(PlacementGameView, CountsCitiesWondersAndCamps) {
  World w;
  const placement::GameView view(w.g);
  // An unfinished city of player 1, added first so that it comes first in city_list.
  const ents::Building& raw = w.add(1, "city", 25, 10, false);
  const ents::Building& city = w.add(0, "city", 4, 10);
  // Farms are tied to cities by city_id whatever their owner. The player 1 farm counts toward
  // player 0's city, and one player 0 farm counts toward player 1's unfinished city.
  w.add(0, "farm", 10, 10, false).city_id = city.id;
  w.add(1, "farm", 10, 14).city_id = city.id;
  w.add(0, "farm", 14, 14).city_id = raw.id;
  // This wonder is unfinished, so it stays free until a finished pyramids of any player appears
  // below.
  w.add(0, "pyramids", 30, 2, false);
  ents::Building& camp = w.add(1, "woodcutter", 17, 4, false);
  // A dead camp is left out of camp_list, so only the unfinished woodcutter above is listed.
  w.add(0, "woodcutter", 23, 4).alive = false;

  const auto cities = view.city_list();
  ASSERT_EQ(cities.size(), 2u);
  EXPECT_EQ(cities[0].id, raw.id);  // the world's building order
  EXPECT_FALSE(cities[0].built);
  EXPECT_EQ(std::pair(cities[0].x, cities[0].z), std::pair(raw.x, raw.z));
  EXPECT_EQ(cities[1].owner, 0);
  EXPECT_TRUE(cities[1].built);

  EXPECT_EQ(view.count_owned(0, "farm"), 2);  // the unfinished one too
  EXPECT_EQ(view.count_owned(1, "city"), 1);
  EXPECT_EQ(view.count_in_city(city.id, "farm"), 2);
  EXPECT_EQ(view.count_in_city(raw.id, "farm"), 1);
  EXPECT_EQ(view.count_in_city(city.id, "barracks"), 0);

  EXPECT_FALSE(view.wonder_taken("pyramids"));  // only under construction
  w.add(1, "pyramids", 30, 16);
  EXPECT_TRUE(view.wonder_taken("pyramids"));

  const auto camps = view.camp_list();
  ASSERT_EQ(camps.size(), 1u);  // standing camps, finished or not
  EXPECT_EQ(camps[0].id, static_cast<double>(camp.id));
  EXPECT_EQ(std::pair(camps[0].x, camps[0].z), std::pair(camp.x, camp.z));

  // A bare id that names no building in the world's list makes the view fail with
  // data::util::Fatal rather than skip it.
  w.g.buildings.push_back(999);
  EXPECT_THROW(view.city_list(), data::util::Fatal);
  w.g.nodes.push_back(998);
  // Written as try/catch instead of EXPECT_THROW so that the message naming the missing node can
  // be checked.
  try {
    view.node_list();
    ADD_FAILURE() << "a node id naming nothing was listed";
  } catch (const data::util::Fatal& e) {
    EXPECT_EQ(std::string(e.what()), "no node 998");
  }
}

// Two cities claim their ground through the world's own territory pass; the
// rules then answer from that territory, the grid and the entity store.
struct Claimed : World {
  // Ids of player 0's city and of the metal node, kept for the assertions on a snapped mine.
  std::uint32_t home = 0;
  std::uint32_t metal = 0;
  Claimed() {
    home = add(0, "city", 4, 6).id;
    add(1, "city", 30, 6);
    metal = node(terrain::NodeKind::metal, 9, 12, 2).id;
    // Territory is recomputed only after both cities exist, so their claims are in the territory
    // layer before any rule reads it.
    g.recompute_territory();
  }
};

TEST(PlacementGameView, RulesOverTheWorld) {
  Claimed w;
  // Standing barracks that the street-gap case below sits beside.
  w.add(0, "barracks", 11, 6);
  ASSERT_EQ(w.g.territory_owner(6, 8), 0);
  ASSERT_EQ(w.g.territory_owner(32, 8), 1);
  // Age 1 and a limit of 2 cities; check_placement takes these from this context, not from the
  // world's player records.
  const placement::PlacementContext ctx{.age = 1, .city_limit = 2, .farms_per_city = 5, .player = 0};
  struct Case {
    std::string what;
    std::string type;
    double x, z;
    std::optional<std::string> reason;  // none: accepted
    // Expected origin, checked only for accepted cases.
    double tx = 0, tz = 0;
  };
  // Every case runs against the same world. The accepted barracks at (7.5, 12.5) has a 3-tile
  // footprint whose origin is the point less 1.5 on each axis, giving (6, 11).
  const std::vector<Case> cases{
      {"in its own territory", "barracks", 7.5, 12.5, std::nullopt, 6, 11},
      {"in the other city's territory", "barracks", 28.5, 12.5, "Must be inside your territory"},
      {"out in unclaimed land", "barracks", 18.5, 18.5, "Must be inside your territory"},
      {"beside the standing barracks", "barracks", 15.5, 7.5,
       "Too close to another building: leave room for a street"},
      {"at the map's edge", "barracks", 1.5, 10.5, "Out of bounds"},
      {"over the shore", "barracks", 10.5, 20.5, "Cannot build on water"},
      {"a second city too close", "city", 14, 14, "Too close to another city"},
      {"snapping onto the metal", "mine", 9.5, 15.2, std::nullopt, 9, 12},
      {"a later age's building", "oil_well", 9.5, 15, "Requires the Industrial Age"},
  };
  for (const Case& c : cases) {
    const placement::PlacementResult r =
        placement::check_placement(placement::GameView(w.g), ctx, c.type, c.x, c.z);
    EXPECT_EQ(r.reason, c.reason) << c.what;
    EXPECT_EQ(r.ok, !c.reason) << c.what;
    if (!c.reason) {
      EXPECT_EQ(std::pair(r.tx, r.tz), std::pair(c.tx, c.tz)) << c.what;
    }
  }
  // A snapped mine also reports the node it sits on and the city it belongs to, here player 0's
  // only city.
  const auto mine = placement::check_placement(placement::GameView(w.g), ctx, "mine", 9.5, 15.2);
  EXPECT_EQ(mine.node, w.metal);
  EXPECT_EQ(mine.city, w.home);
}

TEST(PlacementGameView, PlaceForUsesThePlayersOwnState) {
  Claimed w;
  // place_for returns only the origin on acceptance and nullopt on any refusal, dropping the
  // reason.
  EXPECT_EQ(placement::place_for(w.g, 0, "barracks", 7.5, 12.5), std::pair(6.0, 11.0));
  EXPECT_EQ(placement::place_for(w.g, 1, "barracks", 7.5, 12.5), std::nullopt);  // not its territory
  EXPECT_EQ(placement::place_for(w.g, 0, "oil_well", 9.5, 15), std::nullopt);    // age 1
  // Raising the stored age to 6 lifts the oil well's age refusal, so place_for reads the player
  // record at each call.
  w.g.players[0].age = 6;
  w.node(terrain::NodeKind::oil, 6, 15, 2);
  // The point (7, 16) is the centre of the new 2-tile oil node, so it snaps to the node's origin
  // (6, 15).
  EXPECT_EQ(placement::place_for(w.g, 0, "oil_well", 7, 16), std::pair(6.0, 15.0));
  // The player's city limit counts as at least 1.
  w.g.players[0].mods.city_limit = 0;
  EXPECT_EQ(placement::place_for(w.g, 0, "city", 20, 18), std::nullopt);  // it has its one city
  // Handing the home city to player 1 leaves player 0 with none, so the same site now passes the
  // city limit.
  w.g.bm(w.home).owner = 1;
  EXPECT_EQ(placement::place_for(w.g, 0, "city", 20, 18), std::pair(18.0, 16.0));
  // Player ids outside 0 and 1 fail with Fatal instead of being refused.
  EXPECT_THROW(placement::place_for(w.g, 2, "barracks", 7.5, 12.5), data::util::Fatal);
  EXPECT_THROW(placement::place_for(w.g, -1, "barracks", 7.5, 12.5), data::util::Fatal);
}

}  // namespace

}  // namespace placement_game_test
