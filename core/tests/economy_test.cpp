// The economy of a tick: lifelines, market and tax wealth, flat incomes,
// food upkeep, the commerce cap on gathering and the smoothed rates.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/systems.hpp"
#include "core/tests/game_fixture.hpp"

namespace economy_test {

namespace {

namespace game = core::sim::game;
namespace systems = core::sim::systems;
using data::data::types::Res;

// Indices into the player's resource bag. Each test fills six values, so index 5 exists, but
// nothing here reads it.
constexpr std::size_t FOOD = 0, TIMBER = 1, METAL = 2, OIL = 3, WEALTH = 4;

// clang-format off
const std::vector<std::string_view> FIELD = {
    "............",
    "............",
    "............",
    "............",
};
// clang-format on

// One player with plenty of food and timber and a citizen, so that no
// lifeline runs unless a test asks for it.
struct Treasury {
  // The second argument is 2 here and 1 in FoodLifelineOnlyWithoutCitizens. TimberLifeline places
  // a woodcutter for owner 1.
  game_fixture::World w{FIELD, 2};
  game::Game& g = w.g;
  core::sim::player::Player& p = g.players[0];
  Treasury() {
    // Food and timber at 1000 keep both lifelines quiet. Metal, oil and wealth start at zero, so
    // each test can read its credit straight from the bag.
    p.res = {1000, 1000, 0, 0, 0, 0};
    // A citizen keeps the food lifeline off, as FoodLifelineOnlyWithoutCitizens shows.
    w.add_unit(0, "citizen");
  }
};

// The timber trickle aims at this price and stops once the nation can afford a woodcutter.
double woodcutter_price() { return core::defs::building_def("woodcutter").cost.at(Res::timber); }

TEST(Economy, TimberLifeline) {
  struct Case {
    const char* what;
    double timber;
    bool woodcutter;
    bool woodcutter_built;
    double gain;
  };
  const double price = woodcutter_price();
  // The trickle is 0.2 a tick. A price above that keeps the "price - 0.05" case apart from the
  // empty-treasury case.
  ASSERT_GT(price, 0.2);
  const std::vector<Case> cases = {
      {"no timber, no woodcutter: the trickle", 0, false, false, 0.2},
      {"just short of the price: the rest", price - 0.05, false, false, 0.05},
      {"enough for a woodcutter: nothing", price, false, false, 0},
      {"a woodcutter, even unfinished, stops it", 0, true, false, 0},
      {"a finished woodcutter stops it", 0, true, true, 0},
  };
  for (const Case& c : cases) {
    Treasury t;
    t.p.res[TIMBER] = c.timber;
    // Setting built to false checks that a woodcutter still under construction stops the trickle
    // too.
    if (c.woodcutter) t.g.bm(t.w.add_building(0, "woodcutter", 4, 0)).built = c.woodcutter_built;
    // Another nation's woodcutter does not count.
    t.w.add_building(1, "woodcutter", 8, 0);
    systems::economy(t.g);
    // Worked: with timber at price - 0.05, the 0.2 trickle is clamped to the 0.05 still missing.
    EXPECT_NEAR(t.p.res[TIMBER] - c.timber, c.gain, 1e-12) << c.what;
  }
}

TEST(Economy, TimberTrickleStopsAtThePrice) {
  Treasury t;
  t.p.res[TIMBER] = 0;
  // A thousand ticks at 0.2 would be 200 timber. The result must equal the price, so the trickle
  // lands exactly on it and never overshoots.
  for (int i = 0; i < 1000; ++i) systems::economy(t.g);
  EXPECT_NEAR(t.p.res[TIMBER], woodcutter_price(), 1e-9);
}

TEST(Economy, FoodLifelineOnlyWithoutCitizens) {
  for (const bool citizen : {false, true}) {
    game_fixture::World w{FIELD, 1};
    auto& p = w.g.players[0];
    p.res = {0, 1000, 0, 0, 0, 0};
    if (citizen) w.add_unit(0, "citizen");
    w.add_unit(0, "hoplite");
    systems::economy(w.g);
    // A hoplite alone does not stop the 0.2 food lifeline. Adding a citizen does.
    EXPECT_DOUBLE_EQ(p.res[FOOD], citizen ? 0 : 0.2) << citizen;
  }
}

TEST(Economy, CommerceCapOnGathering) {
  struct Case {
    const char* what;
    const char* tech;
    double add;
    double delivered;
    double credited;
  };
  // A tick is a tenth of a second, 600 to the minute. The 300-a-minute cap is 0.5 a tick, so 2
  // delivered credits 0.5. Commerce_2 raises the cap to 300 + 2·150 = 600, which is 1.0 a tick. An
  // addition of 60 gives 360, which is 0.6.
  const std::vector<Case> cases = {
      {"300 a minute without commerce", nullptr, 0, 2, 0.5},
      {"150 more per commerce level", "commerce_2", 0, 2, 1.0},
      {"the nation's own addition", nullptr, 60, 2, 0.6},
      {"below the cap all of it", nullptr, 0, 0.3, 0.3},
  };
  for (const Case& c : cases) {
    Treasury t;
    if (c.tech) t.p.techs.insert(c.tech);
    t.p.mods.commerce_add[METAL] = c.add;
    t.p.gather_raw[METAL] = c.delivered;
    systems::economy(t.g);
    EXPECT_NEAR(t.p.res[METAL], c.credited, 1e-12) << c.what;
    EXPECT_NEAR(t.p.stats.gathered, c.credited, 1e-12) << c.what;
    // The rates move 2% towards the per-minute figure: credited, and raw.
    EXPECT_NEAR(t.p.rates[METAL], c.credited * 600 * 0.02, 1e-9) << c.what;
    EXPECT_NEAR(t.p.raw_rates[METAL], c.delivered * 600 * 0.02, 1e-9) << c.what;
    // The raw gathering is consumed by the tick.
    EXPECT_EQ(t.p.gather_raw[METAL], 0) << c.what;
  }
}

TEST(Economy, BonusIncomeIsNotCapped) {
  Treasury t;
  t.p.bonus_income[OIL] = 7;
  t.p.gather_raw[OIL] = 7;
  systems::economy(t.g);
  // The 7 gathered is capped to 0.5, and the 7 of bonus income is added in full: 0.5 + 7 = 7.5.
  EXPECT_DOUBLE_EQ(t.p.res[OIL], 7.5);
  EXPECT_EQ(t.p.bonus_income[OIL], 0);
}

TEST(Economy, UpkeepNeverLeavesFoodBelowZero) {
  struct Case {
    double food;
    double upkeep;
    double left;
  };
  // Upkeep is per minute, so 60 costs 0.1 a tick: 10 leaves 9.9. The other two cases would go
  // negative and are clamped to 0.
  for (const Case& c : {Case{0.05, 60, 0}, Case{0, 600, 0}, Case{10, 60, 9.9}}) {
    Treasury t;
    t.p.res[FOOD] = c.food;
    t.p.upkeep = c.upkeep;
    systems::economy(t.g);
    EXPECT_NEAR(t.p.res[FOOD], c.left, 1e-12) << c.food << " " << c.upkeep;
  }
}

TEST(Economy, MarketsTaxesAndFlatIncomes) {
  struct Case {
    const char* what;
    double markets, cities, occupied, taxes;
    double oil_income;
    double wealth, oil;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Per-minute amounts become per-tick ones by dividing by 600. Two markets with two taxed cities
  // make 80 a minute, about 0.1333 a tick. With one market and one of the two cities occupied, it
  // is 40 a minute.
  const std::vector<Case> cases = {
      {"two markets, two taxed cities", 2, 2, 0, 30, 0, 80.0 / 60 * 0.1, 0},
      {"an assimilating city pays nothing", 1, 2, 1, 30, 0, 40.0 / 60 * 0.1, 0},
      {"a negative flat income counts", 0, 0, 0, 0, -6, 0, -6.0 / 60 * 0.1},
      {"a NaN flat income does not", 0, 0, 0, 0, nan, 0, 0},
  };
  for (const Case& c : cases) {
    Treasury t;
    t.p.market_cities = c.markets;
    t.p.city_count = c.cities;
    t.p.occupied_cities = c.occupied;
    t.p.mods.taxes = c.taxes;
    t.p.mods.income[OIL] = c.oil_income;
    systems::economy(t.g);
    EXPECT_DOUBLE_EQ(t.p.res[WEALTH], c.wealth) << c.what;
    EXPECT_DOUBLE_EQ(t.p.res[OIL], c.oil) << c.what;
  }
}

TEST(Economy, DeadPlayersAreLeftAlone) {
  // A dead player's bag, raw gathering and rates are all left as set, and upkeep is not charged.
  Treasury t;
  t.p.alive = false;
  t.p.res = {0, 0, 0, 0, 0, 0};
  t.p.gather_raw[METAL] = 5;
  t.p.rates[METAL] = 3;
  t.p.upkeep = 60;
  systems::economy(t.g);
  EXPECT_EQ(t.p.res, (core::sim::player::Bag{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(t.p.gather_raw[METAL], 5);
  EXPECT_EQ(t.p.rates[METAL], 3);
}

TEST(Player, CommerceCapCountsLevelsAndAdditions) {
  core::sim::player::Player p;
  EXPECT_EQ(core::sim::player::commerce_cap(p, WEALTH), 300);
  p.techs.insert("commerce_1");
  p.techs.insert("commerce_3");
  p.mods.commerce_add[WEALTH] = 25;
  // Commerce_3 counts as level 3 even with commerce_1 also known: 300 + 3·150 + 25 = 775. Food has
  // no addition, so it gets 750.
  EXPECT_EQ(core::sim::player::commerce_cap(p, WEALTH), 775);
  EXPECT_EQ(core::sim::player::commerce_cap(p, FOOD), 750);
}

}  // namespace

}  // namespace economy_test
