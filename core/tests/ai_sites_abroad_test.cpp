// The computer player's city sites by deposits and by the sea, its
// decision to expand overseas and its resettling of idle citizens, on small
// worlds drawn in code.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/ai/ai.hpp"
#include "core/src/match_/match.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/depletion.hpp"
#include "core/src/sim/digest.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/game_settings.hpp"
#include "core/src/sim/placement.hpp"
#include "core/src/state/codec_fwd.hpp"
#include "core/src/state/mod.hpp"
#include "core/tests/ai_turn_fixture.hpp"
#include "core/tests/example_fixture.hpp"
#include "core/tests/expedition_fixture.hpp"
#include "core/tests/game_fixture.hpp"

namespace ai_sites_abroad_test {
namespace {

namespace ai = core::ai::ai;
namespace game = core::sim::game;
namespace cmd = core::sim::commands::cmd;
using core::sim::player::AiLevel;
using data::map::terrain::NodeKind;
using expedition_fixture::Chart;

// One city of slot 0 on a 100 x 64 flat map (tiles 10..13), territory
// tiles 2..20.
struct Plain {
  game_fixture::World w;
  game::Game& g = w.g;
  ai::AiPlayer me;
  std::uint32_t city = 0;

  Plain() : w(rows(), 2) {
    city = w.add_building(0, "city", 10, 30);
    g.bm(city).capital = true;
    game_fixture::own_land(g, 0, 2, 22, 20, 40);
    g.nav.refresh_components();
    me = ai::AiPlayer::create(g, 0, AiLevel::moderate);
    ai_turn_fixture::ready(me.core, g);
  }
  static std::vector<std::string_view> rows() {
    static const std::vector<std::string> r(64, std::string(100, '.'));
    return {r.begin(), r.end()};
  }
  std::uint32_t node(NodeKind kind, double x, double z) {
    const std::uint32_t id = w.add_node(x - 0.5, z - 0.5, 1);
    g.nm(id).node_kind = kind;
    return id;
  }
};

TEST(AiDeposits, LackedKindsByAgeWellsAndTerritory) {
  Plain t;
  ai::AiCore& c = t.me.core;
  t.g.players[0].age = 4;
  EXPECT_EQ(c.lacked_deposits(t.g), (std::vector<NodeKind>{NodeKind::metal}));
  t.node(NodeKind::metal, 15.5, 31.5);  // in own territory
  EXPECT_TRUE(c.lacked_deposits(t.g).empty());
  t.g.players[0].age = 5;
  EXPECT_EQ(c.lacked_deposits(t.g), (std::vector<NodeKind>{NodeKind::oil}));
  for (int i = 0; i < 3; ++i) t.w.add_building(0, "oil_well", 60 + 3 * i, 10);
  EXPECT_TRUE(c.lacked_deposits(t.g).empty());
}

TEST(AiDeposits, OnlyDepositsBetween12And42AreTriedOneDrawEach) {
  // Distances from the city centre (12, 32) along the row.
  for (const auto& [d, tried] : {std::pair{11.9, 0U}, {12.0, 1U}, {42.0, 1U}, {42.1, 0U}}) {
    Plain t;
    ai::AiCore& c = t.me.core;
    t.node(NodeKind::metal, 12 + d, 32);
    ai::AiCore copy = c;
    const auto site = c.deposit_site(t.g, c.cities(t.g), 0);
    std::uint32_t moved = 0;
    while (copy.rng.s != c.rng.s && moved < 10) {
      (void)copy.rng.next();
      ++moved;
    }
    EXPECT_EQ(moved, tried) << d;
    if (tried) {
      ASSERT_TRUE(site.has_value()) << d;
      EXPECT_LE(std::hypot(site->x - (12 + d), site->z - 32), 8) << "beside the deposit";
    } else {
      EXPECT_FALSE(site.has_value()) << d;
    }
  }
}

TEST(AiAbroad, TheDecisionAndItsCaches) {
  // Depletion off: never.
  Plain off;
  off.g.players[0].age = 3;
  EXPECT_FALSE(off.me.core.wants_abroad(off.g));
  EXPECT_EQ(off.me.core.abroad_at, off.g.tick);

  // An island nation with forest wood: the same tick gives the first answer
  // whatever changed; without a capital the site check answers false and
  // keeps it 200 ticks.
  Chart chart(64, 40);
  chart.paint(0, 0, 19, 39).paint(52, 0, 63, 39);
  game_fixture::World w(chart.views(), 2);
  game::Game& g = w.g;
  g.settings.depletion = core::sim::depletion::Depletion::moderate;
  g.forest_wood.emplace(g.map.w * g.map.h, 0.0f);
  g.players[0].age = 3;
  w.add_unit(0, "citizen", 5.5, 5.5);
  g.nav.refresh_components();
  ai::AiPlayer me = ai::AiPlayer::create(g, 0, AiLevel::moderate);
  ai_turn_fixture::ready(me.core, g);
  ai::AiCore& c = me.core;
  g.tick = 1000;
  EXPECT_FALSE(c.wants_abroad(g));
  ASSERT_TRUE(c.site_found.has_value());
  EXPECT_FALSE(c.site_found->ok);
  EXPECT_EQ(c.site_found->at, 1000);
  c.abroad = true;  // as if the world had changed: the tick's answer stands
  EXPECT_TRUE(c.wants_abroad(g));
  g.tick = 1199;
  c.site_found->ok = true;
  EXPECT_TRUE(c.site_available(g)) << "cached";
  g.tick = 1200;
  EXPECT_FALSE(c.site_available(g)) << "worked out again: still no capital";

  // A failed city placement 599 ticks ago blocks, 600 does not.
  c.last_placement_fail[core::state::codec::intern("city")] = 601;
  EXPECT_FALSE(c.wants_abroad(g));
  EXPECT_EQ(c.site_found->at, 1200) << "no site check while blocked";
  g.tick = 1201;
  c.site_found.reset();
  EXPECT_FALSE(c.wants_abroad(g));
  EXPECT_TRUE(c.site_found.has_value()) << "600 ticks on, the site check runs";
}

TEST(AiCoast, DockBesideTheCapitalOnOpenWater) {
  Chart chart(64, 40);
  chart.paint(0, 0, 19, 39).paint(52, 0, 63, 39);
  game_fixture::World w(chart.views(), 2);
  game::Game& g = w.g;
  const std::uint32_t city = w.add_building(0, "city", 10, 18);
  g.bm(city).capital = true;
  game_fixture::own_land(g, 0, 0, 5, 30, 35);
  g.nav.refresh_components();
  ai::AiPlayer me = ai::AiPlayer::create(g, 0, AiLevel::moderate);
  ai_turn_fixture::ready(me.core, g);
  const auto spot = me.core.dock_spot(g, me.core.cities(g));
  ASSERT_TRUE(spot.has_value());
  EXPECT_LE(std::hypot(spot->x - 12, spot->z - 20), 15.5);
  EXPECT_TRUE(me.core.check(g, "dock", spot->x, spot->z).has_value());
  // Nothing without a dock for an overseas city.
  EXPECT_FALSE(me.core.overseas_city_site(g, false).has_value());
}

TEST(AiResettle, NeedsRaftsADockAndTwoCities) {
  Chart chart(64, 40);
  chart.paint(0, 0, 19, 39).paint(44, 0, 63, 39);
  game_fixture::World w(chart.views(), 2);
  game::Game& g = w.g;
  const std::uint32_t home = w.add_building(0, "city", 6, 10);
  g.bm(home).capital = true;
  const std::uint32_t dock = w.add_building(0, "dock", 19, 20);
  ai::Ids idle;
  for (int i = 0; i < 5; ++i) idle.push_back(w.add_unit(0, "citizen", 3.5 + i, 25.5));
  g.nav.refresh_components();
  ai::AiPlayer me = ai::AiPlayer::create(g, 0, AiLevel::moderate);
  ai_turn_fixture::ready(me.core, g);
  ai::AiCore& c = me.core;
  const auto sends = [&] {
    g.pending_commands.clear();
    ai_turn_fixture::ready(c, g);
    c.resettle(g, idle);
    return g.pending_commands.size();
  };
  EXPECT_EQ(sends(), 0U) << "no rafts";
  g.players[0].techs.insert("rafts");
  EXPECT_EQ(sends(), 0U) << "a single city";
  w.add_building(0, "city", 54, 10);  // room for farms on B
  g.bm(dock).built = false;
  EXPECT_EQ(sends(), 0U) << "only an unfinished dock";
  g.bm(dock).built = true;
  ASSERT_EQ(sends(), 1U);
  const auto& move = std::get<cmd::Move>(g.pending_commands[0].command);
  EXPECT_EQ(move.ids, idle) << "room for 5 farms: all five go";
  EXPECT_GE(move.x, 44);
  EXPECT_EQ(c.resettling.size(), 5U);
  EXPECT_EQ(sends(), 0U) << "those on their way are not idle for this step";
  g.tick = 1801;
  EXPECT_EQ(sends(), 1U) << "forgotten after 1800 ticks";
}

// ---------------------------------------------------------------- docks by sea size and distance

// Land everywhere, owned by slot 0, with the given water rectangles
// (inclusive) painted on.
struct Coast {
  game_fixture::World w;
  game::Game& g = w.g;
  ai::AiPlayer me;

  static Chart chart(std::size_t width, std::size_t height,
                     const std::vector<std::array<std::size_t, 4>>& water) {
    Chart c(width, height);
    c.paint(0, 0, width - 1, height - 1);
    for (const auto& r : water) c.paint(r[0], r[1], r[2], r[3], '~');
    return c;
  }
  Coast(std::size_t width, std::size_t height, const std::vector<std::array<std::size_t, 4>>& water)
      : w(chart(width, height, water).views(), 2) {
    game_fixture::own_land(g, 0, 0, 0, width - 1, height - 1);
    g.nav.refresh_components();
    me = ai::AiPlayer::create(g, 0, AiLevel::moderate);
    ai_turn_fixture::ready(me.core, g);
  }
  std::uint32_t city(double tx, double tz, bool capital = false) {
    const std::uint32_t id = w.add_building(0, "city", tx, tz);
    g.bm(id).capital = capital;
    g.nav.refresh_components();
    return id;
  }
  std::int32_t sea_size_at(const ai::Pt& p) {
    const std::uint32_t sea = g.sea_near(p.x, p.z, 2);
    return g.nav.sea_comp_size.at(sea);
  }
};

TEST(AiCoast, DocksWantASeaOfSixtyTilesWithinFifteenAndPreferWideSeas) {
  // The city's centre is (22, 36). A lake of 59 tiles south of it (rows 40
  // to 46, columns 18 to 25, and three tiles of row 47) is no sea for a
  // dock; with a sixtieth tile it is.
  const std::array<std::size_t, 4> lake56{18, 40, 25, 46}, three{18, 47, 20, 47}, fourth{21, 47, 21, 47};
  {
    Coast t(200, 80, {lake56, three});
    const std::uint32_t c = t.city(20, 34, true);
    EXPECT_FALSE(t.me.core.dock_spot(t.g, {c}).has_value()) << "59 tiles";
  }
  {
    Coast t(200, 80, {lake56, three, fourth});
    const std::uint32_t c = t.city(20, 34, true);
    const auto spot = t.me.core.dock_spot(t.g, {c});
    ASSERT_TRUE(spot.has_value()) << "60 tiles";
    EXPECT_EQ(t.sea_size_at(*spot), 60);
  }
  // A sea of 5000 tiles (rows 0 to 24) whose nearest corner lies 10.5 north
  // wins over a lake of 800 tiles (rows 40 to 59, columns 20 to 59) 3.5
  // south: 10.5 - 30 against 3.5.
  {
    Coast t(200, 80, {{0, 0, 199, 24}, {20, 40, 59, 59}});
    const std::uint32_t c = t.city(20, 34, true);
    const auto spot = t.me.core.dock_spot(t.g, {c});
    ASSERT_TRUE(spot.has_value());
    EXPECT_EQ(t.sea_size_at(*spot), 5000);
    EXPECT_LE(std::hypot(spot->x - 22, spot->z - 36), 15);
  }
}

TEST(AiCoast, ADockLiesWithinFifteenOfItsCity) {
  // A sea in the north-west corner, tiles x <= X and z <= Z, and the city's
  // centre at (22, 36). Its nearest blocks with two water tiles are centred
  // at (X + 1.5, Z + 0.5) and (X + 0.5, Z + 1.5).
  const struct {
    std::size_t x, z;
    bool found;
  } rows[] = {
      {10, 24, false},  // 15.57 away
      {11, 25, true},   // 14.16 away
  };
  for (const auto& r : rows) {
    Coast t(200, 80, {{0, 0, r.x, r.z}});
    const std::uint32_t c = t.city(20, 34, true);
    const auto spot = t.me.core.dock_spot(t.g, {c});
    ASSERT_EQ(spot.has_value(), r.found) << r.x << "," << r.z;
    if (spot) {
      EXPECT_LE(std::hypot(spot->x - 22, spot->z - 36), 15);
    }
  }
}

TEST(AiCoast, TheCapitalsDockComesFirstEvenWhenAnotherCityHasABetterOne) {
  // The capital (centre 22, 36) has a lake of 800 tiles 3.5 south (score
  // 3.5); the second city (centre 122, 36) a sea of 2500 tiles 10.5 north
  // (score -1.5).
  Coast t(200, 80, {{100, 0, 199, 24}, {20, 40, 59, 59}});
  const std::uint32_t other = t.city(120, 34);
  const std::uint32_t capital = t.city(20, 34, true);
  const auto spot = t.me.core.dock_spot(t.g, {other, capital});
  ASSERT_TRUE(spot.has_value());
  EXPECT_EQ(t.sea_size_at(*spot), 800);
  EXPECT_LE(std::hypot(spot->x - 22, spot->z - 36), 15);
  // Without the capital flag the list order decides.
  t.g.bm(capital).capital = false;
  const auto first = t.me.core.dock_spot(t.g, {other, capital});
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(t.sea_size_at(*first), 2500);
  EXPECT_LE(std::hypot(first->x - 122, first->z - 36), 15);
}

// ---------------------------------------------------------------- holdings and resettling

// Two islands, A (x 0-19) and B (x 44-63), with forest wood kept per tile
// and moderate depletion; slot 0's capital on A, a second city on B, both
// islands its territory, in the second age with room for a third city.
struct Islands {
  game_fixture::World w;
  game::Game& g = w.g;
  ai::AiPlayer me;
  std::uint32_t home = 0, away = 0, dock = 0;

  static Chart chart() {
    Chart c(64, 40);
    c.paint(0, 0, 19, 39).paint(44, 0, 63, 39);
    return c;
  }
  Islands() : w(chart().views(), 2) {
    g.settings.depletion = core::sim::depletion::Depletion::moderate;
    g.forest_wood.emplace(g.map.w * g.map.h, 0.0f);
    home = w.add_building(0, "city", 6, 10);
    g.bm(home).capital = true;
    away = w.add_building(0, "city", 54, 10);
    dock = w.add_building(0, "dock", 19, 20);
    game_fixture::own_land(g, 0, 0, 0, 19, 39);
    game_fixture::own_land(g, 0, 44, 0, 63, 39);
    g.players[0].age = 2;
    g.players[0].mods.city_limit = 3;
    g.nav.refresh_components();
    me = ai::AiPlayer::create(g, 0, AiLevel::moderate);
    ai_turn_fixture::ready(me.core, g);
  }
  void wood(std::size_t x, std::size_t z, float amount) { (*g.forest_wood)[z * g.map.w + x] = amount; }
  std::uint32_t metal(double x, double z, double left) {
    const std::uint32_t id = w.add_node(x - 0.5, z - 0.5, 1);
    g.nm(id).node_kind = NodeKind::metal;
    g.nm(id).left = left;
    return id;
  }
};

TEST(AiAbroad, WithACityAbroadEnoughWoodAndMetalAtHomeAnswerNo) {
  // Moderate depletion: 4800 x 0.5 = 2400 of each is enough.
  const struct {
    double metal;
    bool site_check;
  } rows[] = {{2400, false}, {2399.9, true}, {5000, false}};
  for (const auto& r : rows) {
    Islands t;
    for (std::size_t i = 0; i < 12; ++i) t.wood(2 + i, 30, 100);   // 1200 on A
    for (std::size_t i = 0; i < 12; ++i) t.wood(46 + i, 30, 100);  // 1200 on B
    t.wood(30, 20, 5000);                                          // at sea: no land mass of a city
    t.metal(10.5, 25.5, r.metal);
    ai::AiCore& c = t.me.core;
    t.g.tick = 500;
    EXPECT_FALSE(c.wants_abroad(t.g)) << r.metal;
    ASSERT_TRUE(c.held.has_value());
    EXPECT_EQ(c.held->wood, 2400) << r.metal;
    EXPECT_EQ(c.held->metal, r.metal);
    EXPECT_EQ(c.site_found.has_value(), r.site_check) << r.metal;
    if (r.site_check) {
      EXPECT_EQ(c.site_found->at, 500);
    }
  }
}

TEST(AiResettle, GroupSizesFollowTheRoomAndCountThoseOnTheirWay) {
  // Idle citizens on A; room on B from its farms (5 + the nation's
  // modifier, none built) and from unworked forest.
  const struct {
    const char* what;
    double farms_add;
    int idle;
    std::size_t forest;  // unworked wood tiles on B
    std::size_t first, second;
  } rows[] = {
      {"room 3: the first three", -2, 5, 0, 3, 0},
      {"room 2.5: two", -2.5, 5, 0, 2, 0},
      {"room 12: five", 7, 5, 0, 5, 0},
      {"room 6, eight idle: five, then one", 1, 8, 0, 5, 1},
      {"eight forest tiles: a woodcutter's seven", -5, 8, 8, 5, 2},
      {"seven forest tiles: nothing", -5, 8, 7, 0, 0},
  };
  for (const auto& r : rows) {
    Islands t;
    t.g.players[0].techs.insert("rafts");
    t.g.players[0].mods.farms_per_city = r.farms_add;
    for (std::size_t i = 0; i < r.forest; ++i) t.wood(46 + i, 34, 50);
    ai::Ids idle;
    for (int i = 0; i < r.idle; ++i) idle.push_back(t.w.add_unit(0, "citizen", 3.5 + i, 25.5));
    ai::AiCore& c = t.me.core;
    const auto sent = [&]() -> ai::Ids {
      t.g.pending_commands.clear();
      c.resettle(t.g, idle);
      if (t.g.pending_commands.empty()) return {};
      return std::get<cmd::Move>(t.g.pending_commands.at(0).command).ids;
    };
    const ai::Ids first = sent();
    EXPECT_EQ(first, ai::slice_to(idle, static_cast<double>(r.first))) << r.what;
    const ai::Ids second = sent();
    EXPECT_EQ(second.size(), r.second) << r.what;
    for (const std::uint32_t id : first) {
      ASSERT_TRUE(c.resettling.contains(id)) << r.what;
      EXPECT_NE(c.resettling.at(id).mass, ai::mass_of(t.g, idle.front())) << "never to the source";
    }
  }
}

TEST(AiResettle, AnEntryIsKeptFor1800Ticks) {
  Islands t;
  t.g.players[0].techs.insert("rafts");
  ai::Ids idle;
  for (int i = 0; i < 2; ++i) idle.push_back(t.w.add_unit(0, "citizen", 3.5 + i, 25.5));
  ai::AiCore& c = t.me.core;
  t.g.tick = 100;
  c.resettle(t.g, idle);
  ASSERT_EQ(c.resettling.size(), 2U);
  t.g.pending_commands.clear();
  t.g.tick = 1900;
  c.resettle(t.g, idle);
  EXPECT_EQ(c.resettling.size(), 2U);
  EXPECT_TRUE(t.g.pending_commands.empty()) << "still on their way";
  t.g.tick = 1901;
  c.resettle(t.g, idle);
  ASSERT_EQ(t.g.pending_commands.size(), 1U) << "forgotten, then sent again";
  EXPECT_EQ(c.resettling.at(idle[0]).tick, 1901);
}

TEST(AiDeposits, OilRanksTenAheadAndEachCandidateTakesOneDraw) {
  // Oil 20 from the city (score 10) is tried before metal 12 from it
  // (score 12); the fifth age lacks both. A site by the oil is found first.
  Plain t;
  ai::AiCore& c = t.me.core;
  t.g.players[0].age = 5;
  t.node(NodeKind::metal, 24, 32);
  t.node(NodeKind::oil, 32, 32);
  ai::AiCore copy = c;
  const auto site = c.deposit_site(t.g, c.cities(t.g), 0);
  ASSERT_TRUE(site.has_value());
  EXPECT_LE(std::hypot(site->x - 32, site->z - 32), 7.5) << "beside the oil";
  (void)copy.rng.next();
  EXPECT_EQ(copy.rng.s, c.rng.s) << "one candidate tried: one draw";
}

TEST(AiResourceSites, ForestsAbroadGiveAtOrAcrossAndForeignCitiesKeepAway) {
  {
    Plain off;  // no forest wood kept: depletion is off
    EXPECT_FALSE(off.me.core.resource_site(off.g, 0, true).has_value());
  }
  const auto forest = [](Islands& t) {
    for (std::size_t z = 20; z < 25; ++z)
      for (std::size_t x = 50; x < 55; ++x) t.wood(x, z, 400);
    // No city of the player on B, and B nobody's land.
    t.g.bm(t.away).alive = false;
    game_fixture::own_land(t.g, -1, 44, 0, 63, 39);
    t.g.refresh_roster();
    t.g.players[0].techs.insert("rafts");
  };
  {
    Islands t;
    forest(t);
    ai::AiCore& c = t.me.core;
    const std::int32_t a = ai::mass_of(t.g, t.home);
    const auto at = c.resource_site(t.g, a, true);
    ASSERT_TRUE(at.has_value());
    ASSERT_TRUE(std::holds_alternative<ai::At>(*at)) << "abroad: the site itself";
    const ai::Pt site = std::get<ai::At>(*at).site;
    EXPECT_GE(site.x, 44);
    const auto across = c.resource_site(t.g, a, false);
    ASSERT_TRUE(across.has_value());
    ASSERT_TRUE(std::holds_alternative<ai::Across>(*across)) << "from home: across the home sea";
    const auto& cross = std::get<ai::Across>(*across);
    EXPECT_EQ(static_cast<std::int32_t>(t.g.sea_near(cross.water.x, cross.water.z, 0)), c.home_sea(t.g));
    EXPECT_LE(std::hypot(cross.water.x - cross.site.x, cross.water.z - cross.site.z),
              12 * std::sqrt(2.0) + 1);
    EXPECT_GE(cross.landing.x, 44) << "ashore on B";
  }
  {
    // Without rafts other land masses are closed to the search from home.
    Islands t;
    forest(t);
    t.g.players[0].techs.erase("rafts");
    EXPECT_FALSE(t.me.core.resource_site(t.g, ai::mass_of(t.g, t.home), false).has_value());
  }
  {
    // A rival's city 15.6 from the best site: the placement rules allow a
    // city there (14 apart), the search keeps 24 away.
    const ai::Pt rival{.x = 60, .z = 34};
    Islands free;
    forest(free);
    const auto open = free.me.core.resource_site(free.g, ai::mass_of(free.g, free.home), true);
    ASSERT_TRUE(open.has_value());
    const ai::Pt best = std::get<ai::At>(*open).site;
    ASSERT_LT(std::hypot(best.x - rival.x, best.z - rival.z), 23.5) << "the rival's city would be in the way";
    Islands t;
    forest(t);
    t.w.add_building(1, "city", rival.x - 2, rival.z - 2);
    ai_turn_fixture::ready(t.me.core, t.g);
    EXPECT_TRUE(t.me.core.check(t.g, "city", best.x, best.z).has_value()) << "the placement rules allow it";
    EXPECT_FALSE(t.me.core.resource_site(t.g, ai::mass_of(t.g, t.home), true).has_value())
        << "no other tile 24 from the rival has the forest within reach";
  }
  {
    // A rival's city in the middle of B keeps every tile of it away.
    Islands t;
    forest(t);
    t.w.add_building(1, "city", 52, 18);
    ai_turn_fixture::ready(t.me.core, t.g);
    EXPECT_FALSE(t.me.core.resource_site(t.g, ai::mass_of(t.g, t.home), true).has_value());
  }
}

TEST(AiResourceSites, AfterEightTriesALandMassIsLeftAlone) {
  // The forest of B as above. Each site found is taken from the search by a
  // rival's tile under it, until nothing is found; a tile with the whole
  // forest within reach that the placement rules accept is left untried.
  Islands t;
  for (std::size_t z = 20; z < 25; ++z)
    for (std::size_t x = 50; x < 55; ++x) t.wood(x, z, 400);
  t.g.bm(t.away).alive = false;
  game_fixture::own_land(t.g, -1, 44, 0, 63, 39);
  t.g.refresh_roster();
  ai::AiCore& c = t.me.core;
  const std::int32_t a = ai::mass_of(t.g, t.home);
  int found = 0;
  while (const auto spot = c.resource_site(t.g, a, true)) {
    const ai::Pt site = std::get<ai::At>(*spot).site;
    const auto tx = static_cast<std::size_t>(site.x), tz = static_cast<std::size_t>(site.z);
    game_fixture::own_land(t.g, 1, tx, tz, tx, tz);
    ASSERT_LT(++found, 40);
  }
  EXPECT_GE(found, 1);
  int untried = 0;
  for (std::size_t z = 2; z < 38; z += 2) {
    for (std::size_t x = 44; x < 62; x += 2) {
      const double px = static_cast<double>(x) + 0.5, pz = static_cast<double>(z) + 0.5;
      bool whole = true;
      for (std::size_t fz = 20; fz < 25; ++fz)
        for (std::size_t fx = 50; fx < 55; ++fx)
          whole = whole &&
                  std::hypot(static_cast<double>(fx) + 0.5 - px, static_cast<double>(fz) + 0.5 - pz) <= 9;
      if (whole && c.check(t.g, "city", px, pz).has_value()) ++untried;
    }
  }
  EXPECT_GT(untried, 0) << "sites " << found;
}

TEST(AiCoast, PortSitesTakeTheSmallestRingOverAllCities) {
  // One sea along the top: rows 0 to 8 west of column 100 and rows 0 to 11
  // east of it. Open water is further from the first city than from the
  // second, whose smaller ring wins though it comes later.
  Coast t(200, 80, {{0, 0, 99, 8}, {100, 0, 199, 11}});
  game_fixture::own_land(t.g, -1, 0, 0, 199, 79);  // new cities go on free land
  t.g.players[0].mods.city_limit = 5;
  const std::uint32_t first = t.city(20, 34, true);
  const std::uint32_t second = t.city(120, 34);
  const auto site = t.me.core.port_site(t.g, {first, second}, 0);
  ASSERT_TRUE(site.has_value());
  EXPECT_LT(std::hypot(site->x - 122, site->z - 36), 21) << site->x << "," << site->z;
  const auto alone = t.me.core.port_site(t.g, {first}, 0);
  ASSERT_TRUE(alone.has_value());
  EXPECT_GT(std::hypot(alone->x - 22, alone->z - 36), std::hypot(site->x - 122, site->z - 36));
  // No open water at all: nothing.
  Coast dry(200, 80, {});
  game_fixture::own_land(dry.g, -1, 0, 0, 199, 79);
  EXPECT_FALSE(dry.me.core.port_site(dry.g, {dry.city(20, 34, true)}, 0).has_value());
  // And no overseas city without a dock, nor by a lacking deposit when
  // none is lacking.
  EXPECT_FALSE(t.me.core.overseas_city_site(t.g, false).has_value());
  Islands i;
  i.metal(10.5, 30.5, 500);  // metal at hand: nothing lacking in the second age
  ASSERT_TRUE(i.me.core.lacked_deposits(i.g).empty());
  EXPECT_FALSE(i.me.core.overseas_city_site(i.g, true).has_value());
}

TEST(AiAbroad, EachPreconditionAnswersNoBeforeTheSiteCheck) {
  const struct {
    const char* what;
    void (*change)(Islands&);
    bool site_check;
  } rows[] = {
      {"an island nation in the second age", [](Islands&) {}, true},
      {"first age", [](Islands& t) { t.g.players[0].age = 1; }, false},
      {"a rival on the home island: no island",
       [](Islands& t) {
         t.w.add_building(1, "barracks", 12, 30);
         t.me.core.geo.reset();
       },
       false},
      {"at the city limit", [](Islands& t) { t.g.players[0].mods.city_limit = 2; }, false},
      {"a city site standing", [](Islands& t) { t.g.bm(t.away).built = false; }, false},
  };
  for (const auto& r : rows) {
    Islands t;
    t.g.tick = 700;
    r.change(t);
    ai::AiCore& c = ai_turn_fixture::ready(t.me.core, t.g);
    const bool wants = c.wants_abroad(t.g);
    EXPECT_EQ(c.site_found.has_value(), r.site_check) << r.what;
    if (!r.site_check) {
      EXPECT_FALSE(wants) << r.what;
    }
    EXPECT_EQ(c.abroad, wants) << r.what;
    EXPECT_EQ(c.abroad_at, 700) << r.what;
  }
}

TEST(AiDeposits, EveryCandidateTriedTakesOneDrawAndNoMoreThanSix) {
  // Metal deposits 20 east of the city in a row, each boxed in by a rival's
  // land so that no city fits beside it: every one is tried and fails.
  for (const auto& [deposits, draws] : {std::pair{3, 3U}, {7, 6U}}) {
    Plain t;
    ai::AiCore& c = t.me.core;
    for (int i = 0; i < deposits; ++i) {
      const double z = 20.5 + 3 * i;
      game_fixture::own_land(t.g, 1, 24, static_cast<std::size_t>(z) - 10, 48,
                             static_cast<std::size_t>(z) + 10);
      t.node(NodeKind::metal, 32.5, z);
    }
    for (int i = 0; i < deposits; ++i) game_fixture::own_land(t.g, -1, 32, 20 + 3 * i, 32, 20 + 3 * i);
    ai::AiCore copy = c;
    EXPECT_FALSE(c.deposit_site(t.g, c.cities(t.g), 0).has_value()) << deposits;
    for (std::uint32_t i = 0; i < draws; ++i) (void)copy.rng.next();
    EXPECT_EQ(copy.rng.s, c.rng.s) << deposits << " deposits: " << draws << " draws";
  }
}

// ---------------------------------------------------------------- generated maps

core::match_::match::Match generated(const char* map_type, double seed) {
  const std::string text = std::string("{\"seed\": ") + std::to_string(static_cast<int>(seed)) +
                           ", \"mapType\": \"" + map_type +
                           "\", \"mapSize\": \"small\", \"startAge\": 2, \"depletion\": \"moderate\", "
                           "\"rebellions\": \"off\", \"players\": ["
                           "{\"name\": \"A\", \"nation\": \"greeks\", \"team\": 0, \"ai\": \"hard\"},"
                           "{\"name\": \"B\", \"nation\": \"italians\", \"team\": 1, \"ai\": \"hard\"}]}";
  const game::LocalSettings read = game::read_local_settings(text);
  if (!read.settings) throw std::runtime_error(read.error);
  auto made = core::match_::match::Match::try_new(*read.settings, std::nullopt);
  if (auto* refused = std::get_if<std::string>(&made)) throw std::runtime_error(*refused);
  return std::move(std::get<core::match_::match::Match>(made));
}

TEST(AiSitesOnGeneratedMaps, DocksCitiesAndTheExpansionAnswerHoldToTheRules) {
  int docks = 0, cities = 0, islands = 0;
  for (const char* type : {"archipelago", "continental"}) {
    auto m = generated(type, 5);
    for (int i = 0; i < 300; ++i) m.game.step();
    const std::lock_guard<std::mutex> lock(m.ai->lock);
    for (auto& seat : m.ai->ais.ais) {
      ai::AiCore c = seat.core;  // a copy: the match goes on unchanged
      game::Game& g = m.game;
      ai_turn_fixture::ready(c, g);
      const ai::IdList mine = c.cities(g);
      ASSERT_FALSE(mine.empty()) << type;
      if (const auto dock = c.dock_spot(g, mine)) {
        ++docks;
        double nearest = 1e9;
        for (const std::uint32_t id : mine)
          nearest = std::min(nearest, std::hypot(g.b(id).x - dock->x, g.b(id).z - dock->z));
        EXPECT_LE(nearest, 15) << type;
        EXPECT_GE(g.nav.sea_comp_size.at(g.sea_near(dock->x, dock->z, 2)), 60) << type;
        EXPECT_TRUE(core::sim::placement::place_for(g, c.index, "dock", dock->x, dock->z).has_value())
            << type;
      }
      // The city branch of the site search: sends builders when it finds a
      // spot; its queued build is where the spot is.
      const ai::Ids builders = ai::slice_to(c.citizens(g), 2);
      const std::int32_t home = ai::mass_of(g, *c.capital(g));
      g.pending_commands.clear();
      if (!builders.empty() && c.try_build(g, "city", builders)) {
        ++cities;
        const auto spot = ai::find_spot(c, g, "city", builders);
        ASSERT_TRUE(spot.has_value()) << type;
        if (const auto* at = std::get_if<ai::At>(&*spot)) {
          EXPECT_TRUE(
              core::sim::placement::place_for(g, c.index, "city", at->site.x, at->site.z).has_value());
          EXPECT_EQ(static_cast<std::int32_t>(g.mass_near(at->site.x, at->site.z, 3)),
                    ai::mass_of(g, builders.front()));
        } else {
          const auto& across = std::get<ai::Across>(*spot);
          EXPECT_TRUE(
              core::sim::placement::place_for(g, c.index, "city", across.site.x, across.site.z).has_value());
          EXPECT_EQ(static_cast<std::int32_t>(g.sea_near(across.water.x, across.water.z, 0)), c.home_sea(g));
        }
      }
      g.pending_commands.clear();
      if (c.geography(g).island) {
        ++islands;
        c.site_found.reset();
        c.abroad_at = -1;
        const bool wants = c.wants_abroad(g);
        if (c.site_found) {
          EXPECT_EQ(c.site_found->at, g.tick);
          EXPECT_EQ(wants, c.site_found->ok);
          const ai::SiteFound kept = *c.site_found;
          c.abroad_at = -1;
          const double now = g.tick;
          g.tick = now + 199;
          c.wants_abroad(g);
          EXPECT_EQ(*c.site_found, kept) << "not worked out again within 200 ticks";
          g.tick = now;
        }
      }
      (void)home;
    }
  }
  EXPECT_GT(docks, 0);
  EXPECT_GT(islands, 0);
  std::cout << "dock sites " << docks << ", city spots " << cities << ", island seats " << islands << "\n";
}

TEST(AiSitesOnGeneratedMaps, TheArchipelagoRepeatsAndRestoresWhileASiteCheckIsKept) {
  auto one = generated("archipelago", 5), four = generated("archipelago", 5);
  example_fixture::run(one, 3000, 1);
  example_fixture::run(four, 3000, 4);
  EXPECT_EQ(core::sim::digest::world_digest(one.game), core::sim::digest::world_digest(four.game));

  auto straight = generated("archipelago", 5);
  bool held = false;
  for (int t = 0; t < 6000 && !held; ++t) {
    straight.game.step();
    const std::lock_guard<std::mutex> lock(straight.ai->lock);
    for (const auto& seat : straight.ai->ais.ais) held = held || seat.core.site_found.has_value();
  }
  ASSERT_TRUE(held);
  auto restored = example_fixture::restored(straight);
  {
    const std::lock_guard<std::mutex> lock(restored.ai->lock);
    bool saved = false;
    for (const auto& seat : restored.ai->ais.ais) saved = saved || seat.core.site_found.has_value();
    EXPECT_TRUE(saved) << "the saved record holds the site check";
  }
  EXPECT_TRUE(example_fixture::same_course(straight, restored, 1500));
}

}  // namespace
}  // namespace ai_sites_abroad_test
