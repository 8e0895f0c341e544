// The computer player's city sites by deposits and by the sea, its
// decision to expand overseas and its resettling of idle citizens, on small
// worlds drawn in code.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/src/ai/ai.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/depletion.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/state/codec_fwd.hpp"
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
  ai::AiCore& c = me.core;
  const auto sends = [&] {
    g.pending_commands.clear();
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

}  // namespace
}  // namespace ai_sites_abroad_test
