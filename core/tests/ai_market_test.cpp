// The computer player's market step on a small town drawn in code: which
// resource it sells, which it buys, and the stock it aims for.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/src/ai/ai.hpp"
#include "core/src/defs.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/tests/ai_town_fixture.hpp"

namespace ai_market_test {
namespace {

namespace ai = core::ai::ai;
namespace cmd = core::sim::commands::cmd;
using ai_town_fixture::Town;
using core::sim::commands::TradeAction;
using data::data::types::Cost;
using data::data::types::Res;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A town in the last age (no next age and no library technology to save
// for) with a finished market, 1000 of everything and a healthy income.
struct Market : Town {
  std::uint32_t market = 0;
  Market() {
    market = building("market", 12, 20);
    auto& p = g.players[0];
    p.age = 8;
    for (double& r : p.rates) r = 50;
    p.mods.city_limit = 1;  // no city to found abroad, nothing kept for it
  }
  void stock(Res r, double amount) { g.players[0].res[static_cast<std::size_t>(r)] = amount; }
  std::vector<cmd::Trade> trades() const { return sent<cmd::Trade>(); }
};

cmd::Trade sell(Res r) { return cmd::Trade{.resource = r, .action = TradeAction::sell}; }
cmd::Trade buy(Res r) { return cmd::Trade{.resource = r, .action = TradeAction::buy}; }

TEST(AiMarket, WhatCountsAsASurplus) {
  const struct Row {
    const char* name;
    double age;
    bool forest_wood;
    bool market_built;
    std::vector<std::pair<Res, double>> stock;
    std::vector<cmd::Trade> want;
  } rows[] = {
      {"1601 timber without forest wood", 8, false, true, {{Res::timber, 1601}}, {sell(Res::timber)}},
      {"1600 timber is no surplus", 8, false, true, {{Res::timber, 1600}}, {}},
      {"forest wood raises the cap of timber", 8, true, true, {{Res::timber, 1601}}, {}},
      {"... to 3000", 8, true, true, {{Res::timber, 3001}}, {sell(Res::timber)}},
      {"... but not of food", 8, true, true, {{Res::food, 1601}}, {sell(Res::food)}},
      {"the largest surplus goes first",
       8,
       false,
       true,
       {{Res::food, 1700}, {Res::metal, 1800}},
       {sell(Res::metal)}},
      {"wealth and knowledge are never sold",
       8,
       false,
       true,
       {{Res::wealth, 9000}, {Res::knowledge, 9000}},
       {}},
      {"no finished market, no trade", 8, false, false, {{Res::timber, 5000}}, {}},
  };
  for (const Row& r : rows) {
    Market t;
    t.g.bm(t.market).built = r.market_built;
    t.g.players[0].age = r.age;
    if (r.forest_wood) t.g.forest_wood = std::vector<float>(t.g.map.w * t.g.map.h, 10.0F);
    for (const auto& [res, amount] : r.stock) t.stock(res, amount);
    ASSERT_TRUE(t.core().expansion_cost(t.g).slots == Cost{}.slots) << "nothing kept back for expansion";
    t.core().trade(t.g);
    EXPECT_EQ(t.trades(), r.want) << r.name;
  }
}

TEST(AiMarket, OilOnlyFromItsAge) {
  for (const double age : {1.0, 3.0, 5.0}) {
    for (const double oil : {0.0, 1e6}) {
      Market t;
      t.g.players[0].age = age;
      t.stock(Res::oil, oil);
      t.core().trade(t.g);
      for (const cmd::Trade& c : t.trades())
        EXPECT_NE(c.resource, Res::oil) << "age " << age << " oil " << oil;
    }
  }
  Market t;
  t.g.players[0].age = 8;
  t.stock(Res::oil, 1e6);
  t.core().trade(t.g);
  ASSERT_FALSE(t.trades().empty());
  EXPECT_EQ(t.trades()[0], sell(Res::oil));
}

TEST(AiMarket, OneSaleAndOnePurchaseAtMost) {
  const struct Row {
    const char* name;
    std::vector<std::pair<Res, double>> stock;
    std::vector<cmd::Trade> want;
  } rows[] = {
      // Food lacks most; 301 wealth leaves 101 above the 200 kept, more than
      // the price of 100.
      {"a surplus sold and the lack bought",
       {{Res::timber, 5000}, {Res::food, 0}, {Res::wealth, 301}},
       {sell(Res::timber), buy(Res::food)}},
      {"a cushion too small: no purchase and no second sale",
       {{Res::timber, 5000}, {Res::food, 0}, {Res::wealth, 300}, {Res::metal, 1200}},
       {sell(Res::timber)}},
      {"no surplus and a small cushion: the largest spare is sold instead",
       {{Res::food, 0}, {Res::wealth, 300}, {Res::metal, 1200}},
       {sell(Res::metal)}},
      {"too little above the floors to spare",
       {{Res::food, 0}, {Res::wealth, 300}, {Res::timber, 500}, {Res::metal, 500}, {Res::oil, 500}},
       {}},
      {"the most lacking resource is bought first",
       {{Res::food, 100}, {Res::timber, 20}, {Res::wealth, 1000}},
       {buy(Res::timber)}},
  };
  for (const Row& r : rows) {
    Market t;
    for (const auto& [res, amount] : r.stock) t.stock(res, amount);
    t.core().trade(t.g);
    EXPECT_EQ(t.trades(), r.want) << r.name;
  }
  // The purchase weighs the buy price of the day.
  Market t;
  t.stock(Res::food, 0);
  t.stock(Res::wealth, 1000);
  for (const Res r : {Res::timber, Res::metal, Res::oil}) t.stock(r, 500);  // nothing to spare
  t.g.prices[0] = 800.4;  // rounds to 800: 1000 - 200 is not above it
  t.core().trade(t.g);
  EXPECT_TRUE(t.trades().empty());
  t.g.prices[0] = 799.4;
  t.core().trade(t.g);
  EXPECT_EQ(t.trades(), std::vector<cmd::Trade>{buy(Res::food)});
}

TEST(AiMarket, WantsRiseWithAWeakIncome) {
  const struct Row {
    double timber_rate, metal_rate;
    double timber, metal;
  } rows[] = {{29.9, 50, 300, 150}, {30, 50, 150, 150}, {50, 29.9, 150, 300}, {NaN, NaN, 150, 150}};
  for (const auto& r : rows) {
    Market t;
    t.g.players[0].rates[1] = r.timber_rate;
    t.g.players[0].rates[2] = r.metal_rate;
    const Cost wants = t.core().market_wants(t.g, std::nullopt);
    EXPECT_EQ(wants.get(Res::food), 150);
    EXPECT_EQ(wants.get(Res::timber), r.timber) << r.timber_rate;
    EXPECT_EQ(wants.get(Res::metal), r.metal) << r.metal_rate;
    EXPECT_EQ(wants.get(Res::oil), 150);
    EXPECT_EQ(wants.get(Res::wealth), 0);
    EXPECT_EQ(wants.get(Res::knowledge), 0);
  }

  // Only present amounts other than 0 and NaN raise a want, and a lower one
  // never lowers it.
  Cost wants{};
  wants.set(Res::food, 150);
  wants.set(Res::timber, 150);
  Cost other{};
  other.set(Res::food, 0);
  other.set(Res::timber, NaN);
  other.set(Res::metal, 40);
  other.set(Res::wealth, 500);
  ai::AiCore::at_least(wants, other);
  EXPECT_EQ(wants.get(Res::food), 150);
  EXPECT_EQ(wants.get(Res::timber), 150);
  EXPECT_EQ(wants.get(Res::metal), 40);
  EXPECT_EQ(wants.get(Res::oil), std::nullopt);
  EXPECT_EQ(wants.get(Res::wealth), 500);
  other.set(Res::wealth, 100);
  ai::AiCore::at_least(wants, other);
  EXPECT_EQ(wants.get(Res::wealth), 500);
}

TEST(AiMarket, TheNextAgeRaisesTheSurplusLine) {
  // The advance from age 7 costs metal: metal is a surplus only above 1.3
  // times that plus 600, once that is above the cap of 1600.
  Market probe;
  probe.g.players[0].age = 7;
  const auto& p = probe.g.players[0];
  const double metal = p.research_cost(core::defs::tech_def(ai::next_age_id(7))).at(Res::metal);
  ASSERT_GT(1.3 * metal + 600, 1600);
  for (const double over : {0.0, 1.0}) {
    Market t;
    t.g.players[0].age = 7;
    t.stock(Res::wealth, 1e6);  // no wealth to raise
    t.stock(Res::metal, 1.3 * metal + 600 + over);
    t.core().trade(t.g);
    bool sold = false;
    for (const cmd::Trade& c : t.trades()) sold = sold || c == sell(Res::metal);
    EXPECT_EQ(sold, over > 0) << "metal " << 1.3 * metal + 600 + over;
  }
}

}  // namespace
}  // namespace ai_market_test
