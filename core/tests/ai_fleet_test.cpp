// The computer player's fleet and its sea landings: the warships it wants
// and trains, the fleet's goal of the turn, its raids and anchorage, and the
// landing plan, muster, crossing and landing of a wave over water, on two
// islands drawn in code.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "core/src/ai/ai.hpp"
#include "core/src/defs.hpp"
#include "core/src/match_/match.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/digest.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/game_settings.hpp"
#include "core/src/state/codec.hpp"
#include "core/src/state/mod.hpp"
#include "core/tests/ai_turn_fixture.hpp"
#include "core/tests/example_fixture.hpp"
#include "core/tests/expedition_fixture.hpp"
#include "core/tests/game_fixture.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/util/js.hpp"

namespace ai_fleet_test {
namespace {

namespace ai = core::ai::ai;
namespace game = core::sim::game;
namespace ents = core::sim::entities;
namespace cmd = core::sim::commands::cmd;
using core::match_::match::Match;
using core::sim::player::AiLevel;
using expedition_fixture::Chart;

// 64 x 48: island A (x 0..15) of slot 0 with its capital at tiles 4..7 and
// a dock at tiles 13..15; open sea x 16..43; island B (x 44..63) of slot 1
// with a city at tiles 46..49. Slot 0 is at war with slot 1; all have met.
struct Isles {
  // Declared before w, so the chart is built first. The comma expression in the constructor's
  // initializer can then paint it and pass its views to w.
  Chart chart{64, 48};
  game_fixture::World w;
  game::Game& g = w.g;
  ai::AiPlayer me;
  std::uint32_t city = 0;
  std::uint32_t dock = 0;
  std::uint32_t enemy = 0;

  // Island A takes columns 0..15 and island B columns 44..63 across all 48 rows. Everything
  // between them stays unpainted sea.
  explicit Isles(AiLevel level = AiLevel::hard)
      : w((chart.paint(0, 0, 15, 47).paint(44, 0, 63, 47), chart.views()), 3) {
    w.add_fog_grids();
    g.settings.seed = 9;
    // Marks every entry of met as 1, so no test here depends on the seats discovering each other.
    std::fill(g.met.begin(), g.met.end(), 1);
    city = w.add_building(0, "city", 4, 20);
    g.bm(city).capital = true;
    dock = w.add_building(0, "dock", 13, 22);
    enemy = w.add_building(1, "city", 46, 20);
    for (auto& p : g.players) {
      p.alive = true;
      // A million of each resource and a cap of 200 keep costs and population out of the way. The
      // tests that check the cap lower it themselves.
      for (double& r : p.res) r = 1e6;
      p.mods.pop_cap = 200;
    }
    w.set_relation(0, 1, game::WAR);
    // Runs after the buildings are placed and before the AI is created, so home_sea and sea_near
    // read components of the painted map.
    g.nav.refresh_components();
    me = ai::AiPlayer::create(g, 0, level);
    ai_turn_fixture::ready(me.core, g);
  }
  ai::AiCore& core() { return ai_turn_fixture::ready(me.core, g); }
  core::sim::player::Player& p(std::int32_t slot = 0) { return g.players.at(static_cast<std::size_t>(slot)); }
  // The tests below expect this to give no home sea, and so no plan or beach, once the dock is
  // dead.
  std::int32_t sea() { return core().home_sea(g); }
  // Lays units in rows of four from (x, z). With n = 10 at (1.5, 1.5) they fill x 1.5..4.5 on z
  // 1.5 and 2.5, then x 1.5..2.5 on z 3.5.
  std::vector<std::uint32_t> units(std::int32_t owner, std::string_view type, int n, double x, double z) {
    std::vector<std::uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(w.add_unit(owner, type, x + i % 4, z + i / 4));
    return out;
  }
  template <class C>
  std::vector<C> sent() const {
    return game_fixture::sent<C>(g);
  }
  void clear() { g.pending_commands.clear(); }
  void rafts() { p().techs.insert("rafts"); }
  // Brings the roster up to date, also after a test changed an entity in
  // place.
  void refresh() {
    // The version is bumped before the call so the roster is rebuilt even when no entity was added
    // or removed.
    ++g.roster_version;
    g.refresh_roster();
  }
};

// ---------------------------------------------------------------- the fleet

TEST(AiFleet, WantedShipsByGeographyAndAge) {
  Isles s;
  // Each row sets the age and whether slot 0 faces rivals. With rivals, slot 1 is at war and slot
  // 2 at peace; without, both are allies. Age 3 wants 6 ships alone and 8 with rivals, age 8 with
  // rivals 18, and age 1 alone 2.
  const struct {
    double age;
    bool rivals;
    double want;
  } rows[] = {{3, false, 6}, {3, true, 8}, {8, true, 18}, {1, false, 2}};
  for (const auto& r : rows) {
    s.p().age = r.age;
    s.w.set_relation(0, 1, r.rivals ? game::WAR : game::ALLIANCE);
    s.w.set_relation(0, 2, r.rivals ? game::PEACE : game::ALLIANCE);
    // Drops the stored geography, so each row reads one computed under its own relations.
    s.core().geo.reset();
    ASSERT_TRUE(s.core().geography(s.g).island);
    EXPECT_EQ(s.core().fleet_wanted(s.g), r.want) << r.age << " " << r.rivals;
  }
  // A seat on a continent with its rival beside it is not naval.
  static const std::vector<std::string> land(64, std::string(64, '.'));
  // A 64 by 64 map of plain land with the two cities 30 tiles apart on each axis. The moderate
  // seat there is not naval and still wants 4 ships at age 3.
  game_fixture::World big({land.begin(), land.end()}, 2);
  const auto home = big.add_building(0, "city", 10, 10);
  big.g.bm(home).capital = true;
  big.add_building(1, "city", 40, 40);
  big.g.players[0].age = 3;
  ai::AiPlayer c = ai::AiPlayer::create(big.g, 0, AiLevel::moderate);
  ai_turn_fixture::ready(c.core, big.g);
  EXPECT_FALSE(ai::naval(c.core, big.g));
  EXPECT_EQ(c.core.fleet_wanted(big.g), 4);
}

// With the dock unbuilt, navy queues no command at all, not even moves for the five triremes at
// sea. Once the dock is built, the same call moves them.
TEST(AiFleet, NoFinishedDockNoFleetOrders) {
  Isles s;
  s.g.bm(s.dock).built = false;
  s.units(0, "trireme", 5, 20.5, 10.5);
  s.refresh();
  s.core().navy(s.g, {});
  EXPECT_TRUE(s.g.pending_commands.empty());
  s.g.bm(s.dock).built = true;
  s.core().navy(s.g, {});
  EXPECT_FALSE(s.sent<cmd::Move>().empty());
}

// At age 2 with rafts unknown, the dock is told to research rafts. Two items queued at the dock
// hold that back, and a tech already known is not researched again.
TEST(AiFleet, RaftsWhenOverseasAtTheDockWithRoom) {
  Isles s;
  s.p().age = 2;
  s.refresh();
  s.core().navy(s.g, {});
  const auto research = s.sent<cmd::Research>();
  ASSERT_FALSE(research.empty());
  EXPECT_EQ(research[0], (cmd::Research{.building = s.dock, .tech = "rafts"}));
  s.clear();
  s.g.bm(s.dock).queue.resize(2);
  s.core().navy(s.g, {});
  for (const auto& r : s.sent<cmd::Research>()) EXPECT_NE(r.tech, "rafts") << "two items queued at the dock";
  s.clear();
  s.g.bm(s.dock).queue.resize(1);
  s.rafts();
  s.core().navy(s.g, {});
  for (const auto& r : s.sent<cmd::Research>()) EXPECT_NE(r.tech, "rafts") << "known already";
}

// The first dock gets the warship. When its queue holds two items the second dock gets it, and
// with both at two nothing is trained. Each call sends at most one Train.
TEST(AiFleet, WarshipsAtTheFirstFreeDockOnePerTurn) {
  Isles s;
  s.rafts();
  const auto second = s.w.add_building(0, "dock", 13, 30);
  // Each call starts from an empty command list and a fresh roster, so only that call's trains are
  // counted.
  const auto trained = [&] {
    s.clear();
    s.refresh();
    s.core().navy(s.g, {});
    return s.sent<cmd::Train>();
  };
  auto t = trained();
  ASSERT_EQ(t.size(), 1U);
  EXPECT_EQ(t[0].building, s.dock);
  EXPECT_EQ(t[0].unit, "warship");
  s.g.bm(s.dock).queue.resize(2);
  t = trained();
  ASSERT_EQ(t.size(), 1U);
  EXPECT_EQ(t[0].building, second);
  s.g.bm(second).queue.resize(2);
  EXPECT_TRUE(trained().empty());
  // The lightship is the line most behind its share once warships sail.
  s.g.bm(s.dock).queue.clear();
  s.units(0, "trireme", 1, 20.5, 10.5);
  t = trained();
  ASSERT_EQ(t.size(), 1U);
  EXPECT_EQ(t[0].unit, "lightship");
  // No more than the cap's share for soldiers and ships together.
  s.p().mods.pop_cap = 10;
  const auto army = s.units(0, "hoplite", 4, 6.5, 30.5);
  s.refresh();
  s.clear();
  s.core().train_fleet(s.g, army, s.core().fleet(s.g));
  EXPECT_TRUE(s.sent<cmd::Train>().empty());
}

TEST(AiFleet, ASavingSeatKeepsTwoWarshipsUnlessThreatened) {
  // One trireme: the saving seat still trains one more. Two triremes: none. Research is never sent
  // while saving, in either case.
  for (const int ships : {1, 2}) {
    Isles s;
    s.rafts();
    s.p().age = 2;
    s.w.add_building(0, "library", 4, 30);
    // All age-2 library techs are marked known and the citizens reach the age threshold. The test
    // asserts this makes the seat saving, with no sea threat present.
    for (const std::string& id : data::data::techs::library_techs_of_age(2)) s.p().techs.insert(id);
    s.refresh();
    s.units(0, "citizen", static_cast<int>(s.core().age_threshold(s.g)), 2.5, 2.5);
    const auto fleet = s.units(0, "trireme", ships, 20.5, 40.5);
    s.refresh();
    ASSERT_TRUE(s.core().saving(s.g));
    ASSERT_FALSE(s.core().sea_threat(s.g).has_value());
    s.core().train_fleet(s.g, {}, fleet);
    EXPECT_EQ(s.sent<cmd::Train>().size(), ships == 1 ? 1U : 0U) << ships;
    EXPECT_TRUE(s.sent<cmd::Research>().empty()) << "no upgrade while saving";
  }
}

TEST(AiFleet, TheSameGoalIsResentOnlyToIdleShipsAway) {
  Isles s;
  const auto ships = s.units(0, "trireme", 3, 30.5, 10.5);
  // Ship 0 sits on the first goal and ship 1 already has a Move order. Only ship 2 is left to
  // qualify for a later resend.
  s.g.um(ships[0]).x = 30.5;
  s.g.um(ships[0]).z = 30.5;  // near the goal
  s.g.um(ships[1]).order = ents::Order(ents::order_kind::Move{});
  s.g.tick = 1000;
  // A new goal goes to all three ships whatever their place or order. fleet_goal records the point
  // and tick 1000.
  s.core().send_fleet(s.g, ships, 30.5, 30.5, true);
  ASSERT_EQ(s.sent<cmd::Move>().size(), 1U);
  EXPECT_EQ(s.sent<cmd::Move>()[0].ids, ships);
  EXPECT_EQ(s.core().fleet_goal, (ai::FleetGoal{.x = 30.5, .z = 30.5, .tick = 1000}));
  s.clear();
  s.g.tick = 1299;
  // The point moved 5 tiles, which still counts as the same goal. Ship 0 is exactly 5 away, not
  // more, and ship 1 is not idle, so only ship 2 is sent. The goal keeps tick 1000.
  s.core().send_fleet(s.g, ships, 30.5, 35.5, true);
  ASSERT_EQ(s.sent<cmd::Move>().size(), 1U);
  EXPECT_EQ(s.sent<cmd::Move>()[0].ids, (ai::Ids{ships[2]})) << "idle and more than 5 away";
  EXPECT_EQ(s.core().fleet_goal->tick, 1000);
  s.clear();
  // A point 6 tiles from the kept goal makes a new goal: every ship is sent, with no attack move,
  // and the goal takes tick 1299.
  s.core().send_fleet(s.g, ships, 30.5, 36.5, false);
  ASSERT_EQ(s.sent<cmd::Move>().size(), 1U);
  EXPECT_EQ(s.sent<cmd::Move>()[0].ids, ships) << "6 tiles away: a new goal";
  EXPECT_EQ(s.sent<cmd::Move>()[0].attack_move, false);
  EXPECT_EQ(s.core().fleet_goal, (ai::FleetGoal{.x = 30.5, .z = 36.5, .tick = 1299}));
  s.clear();
  s.g.tick = 1599;
  // Tick 1599 is 300 ticks after 1299, so the unchanged point is sent again. At 299 ticks after
  // 1000 the earlier call had treated it as the same goal.
  s.core().send_fleet(s.g, ships, 30.5, 36.5, true);
  EXPECT_EQ(s.sent<cmd::Move>().size(), 1U) << "the same point after 300 ticks";
}

TEST(AiFleet, RaidPointsByDistanceDocksAndCities) {
  // No anchorage without a dock: the capital is the origin. Buildings are
  // put on island B and their centres moved onto the sea.
  Isles s;
  s.g.bm(s.dock).alive = false;
  s.g.bm(s.city).x = 3.5;
  s.g.bm(s.city).z = 20.5;
  s.g.bm(s.enemy).alive = false;
  // Adds a slot-1 building on island B, then moves its centre to (x, 20.5), the capital's row. Its
  // distance from the capital at x 3.5 is then x minus 3.5.
  const auto at = [&](std::string_view type, double tz, double x) {
    const auto id = s.w.add_building(1, type, 56, tz);
    s.g.bm(id).x = x;
    s.g.bm(id).z = 20.5;
    return id;
  };
  const auto city = at("city", 2, 18.5);    // 15 away: 5
  const auto dock40 = at("dock", 8, 43.5);  // 40 away: 10
  s.refresh();
  const std::int32_t sea = static_cast<std::int32_t>(s.g.sea_near(30, 20, 0));
  s.g.tick = 500;
  // The lowest score wins: the city's 5 beats the dock's 10. The choice is stored in raid, and its
  // tick in raid_at.
  EXPECT_EQ(s.core().raid_target(s.g, sea), (ai::Pt{18.5, 20.5}));
  EXPECT_EQ(s.core().raid, (ai::Raid{.x = 18.5, .z = 20.5, .target = city}));
  const auto dock35 = at("dock", 14, 38.5);  // 35 away: 5, a tie
  s.refresh();
  s.g.tick = 599;
  s.g.bm(city).x = 19.5;  // now 16 away: 6
  // At tick 599, 99 ticks after 500, the stored raid comes back even though the city's score has
  // risen to 6.
  EXPECT_EQ(s.core().raid_target(s.g, sea), (ai::Pt{18.5, 20.5}));
  EXPECT_EQ(s.core().raid_at, 500) << "reused for 99 ticks";
  s.g.tick = 600;
  EXPECT_EQ(s.core().raid_target(s.g, sea), (ai::Pt{38.5, 20.5})) << "recomputed at 100 ticks";
  EXPECT_EQ(s.core().raid->target, dock35);
  // At 600, dock35 with 5 beats the city with 6, and the new choice restamps raid_at.
  EXPECT_EQ(s.core().raid_at, 600);
  s.g.bm(city).x = 18.5;
  s.g.tick = 700;
  // At 700, 100 ticks after 600, the scores tie at 5. The city was added before dock35, so it
  // wins.
  EXPECT_EQ(s.core().raid_target(s.g, sea), (ai::Pt{18.5, 20.5})) << "equal scores: the earlier building";
  s.g.bm(city).alive = false;
  s.g.tick = 701;
  EXPECT_EQ(s.core().raid_target(s.g, sea), (ai::Pt{38.5, 20.5})) << "a dead target is not kept";
  s.g.bm(dock35).alive = false;
  s.g.tick = 702;
  // With the city and dock35 both dead, the one left, dock40, is chosen.
  EXPECT_EQ(s.core().raid_target(s.g, sea), (ai::Pt{43.5, 20.5}));
  EXPECT_EQ(s.core().raid->target, dock40);
}

// Three triremes go to the anchorage with a plain move. Four, at war, raid the enemy city with an
// attack move. Either way exactly one Move is sent.
TEST(AiFleet, FourShipsAtWarRaidThreeRest) {
  for (const int n : {3, 4}) {
    Isles s;
    const auto ships = s.units(0, "trireme", n, 30.5, 10.5);
    s.refresh();
    s.core().command_fleet(s.g, ships);
    const auto moves = s.sent<cmd::Move>();
    ASSERT_EQ(moves.size(), 1U) << n;
    const auto rest = s.core().anchorage(s.g, s.sea());
    ASSERT_TRUE(rest.has_value());
    if (n == 3) {
      EXPECT_EQ(moves[0].x, rest->x);
      EXPECT_EQ(moves[0].attack_move, false);
    } else {
      ASSERT_TRUE(s.core().raid.has_value());
      EXPECT_EQ(s.core().raid->target, s.enemy);
      EXPECT_EQ(moves[0].x, s.core().raid->x);
      EXPECT_EQ(moves[0].attack_move, true);
    }
  }
}

TEST(AiFleet, GoalsInOrderThreatMusterWaveAndTheShipsHomeAlone) {
  Isles s;
  const auto ships = s.units(0, "trireme", 2, 20.5, 20.5);
  const ai::SeaPlan plan{
      .target = s.enemy, .staging = {30.5, 30.5}, .landing = {40.5, 30.5}, .shore = {44.5, 30.5}};
  s.core().wave_plan = plan;
  s.core().sea_wave = true;
  s.core().wave_phase = ai::WavePhase::Sail;
  // This muster's plan sets only a landing, and that point is what the fleet is expected to head
  // for while the muster stands.
  s.core().muster = ai::Muster{.plan = ai::SeaPlan{.landing = {35.5, 10.5}}, .until = 900};
  const auto enemy_ship = s.w.add_unit(1, "trireme", 16.5, 22.5);
  s.w.add_fog_grids();
  s.refresh();
  // Clears fleet_goal before each call so send_fleet's same-goal rule cannot hold back a move.
  // When no Move is sent, it returns (-1, -1).
  const auto goal = [&] {
    s.clear();
    s.core().fleet_goal.reset();
    s.core().command_fleet(s.g, ships);
    const auto m = s.sent<cmd::Move>();
    return m.empty() ? ai::Pt{-1, -1} : ai::Pt{m[0].x, m[0].z};
  };
  // An enemy ship near the dock, if seen: for this test everyone sees it.
  if (s.core().sea_threat(s.g)) {
    EXPECT_EQ(goal(), (ai::Pt{16.5, 22.5}));
  }
  // With the enemy ship dead, the muster outranks the sailing wave. Once the muster is reset, the
  // wave's landing becomes the goal.
  s.g.um(enemy_ship).alive = false;
  EXPECT_EQ(goal(), (ai::Pt{35.5, 10.5})) << "the muster";
  s.core().muster.reset();
  EXPECT_EQ(goal(), (ai::Pt{40.5, 30.5})) << "the wave's landing while it sails";
  // A ship busy attacking keeps its order; all busy: no goal at all.
  for (const auto id : ships) s.g.um(id).order = ents::Order(ents::order_kind::Attack{.target = enemy_ship});
  EXPECT_EQ(goal(), (ai::Pt{-1, -1}));
}

// ---------------------------------------------------------------- landings

TEST(AiLanding, TheBeachAvoidsGunsButNotAntiAircraft) {
  Isles s;
  const std::int32_t sea = s.sea();
  // Uses the enemy city as the target and slot 0's home sea as the water to land from.
  const auto plain = s.core().beach_for(s.g, s.enemy, sea);
  ASSERT_TRUE(plain.has_value());
  // The beach faces the target across the nearest shore: a land tile of
  // island B beside a water tile of the home sea.
  EXPECT_EQ(plain->shore.x, 44.5);
  EXPECT_EQ(plain->landing.x, 43.5);
  // The staging point lies 8 tiles further out than the landing (43.5 - 8 = 35.5), on the
  // landing's row.
  EXPECT_EQ(plain->staging.x, 35.5) << "8 tiles out to sea";
  EXPECT_EQ(plain->staging.z, plain->landing.z);

  // An anti-aircraft nest on the beach changes nothing; a tower does.
  const auto nest = s.w.add_building(1, "aa_nest", 45, static_cast<double>(std::floor(plain->shore.z)) - 1);
  EXPECT_EQ(s.core().beach_for(s.g, s.enemy, sea), plain);
  s.g.bm(nest).alive = false;
  const auto tower = s.w.add_building(1, "tower", 45, static_cast<double>(std::floor(plain->shore.z)) - 1);
  const auto guarded = s.core().beach_for(s.g, s.enemy, sea);
  ASSERT_TRUE(guarded.has_value());
  const auto& t = s.g.b(tower);
  const double range = core::defs::building_def("tower").attack->range;
  // The landing is measured to the tower's edge, its centre distance less half its size. It must
  // be at least the tower's range plus 2 tiles away.
  EXPECT_GE(data::util::js::hypot(guarded->landing.x - t.x, guarded->landing.z - t.z) - t.size / 2,
            range + 2);
}

TEST(AiLanding, AStagingPointWithoutWaterIsTheLandingPoint) {
  // A pond of one tile inside island B: 8 tiles out lies land with no
  // water of the pond within 6.
  Isles s;
  // Rows are indexed by z and columns by x, so this waters tile (51, 21) inside island B.
  s.chart.rows.at(21).at(51) = '~';
  // A separate two-slot world is built from the edited chart, and the rest of the test uses it.
  game_fixture::World w(s.chart.views(), 2);
  w.set_relation(0, 1, game::WAR);
  const auto target = w.add_building(1, "city", 52, 20);
  w.g.nav.refresh_components();
  ai::AiPlayer a = ai::AiPlayer::create(w.g, 0, AiLevel::hard);
  ai_turn_fixture::ready(a.core, w.g);
  // sea_comp is row-major at width 64, so the pond's entry is at 21 * 64 + 51. A value of 0 is
  // taken to mean no water component.
  const auto pond = static_cast<std::int32_t>(w.g.nav.sea_comp.at(21 * 64 + 51));
  ASSERT_NE(pond, 0);
  const auto beach = a.core.beach_for(w.g, target, pond);
  ASSERT_TRUE(beach.has_value());
  // The landing is the pond tile's own centre. With no pond water near the spot 8 tiles out, the
  // staging point falls back to the landing.
  EXPECT_EQ(beach->landing, (ai::Pt{51.5, 21.5}));
  EXPECT_EQ(beach->staging, beach->landing);
}

TEST(AiLanding, TroopsWaitForEnoughOnTheHomeLand) {
  const struct {
    AiLevel level;
    double age, cap;
    int troops;
    bool goes;
  } rows[] = {{AiLevel::moderate, 2, 60, 13, false},
              {AiLevel::moderate, 2, 60, 14, true},
              {AiLevel::expert, 5, 200, 21, false},
              {AiLevel::expert, 5, 200, 22, true}};
  for (const auto& r : rows) {
    Isles s(r.level);
    s.rafts();
    s.p().age = r.age;
    s.p().mods.pop_cap = r.cap;
    auto troops = s.units(0, "hoplite", r.troops, 1.5, 1.5);
    troops.push_back(s.w.add_unit(0, "hoplite", 50.5, 40.5));  // not on the home land
    s.refresh();
    s.core().sea_attack(s.g, troops);
    EXPECT_EQ(s.core().sea_wave, r.goes) << r.troops;
    if (!r.goes) continue;
    // attackers hold only the troops on the home land, so the unit on island B is left out.
    EXPECT_EQ(s.core().attackers.size(), static_cast<std::size_t>(r.troops));
    EXPECT_EQ(s.core().attack_target, s.enemy);
    EXPECT_EQ(s.core().wave_phase, ai::WavePhase::Sail);
    // Stragglers may be shipped again 300 ticks after the launch, at the earliest.
    EXPECT_EQ(s.core().reembark_at, s.g.tick + 300);
    const auto moves = s.sent<cmd::Move>();
    ASSERT_EQ(moves.size(), 1U);
    EXPECT_EQ(moves[0].x, s.core().wave_plan->staging.x);
    EXPECT_FALSE(moves[0].attack_move.has_value()) << "a plain move crosses by raft";
  }
  // Without rafts nothing moves.
  Isles s;
  const auto troops = s.units(0, "hoplite", 30, 1.5, 1.5);
  s.core().sea_attack(s.g, troops);
  EXPECT_FALSE(s.core().sea_wave);
  EXPECT_TRUE(s.g.pending_commands.empty());
}

TEST(AiLanding, TwoWarshipsMusterUntilHalfTheFleetIsOffTheBeach) {
  Isles s;
  s.rafts();
  const auto troops = s.units(0, "hoplite", 30, 1.5, 1.5);
  const auto ships = s.units(0, "trireme", 2, 20.5, 10.5);
  s.refresh();
  s.g.tick = 1000;
  // With two warships, the first call at tick 1000 opens a muster lasting to 1500 instead of
  // launching.
  s.core().sea_attack(s.g, troops);
  ASSERT_TRUE(s.core().muster.has_value());
  EXPECT_EQ(s.core().muster->until, 1500);
  EXPECT_FALSE(s.core().sea_wave);
  const ai::Pt landing = s.core().muster->plan.landing;
  s.g.tick = 1100;
  s.core().sea_attack(s.g, troops);
  EXPECT_TRUE(s.core().muster.has_value()) << "the fleet is far";
  // Ship 0, placed 11 tiles from the landing, is one of two ships, half the fleet, within 12. That
  // ends the muster and launches the wave.
  s.g.um(ships[0]).x = landing.x - 11;
  s.g.um(ships[0]).z = landing.z;
  s.core().sea_attack(s.g, troops);
  EXPECT_FALSE(s.core().muster.has_value());
  EXPECT_TRUE(s.core().sea_wave) << "half the fleet within 12";

  // A muster whose target made peace is dropped.
  Isles p;
  p.rafts();
  const auto t2 = p.units(0, "hoplite", 30, 1.5, 1.5);
  p.units(0, "trireme", 2, 20.5, 10.5);
  p.refresh();
  p.core().sea_attack(p.g, t2);
  ASSERT_TRUE(p.core().muster.has_value());
  // Peace with slot 1 drops the muster on the next call without launching.
  p.w.set_relation(0, 1, game::PEACE);
  p.core().sea_attack(p.g, t2);
  EXPECT_FALSE(p.core().muster.has_value());
  EXPECT_FALSE(p.core().sea_wave);
}

TEST(AiLanding, OneWarshipLaunchesAtOnce) {
  Isles s;
  s.rafts();
  const auto troops = s.units(0, "hoplite", 30, 1.5, 1.5);
  s.units(0, "trireme", 1, 20.5, 10.5);
  s.refresh();
  s.core().sea_attack(s.g, troops);
  EXPECT_FALSE(s.core().muster.has_value());
  EXPECT_TRUE(s.core().sea_wave);
}

TEST(AiLanding, CitiesAreTargetedBeforeOtherBuildings) {
  Isles s;
  const auto barracks = s.w.add_building(1, "barracks", 45, 10);
  s.refresh();
  // The barracks is nearer home, but a city with a beach comes first.
  ASSERT_LT(data::util::js::hypot(s.g.b(barracks).x - s.g.b(s.city).x, s.g.b(barracks).z - s.g.b(s.city).z),
            data::util::js::hypot(s.g.b(s.enemy).x - s.g.b(s.city).x, s.g.b(s.enemy).z - s.g.b(s.city).z));
  // The barracks is nearer home, but the plan picks the enemy city. Its points are those of
  // beach_for for that city.
  auto plan = s.core().sea_plan(s.g);
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->target, s.enemy);
  const auto beach = s.core().beach_for(s.g, s.enemy, s.sea());
  EXPECT_EQ(plan->landing, beach->landing);
  EXPECT_EQ(plan->staging, beach->staging);
  EXPECT_EQ(plan->shore, beach->shore);
  s.g.bm(s.enemy).alive = false;
  // Once the city is dead, the plan falls to the barracks.
  plan = s.core().sea_plan(s.g);
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->target, barracks);
  // No dock, no home sea: no plan.
  s.g.bm(s.dock).alive = false;
  s.refresh();
  EXPECT_FALSE(s.core().sea_plan(s.g).has_value());
}

// A sea wave of ten under way against the enemy city.
struct Wave : Isles {
  std::vector<std::uint32_t> members;
  ai::SeaPlan plan{};
  Wave() {
    // plan_for's beach supplies the staging, landing and shore points. After the launch, clear
    // drops its crossing order so each test sees only its own commands.
    const auto beach = core().plan_for(g, enemy);
    plan = ai::SeaPlan{
        .target = enemy, .staging = beach->staging, .landing = beach->landing, .shore = beach->shore};
    members = units(0, "hoplite", 10, 1.5, 1.5);
    core().launch_sea_wave(g, plan, members);
    clear();
  }
  // Puts a member on a raft at (x, z) by giving it a raft_of value and moving it there.
  void afloat(std::uint32_t id, double x, double z) {
    g.um(id).raft_of = core::state::codec::intern("spear");
    g.um(id).x = x;
    g.um(id).z = z;
  }
};

TEST(AiLanding, EightOfTenAfloatByTheStagingPointGoAshore) {
  Wave s;
  s.g.tick = 200;
  for (int i = 0; i < 7; ++i)
    s.afloat(s.members[static_cast<std::size_t>(i)], s.plan.staging.x, s.plan.staging.z + 0.5 * i);
  s.core().push_sea_wave(s.g);
  EXPECT_EQ(s.core().wave_phase, ai::WavePhase::Sail) << "seven of ten";
  // The eighth is afloat 9 tiles short of the staging point and still counts. Eight of ten
  // switches the wave to Land.
  s.afloat(s.members[7], s.plan.staging.x - 9, s.plan.staging.z);
  s.core().push_sea_wave(s.g);
  EXPECT_EQ(s.core().wave_phase, ai::WavePhase::Land);
  // wave_launched takes the tick of the switch, 200. attackers shrink to the eight afloat members
  // in their order, and one attack move sends them to the shore.
  EXPECT_EQ(s.core().wave_launched, 200);
  const std::vector<std::uint32_t> landers(s.members.begin(), s.members.begin() + 8);
  EXPECT_EQ(std::vector<std::uint32_t>(s.core().attackers.begin(), s.core().attackers.end()), landers);
  ASSERT_EQ(s.sent<cmd::Move>().size(), 1U);
  EXPECT_EQ(s.sent<cmd::Move>()[0].ids, landers);
  EXPECT_EQ(s.sent<cmd::Move>()[0].x, s.plan.shore.x);
  EXPECT_EQ(s.sent<cmd::Move>()[0].attack_move, true);
}

TEST(AiLanding, AshoreTheyMarchAtSixOfTenOrAfterEightHundredTicks) {
  Wave s;
  s.core().wave_phase = ai::WavePhase::Land;
  s.core().wave_launched = 1000;
  // A far-off reembark_at keeps straggler reshipping out of these checks.
  s.core().reembark_at = 1e9;
  // Five on the target's island, five still at home.
  for (int i = 0; i < 5; ++i) {
    s.g.um(s.members[static_cast<std::size_t>(i)]).x = 47.5;
    s.g.um(s.members[static_cast<std::size_t>(i)]).z = 10.5 + i;
  }
  const auto marched = [&] {
    s.clear();
    s.core().push_sea_wave(s.g);
    return s.sent<cmd::Move>().size();
  };
  // The wave was launched at 1000. At 1800, 800 ticks later, five of ten ashore do not march; at
  // 1801 those five march together.
  s.g.tick = 1800;
  EXPECT_EQ(marched(), 0U);
  s.g.tick = 1801;
  EXPECT_EQ(marched(), 1U);
  EXPECT_EQ(s.sent<cmd::Move>()[0].ids, (ai::Ids(s.members.begin(), s.members.begin() + 5)));
  // At 1500, before 800 ticks have passed, moving member 5 to x 48.5 puts six of ten on island B,
  // and the wave marches.
  s.g.tick = 1500;
  s.g.um(s.members[5]).x = 48.5;
  EXPECT_EQ(marched(), 1U) << "six of ten";
}

TEST(AiLanding, StragglersAreShippedAgainEveryTwoHundredTicksOrDropped) {
  Wave s;
  s.core().wave_phase = ai::WavePhase::Land;
  s.core().wave_launched = 0;
  // The wave was launched at 0. Nothing is sent at 299. At 300 all ten are sent back to staging
  // and reembark_at becomes 500, 200 ticks later; at 499 they still wait.
  s.g.tick = 299;
  s.core().push_sea_wave(s.g);
  EXPECT_TRUE(s.sent<cmd::Move>().empty()) << "not before 300 ticks after the launch";
  s.g.tick = 300;
  s.core().push_sea_wave(s.g);
  ASSERT_EQ(s.sent<cmd::Move>().size(), 1U);
  EXPECT_EQ(s.sent<cmd::Move>()[0].ids, s.members);
  EXPECT_EQ(s.sent<cmd::Move>()[0].x, s.plan.staging.x);
  EXPECT_EQ(s.core().reembark_at, 500);
  s.clear();
  s.g.tick = 499;
  s.core().push_sea_wave(s.g);
  EXPECT_TRUE(s.sent<cmd::Move>().empty());
  // Without a dock there is no home sea and no beach: they leave the wave.
  s.g.bm(s.dock).alive = false;
  s.refresh();
  s.g.tick = 500;
  s.core().push_sea_wave(s.g);
  EXPECT_TRUE(s.core().attackers.empty());
}

// ---------------------------------------------------------------- a war at sea

using example_fixture::example_text;
using example_fixture::run;

// Two hard seats at war from the start on a small archipelago.
Match sea_war() { return example_fixture::example("ai_sea_war.json"); }

// Per seat: the ticks of its first rafts order, warship, muster and launch, each -1 until seen. It
// also keeps the first launched wave's plan and troops, and whether that wave's crossing and shore
// orders were seen.
struct SeaLog {
  double rafts = -1;
  double first_warship = -1;
  double first_muster = -1;
  double first_launch = -1;
  std::optional<ai::SeaPlan> plan{};
  std::vector<std::uint32_t> troops{};
  bool staged = false;
  bool landed = false;
};

// A unit counts as a warship line if it is in navy_composition(8) or is the fireship.
bool navy_line(std::string_view line) {
  for (const auto& lw : ai::navy_composition(8)) {
    if (lw.line == line) return true;
  }
  return line == "fireship";
}

TEST(AiSeaWarMatch, SeatsResearchRaftsBuildAFleetAndLandAWave) {
  Match m = sea_war();
  std::map<std::int32_t, SeaLog> log;
  std::vector<std::string> faults;
  // After the seats' think hook, before their commands run.
  m.game.hooks.push_back([&](game::Game& g) {
    const std::lock_guard<std::mutex> held(m.ai->lock);
    for (auto& seat : m.ai->ais.ais) {
      ai::AiCore& c = seat.core;
      SeaLog& s = log[c.index];
      // Rafts may be researched on either turn.
      for (const auto& pc : g.pending_commands) {
        const auto* r = std::get_if<cmd::Research>(&pc.command);
        if (pc.player == c.index && r != nullptr && r->tech == "rafts" && s.rafts < 0) s.rafts = g.tick;
      }
      // Trains and moves are inspected only on the seat's military turn.
      if (ai::turn_at(c.index, g.tick) != ai::Turn::military) continue;
      for (const auto& pc : g.pending_commands) {
        if (pc.player != c.index) continue;
        if (const auto* t = std::get_if<cmd::Train>(&pc.command); t && navy_line(t->unit)) {
          const auto& b = g.b(t->building);
          if (b.typ.view() != "dock" || !b.built) faults.push_back("a warship ordered at no built dock");
          if (s.first_warship < 0) s.first_warship = g.tick;
        }
        const auto* mv = std::get_if<cmd::Move>(&pc.command);
        // Moves count only once a launch has given the seat a plan to compare them with.
        if (mv == nullptr || !s.plan) continue;
        // Staged: a plain move of exactly the launched troops to the plan's staging point.
        if (!s.staged && mv->ids == s.troops && mv->x == s.plan->staging.x && mv->z == s.plan->staging.z &&
            !mv->attack_move)
          s.staged = true;
        // Landed: after staging, any attack move to the plan's shore. Troop ids are not compared
        // here.
        if (s.staged && mv->x == s.plan->shore.x && mv->z == s.plan->shore.z && mv->attack_move == true)
          s.landed = true;
      }
      if (c.muster && s.first_muster < 0) s.first_muster = g.tick;
      // A launch is the step where wave_launched equals the current tick. The plan and attackers
      // of that step become the ones tracked.
      if (c.sea_wave && c.wave_plan && s.first_launch < 0 && c.wave_launched == g.tick) {
        s.first_launch = g.tick;
        s.plan = c.wave_plan;
        s.troops.assign(c.attackers.begin(), c.attackers.end());
        if (s.rafts < 0) faults.push_back("a sea wave before rafts were researched");
        // Its crossing order is among this turn's commands.
        for (const auto& pc : g.pending_commands) {
          const auto* mv = std::get_if<cmd::Move>(&pc.command);
          if (pc.player == c.index && mv != nullptr && mv->ids == s.troops && mv->x == s.plan->staging.x &&
              mv->z == s.plan->staging.z && !mv->attack_move)
            s.staged = true;
        }
      }
    }
  });
  // Up to tick 36000, or until both seats have put a wave ashore.
  for (int t = 0; t < 36000 && !(log[0].landed && log[1].landed); ++t) m.game.step();
  EXPECT_EQ(faults, std::vector<std::string>{});
  bool launched = false;
  for (const std::int32_t seat : {0, 1}) {
    const SeaLog& s = log[seat];
    std::cout << "seat " << seat << ": rafts at tick " << s.rafts << ", first warship " << s.first_warship
              << ", first muster " << s.first_muster << ", first launch " << s.first_launch << "\n";
    // Every seat must have ordered rafts. Staging and landing are checked only for seats that
    // launched, and at least one seat must have launched.
    EXPECT_GE(s.rafts, 0) << "seat " << seat;
    if (s.first_launch < 0) continue;
    launched = true;
    EXPECT_TRUE(s.staged) << "seat " << seat << ": troops sent to the staging point";
    EXPECT_TRUE(s.landed) << "seat " << seat << ": troops sent ashore";
  }
  EXPECT_TRUE(launched) << "no sea wave by tick 36000";
}

TEST(AiSeaWarMatch, RepeatableOnAnyThreadCountAndAcrossARestoreAtSea) {
  Match one = sea_war(), four = sea_war();
  // The same match, run 6000 ticks on one thread and on four, must end with equal world digests.
  run(one, 6000, 1);
  run(four, 6000, 4);
  EXPECT_EQ(core::sim::digest::world_digest(one.game), core::sim::digest::world_digest(four.game));

  // True while any seat holds a muster or has a wave in the Sail phase.
  const auto at_sea = [](Match& m) {
    const std::lock_guard<std::mutex> lock(m.ai->lock);
    for (const auto& seat : m.ai->ais.ais) {
      const ai::AiCore& c = seat.core;
      if (c.muster || (c.sea_wave && c.wave_phase == ai::WavePhase::Sail)) return true;
    }
    return false;
  };
  Match straight = sea_war();
  bool out = false;
  // Steps until the first tick on which a seat is at sea, up to 36000.
  for (int t = 0; t < 36000 && !out; ++t) {
    straight.game.step();
    out = at_sea(straight);
  }
  ASSERT_TRUE(out) << "no muster and no sea wave by tick 36000";
  // The restored match must still be at sea and then match the straight run's course for 1500
  // ticks.
  auto restored = example_fixture::restored(straight);
  EXPECT_TRUE(at_sea(restored)) << "the saved record holds the muster or the sailing wave";
  EXPECT_TRUE(example_fixture::same_course(straight, restored, 1500));
}

}  // namespace
}  // namespace ai_fleet_test
