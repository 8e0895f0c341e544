/*
 * Tests how the game turns buildings into territory. Each building's claim radius is derived from
 * its type, its definition, the owner's territory modifier, its tier, its capital flag and the
 * temples linked to it. The buildings that count as claim sources are recomputed into a tile grid
 * with per-player counts and a lookup by position. Claimed tiles are then explored into the vision
 * grid of the owner's team, either from the change log since the last pass or over the whole map
 * once the log no longer reaches back. The World below seats players on chosen teams on a 40 by 40
 * grass map and places buildings directly, optionally unbuilt or with a replaced definition.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/sim/game.hpp"
#include "core/tests/game_fixture.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/util/fatal.hpp"

namespace game_territory_test {

namespace {

namespace game = core::sim::game;
namespace entities = core::sim::entities;
namespace vision = core::sim::vision;
namespace types = data::data::types;

// Side of the square map in tiles, and also the row width that seen uses to index a vision grid.
constexpr std::size_t SIZE = 40;

const std::vector<std::string> GRASS(SIZE, std::string(SIZE, '.'));

// A world of grass with one player per entry of `teams` (their team numbers).
struct World : game_fixture::World {
  // Player i is given team teams[i], and the number of players is the vector's length.
  explicit World(const std::vector<std::int32_t>& teams)
      : game_fixture::World(std::vector<std::string_view>(GRASS.begin(), GRASS.end()), teams.size()) {
    for (std::size_t i = 0; i < teams.size(); ++i) g.players[i].team = teams[i];
  }
  // A building of the type, or of the given definition in its place.
  entities::Building& add(std::string_view type, std::int32_t owner, double tx, double tz, bool built = true,
                          const types::BuildingDef* def = nullptr) {
    entities::Building& b = g.bm(add_building(owner, type, tx, tz));
    b.built = built;
    // With a null def, the building keeps the definition that add_building gave its type.
    if (def != nullptr) b.def = def;
    return b;
  }
  void add_grid(std::int32_t team) { g.vision.insert({team, vision::VisionGrid(SIZE, SIZE, false)}); }
  // The coordinates are truncated to a tile and indexed row by row as z * SIZE + x; at() throws
  // for a team without a grid or for a cell off the grid.
  std::uint8_t seen(std::int32_t team, double x, double z) {
    return g.vision.at(team).data.at(static_cast<std::size_t>(z) * SIZE + static_cast<std::size_t>(x));
  }
};

// The expected radii start from 10 for a plain city, and one finished own temple adds 2 (19
// against 17). The fort cases fit 8 plus half the modifier rounded down: 3 gives 9 and 1 gives 8.
TEST(TerritoryRadius, CitiesFortsAndOthers) {
  types::BuildingDef short_city = data::data::buildings::building_def("city");
  short_city.territory = 6;
  types::BuildingDef bare_fort = data::data::buildings::building_def("fort");
  bare_fort.territory.reset();
  struct Case {
    std::string what;
    std::string type;
    const types::BuildingDef* def;
    double mod;
    bool capital;
    std::uint64_t tier;
    std::string temple;  // "", "own", "other city", "other owner", "unbuilt"
    double want;
  };
  const std::vector<Case> cases{
      {"tier-2 capital with a temple", "city", nullptr, 1, true, 2, "own", 19},
      {"the definition's value replaces 10", "city", &short_city, 1, true, 2, "own", 15},
      {"small city", "city", nullptr, 0, false, 0, "", 10},
      {"temple of another city", "city", nullptr, 1, true, 2, "other city", 17},
      {"temple of another owner", "city", nullptr, 1, true, 2, "other owner", 17},
      {"temple still being built", "city", nullptr, 1, true, 2, "unbuilt", 17},
      {"two temples add 2 once", "city", nullptr, 0, false, 1, "two", 14},
      {"fort without a definition value", "fort", &bare_fort, 3, false, 0, "", 9},
      {"fort, modifier halved down", "fort", nullptr, 1, false, 0, "", 8},
      {"other buildings ignore the modifier", "farm", nullptr, 5, false, 0, "", 0},
  };
  for (const Case& c : cases) {
    // Each case builds a fresh world, so no temple or modifier carries over from one case to the
    // next.
    World w({0, 1});
    w.g.players[0].mods.territory = c.mod;
    entities::Building& b = w.add(c.type, 0, 10, 10, true, c.def);
    b.capital = c.capital;
    b.tier = c.tier;
    const std::uint32_t id = b.id;
    // A second city of the same owner far away gives the "other city" temple something else to
    // belong to.
    const std::uint32_t other_city = w.add("city", 0, 30, 30).id;
    auto temple = [&](std::int32_t owner, std::uint32_t city, bool built) {
      // The temple stands four tiles from the building and links to a city through city_id; each
      // case varies its owner, its link and its built flag.
      w.add("temple", owner, 14, 10, built).city_id = city;
    };
    if (c.temple == "own") temple(0, id, true);
    if (c.temple == "other city") temple(0, other_city, true);
    if (c.temple == "other owner") temple(1, id, true);
    if (c.temple == "unbuilt") temple(0, id, false);
    if (c.temple == "two") temple(0, id, true), temple(0, id, true);
    EXPECT_EQ(w.g.territory_radius(id), c.want) << c.what;
  }
}

// Tier 3 and owner slot 4 (with a single player) each raise Fatal, and so does an unknown id,
// whose message names the building.
TEST(TerritoryRadius, BrokenRecordsAreFatal) {
  World w({0});
  const std::uint32_t city = w.add("city", 0, 10, 10).id;
  w.g.bm(city).tier = 3;
  EXPECT_THROW(w.g.territory_radius(city), data::util::Fatal);
  w.g.bm(city).tier = 0;
  w.g.bm(city).owner = 4;
  EXPECT_THROW(w.g.territory_radius(city), data::util::Fatal);
  try {
    w.g.territory_radius(99);
    ADD_FAILURE() << "no error";
  } catch (const data::util::Fatal& e) {
    EXPECT_STREQ(e.what(), "no building 99");
  }
}

// Only the living, finished city and fort of the living player 0 count, in the order they were
// placed; the city carries weight 0.05 and the fort 0.
TEST(TerritorySources, OnlyFinishedLivingClaimsOfLivingPlayers) {
  World w({0, 1});
  const std::uint32_t city = w.add("city", 0, 4, 4).id;
  const std::uint32_t fort = w.add("fort", 0, 20, 4).id;
  w.add("farm", 0, 12, 12);                // no claim in its definition
  w.add("fort", 0, 4, 20, false);          // being built
  w.add("fort", 0, 12, 20).alive = false;  // dead
  w.add("city", 1, 30, 30);                // its player is out
  w.g.players[1].alive = false;
  const auto sources = w.g.territory_sources();
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].id, city);
  EXPECT_EQ(sources[0].owner, 0);
  EXPECT_EQ(sources[0].x, w.g.b(city).x);
  EXPECT_EQ(sources[0].z, w.g.b(city).z);
  // 10 and 8 match the small city and the fort with modifier 1 in the radius cases above.
  EXPECT_EQ(sources[0].radius, 10);
  EXPECT_EQ(sources[0].weight, 0.05);
  EXPECT_EQ(sources[1].id, fort);
  EXPECT_EQ(sources[1].radius, 8);
  EXPECT_EQ(sources[1].weight, 0);
}

TEST(TerritoryTiles, RecomputeCountsAndOwnerLookup) {
  World w({0, 1, 2});
  const entities::Building& city = w.add("city", 1, 10, 10);
  const double cx = city.x, cz = city.z;
  // Player 1's single city stands at tile (10, 10); a radius-10 circle covers about 314 tiles,
  // which is why the count is above 300.
  w.g.recompute_territory();
  EXPECT_FALSE(w.g.territory.dirty);
  EXPECT_GT(w.g.players[1].territory_tiles, 300);
  EXPECT_EQ(w.g.players[1].territory_tiles, w.g.territory.counts.at(1));
  EXPECT_EQ(w.g.players[0].territory_tiles, 0);
  EXPECT_EQ(w.g.players[2].territory_tiles, 0);  // beyond the counted slots

  const double edge = static_cast<double>(SIZE);
  struct Case {
    double x, z;
    std::int32_t want;
  };
  // A point 9.4 tiles from the centre is still claimed, while points on or past the map's edges,
  // negative coordinates, NaN and a far corner all give -1.
  const std::vector<Case> cases{
      {cx, cz, 1},    {cx + 9.4, cz, 1}, {0, 0, -1},    {edge, cz, -1},        {cx, edge, -1},
      {-0.1, cz, -1}, {NAN, cz, -1},     {cx, NAN, -1}, {edge - 0.01, 39, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(w.g.territory_owner(c.x, c.z), c.want) << c.x << ", " << c.z;
}

TEST(ExploreTerritory, NewClaimsAreExploredForTheOwnersTeam) {
  // Slots 0 and 1 share team 5; slot 2 is team 6; slot 3's team 9 has no grid.
  World w({5, 5, 6, 9});
  w.add_grid(5);
  w.add_grid(6);
  w.add("city", 1, 10, 10);
  w.add("city", 3, 30, 30);
  w.g.recompute_territory();
  w.g.explore_territory();
  // explored_territory records the territory version the pass caught up to.
  EXPECT_EQ(w.g.explored_territory, w.g.territory.version);
  EXPECT_EQ(w.seen(5, 10, 10), 1);  // claimed, though no unit saw it
  EXPECT_EQ(w.seen(5, 10, 19), 1);  // the claim's edge
  EXPECT_EQ(w.seen(5, 10, 22), 0);  // beyond it
  EXPECT_EQ(w.seen(6, 10, 10), 0);  // another team
  EXPECT_EQ(w.seen(5, 30, 30), 0);  // a team without a grid explores nothing
  EXPECT_EQ(w.seen(6, 30, 30), 0);
}

// A claim made and lost between two passes leaves player 0's grid dark; only the claim still
// standing at the pass, player 1's, is explored.
TEST(ExploreTerritory, TilesLostAgainBeforeThePassStayDark) {
  World w({0, 1});
  w.add_grid(0);
  w.add_grid(1);
  w.g.recompute_territory();
  w.g.explore_territory();  // nothing claimed yet
  entities::Building& first = w.add("city", 0, 10, 10);
  w.g.recompute_territory();
  first.alive = false;
  w.add("city", 1, 10, 10);
  w.g.recompute_territory();
  w.g.explore_territory();
  EXPECT_EQ(w.seen(0, 10, 10), 0);
  EXPECT_EQ(w.seen(1, 10, 10), 1);
}

TEST(ExploreTerritory, WholeMapWhenTheLogNoLongerReaches) {
  World w({0});
  w.add_grid(0);
  entities::Building& city = w.add("city", 0, 4, 4);
  // More versions than the change log keeps: the pass falls back to the
  // whole map's runs.
  for (int i = 0; i < 140; ++i) {
    // Moving the city one tile back and forth changes its claim on every recompute.
    city.tx = city.x = 4 + (i % 2);
    w.g.recompute_territory();
  }
  ASSERT_FALSE(w.g.territory.changes_since(-1).has_value());
  w.g.explore_territory();
  EXPECT_EQ(w.seen(0, 4, 4), 1);
  EXPECT_EQ(w.seen(0, 4, 13), 1);
  // The city at (4, 4) claims up to z 13 but not the far corner.
  EXPECT_EQ(w.seen(0, 30, 30), 0);
}

}  // namespace

}  // namespace game_territory_test
