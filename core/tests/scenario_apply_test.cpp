// Applying scenarios to a generated two-seat match: what each list changes,
// the labels, the opening orders as queued commands, the settling ticks and
// the camera, and every error text.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/match_/match.hpp"
#include "core/src/scenario.hpp"
#include "core/src/scenario_json.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/digest.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/player_setup.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/record.hpp"

namespace scenario_apply_test {

namespace {

namespace sc = core::scenario;
namespace game = core::sim::game;
namespace cmd = core::sim::commands::cmd;
namespace terrain = data::map::terrain;
namespace rec = data::util::record;
namespace js = data::util::js;

// Seed 7 on a lakes map with seats A and B. Each seat's team is its index, 0 and 1, so the two
// start on different teams.
game::GameSettings two_seats(terrain::MapSize size = terrain::MapSize::small) {
  game::GameSettings s;
  s.seed = 7;
  s.map_type = terrain::MapType::lakes;
  s.map_size = size;
  for (const char* name : {"A", "B"}) {
    core::sim::player::PlayerSetup seat;
    seat.name = name;
    seat.team = static_cast<std::int32_t>(s.players.size());
    s.players.push_back(seat);
  }
  return s;
}

// Built once on first use and shared read-only as the baseline the tests compare against.
const game::Game& fresh() {
  static const game::Game g(two_seats());
  return g;
}

struct Applied {
  game::Game g;
  std::variant<sc::ScenarioResult, sc::ScenarioError> r;

  // Empty when the scenario applied, so tests can compare error texts directly.
  std::string error() const {
    const auto* e = std::get_if<sc::ScenarioError>(&r);
    return e ? e->text : "";
  }
  const sc::ScenarioResult& ok() const { return std::get<sc::ScenarioResult>(r); }
  // Throws through labels.at when there is no such label, and through std::get when the label is a
  // unit group or the scenario failed.
  std::uint32_t building(const std::string& label) const {
    return std::get<sc::LabelledBuilding>(ok().labels.at(label)).id;
  }
  const std::vector<std::uint32_t>& group(const std::string& label) const {
    return std::get<sc::LabelledUnits>(ok().labels.at(label)).ids;
  }
};

// A world is not copied: each application gets a world of its own, built
// from the same settings as `fresh()`.
Applied apply(const std::string& json, game::Game world = game::Game(two_seats())) {
  // The world is moved in, and the default argument builds a new game for each call, so no two
  // applications share state.
  Applied a{std::move(world), {}};
  a.r = sc::apply_scenario(a.g, rec::from_json<sc::ScenarioSpec>(json));
  return a;
}

// The first capital of the player in building order. With none, it records a failure and returns a
// default point.
sc::Point capital(const game::Game& g, std::int32_t player) {
  for (const std::uint32_t id : g.buildings) {
    const auto& b = g.b(id);
    if (b.owner == player && b.capital) return {b.x, b.z};
  }
  ADD_FAILURE() << "no capital for " << player;
  return {};
}

std::string num(double v) { return js::num_to_string(v); }
// A JSON point written in the same number format the scenario texts use.
std::string at(sc::Point p) { return R"({"x":)" + num(p.x) + R"(,"z":)" + num(p.z) + "}"; }

// A unit line whose id is not itself a unit type, and a ship type.
std::string line_only() {
  for (const auto& [id, line] : data::data::units::UNIT_LINES()) {
    // Such an id is a line but not a type, which "exact": true refuses.
    if (!data::data::units::UNIT_DEFS().contains(id)) return id;
  }
  ADD_FAILURE() << "every line id is a unit type";
  return "";
}
std::string ship_type() {
  for (const auto& [id, def] : data::data::units::UNIT_DEFS()) {
    if (def.domain == data::data::types::Domain::sea) return id;
  }
  ADD_FAILURE() << "no ship";
  return "";
}

// The centre of a tile with open grass, free of buildings and nodes, for
// `cols` x `rows` tiles around it (columns centred, rows growing in z).
sc::Point open_ground(const game::Game& g, int cols, int rows) {
  // Tiles are tested in a window from -cols to cols in x and from -1 to rows in z around each
  // candidate. The 20-tile margin keeps that window on the map for the sizes used here.
  const auto w = static_cast<std::ptrdiff_t>(g.map.w), h = static_cast<std::ptrdiff_t>(g.map.h);
  const auto clear = [&](std::ptrdiff_t x, std::ptrdiff_t z) {
    const auto i = static_cast<std::size_t>(z * w + x);
    // Open means walkable terrain with no building and no resource node recorded in the navigation
    // layers.
    return terrain::is_walkable_tile(g.map.tiles[i]) && g.nav.bld[i] == 0 && g.nav.node[i] == 0;
  };
  for (std::ptrdiff_t z = 20; z + 20 < h; ++z) {
    for (std::ptrdiff_t x = 20; x + 20 < w; ++x) {
      bool open = true;
      for (std::ptrdiff_t dz = -1; dz <= rows && open; ++dz) {
        for (std::ptrdiff_t dx = -cols; dx <= cols && open; ++dx) open = clear(x + dx, z + dz);
      }
      if (open) return {static_cast<double>(x) + 0.5, static_cast<double>(z) + 0.5};
    }
  }
  ADD_FAILURE() << "no open ground";
  return {};
}

// A bare object, and one with every list empty and zero settling ticks, both leave digest and tick
// as built, with no camera and no labels.
TEST(ScenarioApply, EmptyScenarioChangesNothing) {
  for (const char* text : {"{}", R"({"resources":[],"units":[],"orders":[],"settleTicks":0})"}) {
    const Applied a = apply(text);
    ASSERT_EQ(a.error(), "") << text;
    EXPECT_EQ(core::sim::digest::world_digest(a.g), core::sim::digest::world_digest(fresh())) << text;
    EXPECT_EQ(a.g.tick, fresh().tick) << text;
    EXPECT_FALSE(a.ok().camera) << text;
    EXPECT_TRUE(a.ok().labels.empty()) << text;
  }
}

TEST(ScenarioApply, Errors) {
  ASSERT_EQ(fresh().players.size(), 4u);  // two seats and their reserve slots
  const sc::Point cap = capital(fresh(), 0);
  const std::string line = line_only();
  const std::string here = R"("at":{"near":"capital"})";
  const std::string colossus = R"({"type":"colossus",)" + here + "}";
  const struct {
    std::string json;
    std::string error;
  } cases[] = {
      {R"({"techs":[{"owner":7,"ids":[]}]})", "Scenario: there is no player 7"},
      {R"({"resources":[{"owner":-1,"set":{}}]})", "Scenario: there is no player -1"},
      {R"({"buildings":[{"type":"barracks","owner":9,)" + here + "}]}", "Scenario: there is no player 9"},
      {R"({"units":[{"type":"spear","owner":4,)" + here + "}]}", "Scenario: there is no player 4"},
      // Slots 2 and 3 are kept for risings: no seats, so nothing is placed for them.
      {R"({"units":[{"type":"spear","owner":2,)" + here + "}]}", "Scenario: there is no player 2"},
      {R"({"buildings":[{"type":"barracks","owner":3,)" + here + "}]}", "Scenario: there is no player 3"},
      {R"({"buildings":[{"type":"X","at":{"x":10.5,"z":20.5}}]})", "Scenario: no room for a X near (11, 21)"},
      {R"({"buildings":[)" + colossus + R"(,{"type":"colossus","owner":1,"at":{"near":"capital","of":0}}]})",
       "Scenario: no room for a colossus near (" + num(js::round(cap.x)) + ", " + num(js::round(cap.z)) +
           ")"},
      {R"({"units":[{"type":")" + line + R"(","exact":true,)" + here + "}]}",
       "Scenario: unknown unit " + line},
      {R"({"units":[{"type":"no_such_unit",)" + here + "}]}", "Scenario: unknown unit no_such_unit"},
      {R"({"units":[{"type":"spear","base":"later",)" + here + R"(},{"id":"later","type":"spear",)" + here +
           "}]}",
       R"(Scenario: nothing labelled "later" (define it before using it))"},
      {R"({"units":[{"id":"none","type":"spear","count":0,)" + here + R"(},{"type":"spear","base":"none",)" +
           here + "}]}",
       R"(Scenario: "none" has no units to base aircraft on)"},
      {R"({"units":[{"id":"a","type":"spear",)" + here + R"(}],"orders":[{"who":"a","do":"attack"}]})",
       R"(Scenario: nothing labelled "" (define it before using it))"},
      {R"({"units":[{"id":"a","type":"spear",)" + here + R"(},{"id":"none","type":"spear","count":0,)" +
           here + R"(}],"orders":[{"who":"a","do":"gather","target":"none"}]})",
       R"(Scenario: "none" has no units to aim at)"},
      {R"({"orders":[{"who":["ghost"],"do":"explore"}]})",
       R"(Scenario: nothing labelled "ghost" (define it before using it))"},
      {R"({"units":[{"type":"spear","count":1e9,)" + here + "}]}",
       "Scenario: a scenario may create at most 10000 units"},
      {R"({"units":[{"type":"spear","count":6000,)" + here + R"(},{"type":"spear","count":4000.5,)" + here +
           "}]}",
       "Scenario: a scenario may create at most 10000 units"},
      {R"({"settleTicks":1e9})", "Scenario: a scenario may run at most 3000 settling ticks"},
      {R"({"settleTicks":3000.5})", "Scenario: a scenario may run at most 3000 settling ticks"},
  };
  // Each case gets a world of its own. Points in the texts are rounded, so 10.5 and 20.5 print as
  // 11 and 21. The caps refuse even half a unit over: 6000 plus 4000.5 units exceeds 10000, and
  // 3000.5 ticks exceeds 3000.
  for (const auto& c : cases) EXPECT_EQ(apply(c.json).error(), c.error) << c.json;

  // Without players even the default slot names nobody.
  game::GameSettings none;
  // Game::bare with default settings has no players, so the implied owner 0 is refused as well.
  EXPECT_EQ(apply(R"({"resources":[{"set":{"food":1}}]})", game::Game::bare(none, fresh().map)).error(),
            "Scenario: there is no player 0");
}

TEST(ScenarioApply, StocksTechnologiesAndRelations) {
  const game::Game& before = fresh();
  // The resources entry names no owner and lands on player 0, and the techs entry for player 1 has
  // no ids. The relations pair a player with itself and name a player 40, yet none of these is an
  // error.
  Applied a =
      apply(R"({"resources":[{"set":{"food":0}}],"techs":[{"owner":1,"ids":[]},{"ids":["made_up","made_up"]}],
    "relations":[{"a":0,"b":1,"rel":"allied"},{"a":1,"b":1,"rel":"war"},{"a":0,"b":40,"rel":"war"}]})");
  ASSERT_EQ(a.error(), "");
  auto want = before.players[0].res;
  want[0] = 0;
  EXPECT_EQ(a.g.players[0].res, want);
  EXPECT_EQ(a.g.players[1].res, before.players[1].res);
  // Even an empty list of techs bumps player 1's mods_version by one while its techs stay as they
  // were.
  EXPECT_EQ(a.g.players[1].mods_version, before.players[1].mods_version + 1);
  EXPECT_EQ(a.g.players[1].techs, before.players[1].techs);
  EXPECT_EQ(a.g.players[0].techs.size(), before.players[0].techs.size() + 1);
  // An unknown id is accepted, and listing it twice adds it once.
  EXPECT_EQ(a.g.players[0].techs.count("made_up"), 1u);
  // allied reads back as relation 2, in both directions.
  EXPECT_EQ(a.g.relation(0, 1), 2);
  EXPECT_EQ(a.g.relation(1, 0), 2);
}

TEST(ScenarioApply, BuildingsAmmoAndLabels) {
  const Applied a = apply(R"({"buildings":[
    {"id":"silo","type":"missile_silo","at":{"near":"capital"},"ammo":["x","missile","nuke"]},
    {"id":"site","type":"barracks","owner":1,"at":{"near":"capital","of":0},"built":false},
    {"id":"silo","type":"missile_silo","at":{"near":"capital"},"ammo":["x"]}]})");
  ASSERT_EQ(a.error(), "");
  // The three buildings created are the last three ids, in the scenario's order.
  std::vector<std::uint32_t> made(a.g.buildings.end() - 3, a.g.buildings.end());
  // Ammo names that do not apply are dropped: of x, missile and nuke only missile stays, and x
  // alone leaves none.
  EXPECT_EQ(a.g.b(made[0]).ammo, std::vector<std::string>{"missile"});
  EXPECT_TRUE(a.g.b(made[2]).ammo.empty());
  // The later "silo" wins and keeps the label's first place.
  std::vector<std::string> order;
  for (const auto& [label, value] : a.ok().labels) order.push_back(label);
  EXPECT_EQ(order, (std::vector<std::string>{"silo", "site"}));
  EXPECT_EQ(a.building("silo"), made[2]);
  const auto& site = a.g.b(a.building("site"));
  EXPECT_EQ(site.id, made[1]);
  EXPECT_EQ(site.owner, 1);
  // built false leaves the barracks as an unfinished site of player 1, placed near player 0's
  // capital.
  EXPECT_FALSE(site.built);
  EXPECT_EQ(site.typ, "barracks");
}

TEST(ScenarioApply, UnitGroups) {
  // Finds ground clear for three tiles to either side and three rows ahead; the groups are placed
  // around it.
  const sc::Point p = open_ground(fresh(), 3, 3);
  const std::string line = "spear";
  const Applied a = apply(R"({"units":[{"id":"five","type":")" + line + R"(","count":5,"at":)" + at(p) +
                          R"(},{"id":"three","type":"spear","count":2.5,"at":)" + at(p) +
                          R"(},{"id":"none","type":"spear","count":0,"at":)" + at(p) +
                          R"(},{"id":"far","type":"spear","at":{"x":-1e6,"z":1e9}}]})");
  ASSERT_EQ(a.error(), "");
  // The five units stand in rows of three, 1.2 apart. Offsets of (column - 1.5) times 1.2 give
  // -1.8, -0.6 and 0.6, and the fourth and fifth start a second row at dz 1.2.
  const double dx[] = {-1.8, -0.6, 0.6, -1.8, -0.6}, dz[] = {0, 0, 0, 1.2, 1.2};
  ASSERT_EQ(a.group("five").size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) {
    const auto& u = a.g.u(a.group("five")[k]);
    EXPECT_NEAR(u.x - p.x, dx[k], 1e-9) << k;
    EXPECT_NEAR(u.z - p.z, dz[k], 1e-9) << k;
    // Naming the line spear gives player 0's variant of it.
    EXPECT_EQ(u.typ, a.g.players[0].variant_for(line)) << k;
  }
  // A count of 2.5 makes three units, and a count of 0 still defines the label, with no units.
  EXPECT_EQ(a.group("three").size(), 3u);
  EXPECT_TRUE(a.group("none").empty());
  // A point far off the map still gives a unit on it.
  const auto& far = a.g.u(a.group("far").at(0));
  EXPECT_TRUE(far.x >= 0 && far.x <= static_cast<double>(a.g.map.w)) << far.x;
  EXPECT_TRUE(far.z >= 0 && far.z <= static_cast<double>(a.g.map.h)) << far.z;
}

TEST(ScenarioApply, ShipsGoToTheCoastsOpenWater) {
  const sc::Point home = capital(fresh(), 0);
  // The expected spot comes from the coast nearest player 0's capital on the unchanged map.
  const auto coast = sc::nearest_coast(fresh().map, home.x, home.z);
  ASSERT_TRUE(coast);
  const Applied a = apply(R"({"units":[{"id":"fleet","type":")" + ship_type() +
                          R"(","exact":true,"at":{"near":"capital"}}]})");
  ASSERT_EQ(a.error(), "");
  const auto& ship = a.g.u(a.group("fleet").at(0));
  // A group of one stands in its one column, 0.6 west of the point.
  EXPECT_EQ(ship.x, coast->water.x - 0.6);
  EXPECT_EQ(ship.z, coast->water.z);
}

TEST(ScenarioApply, OpeningOrdersAreQueuedAsCommands) {
  const Applied a = apply(R"({
    "buildings":[{"id":"site","type":"barracks","at":{"near":"capital"},"built":false}],
    "units":[{"id":"a","type":"spear","count":2,"at":{"near":"capital"}},
             {"id":"b","type":"spear","owner":1,"at":{"near":"capital"}}],
    "orders":[{"who":"site","do":"move"},
              {"who":"a","do":"move"},
              {"who":["b","a"],"do":"attackMove","at":{"near":"capital","dx":2},"face":1.5},
              {"who":"a","do":"attack","target":"b","at":{"x":1,"z":1}},
              {"who":"a","do":"gather","target":"site"},
              {"who":"a","do":"build","target":"site"},
              {"who":"b","do":"trade","target":"site"},
              {"who":"a","do":"explore"},
              {"who":"a","do":"defend"}]})");
  ASSERT_EQ(a.error(), "");
  const auto& ga = a.group("a");
  const std::uint32_t b = a.group("b").at(0), site = a.building("site");
  const sc::Point c0 = capital(a.g, 0), c1 = capital(a.g, 1);
  using game::PendingCommand;
  // Nine orders give eight commands, because the move ordered to the building site queues nothing.
  // The plain move of a goes to player 0's capital. The combined group, b then a, is sent for
  // player 1, with dx added to player 1's capital. The attack's "at" leaves no trace, build
  // becomes Repair, and trade becomes a Caravan for player 1.
  const std::vector<PendingCommand> want = {
      {cmd::Move{.ids = ga, .x = c0.x, .z = c0.z, .queue = {}, .attack_move = false, .face = {}}, 0},
      {cmd::Move{
           .ids = {b, ga[0], ga[1]}, .x = c1.x + 2, .z = c1.z, .queue = {}, .attack_move = true, .face = 1.5},
       1},
      {cmd::Attack{.ids = ga, .target = b, .queue = {}}, 0},
      {cmd::Gather{.ids = ga, .target = site, .queue = {}}, 0},
      {cmd::Repair{.ids = ga, .target = site, .queue = {}}, 0},
      {cmd::Caravan{.ids = {b}, .target = site}, 1},
      {cmd::Explore{.ids = ga, .home = {}}, 0},
      {cmd::Air{.ids = ga, .action = core::sim::commands::AirAction::defend}, 0},
  };
  EXPECT_EQ(a.g.pending_commands, want);
}

TEST(ScenarioApply, SettlingTicksAndCamera) {
  const double t = fresh().tick;
  const struct {
    std::string json;
    double ticks;
  } runs[] = {{R"({"settleTicks":2.5})", 3}, {R"({"settleTicks":0.1})", 1}, {R"({"settleTicks":-1})", 0}};
  // Settling ticks round up: 2.5 runs three ticks and 0.1 runs one, while a negative count runs
  // none.
  for (const auto& r : runs) EXPECT_EQ(apply(r.json).g.tick, t + r.ticks) << r.json;

  const Applied a = apply(R"({"units":[{"id":"a","type":"spear","at":{"near":"capital"}}],
    "orders":[{"who":"a","do":"explore"}],"settleTicks":2.5,"camera":{"near":"capital","dz":-3}})");
  ASSERT_EQ(a.error(), "");
  EXPECT_EQ(a.g.tick, t + 3);
  EXPECT_TRUE(a.g.pending_commands.empty());  // taken up in the first tick
  const sc::Point c0 = capital(a.g, 0), c1 = capital(a.g, 1);
  EXPECT_EQ(a.ok().camera, (sc::Point{c0.x, c0.z - 3}));
  // "of" picks another player's capital.
  EXPECT_EQ(apply(R"({"camera":{"near":"capital","of":1}})").ok().camera, c1);
  EXPECT_EQ(apply(R"({"camera":{"x":3,"z":4}})").ok().camera, (sc::Point{3, 4}));
}

TEST(ScenarioApply, MatchStartsOnlyWhenTheScenarioApplies) {
  namespace mm = core::match_::match;
  game::GameSettings s = two_seats(terrain::MapSize::tiny);
  s.scenario = rec::from_json<sc::ScenarioSpec>(R"({"techs":[{"owner":5,"ids":[]}]})");
  // A scenario that fails to apply turns the match into its error text instead.
  auto failed = mm::Match::try_new(s, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<std::string>(failed));
  EXPECT_EQ(std::get<std::string>(failed), "Scenario: there is no player 5");

  s.scenario = rec::from_json<sc::ScenarioSpec>(R"({"camera":{"x":7,"z":9}})");
  auto made = mm::Match::try_new(s, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<mm::Match>(made));
  // The scenario's camera point is carried over to the match.
  EXPECT_EQ(std::get<mm::Match>(made).scenario_camera, (sc::Point{7, 9}));
  // The settings keep the scenario as given.
  EXPECT_EQ(std::get<mm::Match>(made).game.settings.scenario, s.scenario);
  s.scenario.reset();
  // With no scenario there is no camera.
  EXPECT_FALSE(std::get<mm::Match>(mm::Match::try_new(s, std::nullopt)).scenario_camera);
}

}  // namespace

}  // namespace scenario_apply_test
