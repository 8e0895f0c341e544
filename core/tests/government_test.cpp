// Government: adoption with its grant and patriot, the patriot's return,
// its aura over units and buildings, healing ground, and the capital that
// senates set and captures cost.

#include "core/src/sim/events.hpp"
#include "core/src/sim/government.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/tests/behavior_fixture.hpp"
#include "core/tests/game_fixture.hpp"
#include "core/tests/match_fixture.hpp"
#include "data/src/util/fatal.hpp"

namespace government_test {

namespace {

namespace gov = core::sim::government;
namespace game = core::sim::game;
namespace ev = core::sim::commands::ev;
using core::sim::commands::NoticeLevel;
using data::data::types::HealWhere;
using game_fixture::own_land;
using game_fixture::World;
using grid_fixture::plain_rows;
using match_fixture::alerts;
using match_fixture::notices;

// A 32 x 32 open grass map with four seats; each test builds its own world from it.
World make_world() { return World(plain_rows(), 4); }

// Ids of the owner's living units whose definition line is patriot, in g.units order.
std::vector<std::uint32_t> living_patriots(const game::Game& g, std::int32_t owner) {
  std::vector<std::uint32_t> out;
  for (const std::uint32_t id : g.units) {
    const auto& u = g.u(id);
    if (u.alive && u.owner == owner && u.def->line == "patriot") out.push_back(id);
  }
  return out;
}

// What the conversion callback was asked to do.
std::vector<std::tuple<std::int32_t, std::string>> converted;
// Passed to government_chosen as the conversion callback; it only records the request and changes
// no unit.
void record_convert(game::Game&, std::int32_t player, std::string_view line) {
  converted.emplace_back(player, std::string(line));
}

// ---------------------------------------------------------------- adoption

TEST(GovernmentAdoption, PatriotTypeFollowsPrecedence) {
  struct Case {
    std::vector<std::string> techs;
    std::optional<std::string_view> patriot;
  };
  // The rows give the precedence: without a patriot government the result is nullopt, socialism
  // outranks monarchy, despotism outranks republic, and capitalism outranks both democracy and
  // despotism.
  const Case cases[] = {
      {{}, std::nullopt},
      {{"bronze_working"}, std::nullopt},
      {{"republic"}, "senator"},
      {{"monarchy", "socialism"}, "comrade"},
      {{"republic", "despotism"}, "despot"},
      {{"democracy", "capitalism", "despotism"}, "ceo"},
  };
  for (const Case& c : cases) {
    // A bare player: only its tech set is filled in for patriot_type.
    core::sim::player::Player p;
    for (const auto& t : c.techs) p.techs.insert(t);
    // The last tech of each row labels a failure, or "none" for the empty row.
    EXPECT_EQ(gov::patriot_type(p), c.patriot) << (c.techs.empty() ? "none" : c.techs.back());
  }
}

TEST(GovernmentAdoption, GrantPatriotAndNotice) {
  World w = make_world();
  game::Game& g = w.g;
  auto& p = g.players[0];
  const std::uint32_t city = w.add_building(0, "city", 10, 10);
  p.techs.insert("capitalism");
  // Index 3 of res is the slot the test compares with the tech's oil grant.
  const double oil = p.res[3];
  converted.clear();
  gov::government_chosen(g, 0, "capitalism", record_convert);
  // The expected amount is read from the capitalism definition's grant, and the next line rules
  // out a zero grant.
  EXPECT_EQ(p.res[3], oil + *core::defs::tech_def("capitalism").grant->get(data::data::types::Res::oil));
  EXPECT_GT(p.res[3], oil);
  EXPECT_EQ(p.line_tier.at("patriot"), 5);  // ceo is the line's sixth variant
  const auto placed = living_patriots(g, 0);
  ASSERT_EQ(placed.size(), 1U);
  EXPECT_EQ(g.u(placed[0]).typ, "ceo");
  // Placed south of the city, within reach of the free land search.
  EXPECT_LE(std::hypot(g.u(placed[0]).x - g.b(city).x, g.u(placed[0]).z - (g.b(city).z + 2.8)), 11);
  // A first adoption places a new patriot, so no conversion is requested.
  EXPECT_TRUE(converted.empty());
  auto n = notices(g);
  ASSERT_EQ(n.size(), 1U);
  EXPECT_EQ(*n[0],
            (ev::Notice{.player = 0, .text = "The CEO leads your nation now.", .level = NoticeLevel::good}));

  // A new government while the patriot lives converts it in place.
  g.events.clear();
  p.techs.insert("socialism");
  // With the CEO alive, switching to socialism sets the patriot tier to 4, keeps exactly one
  // patriot, and asks the callback once to convert seat 0's patriot line.
  gov::government_chosen(g, 0, "socialism", record_convert);
  EXPECT_EQ(p.line_tier.at("patriot"), 4);
  EXPECT_EQ(living_patriots(g, 0).size(), 1U);
  EXPECT_EQ(converted, (std::vector<std::tuple<std::int32_t, std::string>>{{0, "patriot"}}));
  EXPECT_EQ(notices(g).at(0)->text, "The Comrade leads your nation now.");
  // A tech id with no definition is fatal.
  EXPECT_THROW(gov::government_chosen(g, 0, "no_such_tech", record_convert), data::util::Fatal);
}

TEST(GovernmentAdoption, NoticeEvenWithNowhereToPlaceThePatriot) {
  World w = make_world();
  game::Game& g = w.g;
  g.players[1].techs.insert("despotism");
  // Seat 1 owns no building, so there is nowhere to put the patriot, yet the notice is still
  // raised for seat 1.
  gov::government_chosen(g, 1, "despotism", record_convert);
  EXPECT_TRUE(living_patriots(g, 1).empty());
  auto n = notices(g);
  ASSERT_EQ(n.size(), 1U);
  EXPECT_EQ(n[0]->player, 1);
  EXPECT_EQ(n[0]->text, "The Despot leads your nation now.");
}

// ---------------------------------------------------------------- placement and return

TEST(GovernmentPatriot, AppearsAtSenateElseCapitalElseFirstCity) {
  struct Case {
    std::string_view what;
    bool senate, senate_built, capital;
    std::size_t expected;  // 0 first city, 1 capital city, 2 senate
  };
  // A senate counts only when built. An unfinished one falls back to the capital, and to the first
  // city when no capital is set.
  const Case cases[] = {
      {"first city", false, false, false, 0},
      {"capital", false, false, true, 1},
      {"finished senate", true, true, true, 2},
      {"unfinished senate: capital", true, false, true, 1},
      {"unfinished senate, no capital: first city", true, false, false, 0},
  };
  for (const Case& c : cases) {
    World w = make_world();
    game::Game& g = w.g;
    g.players[0].techs.insert("republic");
    const std::uint32_t first = w.add_building(0, "city", 2, 2);
    const std::uint32_t second = w.add_building(0, "city", 24, 2);
    // A senate of another seat must not draw seat 0's patriot.
    w.add_building(1, "senate", 2, 24);  // another nation's
    std::uint32_t senate = 0;
    if (c.senate) {
      senate = w.add_building(0, "senate", 14, 20);
      g.bm(senate).built = c.senate_built;
    }
    // Only the second city can be made the capital, so a capital home is told apart from a
    // first-city home.
    g.bm(second).capital = c.capital;
    const auto id = gov::spawn_patriot(g, 0);
    ASSERT_TRUE(id.has_value()) << c.what;
    const std::uint32_t homes[] = {first, second, senate};
    const auto& home = g.b(homes[c.expected]);
    // The expected spot is the home's x, and its z plus half its size plus 0.8; the patriot must
    // land within 3 tiles of it.
    EXPECT_LT(std::hypot(g.u(*id).x - home.x, g.u(*id).z - (home.z + home.size * 0.5 + 0.8)), 3) << c.what;
    // patriot_of finds the unit that spawn_patriot just returned.
    EXPECT_EQ(gov::patriot_of(g, 0), id) << c.what;
  }
}

TEST(GovernmentPatriot, ReturnsThreeHundredTicksAfterItsFallIsNoticed) {
  World w = make_world();
  game::Game& g = w.g;
  auto& p = g.players[2];
  p.techs.insert("socialism");
  w.add_building(2, "city", 10, 10);
  gov::government_chosen(g, 2, "socialism", record_convert);
  const std::uint32_t first = living_patriots(g, 2).at(0);
  g.events.clear();
  g.tick = 40;
  // While the patriot lives, a periodic run leaves patriot_due_at at 0.
  gov::government_periodic(g);
  EXPECT_EQ(p.patriot_due_at, 0);
  g.um(first).alive = false;
  g.tick = 50;
  // The fall is noticed at tick 50, so the return is due 300 ticks later, at 350.
  gov::government_periodic(g);
  EXPECT_EQ(p.patriot_due_at, 350);
  g.tick = 340;
  gov::government_periodic(g);
  // At 340, before the due tick, no patriot appears and no event is raised.
  EXPECT_TRUE(living_patriots(g, 2).empty());
  EXPECT_TRUE(g.events.empty());
  // Nowhere to stand at the due tick: the next runs try again.
  for (const std::uint32_t id : g.buildings) g.bm(id).alive = false;
  g.tick = 350;
  gov::government_periodic(g);
  // Spawning fails at 350, so the due tick is kept and later runs try again.
  EXPECT_EQ(p.patriot_due_at, 350);
  EXPECT_TRUE(living_patriots(g, 2).empty());
  w.add_building(2, "city", 20, 20);
  g.tick = 360;
  gov::government_periodic(g);
  // A new city gives a home, so at 360 the patriot spawns, the due tick clears to 0, and one info
  // notice is raised.
  EXPECT_EQ(p.patriot_due_at, 0);
  ASSERT_EQ(living_patriots(g, 2).size(), 1U);
  auto n = notices(g);
  ASSERT_EQ(n.size(), 1U);
  EXPECT_EQ(
      *n[0],
      (ev::Notice{.player = 2, .text = "The Comrade is back at the Senate.", .level = NoticeLevel::info}));
  // patriot_of agrees with the patriot that just returned.
  EXPECT_EQ(gov::patriot_of(g, 2), living_patriots(g, 2)[0]);
  // Nations without a patriot government and fallen nations are left alone.
  g.players[3].alive = false;
  g.players[3].techs.insert("republic");
  g.tick = 370;
  gov::government_periodic(g);
  EXPECT_EQ(g.players[0].patriot_due_at, 0);
  EXPECT_EQ(g.players[3].patriot_due_at, 0);
}

TEST(GovernmentPatriot, RaftKeepsItsLine) {
  World w = make_world();
  game::Game& g = w.g;
  const std::uint32_t raft = w.add_unit(1, "raft", 5, 5);
  g.um(raft).raft_of = core::state::codec::intern("patriot");
  w.add_unit(1, "hoplite", 5, 6);
  // A raft carrying the patriot line counts as the patriot, while the hoplite beside it is
  // ignored.
  EXPECT_EQ(gov::patriot_of(g, 1), raft);
  // Seat 0 has neither a patriot nor a patriot raft.
  EXPECT_EQ(gov::patriot_of(g, 0), std::nullopt);
}

// ---------------------------------------------------------------- the aura

TEST(GovernmentAura, TroopsInReach) {
  World w = make_world();
  game::Game& g = w.g;
  w.set_relation(0, 1, 2);  // allies
  w.set_relation(0, 2, 1);  // at war
  own_land(g, 0, 0, 0, 31, 31);
  // Seat 0's supply rate, used later when seat 0's own despot supplies.
  g.players[0].mods.supply_heal = 0.05;
  g.tick = 100;
  const std::uint32_t ceo = w.add_unit(0, "ceo", 10, 10);  // rally 0.1 / 0, heals anywhere
  const std::uint32_t own = w.add_unit(0, "hoplite", 12, 10);
  const std::uint32_t ally = w.add_unit(1, "hoplite", 10, 13);
  const std::uint32_t enemy = w.add_unit(2, "hoplite", 11, 11);
  const std::uint32_t civilian = w.add_unit(0, "citizen", 9, 10);
  const std::uint32_t far = w.add_unit(0, "hoplite", 10, 19.01);  // radius 9
  // Every target starts at 10 hp so that any heal shows.
  for (const std::uint32_t id : {own, ally, enemy, civilian, far}) g.um(id).hp = 10;
  // The aura is run against a hash rebuilt to cover the units just added.
  behavior_fixture::rehash(g);
  gov::patriot_aura(g, ceo);
  // A hoplite's full hp for seat 0, the base of the 2 % heal.
  const double full = g.players[0].unit_stats("hoplite").hp;
  // The aura lasts 12 ticks from tick 100.
  EXPECT_EQ(g.u(own).inspired_until, 112);
  EXPECT_EQ(g.u(own).rally_until, 112);
  EXPECT_EQ(g.u(own).rally_attack, 0.1);
  // The CEO heals its own seat's troops by 2 % of full hp each run; the ally gets the rally but no
  // heal.
  EXPECT_EQ(g.u(own).hp, 10 + 0.02 * full);
  EXPECT_EQ(g.u(ally).inspired_until, 112);
  EXPECT_EQ(g.u(ally).rally_attack, 0.1);
  EXPECT_EQ(g.u(ally).hp, 10);             // not healed
  EXPECT_EQ(g.u(ally).supplied_until, 0);  // the CEO does not supply
  // The enemy, the civilian and the unit 9.01 away, which is 0.01 past the radius, get nothing.
  for (const std::uint32_t id : {enemy, civilian, far}) {
    EXPECT_EQ(g.u(id).inspired_until, 0) << id;
    EXPECT_EQ(g.u(id).rally_until, 0) << id;
    EXPECT_EQ(g.u(id).hp, 10) << id;
  }
  EXPECT_EQ(g.u(ceo).inspired_until, 112);  // the patriot itself is in reach

  // A supplying patriot: the owner's supply rate, the larger one when two
  // supply a unit in the same run.
  const std::uint32_t despot = w.add_unit(1, "despot", 10, 12);
  g.players[1].mods.supply_heal = 0.03;
  behavior_fixture::rehash(g);
  gov::patriot_aura(g, despot);
  EXPECT_EQ(g.u(own).supplied_until, 112);
  EXPECT_EQ(g.u(own).supply_heal, 0.03);
  EXPECT_EQ(g.u(own).supply_at, 100);
  const std::uint32_t despot0 = w.add_unit(0, "despot", 10, 11);
  behavior_fixture::rehash(g);
  // Seat 0's despot, in the same tick, raises the rate to 0.05; running the 0.03 despot again then
  // keeps the larger value.
  gov::patriot_aura(g, despot0);
  EXPECT_EQ(g.u(own).supply_heal, 0.05);
  gov::patriot_aura(g, despot);
  EXPECT_EQ(g.u(own).supply_heal, 0.05);
  g.tick = 110;
  // At tick 110 supply_at no longer equals the tick, so the run replaces the rate instead of
  // keeping the larger.
  gov::patriot_aura(g, despot);
  EXPECT_EQ(g.u(own).supply_heal, 0.03);  // a new run starts afresh
}

TEST(GovernmentAura, OverlappingRalliesKeepTheLargerBonuses) {
  // The comrade rallies with 0.15 / 0.1, the despot with 0.1 / 0.
  for (const bool comrade_first : {true, false}) {
    World w = make_world();
    game::Game& g = w.g;
    w.set_relation(0, 1, 2);
    const std::uint32_t comrade = w.add_unit(0, "comrade", 10, 10);
    const std::uint32_t despot = w.add_unit(1, "despot", 12, 10);
    const std::uint32_t soldier = w.add_unit(0, "hoplite", 11, 10);
    behavior_fixture::rehash(g);
    // Two runs ten ticks apart, each overlapping the last. Attack and armor each keep the larger
    // of the two patriots' bonuses, whichever ran last.
    for (const double tick : {100.0, 110.0}) {
      g.tick = tick;
      gov::patriot_aura(g, comrade_first ? comrade : despot);
      gov::patriot_aura(g, comrade_first ? despot : comrade);
      EXPECT_EQ(g.u(soldier).rally_attack, 0.15) << comrade_first << " " << tick;
      EXPECT_EQ(g.u(soldier).rally_armor, 0.1) << comrade_first << " " << tick;
      // Each run sets the rally to end 12 ticks past the current one.
      EXPECT_EQ(g.u(soldier).rally_until, tick + 12);
    }
    // Once the comrade has gone, the despot's bonus alone holds after expiry.
    g.tick = 130;
    gov::patriot_aura(g, despot);
    EXPECT_EQ(g.u(soldier).rally_attack, 0.1);
    EXPECT_EQ(g.u(soldier).rally_armor, 0);
  }
}

TEST(GovernmentAura, MonarchRalliesOnlyItsLines) {
  World w = make_world();
  game::Game& g = w.g;
  const std::uint32_t monarch = w.add_unit(0, "monarch", 10, 10);
  const std::uint32_t foot = w.add_unit(0, "hoplite", 11, 10);
  const std::uint32_t horse = w.add_unit(0, "cataphract", 10, 11);
  ASSERT_EQ(g.u(horse).def->line, "heavyCav");
  behavior_fixture::rehash(g);
  // The hoplite is inspired but not rallied; the cataphract, of line heavyCav, gets the 0.15
  // attack rally.
  gov::patriot_aura(g, monarch);
  EXPECT_EQ(g.u(foot).rally_until, 0);
  EXPECT_EQ(g.u(foot).inspired_until, g.tick + 12);
  EXPECT_EQ(g.u(horse).rally_attack, 0.15);
}

TEST(GovernmentAura, HealingGround) {
  // Player 0 heals; 1 is an ally, 2 an enemy without attrition, 3 an enemy
  // with attrition, 4 at peace. Columns 0..5 belong to players 0..4, the
  // last one to nobody.
  World w(plain_rows(), 5);
  game::Game& g = w.g;
  w.set_relation(0, 1, 2);
  w.set_relation(0, 2, 1);
  w.set_relation(0, 3, 1);
  // Attrition is the only thing that sets seat 3 apart from seat 2.
  g.players[3].mods.attrition = 0.01;
  // Each seat owns a five-column band over all rows, from seat 0 on columns 0-4 to seat 4 on
  // columns 20-24; columns 25-31 stay unowned.
  for (std::int32_t p = 0; p < 5; ++p)
    own_land(g, p, static_cast<std::size_t>(p) * 5, 0, static_cast<std::size_t>(p) * 5 + 4, 31);
  struct Case {
    double x;
    bool own, friendly, any;
  };
  // own covers only own land. friendly adds allied, unowned and off-map ground. any further adds
  // enemy ground without attrition, but never a peaceful seat's land or an enemy's land with
  // attrition.
  const Case cases[] = {
      {2.5, true, true, true},      // own land
      {7.5, false, true, true},     // an ally's
      {12.5, false, false, true},   // an enemy's without attrition
      {17.5, false, false, false},  // an enemy's with attrition
      {22.5, false, false, false},  // a nation at peace
      {27.5, false, true, true},    // nobody's
      {-3, false, true, true},      // off the map
  };
  for (const Case& c : cases) {
    // z = 5 lies within every band's rows.
    EXPECT_EQ(gov::heals_here(g, 0, HealWhere::own, c.x, 5), c.own) << c.x;
    EXPECT_EQ(gov::heals_here(g, 0, HealWhere::friendly, c.x, 5), c.friendly) << c.x;
    EXPECT_EQ(gov::heals_here(g, 0, HealWhere::any, c.x, 5), c.any) << c.x;
  }
}

TEST(GovernmentAura, Buildings) {
  World w = make_world();
  game::Game& g = w.g;
  g.tick = 200;
  own_land(g, 0, 0, 0, 31, 31);
  const std::uint32_t president = w.add_unit(0, "president", 16, 16);  // radius 9, heals friendly ground
  const std::uint32_t barracks = w.add_building(0, "barracks", 20, 15);
  const std::uint32_t far = w.add_building(0, "barracks", 28, 28);
  const std::uint32_t foreign = w.add_building(1, "barracks", 12, 12);
  const std::uint32_t site = w.add_building(0, "barracks", 14, 20);
  g.bm(site).built = false;
  // All four buildings start at 50 so that any heal shows.
  for (const std::uint32_t id : {barracks, far, foreign, site}) g.bm(id).hp = 50;
  behavior_fixture::rehash(g);
  gov::patriot_aura(g, president);
  // Boosts last 12 ticks from tick 200; the president gives no armor, a training boost of 2 and a
  // building boost of 1.33.
  EXPECT_EQ(g.b(barracks).boost_until, 212);
  EXPECT_EQ(g.b(barracks).boost_armor, 0);
  EXPECT_EQ(g.b(barracks).boost_train, 2);
  EXPECT_EQ(g.b(barracks).boost_build, 1.33);
  EXPECT_EQ(g.b(barracks).hp, 52);  // 2 % of 100 a run
  EXPECT_EQ(g.b(site).boost_until, 212);
  EXPECT_EQ(g.b(site).hp, 50);  // sites are not healed
  // The barracks at (28, 28) is out of reach, and the other belongs to seat 1.
  EXPECT_EQ(g.b(far).boost_until, 0);
  EXPECT_EQ(g.b(foreign).boost_until, 0);
  EXPECT_EQ(g.b(foreign).hp, 50);
  // 99.5 plus 2 would pass 100, so the heal stops at the maximum.
  g.bm(barracks).hp = 99.5;
  gov::patriot_aura(g, president);
  EXPECT_EQ(g.b(barracks).hp, 100);
}

TEST(GovernmentAura, AssimilationAndBoom) {
  struct Case {
    double before, after;
  };
  // The comrade's assimilate is 4: 30 a run.
  const Case cases[] = {{35, 5}, {5, 0}, {0, 0}};
  // 35 loses 30 and ends at 5; 5 is clipped at 0 rather than going negative; 0 stays 0. The
  // comrade gives no boom.
  for (const Case& c : cases) {
    World w = make_world();
    game::Game& g = w.g;
    const std::uint32_t comrade = w.add_unit(0, "comrade", 16, 16);
    const std::uint32_t city = w.add_building(0, "city", 18, 14);
    g.bm(city).assimilate = c.before;
    behavior_fixture::rehash(g);
    gov::patriot_aura(g, comrade);
    EXPECT_EQ(g.b(city).assimilate, c.after) << c.before;
    EXPECT_EQ(g.b(city).boom_until, 0);
  }
  // The CEO's boom goes to the nearest finished city, the first on ties.
  World w = make_world();
  game::Game& g = w.g;
  g.tick = 30;
  const std::uint32_t ceo = w.add_unit(0, "ceo", 16, 16);
  const std::uint32_t near_site = w.add_building(0, "city", 15, 15);
  // The unfinished city is the nearest, but it is passed over.
  g.bm(near_site).built = false;
  const std::uint32_t east = w.add_building(0, "city", 20, 14);  // centre (22, 16): 6 away
  const std::uint32_t west = w.add_building(0, "city", 8, 14);   // centre (10, 16): 6 away
  behavior_fixture::rehash(g);
  // East and west are both 6 away; east was added first and wins the tie, with a boom of 0.5 until
  // 30 + 12 = 42.
  gov::patriot_aura(g, ceo);
  EXPECT_EQ(g.b(near_site).boom_until, 0);
  EXPECT_EQ(g.b(east).boom_until, 42);
  EXPECT_EQ(g.b(east).boom, 0.5);
  EXPECT_EQ(g.b(west).boom_until, 0);
}

// ---------------------------------------------------------------- the capital

TEST(GovernmentCapital, SenateMovesTheCapital) {
  World w = make_world();
  game::Game& g = w.g;
  const std::uint32_t old_capital = w.add_building(0, "city", 2, 2);
  const std::uint32_t other = w.add_building(0, "city", 20, 20);
  const std::uint32_t foreign = w.add_building(1, "city", 10, 10);
  // Seat 0's capital starts as old_capital, both in its flag and in capital_ids.
  g.bm(old_capital).capital = true;
  g.bm(other).name = "Thebes";
  g.players[0].capital_ids = {old_capital};

  // A senate in the present capital: nothing.
  const std::uint32_t s1 = w.add_building(0, "senate", 6, 2);
  g.bm(s1).city_id = old_capital;
  // Cleared so that the test can tell whether the senate flags territory.
  g.territory.dirty = false;
  // The senate belongs to the present capital, so no event is raised and territory stays clean.
  gov::senate_built(g, s1);
  EXPECT_TRUE(g.events.empty());
  EXPECT_FALSE(g.territory.dirty);

  // A senate attached to another city (a foreign city_id falls back to the
  // nearest own finished city).
  const std::uint32_t s2 = w.add_building(0, "senate", 11, 16);
  // By position, (20, 20) lies nearer the senate at (11, 16) than (2, 2) does, so Thebes becomes
  // the capital.
  g.bm(s2).city_id = foreign;
  gov::senate_built(g, s2);
  EXPECT_FALSE(g.b(old_capital).capital);
  EXPECT_TRUE(g.b(other).capital);
  EXPECT_EQ(g.players[0].capital_ids, std::vector<std::uint32_t>{other});
  // Moving the capital flags territory dirty.
  EXPECT_TRUE(g.territory.dirty);
  auto a = alerts(g);
  ASSERT_EQ(a.size(), 1U);
  EXPECT_EQ(*a[0], (ev::Alert{.player = 0,
                              .text = "The capital has moved: Thebes is your capital now.",
                              .x = g.b(other).x,
                              .z = g.b(other).z,
                              .level = NoticeLevel::info,
                              .banner = core::sim::commands::AlertBanner::capital}));

  // While a lost capital is being counted down, the list stays.
  g.players[0].capital_lost_ticks = 5;
  gov::move_capital(g, 0, old_capital);
  EXPECT_EQ(g.players[0].capital_ids, std::vector<std::uint32_t>{other});
  EXPECT_TRUE(g.b(old_capital).capital);
  EXPECT_FALSE(g.b(other).capital);
}

TEST(GovernmentCapital, NearestFinishedCityAndNone) {
  World w = make_world();
  game::Game& g = w.g;
  const std::uint32_t site = w.add_building(0, "city", 8, 2);
  g.bm(site).built = false;
  const std::uint32_t senate = w.add_building(0, "senate", 2, 2);
  gov::senate_built(g, senate);  // only an unfinished city: nothing
  EXPECT_TRUE(g.events.empty());
  const std::uint32_t a = w.add_building(0, "city", 2, 20);  // farther
  const std::uint32_t b = w.add_building(0, "city", 20, 2);
  const std::uint32_t c = w.add_building(0, "city", 2, 12);  // the nearest
  // Measured from the senate at (2, 2), c lies 10 tiles off and a and b 18 each, so c becomes the
  // capital.
  gov::senate_built(g, senate);
  EXPECT_FALSE(g.b(a).capital);
  EXPECT_FALSE(g.b(b).capital);
  EXPECT_TRUE(g.b(c).capital);
}

TEST(GovernmentCapital, CapturedCityLosesItsSenate) {
  World w = make_world();
  game::Game& g = w.g;
  const std::uint32_t taken = w.add_building(0, "city", 2, 2);
  const std::uint32_t kept = w.add_building(0, "city", 20, 20);
  const std::uint32_t s_taken = w.add_building(0, "senate", 7, 2);
  const std::uint32_t s_kept = w.add_building(0, "senate", 20, 25);
  const std::uint32_t s_other = w.add_building(2, "senate", 7, 7);
  g.bm(s_taken).city_id = taken;
  g.bm(s_kept).city_id = kept;
  // Seat 2's senate names the taken city but is not seat 0's, so it must survive.
  g.bm(s_other).city_id = taken;
  // The new owner is written before city_lost, which is passed the previous owner, 0.
  g.bm(taken).owner = 1;  // captured
  gov::city_lost(g, taken, 0);
  // Only seat 0's senate tied to the lost city is destroyed.
  EXPECT_FALSE(g.b(s_taken).alive);
  EXPECT_TRUE(g.b(s_kept).alive);
  EXPECT_TRUE(g.b(s_other).alive);
  std::optional<ev::Death> death;
  // The last Death event in the queue is kept.
  for (const auto& e : g.events) {
    if (const auto* d = std::get_if<ev::Death>(&e)) death = *d;
  }
  ASSERT_TRUE(death.has_value());
  EXPECT_EQ(death->id, s_taken);
  EXPECT_EQ(g.players[1].stats.razed, 1);  // the captor is named as the destroyer
}

}  // namespace

}  // namespace government_test
