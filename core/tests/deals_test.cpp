// What the goods of a deal are worth to a computer player, its answers to
// deals and pacts, and the pact terms it offers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/src/ai/deals.hpp"

namespace deals_test {
namespace {

namespace deals = core::ai::deals;
using core::sim::diplomacy::DeclineWhy;
using deals::Answer;
using deals::Appraisal;
using deals::Bag;
using deals::Cost;
using deals::Market;
using deals::Res;
using deals::Terms;

// Infinity stands in for an unpriced resource in the broken market of PactTerms, next to a NaN
// price.
constexpr double INF = std::numeric_limits<double>::infinity();

// Only the listed resources are set through Cost::set, so every other slot stays unset. This is
// why the PactTerms check tests each slot before reading it.
Cost bag(std::initializer_list<std::pair<Res, double>> amounts) {
  Cost c{};
  for (const auto& [r, v] : amounts) c.set(r, v);
  return c;
}

// Normal prices, 500 of everything and nothing kept back: every need
// factor is 1 (500 lies between 100 and 800).
Market plain() {
  // The slot order, as the tests below use it, is food, timber, metal, oil, wealth, knowledge.
  return Market{.prices = {100, 100, 100, 100, 100, 100}, .stock = {500, 500, 500, 500, 500, 500}};
}

// Each helper fills a single field of Answer and leaves the rest at their defaults. An expected
// answer therefore matches only when the real one set nothing else.
Answer accepted() { return Answer{.accept = true}; }
Answer declined(DeclineWhy why) { return Answer{.why = why}; }
Answer countered(Bag give, Bag ask) { return Answer{.counter = Terms{.give = give, .ask = ask}}; }

TEST(Deals, WorthAndNeed) {
  Market m = plain();
  m.prices = {100, 200, 50, 100, 100, 100};
  m.stock = {50, 500, 5000, 500, 500, 500};  // short of food, plenty of metal
  const Bag b = bag({{Res::food, 100}, {Res::timber, 10}, {Res::metal, 100}});
  // A stock of 50 is short and weighs 1.35, 500 lies in the band and weighs 1, and 5000 is plenty
  // and weighs 0.75.
  EXPECT_EQ(deals::need_factor(0, m), 1.35);
  EXPECT_EQ(deals::need_factor(1, m), 1);
  EXPECT_EQ(deals::need_factor(2, m), 0.75);
  // Worth is amount times price over 100. Food 100 at 100 gives 100, timber 10 at 200 gives 20,
  // and metal 100 at 50 gives 50.
  EXPECT_DOUBLE_EQ(deals::worth(b, m), 100 + 20 + 50);
  // Value per trip multiplies each worth term by its need factor: 100 x 1.35, 20 x 1 and 50 x
  // 0.75. Value received keeps 0.9 of that sum.
  EXPECT_DOUBLE_EQ(deals::value_per_trip(b, m), 135 + 20 + 37.5);
  EXPECT_DOUBLE_EQ(deals::value_received(b, m), 0.9 * (135 + 20 + 37.5));
  EXPECT_EQ(deals::worth(std::nullopt, m), 0);
}

// A reserve of 100 out of a stock of 500 leaves 400 spare for each resource.
TEST(Deals, SpareAndCut) {
  Market m = plain();
  m.reserve = {100, 100, 100, 100, 100, 100};
  EXPECT_EQ(deals::over_spare(bag({{Res::food, 400}, {Res::timber, 0}}), m), std::nullopt);
  // Timber 401 and metal 900 are both over the spare of 400. Only the first in slot order is
  // reported, together with the amount asked.
  EXPECT_EQ(deals::over_spare(bag({{Res::food, 400}, {Res::timber, 401}, {Res::metal, 900}}), m),
            std::make_pair(Res::timber, 401.0));
  EXPECT_EQ(deals::over_spare(std::nullopt, m), std::nullopt);
  // The metal spare becomes 150.5 - 100 = 50.5, and the cut rounds it down to 50. Food 900 is cut
  // to its spare of 400, and timber 20 is left as it is.
  m.stock[2] = 150.5;
  EXPECT_EQ(deals::cut_to_spare(bag({{Res::food, 900}, {Res::timber, 20}, {Res::metal, 900}}), m),
            bag({{Res::food, 400}, {Res::timber, 20}, {Res::metal, 50}}));
  // A stock equal to the reserve leaves no spare. The cut then leaves nothing, and the result is
  // no bag at all.
  m.stock = {100, 100, 100, 100, 100, 100};
  EXPECT_EQ(deals::cut_to_spare(bag({{Res::food, 900}}), m), std::nullopt);
}

TEST(Deals, AnswerDeal) {
  struct Row {
    const char* name;
    Terms terms;
    Appraisal appraisal;
    Market market;
    // When this is false, a case that would be countered is declined instead, and that includes
    // cutting the ask down to the spare.
    bool may_counter;
    Answer want;
  };
  // At price 0, any wealth given is worth nothing, so no added amount of it can close a gap.
  Market free_wealth = plain();
  free_wealth.prices[4] = 0;
  Market rich = plain();
  rich.stock[4] = 100000;  // plenty of wealth: it counts 0.75
  const Bag food200 = bag({{Res::food, 200}});
  // The need is 1.05 x the ask's worth plus the appraisal price, and the amount got is 0.9 x the
  // give's weighed worth. The shortfall, divided by 0.9 and by the need factor, is rounded up to
  // tens. With food and wealth at 100 each and price 100, the shortfall is 130 / 0.9 = 144.4, so
  // 150 goes on wealth; when food is 101, it goes on food. Under rich, 0.9 x 100 x 0.75 = 67.5,
  // and 142.5 / 0.675 = 211.1 rounds to 220. With a spare of 500, an ask of 1000 is countered down
  // to 500, but 1300 is refused as afford.
  const std::vector<Row> rows = {
      {"an empty deal at price 0", {}, {}, plain(), true, accepted()},
      {"an empty deal at a price below 0", {}, {.price = -5}, plain(), true, accepted()},
      {"an empty deal at a price above 0", {}, {.price = 1}, plain(), true, declined(DeclineWhy::worth)},
      {"a preset reason",
       {.give = bag({{Res::wealth, 9999}})},
       {.why = DeclineWhy::young},
       plain(),
       true,
       declined(DeclineWhy::young)},
      {"enough: 0.9 x 234 covers 1.05 x 200",
       {.give = bag({{Res::wealth, 234}}), .ask = food200},
       {},
       plain(),
       true,
       accepted()},
      // need 210, got 90: 120 / 0.9 = 133.3 more, asked in tens.
      {"a counter in tens",
       {.give = bag({{Res::wealth, 100}}), .ask = food200},
       {},
       plain(),
       true,
       countered(bag({{Res::wealth, 240}}), food200)},
      {"no counter once two were made",
       {.give = bag({{Res::wealth, 100}}), .ask = food200},
       {},
       plain(),
       false,
       declined(DeclineWhy::worth)},
      {"too little to haggle over",
       {.give = bag({{Res::wealth, 60}}), .ask = food200},
       {},
       plain(),
       true,
       declined(DeclineWhy::worth)},
      {"the counter adds at most 5000",
       {.give = bag({{Res::wealth, 10000}}), .ask = food200},
       {.price = 29000},
       plain(),
       true,
       countered(bag({{Res::wealth, 15000}}), food200)},
      {"wealth first among equals",
       {.give = bag({{Res::food, 100}, {Res::wealth, 100}}), .ask = food200},
       {.price = 100},
       plain(),
       true,
       countered(bag({{Res::food, 100}, {Res::wealth, 250}}), food200)},
      {"a strictly larger later amount",
       {.give = bag({{Res::food, 101}, {Res::wealth, 100}}), .ask = food200},
       {.price = 100},
       plain(),
       true,
       countered(bag({{Res::food, 251}, {Res::wealth, 100}}), food200)},
      {"need weighs the extra",
       {.give = bag({{Res::wealth, 100}}), .ask = food200},
       {},
       rich,
       true,
       countered(bag({{Res::wealth, 320}}), food200)},
      {"a free resource asks for the cap",
       {.give = bag({{Res::food, 100}, {Res::wealth, 200}}), .ask = bag({{Res::timber, 150}})},
       {},
       free_wealth,
       true,
       countered(bag({{Res::food, 100}, {Res::wealth, 5200}}), bag({{Res::timber, 150}}))},
      {"an ask over the spare is cut",
       {.give = bag({{Res::wealth, 10}}), .ask = bag({{Res::food, 1000}})},
       {},
       plain(),
       true,
       countered(bag({{Res::wealth, 10}}), bag({{Res::food, 500}}))},
      {"a cut too small", {.ask = bag({{Res::food, 1300}})}, {}, plain(), true, declined(DeclineWhy::afford)},
      {"a cut without counters",
       {.ask = bag({{Res::food, 1000}})},
       {},
       plain(),
       false,
       declined(DeclineWhy::afford)},
      {"a demand over the spare, yielding",
       {.ask = bag({{Res::food, 600}})},
       {.yields = true, .demand = true},
       plain(),
       true,
       declined(DeclineWhy::afford)},
      {"a demand met",
       {.ask = bag({{Res::food, 300}})},
       {.yields = true, .demand = true},
       plain(),
       true,
       accepted()},
      {"a demand of more than 35 % of all",
       {.ask = bag({{Res::food, 400}, {Res::timber, 400}, {Res::metal, 300}})},
       {.yields = true, .demand = true},
       plain(),
       true,
       declined(DeclineWhy::bullied)},
      {"a demand without yielding",
       {.ask = bag({{Res::food, 10}})},
       {.price = -9999, .demand = true},
       plain(),
       true,
       declined(DeclineWhy::bullied)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(deals::weigh_deal(r.terms, r.appraisal, r.market, r.may_counter), r.want);
  }
}

// A demand without yielding is refused as bullied whatever the price. With yielding, an ask over
// the spare is afford, and 400 + 400 + 300 = 1100 of the 3000 held (36.7 %) is bullied.
TEST(Deals, AnswerPact) {
  struct Row {
    const char* name;
    Terms terms;
    bool may_counter;
    Answer want;
  };
  const Bag wealth50 = bag({{Res::wealth, 50}});
  // Asking for goods while giving nothing is bullied, nothing either way is worth, and any ask
  // above the stock of 500 is afford. In a scaled counter, the ask shrinks and rounds down to
  // tens: food 100 becomes 40 and timber 5 drops out. When every amount rounds away, as with 15
  // and 15 for 10 wealth, the pact is refused as worth.
  const std::vector<Row> rows = {
      {"nothing of value for goods", {.ask = bag({{Res::food, 10}})}, true, declined(DeclineWhy::bullied)},
      {"nothing either way", {}, true, declined(DeclineWhy::worth)},
      {"an ask above the stock",
       {.give = bag({{Res::wealth, 900}}), .ask = bag({{Res::food, 501}})},
       true,
       declined(DeclineWhy::afford)},
      {"enough", {.give = bag({{Res::wealth, 106}}), .ask = bag({{Res::food, 100}})}, true, accepted()},
      {"scaled down in tens",
       {.give = wealth50, .ask = bag({{Res::food, 100}, {Res::timber, 5}})},
       true,
       countered(wealth50, bag({{Res::food, 40}}))},
      {"scaled to nothing",
       {.give = bag({{Res::wealth, 10}}), .ask = bag({{Res::food, 15}, {Res::timber, 15}})},
       true,
       declined(DeclineWhy::worth)},
      {"no counter allowed",
       {.give = wealth50, .ask = bag({{Res::food, 100}})},
       false,
       declined(DeclineWhy::worth)},
      {"too little",
       {.give = bag({{Res::wealth, 30}}), .ask = bag({{Res::food, 100}})},
       true,
       declined(DeclineWhy::worth)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(deals::weigh_pact(r.terms, plain(), r.may_counter), r.want);
  }
  // Once the knowledge stock is below zero, even a plain gift of wealth with nothing asked is
  // refused as afford.
  Market broke = plain();
  broke.stock[5] = -1;
  EXPECT_EQ(deals::weigh_pact({.give = wealth50}, broke, true), declined(DeclineWhy::afford));
}

TEST(Deals, PactTerms) {
  struct Row {
    const char* name;
    Market market;
    double age;
    std::optional<Terms> want;
  };
  // Food to spare (surplus 4200), short of timber (ratio 0.5).
  Market base = plain();
  base.stock = {5000, 50, 500, 500, 500, 500};
  Market dear = base;
  // Prices this high would shrink both amounts below ten, so the terms are held at 10 each
  // instead.
  dear.prices = {10000, 1e6, 100, 100, 100, 100};
  Market oil = base;
  // Oil now has the largest surplus, but it is only given from age 6 onward.
  oil.stock[3] = 90000;
  Market knowledge = base;
  // Here knowledge is the only short resource, and knowledge is never asked, so nothing is left to
  // ask for.
  knowledge.stock = {500, 500, 500, 500, 500, 20};
  Market free_food = base;
  // Food priced at 0 is skipped, so metal, which has the next surplus, is given instead.
  free_food.prices[0] = 0;
  free_food.stock[2] = 3000;  // the next surplus
  Market free_timber = base;
  free_timber.prices[1] = 0;
  Market broken = base;
  // Infinite and NaN prices take food and timber out of the choice, and without them no pact can
  // be formed.
  broken.prices[0] = INF;
  broken.prices[1] = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Row> rows = {
      {"food for timber", base, 1, Terms{.give = bag({{Res::food, 60}}), .ask = bag({{Res::timber, 50}})}},
      {"never below ten a trip", dear, 1,
       Terms{.give = bag({{Res::food, 10}}), .ask = bag({{Res::timber, 10}})}},
      {"oil only from its age", oil, 5,
       Terms{.give = bag({{Res::food, 60}}), .ask = bag({{Res::timber, 50}})}},
      {"oil in its age", oil, 6, Terms{.give = bag({{Res::oil, 60}}), .ask = bag({{Res::timber, 50}})}},
      {"knowledge is never asked", knowledge, 8, std::nullopt},
      {"a free resource is not given", free_food, 1,
       Terms{.give = bag({{Res::metal, 60}}), .ask = bag({{Res::timber, 50}})}},
      {"a free resource is not asked", free_timber, 1, std::nullopt},
      {"unpriced resources are left out", broken, 1, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto got = deals::pact_terms(r.market, r.age);
    EXPECT_EQ(got, r.want);
    if (got) {
      // Unset slots are skipped. Every set amount in give and ask must be finite, at least 10, and
      // a whole multiple of 10.
      for (const auto& b : {got->give, got->ask}) {
        for (const auto& a : b->slots) {
          if (a) {
            EXPECT_TRUE(std::isfinite(*a) && *a >= 10 && std::fmod(*a, 10) == 0) << *a;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace deals_test
