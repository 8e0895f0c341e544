// Building placement rules over a small world of the placement queries: one
// table of sites and their outcomes, plus the helpers the rules share.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/sim/placement.hpp"

namespace placement_test {

namespace {

namespace placement = core::sim::placement;
namespace terrain = data::map::terrain;
using placement::PlacementContext;
using placement::PlacementResult;

// One building as the test world stores it: tx, tz is the top-left tile, size is the side of a
// square footprint, and city_id 0 means no city. The defaults put a finished size-1 building of
// player 0 on tile (0, 0), which the limit cases use when position does not matter.
struct TestBuilding {
  std::uint32_t id = 0;
  std::string typ;
  std::int32_t owner = 0;
  double tx = 0, tz = 0, size = 1;
  bool built = true;
  std::uint32_t city_id = 0;
  bool alive = true;
};

// A 30 x 30 grass map, all of it player 0's territory, answering the queries
// by the same contracts as the simulation world.
class TestWorld {
 public:
  // Side of the square map; every layer below holds N * N cells in row-major order.
  static constexpr std::size_t N = 30;
  // Starts as all grass and all player 0's territory, with no building or node on any tile, so
  // each case writes only its differences.
  TestWorld() {
    map_.w = map_.h = N;
    map_.tiles.assign(N * N, terrain::TILE_GRASS);
    territory_.assign(N * N, 0);
    bld_.assign(N * N, 0);
    node_.assign(N * N, 0);
  }

  // Paints the inclusive rectangle x0..x1 by z0..z1 with a tile code, skipping cells outside the
  // map.
  void tiles(std::uint8_t code, int x0, int z0, int x1, int z1) { each(x0, z0, x1, z1, map_.tiles, code); }
  // Same rectangle rule for the territory layer; -1 marks unclaimed ground, and other values are
  // player ids.
  void territory(std::int32_t owner, int x0, int z0, int x1, int z1) {
    each(x0, z0, x1, z1, territory_, owner);
  }
  // Takes the next id from the counter shared with nodes, then stamps it over size x size tiles
  // from the truncated origin. A later building overwrites an earlier one's tiles, and a building
  // flagged dead stays stamped; building_type_at filters those out instead.
  std::uint32_t building(TestBuilding b) {
    b.id = next_id_++;
    const int s = static_cast<int>(b.size);
    each(static_cast<int>(b.tx), static_cast<int>(b.tz), static_cast<int>(b.tx) + s - 1,
         static_cast<int>(b.tz) + s - 1, bld_, static_cast<std::int32_t>(b.id));
    buildings_.push_back(b);
    return b.id;
  }
  // Uses the same counter as buildings, so after home_city the first node gets id 2. A non-zero
  // building_id marks a node that already carries a building.
  std::uint32_t node(terrain::NodeKind kind, double tx, double tz, double size,
                     std::uint32_t building_id = 0) {
    const std::uint32_t id = next_id_++;
    const int s = static_cast<int>(size);
    each(static_cast<int>(tx), static_cast<int>(tz), static_cast<int>(tx) + s - 1,
         static_cast<int>(tz) + s - 1, node_, static_cast<std::int32_t>(id));
    nodes_.push_back({.tx = tx,
                      .tz = tz,
                      .size = size,
                      .id = id,
                      .building_id = building_id,
                      .kind = kind,
                      .alive = true});
    return id;
  }

  const terrain::GameMap& map() const { return map_; }
  // Bounds are tested on the raw doubles before truncation, so -0.5 gives -1 rather than column
  // 0's owner, as in the game view.
  std::int32_t territory_owner(double x, double z) const {
    if (x < 0 || z < 0 || x >= N || z >= N) return -1;
    return territory_[static_cast<std::size_t>(z) * N + static_cast<std::size_t>(x)];
  }
  // Truncates toward zero first, so 11.7 reads column 11. An empty tile inside the map answers 0,
  // while a point off the map answers nullopt.
  std::optional<std::int32_t> building_on_tile(double tx, double tz) const {
    const double x = std::trunc(tx), z = std::trunc(tz);
    if (x < 0 || z < 0 || x >= N || z >= N) return std::nullopt;
    return bld_[static_cast<std::size_t>(z) * N + static_cast<std::size_t>(x)];
  }
  // Looks the tile's id up among the buildings and returns a type only for a live one. An empty
  // tile's 0 matches no building, since ids start at 1.
  std::optional<std::string_view> building_type_at(double tx, double tz) const {
    const auto id = building_on_tile(tx, tz);
    for (const auto& b : buildings_) {
      if (id && b.id == static_cast<std::uint32_t>(*id) && b.alive) return std::string_view(b.typ);
    }
    return std::nullopt;
  }
  std::int32_t node_on_tile(double tx, double tz) const {
    return node_[static_cast<std::size_t>(tz) * N + static_cast<std::size_t>(tx)];
  }
  // Only positive ids can match, so 0 and negatives give nullopt. A building's id finds nothing,
  // because buildings and nodes draw distinct ids from one counter.
  std::optional<terrain::NodeKind> node_kind_of(std::int32_t id) const {
    for (const auto& n : nodes_) {
      if (id > 0 && n.id == static_cast<std::uint32_t>(id)) return n.kind;
    }
    return std::nullopt;
  }
  std::vector<placement::PlacementNode> node_list() const { return nodes_; }
  // Lists every city of any owner, finished or not, with its centre at origin plus half the size;
  // for home_city, 20 + 4 / 2 gives (22, 22).
  std::vector<placement::PlacementCity> city_list() const {
    std::vector<placement::PlacementCity> out;
    for (const auto& b : buildings_) {
      if (b.typ == "city")
        out.push_back(
            {.x = b.tx + b.size / 2, .z = b.tz + b.size / 2, .id = b.id, .owner = b.owner, .built = b.built});
    }
    return out;
  }
  // Sums bool matches into a double. Unfinished buildings count too, so the unfinished senate in
  // the limit case already fills the limit.
  double count_owned(std::int32_t player, std::string_view type) const {
    double n = 0;
    for (const auto& b : buildings_) n += b.owner == player && b.typ == type;
    return n;
  }
  // Matches by city_id alone, without looking at the owner.
  double count_in_city(std::uint32_t city, std::string_view type) const {
    double n = 0;
    for (const auto& b : buildings_) n += b.city_id == city && b.typ == type;
    return n;
  }
  // Only a finished building of the type counts, whoever owns it.
  bool wonder_taken(std::string_view type) const {
    for (const auto& b : buildings_) {
      if (b.typ == type && b.built) return true;
    }
    return false;
  }
  // This world has no camps, so rules over camps always see an empty list.
  std::vector<core::sim::depletion::Camp> camp_list() const { return {}; }

 private:
  // Writes v into every in-map cell of the inclusive rectangle; a reversed rectangle with x1 < x0
  // writes nothing.
  template <class T, class V>
  static void each(int x0, int z0, int x1, int z1, std::vector<T>& layer, V v) {
    for (int z = z0; z <= z1; ++z) {
      for (int x = x0; x <= x1; ++x) {
        if (x >= 0 && z >= 0 && x < static_cast<int>(N) && z < static_cast<int>(N))
          layer[static_cast<std::size_t>(z) * N + static_cast<std::size_t>(x)] = static_cast<T>(v);
      }
    }
  }
  terrain::GameMap map_;
  // Per-tile layers holding the territory owner, the id of the building on the tile, and the id of
  // the node on the tile; 0 means none in the last two.
  std::vector<std::int32_t> territory_, bld_, node_;
  std::vector<TestBuilding> buildings_;
  std::vector<placement::PlacementNode> nodes_;
  // Starts at 1 so that 0 stays free to mean no building, no node or no city.
  std::uint32_t next_id_ = 1;
};

// Checked at compile time, so check_placement can take this world in place of the game view.
static_assert(placement::PlacementWorld<TestWorld>);

// Default context: age 8, past the Industrial Age that gates the oil well, with a limit of three
// cities and five farms per city.
const PlacementContext PLAYER{
    .camp = std::nullopt, .age = 8, .city_limit = 3, .farms_per_city = 5, .player = 0};
// Serves both as a placement point and as a camp position that is no number.
const double NaN = std::numeric_limits<double>::quiet_NaN();

PlacementContext at_age(double age) {
  PlacementContext c = PLAYER;
  c.age = age;
  return c;
}

// Player 0's finished city, id 1, on tiles 20..23 (centre 22, 22).
std::uint32_t home_city(TestWorld& w) { return w.building({.typ = "city", .tx = 20, .tz = 20, .size = 4}); }

// Context of a rising's camp with headquarters at (x, z), for player 5 with parent 1 and no
// headquarters owner. The world gives player 5 no territory, so camp sites rest on the parent's
// land and on unclaimed land.
PlacementContext camp_ctx(double x, double z) {
  return {.camp = placement::CampSite{.x = x, .z = z, .parent = 1, .hq_owner = -1},
          .age = 8,
          .city_limit = 1,
          .farms_per_city = 5,
          .player = 5};
}

// One row of the table. The setup function shapes a fresh world, then every field of the result is
// compared, so tx, tz, node and city are expected even for refusals. The defaults expect
// acceptance, origin (0, 0), and no node or city.
struct Case {
  const char* what;
  std::function<void(TestWorld&)> setup;
  PlacementContext ctx = PLAYER;
  std::string type;
  double x = 0, z = 0;
  std::optional<std::string> reason = std::nullopt;  // none: accepted
  double tx = 0, tz = 0;
  std::uint32_t node = 0, city = 0;
};

// The reasons in the table follow the order of the rules: a site is refused by the first rule that
// fails, and its origin is still reported. An unknown type has no size, so its origin is the point
// itself.
TEST(Placement, DecidesEverySiteByTheFirstRuleThatRefuses) {
  const auto none = [](TestWorld&) {};
  // Marks the whole map unclaimed.
  const auto unclaimed = [](TestWorld& w) { w.territory(-1, 0, 0, 29, 29); };
  const auto with_city = [](TestWorld& w) { home_city(w); };
  // Home city with id 1, plus a 3-tile metal node with id 2 on tiles 10..12.
  const auto metal_at_10 = [](TestWorld& w) {
    home_city(w);
    w.node(terrain::NodeKind::metal, 10, 10, 3);  // id 2, centre (11.5, 11.5)
  };
  // Origins are the point less half the size, rounded. A size-3 barracks at 10 gives 8.5, which
  // rounds to 9. An origin of 0, or tx + size reaching W, breaks the one-tile border.
  const std::vector<Case> cases = {
      {.what = "unknown type",
       .setup = none,
       .type = "castle",
       .x = 10,
       .z = 10,
       .reason = "Unknown building",
       .tx = 10,
       .tz = 10},
      {.what = "age",
       .setup = none,
       .ctx = at_age(5),
       .type = "oil_well",
       .x = 10,
       .z = 10,
       .reason = "Requires the Industrial Age",
       .tx = 9,
       .tz = 9},
      {.what = "size 3 at (10, 10) has origin (9, 9)",
       .setup = with_city,
       .type = "barracks",
       .x = 10,
       .z = 10,
       .tx = 9,
       .tz = 9,
       .city = 1},
      {.what = "no own city: city 0", .setup = none, .type = "barracks", .x = 10, .z = 10, .tx = 9, .tz = 9},
      // Bounds: a one-tile border stays free.
      {.what = "tx 1", .setup = none, .type = "barracks", .x = 2.5, .z = 10, .tx = 1, .tz = 9},
      {.what = "tx 0",
       .setup = none,
       .type = "barracks",
       .x = 1.5,
       .z = 10,
       .reason = "Out of bounds",
       .tz = 9},
      {.what = "tx + size = W - 1", .setup = none, .type = "barracks", .x = 27.5, .z = 10, .tx = 26, .tz = 9},
      {.what = "tx + size = W",
       .setup = none,
       .type = "barracks",
       .x = 28.5,
       .z = 10,
       .reason = "Out of bounds",
       .tx = 27,
       .tz = 9},
      {.what = "a point that is no number",
       .setup = none,
       .type = "barracks",
       .x = NaN,
       .z = 10,
       .reason = "Out of bounds",
       .tx = NaN,
       .tz = 9},
      // Ground under the footprint.
      {.what = "building",
       .setup = [](TestWorld& w) { w.building({.typ = "library", .tx = 11, .tz = 11, .size = 1}); },
       .type = "barracks",
       .x = 10,
       .z = 10,
       .reason = "Blocked by a building",
       .tx = 9,
       .tz = 9},
      {.what = "oil before age 6",
       .setup = [](TestWorld& w) { w.node(terrain::NodeKind::oil, 10, 10, 1); },
       .ctx = at_age(5),
       .type = "barracks",
       .x = 10,
       .z = 10,
       .tx = 9,
       .tz = 9},
      {.what = "oil from age 6",
       .setup = [](TestWorld& w) { w.node(terrain::NodeKind::oil, 10, 10, 1); },
       .ctx = at_age(6),
       .type = "barracks",
       .x = 10,
       .z = 10,
       .reason = "Blocked by a resource",
       .tx = 9,
       .tz = 9},
      {.what = "metal at any age",
       .setup = [](TestWorld& w) { w.node(terrain::NodeKind::metal, 10, 10, 1); },
       .ctx = at_age(1),
       .type = "barracks",
       .x = 10,
       .z = 10,
       .reason = "Blocked by a resource",
       .tx = 9,
       .tz = 9},
      {.what = "water",
       .setup = [](TestWorld& w) { w.tiles(terrain::TILE_SHALLOW_WATER, 11, 11, 11, 11); },
       .type = "barracks",
       .x = 10,
       .z = 10,
       .reason = "Cannot build on water",
       .tx = 9,
       .tz = 9},
      {.what = "forest",
       .setup = [](TestWorld& w) { w.tiles(terrain::TILE_FOREST, 11, 11, 11, 11); },
       .type = "barracks",
       .x = 10,
       .z = 10,
       .reason = "Blocked by forest",
       .tx = 9,
       .tz = 9},
      {.what = "mountain",
       .setup = [](TestWorld& w) { w.tiles(terrain::TILE_MOUNTAIN, 11, 11, 11, 11); },
       .type = "barracks",
       .x = 10,
       .z = 10,
       .reason = "Blocked by terrain",
       .tx = 9,
       .tz = 9},
      // Docks: 3 x 3 tiles, columns 9..11; enemy water needs no territory.
      {.what = "dock of 3 water and 6 land",
       .setup =
           [](TestWorld& w) {
             // Columns 0..9 are deep water claimed by player 1. The dock on columns 9..11 then has
             // 3 water tiles in column 9 and 6 land tiles, and the enemy claim on the water does
             // not refuse it.
             w.tiles(terrain::TILE_DEEP_WATER, 0, 0, 9, 29);
             w.territory(1, 0, 0, 9, 29);
           },
       .type = "dock",
       .x = 10.5,
       .z = 10.5,
       .tx = 9,
       .tz = 9},
      {.what = "dock of 8 water and 1 land",
       .setup =
           [](TestWorld& w) {
             // With columns 0..10 water, and rows 9..10 of column 11 too, only tile (11, 11) of
             // the footprint is land; 8 water tiles and 1 land tile are not a shoreline.
             w.tiles(terrain::TILE_SHALLOW_WATER, 0, 0, 10, 29);
             w.tiles(terrain::TILE_SHALLOW_WATER, 11, 9, 11, 10);
           },
       .type = "dock",
       .x = 10.5,
       .z = 10.5,
       .reason = "Docks must be built on the shoreline",
       .tx = 9,
       .tz = 9},
      {.what = "forest in a dock",
       .setup =
           [](TestWorld& w) {
             // Forest on the land part of a dock gives the general terrain refusal, not the forest
             // one that other buildings get.
             w.tiles(terrain::TILE_DEEP_WATER, 0, 0, 9, 29);
             w.tiles(terrain::TILE_FOREST, 11, 11, 11, 11);
           },
       .type = "dock",
       .x = 10.5,
       .z = 10.5,
       .reason = "Blocked by terrain",
       .tx = 9,
       .tz = 9},
      // Street gap (the home city covers 20..23).
      {.what = "farm beside farm",
       .setup =
           [](TestWorld& w) {
             // A farm on 13..15 directly touches the new farm on 16..18 with no gap, and the site
             // is still accepted.
             home_city(w);
             w.building({.typ = "farm", .tx = 13, .tz = 20, .size = 3, .city_id = 1});
           },
       .type = "farm",
       .x = 17.5,
       .z = 21.5,
       .tx = 16,
       .tz = 20,
       .city = 1},
      {.what = "farm beside barracks",
       .setup =
           [](TestWorld& w) {
             // The same holds for a barracks on 13..15: a farm may touch it, while the farm beside
             // the city on 20..23 in the next case is refused.
             home_city(w);
             w.building({.typ = "barracks", .tx = 13, .tz = 20, .size = 3});
           },
       .type = "farm",
       .x = 17.5,
       .z = 21.5,
       .tx = 16,
       .tz = 20,
       .city = 1},
      {.what = "farm beside city",
       .setup = with_city,
       .type = "farm",
       .x = 18.5,
       .z = 21.5,
       .reason = "Too close to another building: leave room for a street",
       .tx = 17,
       .tz = 20},
      {.what = "city beside farm",
       .setup = [](TestWorld& w) { w.building({.typ = "farm", .tx = 5, .tz = 5, .size = 3}); },
       .type = "city",
       .x = 10,
       .z = 7,
       .reason = "Too close to another building: leave room for a street",
       .tx = 8,
       .tz = 5},
      {.what = "tower beside tower",
       .setup = [](TestWorld& w) { w.building({.typ = "tower", .tx = 12, .tz = 10, .size = 2}); },
       .type = "tower",
       .x = 11,
       .z = 11,
       .tx = 10,
       .tz = 10},
      {.what = "barracks beside barracks",
       .setup = [](TestWorld& w) { w.building({.typ = "barracks", .tx = 12, .tz = 10, .size = 3}); },
       .type = "barracks",
       .x = 10.5,
       .z = 11.5,
       .reason = "Too close to another building: leave room for a street",
       .tx = 9,
       .tz = 10},
      {.what = "a gap of one tile",
       .setup = [](TestWorld& w) { w.building({.typ = "barracks", .tx = 13, .tz = 10, .size = 3}); },
       .type = "barracks",
       .x = 10.5,
       .z = 11.5,
       .tx = 9,
       .tz = 10},
      // Territory.
      {.what = "enemy territory",
       .setup = [](TestWorld& w) { w.territory(1, 11, 11, 11, 11); },
       .type = "barracks",
       .x = 10,
       .z = 10,
       .reason = "Must be inside your territory",
       .tx = 9,
       .tz = 9},
      {.what = "unclaimed, territory kind",
       .setup = [](TestWorld& w) { w.territory(-1, 11, 11, 11, 11); },
       .type = "barracks",
       .x = 10,
       .z = 10,
       .reason = "Must be inside your territory",
       .tx = 9,
       .tz = 9},
      {.what = "unclaimed, neutral kind",
       .setup = [](TestWorld& w) { w.territory(-1, 0, 0, 29, 29); },
       .type = "tower",
       .x = 11,
       .z = 11,
       .tx = 10,
       .tz = 10},
      {.what = "enemy, neutral kind",
       .setup = [](TestWorld& w) { w.territory(1, 11, 11, 11, 11); },
       .type = "tower",
       .x = 11,
       .z = 11,
       .reason = "Cannot build in enemy territory",
       .tx = 10,
       .tz = 10},
      // Deposits: snap within 3.5 of the node's centre, free nodes only.
      {.what = "metal at 3.4",
       .setup = metal_at_10,
       .type = "mine",
       .x = 14.9,
       .z = 11.5,
       .tx = 10,
       .tz = 10,
       .node = 2,
       .city = 1},
      {.what = "metal at 3.5",
       .setup = metal_at_10,
       .type = "mine",
       .x = 15,
       .z = 11.5,
       .reason = "Must be built on a metal deposit",
       .tx = 14,
       .tz = 10},
      {.what = "the nearer of two nodes",
       .setup =
           [](TestWorld& w) {
             // Centres are (11.5, 11.5) and (14.5, 11.5). The point sits on the second centre, so
             // node 2 wins at distance 0 against 3, and with no city the result names city 0.
             w.node(terrain::NodeKind::metal, 10, 10, 3);
             w.node(terrain::NodeKind::metal, 13, 10, 3);
           },
       .type = "mine",
       .x = 14.5,
       .z = 11.5,
       .tx = 13,
       .tz = 10,
       .node = 2},
      {.what = "a node that carries a building",
       .setup = [](TestWorld& w) { w.node(terrain::NodeKind::metal, 10, 10, 3, 99); },
       .type = "mine",
       .x = 11.5,
       .z = 11.5,
       .reason = "Must be built on a metal deposit",
       .tx = 10,
       .tz = 10},
      {.what = "oil is not metal",
       .setup = [](TestWorld& w) { w.node(terrain::NodeKind::oil, 10, 10, 3); },
       .type = "mine",
       .x = 11.5,
       .z = 11.5,
       .reason = "Must be built on a metal deposit",
       .tx = 10,
       .tz = 10},
      {.what = "no oil",
       .setup = metal_at_10,
       .type = "oil_well",
       .x = 11.5,
       .z = 11.5,
       .reason = "Must be built on an oil deposit",
       .tx = 11,
       .tz = 11},
      {.what = "deposits skip bounds, terrain and the street gap",
       .setup =
           [](TestWorld& w) {
             // The origin (0, 0) lies in the border, forest is under the footprint and a barracks
             // touches it on column 3, yet the mine on the free node is accepted.
             w.tiles(terrain::TILE_FOREST, 0, 0, 2, 2);
             w.building({.typ = "barracks", .tx = 3, .tz = 0, .size = 3});
             w.node(terrain::NodeKind::metal, 0, 0, 3);
           },
       .type = "mine",
       .x = 1.5,
       .z = 1.5,
       .node = 2},
      {.what = "a building on the deposit",
       .setup =
           [](TestWorld& w) {
             // A library on (12, 12) inside the node's 10..12 footprint still blocks the mine.
             w.building({.typ = "library", .tx = 12, .tz = 12, .size = 1});
             w.node(terrain::NodeKind::metal, 10, 10, 3);
           },
       .type = "mine",
       .x = 11.5,
       .z = 11.5,
       .reason = "Blocked by a building",
       .tx = 10,
       .tz = 10},
      {.what = "a deposit outside territory",
       .setup =
           [](TestWorld& w) {
             // One unclaimed tile under the node is enough to refuse the mine.
             w.territory(-1, 12, 12, 12, 12);
             w.node(terrain::NodeKind::metal, 10, 10, 3);
           },
       .type = "mine",
       .x = 11.5,
       .z = 11.5,
       .reason = "Must be inside your territory",
       .tx = 10,
       .tz = 10},
      // Limits.
      {.what = "wonder taken",
       .setup = [](TestWorld& w) { w.building({.typ = "colossus", .owner = 3}); },
       .type = "colossus",
       .x = 10,
       .z = 10,
       .reason = "This wonder has already been built",
       .tx = 8,
       .tz = 8},
      {.what = "player limit",
       .setup = [](TestWorld& w) { w.building({.typ = "senate", .built = false}); },
       .type = "senate",
       .x = 10.5,
       .z = 10.5,
       .reason = "Limit reached",
       .tx = 9,
       .tz = 9},
      {.what = "per city",
       .setup =
           [](TestWorld& w) {
             // The existing granary lies far from the new site but shares city_id 1, the only
             // city, so the per-city limit applies.
             home_city(w);
             w.building({.typ = "granary", .tx = 1, .tz = 1, .size = 2, .city_id = 1});
           },
       .type = "granary",
       .x = 11,
       .z = 11,
       .reason = "Only 1 per city",
       .tx = 10,
       .tz = 10},
      {.what = "per city needs a city",
       .setup = none,
       .type = "granary",
       .x = 11,
       .z = 11,
       .reason = "Requires a city",
       .tx = 10,
       .tz = 10},
      // Farms: a finished own city within 9, and its farm count.
      {.what = "farm beside an unfinished city",
       .setup =
           [](TestWorld& w) { w.building({.typ = "city", .tx = 20, .tz = 20, .size = 4, .built = false}); },
       .type = "farm",
       .x = 17.5,
       .z = 21.5,
       .reason = "Farms must be built next to one of your cities",
       .tx = 16,
       .tz = 20},
      {.what = "farm beside an enemy city",
       .setup = [](TestWorld& w) { w.building({.typ = "city", .owner = 1, .tx = 20, .tz = 20, .size = 4}); },
       .type = "farm",
       .x = 17.5,
       .z = 21.5,
       .reason = "Farms must be built next to one of your cities",
       .tx = 16,
       .tz = 20},
      {.what = "farm of the nearest city",
       .setup =
           [](TestWorld& w) {
             // The farm's centre (15.5, 21.5) is 5.5 along x from city 2's centre and 6.5 from the
             // home city's, so the farm goes to city 2.
             home_city(w);
             w.building({.typ = "city", .tx = 8, .tz = 20, .size = 4});  // id 2, centre (10, 22)
           },
       .type = "farm",
       .x = 15.5,
       .z = 21.5,
       .tx = 14,
       .tz = 20,
       .city = 2},
      {.what = "city full of farms",
       .setup =
           [](TestWorld& w) {
             home_city(w);
             // Five farms of city 1, stacked down column 1, fill the context's five farms per
             // city.
             for (int i = 0; i < 5; ++i) w.building({.typ = "farm", .tx = 1, .tz = 1.0 + i, .city_id = 1});
           },
       .type = "farm",
       .x = 17.5,
       .z = 21.5,
       .reason = "This city already supports its maximum number of farms",
       .tx = 16,
       .tz = 20},
      // Cities.
      {.what = "city limit",
       .setup =
           [](TestWorld& w) {
             // Three unfinished cities already reach the city limit of 3.
             for (int i = 0; i < 3; ++i) w.building({.typ = "city", .tx = 1, .tz = 1.0 + i, .built = false});
           },
       .type = "city",
       .x = 10,
       .z = 10,
       .reason = "City limit reached (research Civic technologies)",
       .tx = 8,
       .tz = 8},
      {.what = "13 from an enemy city in the building",
       .setup =
           [](TestWorld& w) {
             // Unfinished enemy city with centre (5, 5). The point 17.9 gives origin round(15.9) =
             // 16 and footprint centre 18, which is 13 away, so it is refused. The next case's
             // centre 19, at 14, passes, so the distance is taken from the snapped footprint.
             w.building({.typ = "city", .owner = 1, .tx = 3, .tz = 3, .size = 4, .built = false});
           },
       .type = "city",
       .x = 17.9,
       .z = 5,
       .reason = "Too close to another city",
       .tx = 16,
       .tz = 3},
      {.what = "14 from another city",
       .setup = [](TestWorld& w) { w.building({.typ = "city", .owner = 1, .tx = 3, .tz = 3, .size = 4}); },
       .type = "city",
       .x = 19,
       .z = 5,
       .tx = 17,
       .tz = 3},
      {.what = "city on unclaimed land",
       .setup = [](TestWorld& w) { w.territory(-1, 0, 0, 29, 29); },
       .type = "city",
       .x = 10,
       .z = 10,
       .tx = 8,
       .tz = 8},
      // A rising's camp: headquarters at (10, 10), parent 1, player 5.
      {.what = "camp on parent and unclaimed land",
       .setup =
           [](TestWorld& w) {
             // Parent 1 holds columns 0..10, and column 11 onward is unclaimed. The barracks on
             // 9..11 spans both and is accepted for player 5.
             w.territory(1, 0, 0, 10, 29);
             w.territory(-1, 11, 0, 29, 29);
           },
       .ctx = camp_ctx(10, 10),
       .type = "barracks",
       .x = 10.5,
       .z = 14.5,
       .tx = 9,
       .tz = 13},
      {.what = "camp on a third player's land",
       .setup = [](TestWorld& w) { w.territory(2, 0, 0, 29, 29); },
       .ctx = camp_ctx(10, 10),
       .type = "barracks",
       .x = 10.5,
       .z = 14.5,
       .reason = "Must be inside your territory",
       .tx = 9,
       .tz = 13},
      {.what = "camp type it cannot build",
       .setup = none,
       .ctx = camp_ctx(10, 10),
       .type = "library",
       .x = 10.5,
       .z = 14.5,
       .reason = "A rebel camp cannot build that",
       .tx = 9,
       .tz = 13},
      {.what = "camp keeps one barracks",
       .setup = [](TestWorld& w) { w.building({.typ = "barracks", .owner = 5, .built = false}); },
       .ctx = camp_ctx(10, 10),
       .type = "barracks",
       .x = 10.5,
       .z = 14.5,
       .reason = "The camp has as many of these as it can keep",
       .tx = 9,
       .tz = 13},
      {.what = "camp too far",
       .setup = none,
       .ctx = camp_ctx(10, 10),
       .type = "barracks",
       .x = 22.5,
       .z = 10,
       .reason = "Too far from the camp's headquarters",
       .tx = 21,
       .tz = 9},
      {.what = "camp farm far from the headquarters",
       .setup = unclaimed,
       .ctx = camp_ctx(10, 10),
       .type = "farm",
       .x = 20,
       .z = 10.5,
       .reason = "Farms must be built next to the camp's headquarters",
       .tx = 19,
       .tz = 9},
      {.what = "camp farm near the headquarters",
       .setup = unclaimed,
       .ctx = camp_ctx(10, 10),
       .type = "farm",
       .x = 14.5,
       .z = 10.5,
       .tx = 13,
       .tz = 9},
      {.what = "camp without a position keeps its land and skips its own rules",
       .setup = [](TestWorld& w) { w.territory(1, 0, 0, 29, 29); },
       .ctx = camp_ctx(NaN, 10),
       .type = "granary",
       .x = 21,
       .z = 21,
       .tx = 20,
       .tz = 20},
  };
  // Each case gets a fresh world, so no setup carries into later rows.
  for (const Case& c : cases) {
    TestWorld w;
    c.setup(w);
    const PlacementResult r = placement::check_placement(w, c.ctx, c.type, c.x, c.z);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(r.ok, !c.reason);
    EXPECT_EQ(r.reason, c.reason);
    // NaN never equals itself, so a NaN origin is checked with isnan.
    if (std::isnan(c.tx)) {
      EXPECT_TRUE(std::isnan(r.tx));
    } else {
      EXPECT_EQ(r.tx, c.tx);
    }
    EXPECT_EQ(r.tz, c.tz);
    EXPECT_EQ(r.node, c.node);
    EXPECT_EQ(r.city, c.city);
  }
}

TEST(Placement, WoodcutterNeedsFourForestTilesWithinFive) {
  // Paints the first tiles entries of the list as forest and returns only the woodcutter's refusal
  // reason.
  const auto near_forest = [](int tiles) {
    TestWorld w;
    // Camp on tiles 10..11 (centre 11, 11); forest centres at distance 4.5.
    const int cols[] = {15, 6, 15, 6};
    const int rows[] = {10, 10, 11, 11};
    for (int i = 0; i < tiles; ++i) w.tiles(terrain::TILE_FOREST, cols[i], rows[i], cols[i], rows[i]);
    return placement::check_placement(w, PLAYER, "woodcutter", 11, 11).reason;
  };
  EXPECT_EQ(near_forest(3), "Woodcutter's camps must be built near a forest");
  // This rules out only the forest refusal; another rule could still refuse the site.
  EXPECT_NE(near_forest(4), "Woodcutter's camps must be built near a forest");
}

TEST(Placement, AgeLabelsAndCampLimits) {
  namespace detail = placement::detail;
  EXPECT_EQ(detail::age_refusal(1), "Requires the Ancient Age");
  // A fractional age takes the label of the age below it, so 8.9 reads as the Information Age.
  // Ages 9 and infinity run past the names, and -2 gives an empty name.
  EXPECT_EQ(detail::age_refusal(8.9), "Requires the Information Age");
  EXPECT_EQ(detail::age_refusal(9), "Requires the undefined Age");
  EXPECT_EQ(detail::age_refusal(-2), "Requires the  Age");
  EXPECT_EQ(detail::age_refusal(std::numeric_limits<double>::infinity()), "Requires the undefined Age");
  // camp_limit gives how many of a type a camp may keep, and nullopt for types a camp may not
  // build, including the empty name.
  const std::pair<const char*, std::optional<double>> limits[] = {
      {"farm", 3}, {"oil_well", 2},           {"siege_factory", 1},
      {"dock", 1}, {"library", std::nullopt}, {"", std::nullopt}};
  for (const auto& [type, limit] : limits) EXPECT_EQ(placement::camp_limit(type), limit) << type;
}

TEST(Placement, NearestOwnCityTakesTheEarlierOnTiesAndSkipsNonFiniteDistances) {
  TestWorld w;
  // Own unfinished city 1 and own finished city 2 both have centres 4 from (6, 2). Enemy city 3 is
  // nearer, at 1, but never counts.
  w.building({.typ = "city", .tx = 0, .tz = 0, .size = 4, .built = false});  // 1, centre (2, 2)
  w.building({.typ = "city", .tx = 8, .tz = 0, .size = 4});                  // 2, centre (10, 2)
  w.building({.typ = "city", .owner = 1, .tx = 5, .tz = 0, .size = 2});      // 3, centre (6, 1)
  // With player 0, cities finished or not, point (6, 2) and maximum 999, the tie at distance 4
  // goes to the earlier id, 1.
  const auto near = placement::nearest_own_city(w, 0, false, 6, 2, 999);
  ASSERT_TRUE(near);
  EXPECT_EQ(near->first, 1u);
  EXPECT_EQ(near->second, 4);
  // Asking for finished cities only drops city 1 and leaves city 2.
  EXPECT_EQ(placement::nearest_own_city(w, 0, true, 6, 2, 999)->first, 2u);
  // A maximum of 3.9 excludes the distance 4, while a maximum of 4 includes it, so the bound is
  // inclusive.
  EXPECT_FALSE(placement::nearest_own_city(w, 0, true, 6, 2, 3.9));
  EXPECT_EQ(placement::nearest_own_city(w, 0, true, 6, 2, 4)->first, 2u);
  // A NaN point makes every distance NaN, so no city is found.
  EXPECT_FALSE(placement::nearest_own_city(w, 0, false, NaN, 2, 999));
}

}  // namespace

}  // namespace placement_test
