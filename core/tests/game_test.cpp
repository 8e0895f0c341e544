// The world record: a bare world's fresh values, the entity and relation
// lookups, the roster, the checks after a restore and the pruning rules.

#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/tests/game_fixture.hpp"
#include "core/tests/grid_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "data/src/util/fatal.hpp"

namespace game_test {

namespace {

namespace game = core::sim::game;
using data::util::Fatal;
using match_fixture::fatal_text;

// A 4 by 3 map whose rows run along z and whose characters run along x; its five land tiles are
// row 0's two dots, row 1's ',' and 'F', and row 2's dot.
const std::vector<std::string_view> SMALL = {
    "..~~",
    ",F~=",
    "#.~=",
};

// A bare world with default settings and no players: the id counters start at 1, values of -1 mean
// none yet, and the optional tables start empty.
TEST(GameBare, FreshValuesAndGrids) {
  const game::Game g = game::Game::bare({}, grid_fixture::ascii_map(SMALL).map);
  EXPECT_EQ(g.next_id, 1u);
  EXPECT_EQ(g.next_formation_id, 1u);
  EXPECT_EQ(g.next_group_id, 1u);
  EXPECT_EQ(g.winner_team, -1);
  EXPECT_EQ(g.explored_territory, -1);
  EXPECT_EQ(g.armageddon, -1.0);
  EXPECT_EQ(g.doom_tick, -1.0);
  EXPECT_EQ(g.armageddon_version, 0.0);
  EXPECT_EQ(g.prices, (core::state::codec::Bag{100, 100, 125, 150, 100, 200}));
  EXPECT_TRUE(g.building_hash_dirty);
  EXPECT_FALSE(g.forest_wood.has_value());
  EXPECT_FALSE(g.refinery_count.has_value());
  EXPECT_EQ(g.roster.version, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(g.seats, 0u);
  EXPECT_TRUE(g.players.empty());
  EXPECT_TRUE(g.relations.empty());

  // Grass, sand, forest count as land; water and mountains do not.
  EXPECT_EQ(g.land_mask, (std::vector<std::uint8_t>{1, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0}));
  // land_tiles is the number of ones in land_mask, held as a double.
  EXPECT_EQ(g.land_tiles, 5.0);
  EXPECT_EQ(g.territory.land, g.land_mask);
  EXPECT_EQ(g.nav.w, 4u);
  EXPECT_EQ(g.nav.h, 3u);
  // One search node per tile, 4 * 3 = 12, and one road owner per tile likewise.
  EXPECT_EQ(g.pathfinder.nodes.size(), 12u);
  EXPECT_EQ(g.roads.owner.size(), 12u);
}

// In this table, 1 gives 0x2545F490 and -1 gives its complement 0xDABA0B6E, which matches the
// seed's 32 bits XORed with 0x2545F491; non-finite seeds give the same state as 0.
TEST(GameBare, WorldGeneratorFromTheSeed) {
  const auto map = grid_fixture::ascii_map(SMALL).map;
  struct Case {
    double seed;
    std::uint32_t state;
  };
  const Case cases[] = {
      {std::numeric_limits<double>::quiet_NaN(), 0x2545F491u},
      {std::numeric_limits<double>::infinity(), 0x2545F491u},
      {1, 0x2545F490u},
      {-1, 0xDABA0B6Eu},
      {static_cast<double>(0x2545F491u), 0x9E3779B9u},  // a zero state takes the generator's own
  };
  for (const Case& c : cases) {
    game::GameSettings settings;
    settings.seed = c.seed;
    EXPECT_EQ(game::Game::bare(settings, map).rng.s, c.state) << c.seed;
  }
}

// Entities placed straight into the store, so that these tests see only the
// lookups.
struct World : game_fixture::World {
  // Four players by default on SMALL.
  explicit World(std::size_t players = 4) : game_fixture::World(SMALL, players) {}
};

// Each strict lookup demands the right kind of entity and otherwise raises Fatal naming the kind
// asked for and the id; id 0 is never issued, because next_id starts at 1.
TEST(GameAccessors, EntityLookupsNameTheMissingKind) {
  World w;
  const std::uint32_t unit = w.add_unit(0);
  const std::uint32_t site = w.add_building(1);
  const std::uint32_t node = w.add_node();
  game::Game& g = w.g;

  EXPECT_EQ(g.u(unit).id, unit);
  EXPECT_EQ(g.um(unit).id, unit);
  EXPECT_EQ(g.b(site).id, site);
  EXPECT_EQ(g.bm(site).id, site);
  EXPECT_EQ(g.n(node).id, node);
  EXPECT_EQ(g.nm(node).id, node);

  EXPECT_EQ(fatal_text([&] { g.u(site); }), "no unit " + std::to_string(site));
  EXPECT_EQ(fatal_text([&] { g.um(node); }), "no unit " + std::to_string(node));
  EXPECT_EQ(fatal_text([&] { g.b(unit); }), "no building " + std::to_string(unit));
  EXPECT_EQ(fatal_text([&] { g.bm(4000000000u); }), "no building 4000000000");
  EXPECT_EQ(fatal_text([&] { g.n(site); }), "no node " + std::to_string(site));
  EXPECT_EQ(fatal_text([&] { g.nm(0); }), "no node 0");

  // A dead unit is still found by `u`, but `unit` answers only for the living.
  ASSERT_NE(g.unit(unit), nullptr);
  g.um(unit).alive = false;
  EXPECT_EQ(g.u(unit).id, unit);
  // unit() returns null rather than raising, whether for a dead unit, another kind of entity or an
  // unknown id.
  EXPECT_EQ(g.unit(unit), nullptr);
  EXPECT_EQ(g.unit(site), nullptr);
  EXPECT_EQ(g.unit(999), nullptr);
}

// In these cases relation 1 means war, 2 alliance and 0 peace; met is directional and indexed as a
// * 4 + b. A slot compared with itself, even a negative one, counts as met and allied, while an
// out-of-range pair reads as met, relation 0.
TEST(GameAccessors, RelationQueriesFollowTheSlotRules) {
  World w(4);
  w.set_relation(0, 1, 1);
  w.set_relation(0, 2, 2);
  w.g.met[0 * 4 + 1] = 1;
  // Slot 3 joins slot 2's team for the same_team checks.
  w.g.players[3].team = w.g.players[2].team;
  const game::Game& g = w.g;

  struct Case {
    std::int32_t a, b;
    std::uint8_t relation;
    bool met, ally, enemy;
  };
  const Case cases[] = {
      {3, 3, 0, true, true, false},    // the same slot
      {0, 99, 0, true, false, false},  // a slot past the players
      {-1, 0, 0, true, false, false},  // a negative slot
      {-1, -1, 0, true, true, false},  // the same negative slot
      {0, 1, 1, true, false, true},    // at war, met
      {1, 0, 1, false, false, true},   // only one direction of met is set
      {0, 2, 2, false, true, false},   // allied, not met
      {1, 2, 0, false, false, false},  // at peace
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + "," + std::to_string(c.b));
    EXPECT_EQ(g.relation(c.a, c.b), c.relation);
    EXPECT_EQ(g.has_met(c.a, c.b), c.met);
    EXPECT_EQ(g.is_ally(c.a, c.b), c.ally);
    EXPECT_EQ(g.is_enemy(c.a, c.b), c.enemy);
  }

  // same_team returns false for a negative slot but raises Fatal for slot 4, past the four
  // players, unlike the relation queries above.
  EXPECT_TRUE(g.same_team(1, 1));
  EXPECT_TRUE(g.same_team(2, 3));
  EXPECT_FALSE(g.same_team(0, 1));
  EXPECT_FALSE(g.same_team(-1, 0));
  EXPECT_FALSE(g.same_team(0, -1));
  EXPECT_THROW(g.same_team(0, 4), Fatal);
  EXPECT_THROW(g.same_team(4, 0), Fatal);
}

// stats reads the owner's unit_stats for the unit's type; an owner of -1 or past the players
// raises Fatal.
TEST(GameAccessors, StatsAreTheOwnersAndABadOwnerIsFatal) {
  World w(2);
  const std::uint32_t id = w.add_unit(1, "hoplite");
  game::Game& g = w.g;
  EXPECT_EQ(g.stats(g.u(id)), g.players[1].unit_stats("hoplite"));
  g.um(id).owner = -1;
  EXPECT_THROW(g.stats(g.u(id)), Fatal);
  g.um(id).owner = 2;
  EXPECT_THROW(g.stats(g.u(id)), Fatal);
}

// An ally counts only while alive, and an unknown slot such as 7 gives false rather than raising.
TEST(GameAccessors, HasLivingAllyOverTheWorld) {
  World w(3);
  w.set_relation(0, 2, 2);
  EXPECT_TRUE(core::sim::player::has_living_ally(w.g, 0));
  w.g.players[2].alive = false;
  EXPECT_FALSE(core::sim::player::has_living_ally(w.g, 0));
  EXPECT_FALSE(core::sim::player::has_living_ally(w.g, 1));
  EXPECT_FALSE(core::sim::player::has_living_ally(w.g, 7));
}

// The roster is rebuilt only when roster.version differs from roster_version. Each player's list
// follows the order of the units list, leaving out ownerless and dead units, and buildings are
// listed per owner.
TEST(GameRoster, RebuildsOnlyWhenUnitsOrBuildingsCameOrWent) {
  World w(2);
  const std::uint32_t a = w.add_unit(0);
  const std::uint32_t b = w.add_unit(1);
  const std::uint32_t none = w.add_unit(-1);  // owned by nobody: in no list
  const std::uint32_t dead = w.add_unit(1);
  w.g.um(dead).alive = false;
  const std::uint32_t c = w.add_unit(0);
  const std::uint32_t s = w.add_building(1);
  (void)none;
  game::Game& g = w.g;

  g.refresh_roster();
  EXPECT_EQ(g.roster.version, g.roster_version);
  ASSERT_EQ(g.roster.units.size(), 2u);
  EXPECT_EQ(g.roster.units[0], (std::vector<std::uint32_t>{a, c}));
  EXPECT_EQ(g.roster.units[1], (std::vector<std::uint32_t>{b}));
  EXPECT_EQ(g.roster.buildings[0], std::vector<std::uint32_t>{});
  EXPECT_EQ(g.roster.buildings[1], (std::vector<std::uint32_t>{s}));

  // Without a change the lists are left alone.
  g.um(a).alive = false;
  g.refresh_roster();
  EXPECT_EQ(g.roster.units[0], (std::vector<std::uint32_t>{a, c}));

  // A death raises the world's version; the next request rebuilds, and
  // follows the player list's length.
  ++g.roster_version;
  // A rebuild sizes the lists by players.size(), so dropping the last player leaves one list,
  // holding only the living c.
  g.players.pop_back();
  g.refresh_roster();
  ASSERT_EQ(g.roster.units.size(), 1u);
  EXPECT_EQ(g.roster.units[0], (std::vector<std::uint32_t>{c}));
}

// The first id issued is 1, so the building's id sits in the units list and the rebuild raises
// Fatal for it.
TEST(GameRoster, AnIdThatIsNoUnitIsFatal) {
  World w(1);
  w.g.units.push_back(w.add_building(0));
  EXPECT_EQ(fatal_text([&] { w.g.refresh_roster(); }), "no unit 1");
}

// after_restore copies reveal and rebellions from the settings and builds victory from
// settings.victory, where conquest stays true because only wonder was set; it also rebuilds the
// cleared search nodes.
TEST(GameRestore, ResolvesSettingsAndRebuildsSearchNodes) {
  game::GameSettings settings;
  settings.reveal = game::RevealMode::explored;
  settings.rebellions = game::Rebellions::off;
  settings.victory.emplace().wonder = false;
  World w(2);
  w.add_fog_grids();
  w.g.settings = settings;
  w.g.victory = {};
  w.g.reveal = game::RevealMode::normal;
  w.g.rebellions = game::Rebellions::fierce;
  w.g.pathfinder.nodes.clear();

  w.g.after_restore();
  EXPECT_EQ(w.g.reveal, game::RevealMode::explored);
  EXPECT_EQ(w.g.rebellions, game::Rebellions::off);
  EXPECT_FALSE(w.g.victory.wonder);
  EXPECT_TRUE(w.g.victory.conquest);
  EXPECT_EQ(w.g.pathfinder.nodes.size(), 12u);
}

// Each case breaks one table against 3 players or the 4 by 3 map, and the Fatal message must begin
// with that table's name and a space.
TEST(GameRestore, TablesThatDoNotFitThePlayersOrTheMapAreFatal) {
  struct Case {
    const char* field;
    void (*spoil)(game::Game&);
  };
  const Case cases[] = {
      {"relations", [](game::Game& g) { g.relations.pop_back(); }},
      {"met", [](game::Game& g) { g.met.push_back(0); }},
      {"relation_since", [](game::Game& g) { g.relation_since.clear(); }},
      {"met_version", [](game::Game& g) { g.met_version.push_back(0); }},
      {"land_mask", [](game::Game& g) { g.land_mask.pop_back(); }},
      {"forest_wood", [](game::Game& g) { g.forest_wood = std::vector<float>(11, 1.0F); }},
      {"nav", [](game::Game& g) { g.nav.w = 3; }},
      {"territory", [](game::Game& g) { g.territory.owner.resize(20); }},
      {"vision 0", [](game::Game& g) { g.vision[0] = core::sim::vision::VisionGrid(4, 2, false); }},
      {"vision 5", [](game::Game& g) { g.vision[5].data.pop_back(); }},
  };
  for (const Case& c : cases) {
    World w(3);
    w.add_fog_grids();
    // A grid for team 5, beside the fog grids, is checked as well.
    w.g.vision.emplace(5, core::sim::vision::VisionGrid(4, 3, false));
    w.g.forest_wood = std::vector<float>(12, 1.0F);
    w.g.after_restore();  // the unspoilt world passes
    c.spoil(w.g);
    const std::string text = fatal_text([&] { w.g.after_restore(); });
    EXPECT_EQ(text.rfind(std::string(c.field) + " ", 0), 0u) << c.field << ": " << text;
  }
}

// A call expires once it is 600 ticks old: at 1599 the call from 999 goes and the one from 1000
// stays, and at 1600 the call from 1000 goes too.
TEST(GamePruning, HelpCallsStand600Ticks) {
  World w;
  w.g.help_calls = {{.from = 0, .tick = 1000}, {.from = 1, .tick = 1200}, {.from = 2, .tick = 999}};
  w.g.tick = 1599;
  w.g.expire_help_calls();
  ASSERT_EQ(w.g.help_calls.size(), 2u);
  EXPECT_EQ(w.g.help_calls[0].from, 0);
  EXPECT_EQ(w.g.help_calls[1].from, 1);
  w.g.tick = 1600;
  w.g.expire_help_calls();
  ASSERT_EQ(w.g.help_calls.size(), 1u);
  EXPECT_EQ(w.g.help_calls[0].from, 1);
}

// The survivors keep their order: the living unit with a foreign planter, the ownerless stray, and
// the site whose planter, slot 1, is not allied with its owner, slot 2.
TEST(GamePruning, InformersNeedALivingHostAndAForeignUnalliedPlanter) {
  World w(4);
  game::Game& g = w.g;
  const std::uint32_t unit = w.add_unit(1);
  const std::uint32_t site = w.add_building(2);
  const std::uint32_t dead = w.add_unit(1);
  g.um(dead).alive = false;
  const std::uint32_t stray = w.add_unit(-1);
  const std::uint32_t node = w.add_node();
  g.players[3].alive = false;
  w.set_relation(0, 2, 2);

  g.informers = {
      {.host = unit, .by = 0},                  // kept
      {.host = site, .by = 0},                  // planter allied with the owner
      {.host = dead, .by = 0},                  // dead host
      {.host = node, .by = 0},                  // a node is no host
      {.host = 999, .by = 0},                   // no entity
      {.host = unit, .by = 1},                  // the host's own owner
      {.host = unit, .by = 3},                  // planter out of the game
      {.host = unit, .by = 4},                  // no such player
      {.host = unit, .by = -1},                 // no player
      {.host = stray, .by = 0},                 // an ownerless host
      {.host = site, .by = 1, .turned = true},  // kept
  };
  g.prune_informers();
  ASSERT_EQ(g.informers.size(), 3u);
  EXPECT_EQ(g.informers[0].host, unit);
  EXPECT_EQ(g.informers[1].host, stray);
  EXPECT_EQ(g.informers[2].host, site);
  EXPECT_TRUE(g.informers[2].turned);

  // Becoming allied later drops the informer at the next upkeep.
  w.set_relation(0, 1, 2);
  g.prune_informers();
  ASSERT_EQ(g.informers.size(), 2u);
  EXPECT_EQ(g.informers[0].host, stray);
}

// Cooldowns are kept per player and key in last_notice: at 1299, 299 ticks after 1000, the notice
// stays silent, and at 1300 it shows. Slot 2, past the players, and slot -1 produce nothing.
TEST(GameNotices, KeyedNoticesWaitOutTheirCooldown) {
  World w(2);
  game::Game& g = w.g;
  using core::sim::commands::NoticeLevel;
  g.tick = 1000;
  g.notice(0, "k", "first", 300, NoticeLevel::warn);
  g.notice(0, "k", "again", 300, NoticeLevel::warn);  // same tick: silent
  g.notice(1, "k", "other player", 300, NoticeLevel::info);
  g.notice(2, "k", "no such player", 0, NoticeLevel::info);
  g.notice(-1, "k", "no player", 0, NoticeLevel::info);
  g.tick = 1299;
  g.notice(0, "k", "too soon", 300, NoticeLevel::warn);
  g.tick = 1300;
  g.notice(0, "k", "due", 300, NoticeLevel::good);

  namespace ev = core::sim::commands::ev;
  std::vector<std::string> texts;
  for (const auto& e : g.events) texts.push_back(std::get<ev::Notice>(e).text);
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "other player", "due"}));
  EXPECT_EQ(std::get<ev::Notice>(g.events[2]).level, NoticeLevel::good);
  EXPECT_EQ(g.players[0].last_notice.at("k"), 1300);
}

// A point goal floors each coordinate to a tile (3.7 to 3, -0.25 to -1) and keeps the exact point.
// goal_rect(2, 4, 5, 4) spans x 2 to 6 and z 4 to 5, so its centre is (4, 4.5).
TEST(GameGoals, PointAndRectangleGoals) {
  const auto p = game::point_goal(3.7, -0.25);
  EXPECT_EQ(
      p, (core::sim::nav::Goal{.x0 = 3, .z0 = -1, .x1 = 3, .z1 = -1, .px = 3.7, .pz = -0.25, .point = true}));
  const auto r = game::goal_rect(2, 4, 5, 4);
  EXPECT_EQ(r,
            (core::sim::nav::Goal{.x0 = 2, .z0 = 4, .x1 = 5, .z1 = 4, .px = 4, .pz = 4.5, .point = false}));
}

}  // namespace

}  // namespace game_test
