// Forest and deposit depletion: starting amounts, drawing nodes and forest
// down, the reach of woodcutter camps, the periodic camp checks, and the
// warnings each player hears once.

#include "core/src/sim/depletion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/src/sim/events.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "data/src/util/fatal.hpp"

namespace depletion_test {

namespace {

namespace depl = core::sim::depletion;
namespace game = core::sim::game;
namespace ents = core::sim::entities;
namespace ev = core::sim::commands::ev;
using data::map::terrain::NodeKind;
using depl::Depletion;
using match_fixture::alerts;

// When the match does not deplete, every node amount and a camp's wood in reach read as infinity.
constexpr double INF = std::numeric_limits<double>::infinity();

// A drawn map made into a world as a new match makes it: nodes from the map
// (with the given richness, in map order), then the starting amounts.
struct Drawn {
  // Rows are indexed by z and columns by x. As these tests use them, '.' is grass, 'F' forest, 'M'
  // metal, 'f' fish, 'O' oil, 'R' rare and 'U' ruins.
  std::vector<std::string> rows;
  // Richness applies to the first nodes in map order, and nodes past its end keep the map's own
  // value.
  std::vector<double> rich{};
  // An empty optional means no depletion setting at all. The tests expect it to behave like
  // Depletion::off.
  std::optional<Depletion> mode = Depletion::gradual;
  // Seats in the match settings set the per-seat minimums and the wood share. They are separate
  // from the players count handed to the World.
  std::size_t seats = 1;
};

// The order of steps matters. Richness goes into the map before the nav grid is rebuilt and nodes
// are added, and init_depletion runs last so the starting amounts see every node.
game_fixture::World make_world(const Drawn& d, std::size_t players = 2) {
  std::vector<std::string_view> views(d.rows.begin(), d.rows.end());
  game::GameSettings settings;
  settings.depletion = d.mode;
  settings.players.resize(d.seats);
  game_fixture::World w(views, players, settings);
  for (std::size_t i = 0; i < d.rich.size(); ++i) w.g.map.nodes.at(i).rich = d.rich[i];
  w.g.nav = core::sim::nav::NavGrid(w.g.map);
  w.g.add_nodes();
  depl::init_depletion(w.g);
  return w;
}

// A w x h map of grass with the listed characters put at (x, z).
std::vector<std::string> grass(std::size_t w, std::size_t h,
                               std::vector<std::tuple<std::size_t, std::size_t, char>> put = {}) {
  // at() makes a position off the map throw instead of writing past the end of a row.
  std::vector<std::string> rows(h, std::string(w, '.'));
  for (const auto& [x, z, c] : put) rows.at(z).at(x) = c;
  return rows;
}

// A 32 x 32 map whose columns from `from` to `to` (inclusive) are forest.
std::vector<std::string> forest_band(std::size_t from, std::size_t to) {
  std::vector<std::string> rows(32, std::string(32, '.'));
  for (auto& r : rows) {
    for (std::size_t x = from; x <= to; ++x) r[x] = 'F';
  }
  return rows;
}

// The index is row-major: on a 32-wide map, (11, 5) is 5 x 32 + 11 = 171.
std::size_t tile_of(const game::Game& g, std::size_t x, std::size_t z) { return z * g.map.w + x; }

// ---------------------------------------------------------------- starting amounts

TEST(DepletionSetup, WithoutDepletionEverythingIsEndless) {
  // Both no setting and Depletion::off must leave forest_wood unset and every node infinite.
  for (const std::optional<Depletion> mode : {std::optional<Depletion>{}, std::optional(Depletion::off)}) {
    auto w = make_world({.rows = grass(32, 32, {{3, 3, 'M'}, {9, 9, 'f'}, {12, 4, 'F'}}), .mode = mode});
    game::Game& g = w.g;
    EXPECT_FALSE(g.forest_wood.has_value());
    for (const std::uint32_t id : g.nodes) {
      EXPECT_EQ(g.n(id).left, INF);
      EXPECT_EQ(g.n(id).full, INF);
    }
    const std::uint32_t camp = w.add_building(0, "woodcutter", 10, 4);
    EXPECT_EQ(depl::wood_in_reach(g, camp), INF);
    // Huge draws on a forest tile and on a node must change nothing: the tile stays forest,
    // nothing is cleared, the node lives on, and no event fires.
    depl::fell_wood(g, tile_of(g, 12, 4), 1e9);
    depl::draw_from_node(g, g.nodes[0], 1e9);
    EXPECT_EQ(g.map.tiles[tile_of(g, 12, 4)], data::map::terrain::TILE_FOREST);
    EXPECT_TRUE(g.cleared_tiles.empty());
    EXPECT_TRUE(g.n(g.nodes[0]).alive);
    EXPECT_TRUE(g.events.empty());
  }
}

TEST(DepletionSetup, WoodPerForestTile) {
  // 2,000 forest tiles (50 x 40) and four seats: the floor of 400 a tile
  // wins in gradual mode, the forest share of 280 in fast mode.
  const std::vector<std::string> all_forest(40, std::string(50, 'F'));
  struct Case {
    std::vector<std::string> rows;
    Depletion mode;
    std::size_t seats;
    float forest;
  };
  // Each seat's share is 140000 spread over the forest tiles. With four seats on 2000 tiles that
  // is 4 x 140000 / 2000 = 280. With one column of 32 tiles and one seat it is 140000 / 32 = 4375,
  // above the gradual floor of 400. A map with no forest still gets a vector of zeros.
  const Case cases[] = {
      {all_forest, Depletion::gradual, 4, 400},
      {all_forest, Depletion::fast, 4, 280},
      {all_forest, Depletion::moderate, 0, 200},  // no seats count as one: 140000 / 2000 = 70 < 200
      {forest_band(0, 0), Depletion::gradual, 1, 140000.0F / 32},
      {grass(32, 32), Depletion::gradual, 4, 0},
  };
  for (const Case& c : cases) {
    auto w = make_world({.rows = c.rows, .mode = c.mode, .seats = c.seats});
    ASSERT_TRUE(w.g.forest_wood.has_value());
    const std::vector<float>& wood = *w.g.forest_wood;
    ASSERT_EQ(wood.size(), w.g.map.tiles.size());
    for (std::size_t i = 0; i < wood.size(); ++i) {
      const bool forest = w.g.map.tiles[i] == data::map::terrain::TILE_FOREST;
      // Exact float equality is checked on every tile, whether forest or not.
      ASSERT_EQ(wood[i], forest ? c.forest : 0.0F) << "tile " << i << " seats " << c.seats;
    }
  }
}

TEST(DepletionSetup, NodeAmountsAndMinimumTotals) {
  struct Case {
    std::string what;
    std::vector<std::tuple<std::size_t, std::size_t, char>> nodes;
    std::vector<double> rich;
    Depletion mode;
    std::size_t seats;
    std::vector<double> full;
  };
  const Case cases[] = {
      // Only the rich deposit is raised: (70000 - 3000) / 6000 times 6000.
      {"rich metal topped up", {{2, 2, 'M'}, {8, 8, 'M'}}, {1, 2}, Depletion::fast, 1, {3000, 67000}},
      // No rich one: every deposit is raised by 70000 / 24000.
      {"plain metal topped up", {{2, 2, 'M'}, {8, 8, 'M'}}, {1, 1}, Depletion::gradual, 1, {35000, 35000}},
      // Enough already (six deposits of 12000 > 70000): nothing is raised.
      {"enough metal",
       {{2, 2, 'M'}, {4, 2, 'M'}, {6, 2, 'M'}, {8, 2, 'M'}, {10, 2, 'M'}, {12, 2, 'M'}},
       {},
       Depletion::gradual,
       1,
       {12000, 12000, 12000, 12000, 12000, 12000}},
      // Oil to 35000 a seat, two seats; fish has no minimum; rare and ruins stay endless.
      {"oil, fish, rare, ruins",
       {{2, 2, 'O'}, {9, 9, 'f'}, {14, 14, 'R'}, {20, 20, 'U'}},
       {1, 2},
       Depletion::moderate,
       2,
       {70000, 1500, INF, INF}},
  };
  for (const Case& c : cases) {
    auto w = make_world({.rows = grass(32, 32, c.nodes), .rich = c.rich, .mode = c.mode, .seats = c.seats});
    ASSERT_EQ(w.g.nodes.size(), c.full.size()) << c.what;
    for (std::size_t i = 0; i < c.full.size(); ++i) {
      const ents::ResourceNode& n = w.g.n(w.g.nodes[i]);
      EXPECT_EQ(n.full, c.full[i]) << c.what << " node " << i;
      // Besides the totals, every node must start with left equal to full.
      EXPECT_EQ(n.left, n.full) << c.what << " node " << i;
    }
  }
}

TEST(DepletionSetup, ANewMatchStartsWithItsAmounts) {
  // A generated match of three seats in fast mode: wood on the forest, and
  // the deposits of each kind together at least their minimum per seat.
  game::GameSettings s;
  s.seed = 7;
  s.map_size = data::map::terrain::MapSize::tiny;
  s.depletion = Depletion::fast;
  s.players.resize(3);
  for (std::size_t i = 0; i < 3; ++i) s.players[i].name = "P" + std::to_string(i);
  // The match is built through Game's own constructor with seed 7, so this exercises the real
  // setup path rather than make_world.
  const game::Game g(s);
  ASSERT_TRUE(g.forest_wood.has_value());
  ASSERT_EQ(g.forest_wood->size(), g.map.tiles.size());
  std::size_t forest = 0;
  for (std::size_t i = 0; i < g.map.tiles.size(); ++i) {
    if (g.map.tiles[i] == data::map::terrain::TILE_FOREST) {
      ++forest;
      EXPECT_GE((*g.forest_wood)[i], 100.0F);
    }
  }
  EXPECT_GT(forest, 0U);
  double metal = 0, oil = 0;
  std::size_t metals = 0, oils = 0;
  for (const std::uint32_t id : g.nodes) {
    const ents::ResourceNode& n = g.n(id);
    // Only metal, oil and fish deplete, so every other kind must start at infinity.
    const bool finite =
        n.node_kind == NodeKind::metal || n.node_kind == NodeKind::oil || n.node_kind == NodeKind::fish;
    EXPECT_EQ(std::isfinite(n.full), finite);
    EXPECT_EQ(n.left, n.full);
    if (n.node_kind == NodeKind::metal) {
      metal += n.full;
      ++metals;
    }
    if (n.node_kind == NodeKind::oil) {
      oil += n.full;
      ++oils;
    }
  }
  // A kind the map never placed has no minimum to meet.
  EXPECT_TRUE(metals == 0 || metal >= 70000 * 3) << metal;
  EXPECT_TRUE(oils == 0 || oil >= 35000 * 3) << oil;
}

// ---------------------------------------------------------------- drawing nodes

TEST(DepletionNodes, WarnsOnceThenExhaustsAndAbandonsTheMine) {
  // The warning compares with the node's own starting amount, set here.
  auto w = make_world({.rows = grass(32, 32, {{4, 4, 'M'}}), .mode = Depletion::gradual}, 3);
  game::Game& g = w.g;
  const std::uint32_t node = g.nodes[0];
  // A full amount of 10000 makes a tenth exactly 1000.
  g.nm(node).full = g.nm(node).left = 10000;
  const std::uint32_t mine = w.add_building(1, "mine", 20, 20);
  g.bm(mine).node_id = node;
  g.nm(node).building_id = mine;
  const std::uint32_t worker0 = w.add_unit(0, "citizen", 5, 5);
  const std::uint32_t worker1 = w.add_unit(1, "citizen", 5, 6);
  const std::uint32_t dead = w.add_unit(2, "citizen", 5, 7);
  g.um(dead).alive = false;
  g.nm(node).workers = {worker0, dead, worker1};
  // The mine's owner comes first, then each worker's owner once. The dead worker's owner 2 is
  // skipped, and worker1's owner 1 is not repeated.
  EXPECT_EQ(depl::node_owners(g.ents, node), (std::vector<std::int32_t>{1, 0}));

  // After this draw 1001 is left, still above a tenth, so no warning yet.
  depl::draw_from_node(g, node, 8999);
  EXPECT_TRUE(alerts(g).empty());
  depl::draw_from_node(g, node, 1);  // 1000 left: a tenth
  auto low = alerts(g);
  // Each owner hears the warning, in the order node_owners gives.
  ASSERT_EQ(low.size(), 2U);
  EXPECT_EQ(low[0]->player, 1);
  EXPECT_EQ(low[1]->player, 0);
  EXPECT_EQ(low[0]->text, "A metal deposit is running low: 10% left.");
  EXPECT_EQ(low[0]->level, core::sim::commands::NoticeLevel::warn);
  EXPECT_EQ(low[0]->x, g.n(node).x);
  EXPECT_FALSE(low[0]->banner.has_value());
  g.events.clear();
  // Further draws while below a tenth do not warn again.
  depl::draw_from_node(g, node, 500);
  EXPECT_TRUE(alerts(g).empty());

  depl::draw_from_node(g, node, 600);  // 100 short: exhausted
  const ents::ResourceNode& n = g.n(node);
  // Overdrawing stops left at 0 instead of letting it go negative.
  EXPECT_EQ(n.left, 0);
  EXPECT_FALSE(n.alive);
  EXPECT_EQ(g.nodes_gone, std::vector<std::uint32_t>{node});
  const std::size_t t = tile_of(g, 4, 4);
  // The deposit's tile is freed in the nav grid, so land units can cross it.
  EXPECT_EQ(g.nav.node[t], 0);
  EXPECT_EQ(g.nav.node_block[t], 0);
  EXPECT_TRUE(g.nav.passable(data::data::types::Domain::land, t));
  auto gone = alerts(g);
  ASSERT_EQ(gone.size(), 2U);
  EXPECT_EQ(gone[0]->player, 1);
  // Only the mine's owner hears that it is abandoned; other owners get the shorter text.
  EXPECT_EQ(gone[0]->text, "A metal deposit has run out: the Mine there is abandoned.");
  EXPECT_EQ(gone[1]->player, 0);
  EXPECT_EQ(gone[1]->text, "A metal deposit has run out.");
  EXPECT_FALSE(g.b(mine).alive);
  bool death = false;
  for (const auto& e : g.events) {
    // The last Death event seen decides the flag, so the mine's death must be the last Death event
    // raised.
    if (const auto* d = std::get_if<ev::Death>(&e)) death = d->id == mine;
  }
  EXPECT_TRUE(death);

  // Nothing more once it is gone, not even a second entry in the gone list.
  g.events.clear();
  depl::draw_from_node(g, node, 50);
  EXPECT_TRUE(g.events.empty());
  EXPECT_EQ(g.nodes_gone.size(), 1U);
}

TEST(DepletionNodes, FishAndUnknownIds) {
  auto w = make_world({.rows = grass(32, 32, {{9, 9, 'f'}}), .mode = Depletion::gradual});
  game::Game& g = w.g;
  const std::uint32_t node = g.nodes[0];
  g.nm(node).workers = {w.add_unit(0, "fishing_boat", 9, 10)};
  // The draws, 1400 and then 100, bring exactly one low warning followed by the fished-out text.
  depl::draw_from_node(g, node, 1400);
  depl::draw_from_node(g, node, 100);
  auto a = alerts(g);
  ASSERT_EQ(a.size(), 2U);
  EXPECT_EQ(a[0]->text, "A school of fish is running low: 10% left.");
  EXPECT_EQ(a[1]->text, "A school of fish has been fished out.");
  // An unknown node id ends in a Fatal throw.
  EXPECT_THROW(depl::draw_from_node(g, 9999, 1), data::util::Fatal);
  EXPECT_THROW(depl::node_owners(g.ents, 9999), data::util::Fatal);
}

// ---------------------------------------------------------------- felling forest

TEST(DepletionForest, FellingToNothingClearsTheTile) {
  auto w = make_world({.rows = forest_band(10, 12)});
  game::Game& g = w.g;
  std::vector<float>& wood = *g.forest_wood;
  const std::size_t t = tile_of(g, 11, 5);
  // 2^-149 is the smallest positive subnormal float.
  const float tiny = std::ldexp(1.0F, -149);  // smallest single-precision value
  struct Case {
    float before;
    double amount;
    bool bare;
  };
  // The remainder is worked out in double and stored as float. 2^-149 - 2^-151 = 1.5 x 2^-150
  // rounds up to 2^-149 and stays. Exactly 2^-150 is a tie that rounds to even, which is 0, and
  // clears the tile.
  const Case cases[] = {
      {400, 399.5, false},
      {tiny, std::ldexp(1.0, -151), false},  // 1.5 x 2^-150 is left
      {tiny, std::ldexp(1.0, -150), true},   // exactly 2^-150 left
      {3, 5, true},                          // overdrawn
  };
  for (const Case& c : cases) {
    // Each case starts from a forest tile that is blocked in the nav grid, with an empty cleared
    // list, since a bare case turns the tile to grass.
    g.map.tiles[t] = g.nav.tiles[t] = data::map::terrain::TILE_FOREST;
    g.nav.set_terrain(t, core::sim::nav::CLASS_BLOCKED);
    g.cleared_tiles.clear();
    wood[t] = c.before;
    depl::fell_wood(g, t, c.amount);
    if (c.bare) {
      EXPECT_EQ(wood[t], 0.0F);
      EXPECT_EQ(g.map.tiles[t], data::map::terrain::TILE_GRASS);
      EXPECT_EQ(g.nav.tiles[t], data::map::terrain::TILE_GRASS);
      EXPECT_TRUE(g.nav.passable(data::data::types::Domain::land, t));
      EXPECT_EQ(g.cleared_tiles, std::vector<std::size_t>{t});
    } else {
      EXPECT_EQ(wood[t], static_cast<float>(static_cast<double>(c.before) - c.amount));
      EXPECT_GT(wood[t], 0.0F);
      EXPECT_EQ(g.map.tiles[t], data::map::terrain::TILE_FOREST);
      EXPECT_TRUE(g.cleared_tiles.empty());
    }
  }
  // A cleared tile is land now: felling it again does nothing.
  depl::fell_wood(g, t, 1);
  EXPECT_EQ(g.cleared_tiles.size(), 1U);
  // An index one past the last tile throws Fatal.
  EXPECT_THROW(depl::fell_wood(g, g.map.tiles.size(), 1), data::util::Fatal);
}

TEST(DepletionForest, ClearedLandJoinsTheLandComponents) {
  // A wall of forest splits the map; felling one tile of it joins both sides.
  auto w = make_world({.rows = forest_band(15, 15)});
  game::Game& g = w.g;
  const std::size_t left = tile_of(g, 3, 7), right = tile_of(g, 28, 7);
  EXPECT_NE(g.nav.comp(data::data::types::Domain::land, left),
            g.nav.comp(data::data::types::Domain::land, right));
  // Column 15 is the only forest column, so clearing one of its tiles opens a gap through the
  // wall.
  depl::fell_wood(g, tile_of(g, 15, 7), 1e6);
  EXPECT_EQ(g.nav.comp(data::data::types::Domain::land, left),
            g.nav.comp(data::data::types::Domain::land, right));
}

// ---------------------------------------------------------------- reach of camps

TEST(DepletionReach, OlderCampsKeepSharedTrees) {
  // Every tile is forest, so reach depends only on distance.
  auto w = make_world({.rows = std::vector<std::string>(32, std::string(32, 'F'))});
  const auto& map = w.g.map;
  const depl::Camp old_camp{.id = 5, .x = 10, .z = 10};
  const depl::Camp far_camp{.id = 1, .x = 25, .z = 10};  // older, but 11 away: no claim
  // A tile counts for a camp when its centre lies within 4.5 of the camp's point.
  auto within = [&](std::size_t t, const depl::Camp& c) {
    return std::hypot(static_cast<double>(t % map.w) + 0.5 - c.x,
                      static_cast<double>(t / map.w) + 0.5 - c.z) <= 4.5;
  };
  const auto full = depl::forest_reach(map.tiles, map.w, map.h, 10, 10);
  EXPECT_EQ(full.size(), 60U);  // tile centres within 4.5 of a tile corner
  for (const std::size_t t : full) EXPECT_TRUE(within(t, old_camp));

  struct Case {
    double id;
    bool claims;  // whether the camp at (10, 10) takes trees from it
  };
  // Ids 7 and infinity are both above the old camp's 5, so they lose the shared trees to it. Id 3
  // is lower and keeps all of them.
  const Case cases[] = {{7, true}, {INF, true}, {3, false}};
  for (const Case& c : cases) {
    const depl::Camp asked{.id = c.id, .x = 14, .z = 10};
    const auto trees = depl::camp_trees(map, {old_camp, far_camp, asked}, asked);
    const auto reach = depl::forest_reach(map.tiles, map.w, map.h, 14, 10);
    std::size_t shared = 0;
    // This counts the asked camp's tiles that also lie in the old camp's reach. The two camps are
    // 4 apart, so some tiles are shared.
    for (const std::size_t t : reach) shared += within(t, old_camp) ? 1 : 0;
    ASSERT_GT(shared, 0U);
    EXPECT_EQ(trees.size(), c.claims ? reach.size() - shared : reach.size()) << c.id;
    for (const std::size_t t : trees) EXPECT_TRUE(!c.claims || !within(t, old_camp)) << c.id;
  }
  // The reach is cut at the map's edges and keeps row order.
  const auto corner = depl::forest_reach(map.tiles, map.w, map.h, 0.5, 0.5);
  EXPECT_EQ(corner.front(), 0U);
  EXPECT_TRUE(std::is_sorted(corner.begin(), corner.end()));
  for (const std::size_t t : corner) EXPECT_LE(t % map.w, 4U);
}

TEST(DepletionReach, CampsOfListsStandingCampsFinishedOrNot) {
  auto w = make_world({.rows = forest_band(0, 3)});
  game::Game& g = w.g;
  const std::uint32_t a = w.add_building(0, "woodcutter", 4, 2);
  const std::uint32_t b = w.add_building(1, "woodcutter", 4, 12);
  const std::uint32_t c = w.add_building(0, "woodcutter", 4, 22);
  w.add_building(0, "farm", 10, 10);
  g.bm(b).built = false;
  g.bm(c).alive = false;
  // Camps that are alive, built or not, are listed in id order here. The dead camp c and the farm
  // are left out.
  const auto camps = depl::camps_of(g);
  ASSERT_EQ(camps.size(), 2U);
  EXPECT_EQ(camps[0].id, a);
  EXPECT_EQ(camps[1].id, b);
  EXPECT_EQ(camps[0].x, g.b(a).x);
  EXPECT_EQ(camps[1].z, g.b(b).z);
  // Wood in reach is the sum over the camp's own trees.
  const auto n = depl::forest_in_reach(g, a);
  EXPECT_GT(n, 0U);
  // Every tree starts with the same wood, so wood in reach equals the count of own trees times
  // tile 0's amount.
  EXPECT_EQ(depl::wood_in_reach(g, a), static_cast<double>(n) * static_cast<double>((*g.forest_wood)[0]));
  EXPECT_THROW(depl::forest_in_reach(g, 9999), data::util::Fatal);
  EXPECT_THROW(depl::wood_in_reach(g, 9999), data::util::Fatal);
}

// ---------------------------------------------------------------- the periodic pass

TEST(DepletionPeriodic, CampWarnedOnceWhenATenthIsLeft) {
  auto w = make_world({.rows = forest_band(0, 3)});
  game::Game& g = w.g;
  const std::uint32_t camp = w.add_building(0, "woodcutter", 4, 10);
  const auto trees =
      depl::camp_trees(g.map, depl::camps_of(g), {.id = double(camp), .x = g.b(camp).x, .z = g.b(camp).z});
  ASSERT_GE(trees.size(), 2U);
  const double full = depl::wood_in_reach(g, camp);
  // The pass at tick 60 leaves wood_full at 0, and the pass at tick 100 records it. Later wood is
  // compared against that value.
  g.tick = 60;  // not a warning pass
  depl::depletion_periodic(g);
  EXPECT_EQ(g.b(camp).wood_full, 0);
  g.tick = 100;
  depl::depletion_periodic(g);
  EXPECT_EQ(g.b(camp).wood_full, full);
  // Down to just over a tenth, then to a tenth.
  std::vector<float>& wood = *g.forest_wood;
  // Each tree gets an even part of a tenth of the full amount, times 1.01, so the total sits just
  // over a tenth and no warning comes.
  for (const std::size_t t : trees)
    wood[t] = static_cast<float>(full * 0.1 / static_cast<double>(trees.size())) * 1.01F;
  g.tick = 150;
  depl::depletion_periodic(g);
  EXPECT_TRUE(alerts(g).empty());
  // One wood per tree makes the total equal the tree count, which is at or below a tenth. The
  // message shows that total through wood_amount.
  for (const std::size_t t : trees) wood[t] = 1;
  g.tick = 200;
  depl::depletion_periodic(g);
  auto a = alerts(g);
  ASSERT_EQ(a.size(), 1U);
  EXPECT_EQ(a[0]->text, "A Woodcutter's Camp is running low: " + depl::wood_amount(double(trees.size())) +
                            " wood left in reach. Build another by the forest.");
  EXPECT_EQ(a[0]->x, g.b(camp).x);
  // low_warned, set by the warning, keeps the pass at tick 250 quiet.
  EXPECT_TRUE(g.b(camp).low_warned);
  g.events.clear();
  g.tick = 250;
  depl::depletion_periodic(g);
  EXPECT_TRUE(alerts(g).empty());
}

TEST(DepletionPeriodic, CampWithNoTreeLeftIsAbandonedNextPass) {
  // One forest tile in reach of the camp, and forest far away.
  auto w = make_world({.rows = grass(32, 32, {{5, 5, 'F'}, {30, 30, 'F'}})});
  game::Game& g = w.g;
  const std::uint32_t camp = w.add_building(0, "woodcutter", 6, 5);
  const std::uint32_t other = w.add_building(1, "woodcutter", 26, 26);  // nothing felled near it
  // Exactly one forest tile lies in this camp's reach.
  ASSERT_EQ(depl::forest_in_reach(g, camp), 1U);
  g.tick = 20;
  depl::depletion_periodic(g);
  EXPECT_TRUE(g.b(camp).alive);
  depl::fell_wood(g, tile_of(g, 5, 5), 1e6);
  EXPECT_TRUE(g.b(camp).alive);  // only the periodic pass abandons it
  g.tick = 30;
  depl::depletion_periodic(g);
  // The pass at tick 30 finds the cleared tile and abandons the camp that owned it.
  // cleared_checked ends at 1, matching the single cleared tile.
  EXPECT_FALSE(g.b(camp).alive);
  EXPECT_TRUE(g.b(other).alive);
  EXPECT_EQ(g.cleared_checked, 1U);
  auto a = alerts(g);
  ASSERT_EQ(a.size(), 1U);
  EXPECT_EQ(a[0]->player, 0);
  EXPECT_EQ(
      a[0]->text,
      "A Woodcutter's Camp has cut down every tree in reach and is abandoned: build another by the forest.");
}

TEST(DepletionAlerts, EachKeyOncePerPlayer) {
  auto w = make_world({.rows = grass(32, 32)}, 2);
  game::Game& g = w.g;
  // Alerts are kept once per player and key. The second "k" for player 0 is dropped, player 1
  // still hears it, and players outside 0 and 1 of this two-player world are ignored.
  depl::alert(g, 0, "k", "one", 1, 2);
  depl::alert(g, 0, "k", "two", 1, 2);
  depl::alert(g, 1, "k", "three", 1, 2);
  depl::alert(g, 2, "k", "out of range", 1, 2);
  depl::alert(g, -1, "k", "out of range", 1, 2);
  auto a = alerts(g);
  ASSERT_EQ(a.size(), 2U);
  EXPECT_EQ(a[0]->text, "one");
  EXPECT_EQ(a[1]->text, "three");
  EXPECT_EQ(a[1]->z, 2);
}

TEST(DepletionText, WoodAmounts) {
  // Below 1000 the amount is rounded to a whole number, so 999.5 shows as 1000 rather than 1K.
  // From 1000 on it is shown in K, with one decimal under 10K and none above, and halves round up:
  // 1250 gives 1.3K, 15500 gives 16K and 9960 gives 10K.
  const std::pair<double, std::string_view> cases[] = {
      {0, "0"},       {999.4, "999"}, {999.5, "1000"}, {1000, "1K"},   {1234, "1.2K"},
      {1250, "1.3K"}, {9960, "10K"},  {12345, "12K"},  {15500, "16K"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(depl::wood_amount(v), text) << v;
}

}  // namespace

}  // namespace depletion_test
