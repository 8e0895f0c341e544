// The computer player's economy turn: its planner queries, the order and
// schedule of its steps, its building site search and its worker
// assignment, on small worlds drawn in code, and whole matches of computer
// seats (work for every citizen, repeatable runs and restores).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "core/src/ai/ai.hpp"
#include "core/src/match_/match.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/digest.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/game_settings.hpp"
#include "core/src/sim/placement.hpp"
#include "core/src/sim/pocket.hpp"
#include "core/src/state/mod.hpp"
#include "core/tests/ai_turn_fixture.hpp"
#include "core/tests/example_fixture.hpp"
#include "core/tests/expedition_fixture.hpp"
#include "core/tests/game_fixture.hpp"
#include "data/src/util/fnv.hpp"

namespace ai_economy_test {
namespace {

namespace ai = core::ai::ai;
namespace game = core::sim::game;
namespace ents = core::sim::entities;
namespace cmd = core::sim::commands::cmd;
using core::match_::match::Match;
using core::sim::player::AiLevel;
using data::map::terrain::NodeKind;
using expedition_fixture::Chart;

std::vector<std::string_view> flat64() {
  static const std::vector<std::string> rows(64, std::string(64, '.'));
  return {rows.begin(), rows.end()};
}

// One city of slot 0 on a 64 x 64 flat map (tiles 30..33), its territory
// tiles 8..56, slot 1 a neighbour at peace; plenty of stock.
struct Town {
  game_fixture::World w;
  game::Game& g = w.g;
  ai::AiPlayer me;
  std::uint32_t city = 0;

  explicit Town(const std::vector<std::string_view>& rows = flat64()) : w(rows, 2) {
    w.add_fog_grids();
    g.settings.seed = 11;
    city = w.add_building(0, "city", 30, 30);
    g.bm(city).capital = true;
    game_fixture::own_land(g, 0, 8, 8, 56, 56);
    for (double& r : g.players[0].res) r = 1000;
    g.nav.refresh_components();
    me = ai::AiPlayer::create(g, 0, AiLevel::moderate);
    ai_turn_fixture::ready(me.core, g);
  }
  ai::AiCore& core() { return ai_turn_fixture::ready(me.core, g); }

  std::uint32_t citizen(double x, double z) { return w.add_unit(0, "citizen", x, z); }
  std::uint32_t site(const char* type, double tx, double tz, double progress) {
    const std::uint32_t id = w.add_building(0, type, tx, tz);
    g.bm(id).built = false;
    g.bm(id).progress = progress;
    return id;
  }
  void gathering(std::uint32_t unit, std::uint32_t at) {
    g.um(unit).order = ents::Order(ents::order_kind::Gather{.target = at});
  }
  template <class C>
  std::vector<C> sent() const {
    return game_fixture::sent<C>(g);
  }
};

// ---------------------------------------------------------------- queries

TEST(AiQueries, CitizenTargetsByLevelAndAge) {
  Town t;
  const struct {
    AiLevel level;
    double age1, age4, age8;
  } rows[] = {{AiLevel::easy, 14, 23, 35},
              {AiLevel::moderate, 22, 37, 57},
              {AiLevel::hard, 30, 48, 72},
              {AiLevel::expert, 36, 57, 85}};
  for (const auto& r : rows) {
    ai::AiCore c;
    c.settings = ai::level_settings(r.level);
    for (const auto& [age, want] : {std::pair{1.0, r.age1}, {4.0, r.age4}, {8.0, r.age8}}) {
      t.g.players[0].age = age;
      EXPECT_EQ(c.citizen_target(t.g), want) << static_cast<int>(r.level) << " age " << age;
    }
  }
  t.g.players[0].age = 40;  // beyond every age: capped
  EXPECT_EQ(t.core().citizen_target(t.g), 110);
}

TEST(AiQueries, MassesIslandsAndTheHomeSea) {
  // Two islands: A (x 0-19, 800 tiles) and B (x 52-63) across open sea.
  Chart chart(64, 40);
  chart.paint(0, 0, 19, 39).paint(52, 0, 63, 39);
  game_fixture::World w(chart.views(), 2);
  game::Game& g = w.g;
  const std::uint32_t city = w.add_building(0, "city", 6, 10);
  g.nav.refresh_components();
  ai::AiCore c;
  c.index = 0;
  const std::int32_t a = static_cast<std::int32_t>(g.mass_near(5, 5, 0));
  ASSERT_NE(a, 0);
  EXPECT_EQ(ai::mass_of(g, city), a);
  EXPECT_EQ(ai::mass_of(g, 99999), 0);
  // The probe radius grows with the footprint.
  EXPECT_EQ(ai::mass_radius(0), 3);
  EXPECT_EQ(ai::mass_radius(4), 4);
  EXPECT_EQ(ai::mass_radius(5), 5);

  EXPECT_EQ(c.home_sea(g), 0);
  const std::uint32_t dock = w.add_building(0, "dock", 19, 20);
  g.bm(dock).built = false;
  const std::int32_t sea = static_cast<std::int32_t>(g.sea_near(30, 20, 0));
  ASSERT_NE(sea, 0);
  EXPECT_EQ(c.home_sea(g), sea) << "an unfinished dock serves when none is finished";

  // 20 citizens on the island: 4 idle is full, 3 is not.
  std::vector<std::uint32_t> people;
  for (int i = 0; i < 20; ++i) people.push_back(w.add_unit(0, "citizen", 3.5 + i % 10, 20.5 + i / 10));
  for (std::size_t i = 4; i < people.size(); ++i)
    g.um(people[i]).order = ents::Order(ents::order_kind::Gather{.target = city});
  ASSERT_TRUE(c.geography(g).island);
  EXPECT_TRUE(c.island_full(g));
  g.um(people[3]).order = ents::Order(ents::order_kind::Gather{.target = city});
  EXPECT_FALSE(c.island_full(g));
}

// ---------------------------------------------------------------- the turn

TEST(AiEconomyTurn, PeriodicStepsOverThirtyTurns) {
  for (const double start : {0.0, 100.0, 2370.0}) {
    std::map<std::string, int> on, off;
    for (int k = 0; k < 30; ++k) {
      const double tick = start + 10.0 * k;
      const ai::EconomySchedule a = ai::economy_schedule(tick, true, false);
      const ai::EconomySchedule b = ai::economy_schedule(tick, false, true);
      on["rebalance"] += a.rebalance;
      on["resettle"] += a.resettle;
      on["trade"] += a.trade;
      on["captives"] += a.captives;
      on["custody"] += a.custody;
      on["faith"] += a.faith;
      on["scout"] += a.scout;
      off["custody"] += b.custody;
      off["scout"] += b.scout;
    }
    EXPECT_EQ(on["rebalance"], 6);
    EXPECT_EQ(on["resettle"], 6);
    EXPECT_TRUE(on["trade"] == 7 || on["trade"] == 8) << on["trade"];
    EXPECT_EQ(on["captives"], 6);
    EXPECT_EQ(on["custody"], 6);
    EXPECT_EQ(off["custody"], 0) << "tactics off";
    EXPECT_EQ(on["faith"], 1);
    EXPECT_EQ(on["scout"], 30);
    EXPECT_EQ(off["scout"], 0);
  }
  // Slots 0 and 1 think on ticks 0 and 7 of a window, with the same counter.
  for (const double window : {0.0, 10.0, 20.0, 30.0}) {
    ASSERT_EQ(ai::turn_at(0, window), ai::Turn::economy);
    ASSERT_EQ(ai::turn_at(1, window + 7), ai::Turn::economy);
    EXPECT_EQ(ai::economy_schedule(window, true, false), ai::economy_schedule(window + 7, true, false));
  }
}

TEST(AiEconomyTurn, OrderedStartsEmptyAndCountsTheWorkersFarm) {
  Town t;
  t.citizen(36.5, 36.5);
  t.core().ordered[core::state::codec::intern("tower")] = 3;
  t.core().economy(t.g, t.me.diplomat, t.me.expeditions);
  // The worker's farm and the building plan's first farm: the plan sees the
  // world as the turn began, before the worker's site exists.
  ASSERT_EQ(t.core().ordered.size(), 1U);
  EXPECT_EQ(t.core().ordered.begin()->first.view(), "farm");
  EXPECT_EQ(t.core().ordered.begin()->second, 2);
  const auto builds = t.sent<cmd::Build>();
  ASSERT_EQ(builds.size(), 2U);
  for (const auto& b : builds) {
    EXPECT_EQ(b.building, "farm");
    EXPECT_FALSE(b.queue.has_value());
  }
}

// ---------------------------------------------------------------- sites

TEST(AiSites, GoldenSitesAndGeneratorStates) {
  // Forest west of the city for the woodcutter.
  std::vector<std::string> rows(64, std::string(64, '.'));
  for (int z = 26; z < 38; ++z)
    for (int x = 16; x < 22; ++x) rows[static_cast<std::size_t>(z)][static_cast<std::size_t>(x)] = 'F';
  Town t({rows.begin(), rows.end()});
  t.g.players[0].age = 2;
  const std::uint32_t builder = t.citizen(36.5, 36.5);
  struct Golden {
    const char* type;
    double x, z;
    std::uint32_t rng;
  };
  const Golden want[] = {
      {"farm", 32.5, 36.5, 341},
      {"woodcutter", 24, 33, 341},
      {"barracks", 38.5, 37.5, 1831566154},
      {"senate", 37.5, 27.5, 3663131967},
  };
  for (const Golden& g : want) {
    const auto spot = ai::find_spot(t.core(), t.g, g.type, {builder});
    ASSERT_TRUE(spot.has_value()) << g.type;
    const auto* at = std::get_if<ai::At>(&*spot);
    ASSERT_NE(at, nullptr) << g.type;
    EXPECT_EQ(at->site.x, g.x) << g.type;
    EXPECT_EQ(at->site.z, g.z) << g.type;
    EXPECT_EQ(t.core().rng.s, g.rng) << g.type;
  }
}

TEST(AiSites, BackOffAfterAFailedSearch) {
  Town t;
  const std::uint32_t builder = t.citizen(36.5, 36.5);
  const auto farm = core::state::codec::intern("farm");
  // No builders: nothing searched, nothing recorded.
  t.g.tick = 50;
  EXPECT_FALSE(t.core().try_build(t.g, "farm", {}));
  EXPECT_TRUE(t.core().last_placement_fail.empty());
  EXPECT_TRUE(t.g.pending_commands.empty());
  // A first search at tick 50 runs.
  EXPECT_TRUE(t.core().try_build(t.g, "farm", {builder}));
  t.g.pending_commands.clear();
  for (const auto& [tick, runs] : {std::pair{599.0, false}, {600.0, true}}) {
    t.core().last_placement_fail[farm] = 500;
    t.g.tick = tick;
    EXPECT_EQ(t.core().try_build(t.g, "farm", {builder}), runs) << tick;
    EXPECT_EQ(t.g.pending_commands.size(), runs ? 1U : 0U) << tick;
    t.g.pending_commands.clear();
  }
  // A failed search is recorded: no city on the builder's mass for a market.
  Chart chart(64, 40);
  chart.paint(0, 0, 19, 39).paint(52, 0, 63, 39);
  game_fixture::World w(chart.views(), 2);
  w.add_building(0, "city", 6, 10);
  const std::uint32_t far = w.add_unit(0, "citizen", 58.5, 20.5);
  w.g.nav.refresh_components();
  w.g.tick = 700;
  ai::AiPlayer other = ai::AiPlayer::create(w.g, 0, AiLevel::moderate);
  ai_turn_fixture::ready(other.core, w.g);
  EXPECT_FALSE(other.core.try_build(w.g, "barracks", {far}));
  EXPECT_EQ(other.core.last_placement_fail.at(core::state::codec::intern("barracks")), 700);
}

TEST(AiSites, TheAIsOwnRulesOverThePlacementRules) {
  Town t;
  // A node beside a footprint: a walkable farm may touch it, a barracks not.
  const std::uint32_t node = t.w.add_node(40, 31, 1);
  t.g.nm(node).node_kind = NodeKind::rare;
  t.g.nav.node_block.at(31 * 64 + 40) = static_cast<std::int32_t>(node);
  EXPECT_TRUE(t.core().check(t.g, "farm", 38.5, 31.5).has_value());
  EXPECT_FALSE(t.core().check(t.g, "barracks", 38.5, 31.5).has_value());
  EXPECT_TRUE(t.core().check(t.g, "barracks", 38.5, 36.5).has_value());

  // A senate belongs in the capital's city.
  t.g.players[0].age = 2;
  t.g.players[0].mods.city_limit = 3;
  const std::uint32_t second = t.w.add_building(0, "city", 48, 48);
  (void)second;
  EXPECT_TRUE(t.core().check(t.g, "senate", 36.5, 31.5).has_value());
  EXPECT_FALSE(t.core().check(t.g, "senate", 52.5, 49.5).has_value());
  t.g.bm(t.city).capital = false;  // the first city is still the capital
  EXPECT_FALSE(t.core().check(t.g, "senate", 52.5, 49.5).has_value());

  // ring_sites with inner above outer is empty; otherwise every point lies
  // in the band, band by band.
  EXPECT_TRUE(ai::ring_sites(30, 30, 3, 0, 9, 8).empty());
  const auto ring = ai::ring_sites(30, 30, 3, 1.0, 5, 9.5);
  ASSERT_FALSE(ring.empty());
  double band = 0;
  for (const ai::Pt& p : ring) {
    const double d = std::hypot(p.x - 30, p.z - 30);
    EXPECT_GE(d, 5);
    EXPECT_LE(d, 9.5);
    const double b = std::floor((d - 5) / 1.5);
    EXPECT_GE(b, band);
    band = b;
  }
}

TEST(AiSites, BuildersGoStraightToASiteOrAcrossTheSea) {
  Town t;
  const ai::Ids crew{7, 8};
  ai::send_builders(t.core(), "farm", crew, ai::At{.site = {10.5, 11.5}});
  ai::send_builders(t.core(), "city", crew,
                    ai::Across{.water = {1.5, 2.5}, .landing = {3.5, 4.5}, .site = {5, 6}});
  ASSERT_EQ(t.g.pending_commands.size(), 4U);
  for (const auto& p : t.g.pending_commands) EXPECT_EQ(p.player, 0);
  const auto& direct = std::get<cmd::Build>(t.g.pending_commands[0].command);
  EXPECT_EQ(direct,
            (cmd::Build{.ids = crew, .building = "farm", .x = 10.5, .z = 11.5, .queue = std::nullopt}));
  EXPECT_EQ(std::get<cmd::Move>(t.g.pending_commands[1].command),
            (cmd::Move{.ids = crew, .x = 1.5, .z = 2.5, .queue = {}, .attack_move = {}, .face = {}}));
  EXPECT_EQ(std::get<cmd::Move>(t.g.pending_commands[2].command),
            (cmd::Move{.ids = crew, .x = 3.5, .z = 4.5, .queue = true, .attack_move = {}, .face = {}}));
  EXPECT_EQ(std::get<cmd::Build>(t.g.pending_commands[3].command),
            (cmd::Build{.ids = crew, .building = "city", .x = 5, .z = 6, .queue = true}));
  // Only the direct build counts among the turn's orders.
  ASSERT_EQ(t.core().ordered.size(), 1U);
  EXPECT_EQ(t.core().ordered.begin()->first.view(), "farm");
}

TEST(AiSites, OilWellsKeepOutOfEnemyLand) {
  Town t;
  t.g.players[0].age = 6;
  const std::uint32_t builder = t.citizen(36.5, 36.5);
  const auto oil = [&](double tx, double tz) {
    const std::uint32_t id = t.w.add_node(tx, tz, 2);
    t.g.nm(id).node_kind = NodeKind::oil;
    return id;
  };
  // An enemy's node next to the city; an unclaimed one at distance 38
  // (score 46): neither is taken, so nothing is found.
  oil(30, 22);
  game_fixture::own_land(t.g, 1, 28, 20, 34, 24);
  t.w.set_relation(0, 1, game::WAR);
  oil(1, 1);  // unclaimed, far
  game_fixture::own_land(t.g, -1, 0, 0, 7, 7);
  EXPECT_FALSE(ai::find_spot(t.core(), t.g, "oil_well", {builder}).has_value());
  // One in own territory is kept whatever its score.
  oil(54, 54);
  const auto spot = ai::find_spot(t.core(), t.g, "oil_well", {builder});
  ASSERT_TRUE(spot.has_value());
  EXPECT_EQ(std::get<ai::At>(*spot).site.x, 55);
  EXPECT_EQ(std::get<ai::At>(*spot).site.z, 55);
}

// ---------------------------------------------------------------- workers

// A clearing (the city's side, columns 0..39) whose only way east is a
// corridor three tiles wide through a ridge at columns 40 and 41.
std::vector<std::string_view> ridged64() {
  static const std::vector<std::string> rows = [] {
    std::vector<std::string> r(64, std::string(64, '.'));
    for (std::size_t z = 0; z < 64; ++z) {
      if (z < 30 || z > 32) r[z][40] = r[z][41] = '#';
    }
    return r;
  }();
  return {rows.begin(), rows.end()};
}

TEST(AiSites, NoSiteWallsThePeopleInAndEverySiteIsWithinTheBuildersReach) {
  Town t(ridged64());
  t.citizen(20.5, 45.5);
  struct Case {
    const char* what;
    double x, z;
    bool taken;
  } cases[] = {
      {"across the corridor", 41.5, 31.5, false},
      {"beside the corridor's mouth", 37.5, 31.5, true},
      {"beyond the corridor", 50.5, 31.5, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.core().check(t.g, "barracks", c.x, c.z).has_value(), c.taken) << c.what;
  }
  // The shared trap test looks only at a window around the footprint, which
  // the clearing outgrows: it lets the corridor site through.
  EXPECT_FALSE(core::sim::pocket::would_trap_units(t.g, 40, 30, 3));

  // Once the corridor is shut, each side's builders get sites on their side.
  t.w.add_building(0, "barracks", 40, 30);
  t.g.nav.refresh_components();
  for (const auto& [x, east] : {std::pair{20.5, false}, std::pair{55.5, true}}) {
    const std::uint32_t builder = t.citizen(x, 20.5);
    t.core().last_placement_fail.clear();
    const auto spot = ai::find_spot(t.core(), t.g, "barracks", {builder});
    ASSERT_TRUE(spot.has_value()) << x;
    const double site = std::get<ai::At>(*spot).site.x;
    EXPECT_EQ(site > 42, east) << "builder at " << x << ", site at " << site;
  }
}

TEST(AiWorkers, PickingABuilder) {
  Town t;
  const std::uint32_t farm = t.w.add_building(0, "farm", 40, 40);
  const std::uint32_t idle = t.citizen(10.5 + 0, 50.5);  // 40 from (50.5, 50.5)
  const std::uint32_t near = t.citizen(50.5 - 15, 50.5);
  t.gathering(near, farm);
  const ai::Ids both{idle, near};
  EXPECT_EQ(ai::pick_worker(t.g, both, nullptr, 0, 50.5, 50.5), idle) << "10 < 15";
  t.g.um(near).x = 50.5 - 9;
  EXPECT_EQ(ai::pick_worker(t.g, both, nullptr, 0, 50.5, 50.5), near) << "9 < 10";
  data::util::OrderedSet<std::uint32_t> excluded{near};
  EXPECT_EQ(ai::pick_worker(t.g, both, &excluded, 0, 50.5, 50.5), idle);
  // A raft crew member is never sent to a site of known mass.
  t.g.um(idle).raft_of = core::state::codec::intern("citizen");
  const std::int32_t mass = ai::mass_of(t.g, t.city);
  EXPECT_EQ(ai::pick_worker(t.g, {idle}, nullptr, mass, 50.5, 50.5), std::nullopt);
  EXPECT_EQ(ai::pick_worker(t.g, {idle}, nullptr, 0, 50.5, 50.5), idle);
}

TEST(AiWorkers, StalledSitesAreGivenUpBelowFivePercent) {
  for (const auto& [progress, deleted] : {std::pair{0.04, true}, {0.05, false}}) {
    Town t;
    const std::uint32_t site = t.site("barracks", 40, 40, progress);
    t.core().founded_at[site] = 0;
    t.g.tick = 2401;
    t.core().handle_construction_workers(t.g, {});
    EXPECT_EQ(t.sent<cmd::Delete>().size(), deleted ? 1U : 0U) << progress;
  }
  // A site with a citizen sent but not building: that one cannot reach it
  // and another is sent; the entries go once the site is finished.
  Town t;
  const std::uint32_t site = t.site("barracks", 40, 40, 0.5);
  const std::uint32_t a = t.citizen(44.5, 44.5), b = t.citizen(20.5, 20.5);
  t.core().handle_construction_workers(t.g, {a, b});
  EXPECT_EQ(t.core().sent_to.at(site), a);
  t.core().handle_construction_workers(t.g, {a, b});
  EXPECT_EQ(t.core().sent_to.at(site), b);
  EXPECT_TRUE(t.core().cannot_reach.at(site).contains(a));
  t.g.bm(site).built = true;
  t.core().handle_construction_workers(t.g, {a, b});
  EXPECT_TRUE(t.core().founded_at.empty());
  EXPECT_TRUE(t.core().sent_to.empty());
  EXPECT_TRUE(t.core().cannot_reach.empty());
}

TEST(AiWorkers, IdleCitizensSeeEachOthersAssignment) {
  Town t;
  const std::uint32_t farm = t.w.add_building(0, "farm", 36, 36);
  const std::uint32_t wood = t.w.add_building(0, "woodcutter", 24, 36);
  const std::uint32_t a = t.citizen(40.5, 40.5), b = t.citizen(41.5, 40.5);
  t.core().assign_idle(t.g, {a, b});
  const auto gathers = t.sent<cmd::Gather>();
  ASSERT_EQ(gathers.size(), 2U);
  EXPECT_EQ(gathers[0].ids, ai::Ids{a});
  EXPECT_EQ(gathers[0].target, farm);
  EXPECT_EQ(gathers[1].ids, ai::Ids{b});
  EXPECT_EQ(gathers[1].target, wood);
}

TEST(AiWorkers, TheFixedFallbackPlacesAFilteredOutCitizen) {
  Town t;
  for (double& r : t.g.players[0].res) r = 0;  // no farm, woodcutter or mine affordable
  const std::uint32_t well = t.w.add_building(0, "oil_well", 40, 40);  // oil: no share in age 1
  const std::uint32_t a = t.citizen(44.5, 44.5);
  t.core().assign_idle(t.g, {a});
  const auto gathers = t.sent<cmd::Gather>();
  ASSERT_EQ(gathers.size(), 1U);
  EXPECT_EQ(gathers[0].target, well);
  EXPECT_TRUE(t.sent<cmd::Build>().empty());
}

TEST(AiWorkers, RebalancingMovesAtMostTwoFromAClearSurplus) {
  // Oil has no share in age 1, so its gatherers are all surplus; food lags
  // with free farms waiting. A surplus of 1 moves nobody, 2 and 3 move two.
  for (const auto& [oil_workers, moved] : {std::pair{1, 0U}, {2, 2U}, {3, 2U}}) {
    Town t;
    const std::uint32_t well = t.w.add_building(0, "oil_well", 40, 40);
    for (int f = 0; f < 4; ++f) t.w.add_building(0, "farm", 20 + 4 * f, 44);
    ai::Ids people;
    for (int i = 0; i < 6; ++i) people.push_back(t.citizen(10.5 + i, 10.5));  // idle: they only count
    for (int i = 0; i < oil_workers; ++i) {
      people.push_back(t.citizen(42.5, 42.5 + i));
      t.gathering(people.back(), well);
    }
    t.core().rebalance(t.g, people);
    EXPECT_EQ(t.sent<cmd::Gather>().size(), moved) << oil_workers;
    EXPECT_TRUE(t.sent<cmd::Build>().empty());
  }
}

// ---------------------------------------------------------------- matches

using example_fixture::example_text;
using example_fixture::run;

Match example_match() { return example_fixture::example("ai_match.json"); }

TEST(AiEconomyMatch, NoCitizenStaysIdleBesideAFreeWorkplace) {
  Match m = example_match();
  std::map<std::uint32_t, int> idle_turns;
  for (int t = 0; t < 600; ++t) {
    m.game.step();
    if (static_cast<long>(m.game.tick) % 10 != 1) continue;
    const std::lock_guard<std::mutex> held(m.ai->lock);
    for (auto& seat : m.ai->ais.ais) {
      ai::AiCore& c = seat.core;
      for (const std::uint32_t id : c.citizens(m.game)) {
        const ents::Unit& u = m.game.u(id);
        const double x = u.x, z = u.z;
        const bool idle = ai::is_idle(u);
        const std::int32_t mass = static_cast<std::int32_t>(m.game.mass_near(x, z, 3));
        bool free = false;
        for (const char* type : {"farm", "woodcutter", "mine", "oil_well"})
          free = free || c.free_workplace(m.game, type, mass, x, z).has_value();
        idle_turns[id] = idle && free ? idle_turns[id] + 1 : 0;
        EXPECT_LE(idle_turns[id], 2) << "citizen " << id << " at tick " << m.game.tick;
      }
    }
  }
  // Both seats put their four citizens to work and built a farm first.
  for (const std::int32_t seat : {1, 2}) {
    std::vector<std::string_view> types;
    for (const std::uint32_t id : m.game.buildings) {
      const auto& b = m.game.b(id);
      if (b.alive && b.owner == seat) types.push_back(b.typ.view());
    }
    ASSERT_GE(types.size(), 2U);
    EXPECT_EQ(types[0], "city");
    EXPECT_EQ(types[1], "farm");
  }
}

TEST(AiEconomyMatch, RepeatableOnAnyThreadCountAndAcrossARestore) {
  Match one = example_match(), four = example_match();
  run(one, 900, 1);
  run(four, 900, 4);
  EXPECT_EQ(core::sim::digest::world_digest(one.game), core::sim::digest::world_digest(four.game));

  // Save at the first tick at which a seat holds a site entry, then go on.
  // A site that nobody builds gets a builder sent to it: seat 1 is handed
  // one once its citizens are at work.
  Match straight = example_match();
  run(straight, 300, 2);
  {
    const std::lock_guard<std::mutex> lock(straight.ai->lock);
    ai::AiCore probe = straight.ai->ais.ais.at(0).core;  // a copy: its draws do not count
    ASSERT_EQ(probe.index, 1);
    const auto spot =
        probe.check(straight.game, "barracks", straight.game.b(*probe.capital(straight.game)).x + 8,
                    straight.game.b(*probe.capital(straight.game)).z);
    ASSERT_TRUE(spot.has_value());
    const auto [tx, tz] = core::sim::placement::footprint_from_center("barracks", spot->x, spot->z);
    straight.game.create_building(1, "barracks", false, tx, tz);
  }
  bool held = false;
  for (int t = 0; t < 3000 && !held; ++t) {
    straight.game.step();
    const std::lock_guard<std::mutex> lock(straight.ai->lock);
    for (const auto& seat : straight.ai->ais.ais)
      held = held || (!seat.core.founded_at.empty() && !seat.core.sent_to.empty());
  }
  ASSERT_TRUE(held);
  auto restored = example_fixture::restored(straight);
  {
    const std::lock_guard<std::mutex> lock(restored.ai->lock);
    bool saved = false;
    for (const auto& seat : restored.ai->ais.ais)
      saved = saved || (!seat.core.founded_at.empty() && !seat.core.sent_to.empty());
    EXPECT_TRUE(saved) << "the saved record holds the site entries";
  }
  EXPECT_TRUE(example_fixture::same_course(straight, restored, 600));
}

}  // namespace
}  // namespace ai_economy_test
