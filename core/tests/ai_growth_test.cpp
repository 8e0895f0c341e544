// How a computer player grows: the reserve it keeps for its next age and an
// expansion, its citizen training, its research and government, and its
// building plan, on small worlds drawn in code; and whole matches of
// computer seats that must reach the second age by the rules they play by.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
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
#include "core/tests/ai_turn_fixture.hpp"
#include "core/tests/example_fixture.hpp"
#include "core/tests/game_fixture.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/util/fatal.hpp"

namespace ai_growth_test {
namespace {

namespace ai = core::ai::ai;
namespace game = core::sim::game;
namespace ents = core::sim::entities;
namespace cmd = core::sim::commands::cmd;
using core::match_::match::Match;
using core::sim::player::AiLevel;
using data::data::types::Res;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A 64 x 64 map with a forest west of the middle.
std::vector<std::string_view> wooded64() {
  static const std::vector<std::string> rows = [] {
    std::vector<std::string> r(64, std::string(64, '.'));
    for (std::size_t z = 26; z < 38; ++z)
      for (std::size_t x = 14; x < 20; ++x) r[z][x] = 'F';
    return r;
  }();
  return {rows.begin(), rows.end()};
}

// A nation of slot 0 with its capital in the middle of a large land that a
// rival (slot 1, at peace) shares, so that it is neither naval nor an
// island; plenty of stock.
struct Nation {
  game_fixture::World w;
  game::Game& g = w.g;
  ai::AiPlayer me;
  std::uint32_t city = 0;
  ai::Ids people{};

  explicit Nation(AiLevel level = AiLevel::moderate, const std::vector<std::string_view>& rows = wooded64())
      : w(rows, 2) {
    w.add_fog_grids();
    g.settings.seed = 11;
    city = w.add_building(0, "city", 30, 30);
    g.bm(city).capital = true;
    w.add_building(1, "city", 1, 1);
    game_fixture::own_land(g, 0, 8, 8, 56, 56);
    for (double& r : g.players[0].res) r = 10000;
    g.nav.refresh_components();
    me = ai::AiPlayer::create(g, 0, level);
    ai_turn_fixture::ready(me.core, g);
  }
  ai::AiCore& core() { return ai_turn_fixture::ready(me.core, g); }
  core::sim::player::Player& p() { return g.players[0]; }

  // n idle citizens in rows east of the capital.
  void citizens(int n) {
    for (int i = 0; i < n; ++i)
      people.push_back(w.add_unit(0, "citizen", 40.5 + i % 10, 40.5 + static_cast<double>(i / 10)));
  }
  std::uint32_t building(const char* type, double tx, double tz, bool built = true) {
    const std::uint32_t id = w.add_building(0, type, tx, tz);
    g.bm(id).built = built;
    g.bm(id).city_id = city;
    return id;
  }
  void know(double age) {
    for (const std::string& id : data::data::techs::library_techs_of_age(age)) p().techs.insert(id);
  }
  ai::Cost cost_of(std::string_view tech) { return p().research_cost(core::defs::tech_def(tech)); }
  template <class C>
  std::vector<C> sent() const {
    return game_fixture::sent<C>(g);
  }
  std::vector<std::string> built_types() const {
    std::vector<std::string> out;
    for (const auto& b : sent<cmd::Build>()) out.push_back(b.building);
    return out;
  }
  std::vector<std::string> researched() const {
    std::vector<std::string> out;
    for (const auto& r : sent<cmd::Research>()) out.push_back(r.tech);
    return out;
  }
};

// A nation alone on a 32 x 32 island, slot 1 alive elsewhere.
std::vector<std::string_view> island32() {
  static const std::vector<std::string> rows(32, std::string(32, '.'));
  return {rows.begin(), rows.end()};
}

// ---------------------------------------------------------------- reserve

TEST(AiReserve, NextAgeIdsAndTruth) {
  EXPECT_EQ(ai::next_age_id(2), "age_3");
  EXPECT_EQ(ai::next_age_id(1.5), "age_2.5");
  EXPECT_FALSE(ai::truthy(0));
  EXPECT_FALSE(ai::truthy(-0.0));
  EXPECT_FALSE(ai::truthy(NaN));
  EXPECT_TRUE(ai::truthy(-3));
  ai::Cost sum = game_fixture::bag({{Res::food, 5}});
  ai::Cost added = game_fixture::bag({{Res::food, 2}, {Res::timber, 0}, {Res::metal, NaN}, {Res::oil, -1}});
  ai::add_cost(sum, added);
  EXPECT_EQ(sum, game_fixture::bag({{Res::food, 7}, {Res::oil, -1}}));
}

TEST(AiReserve, AgeThresholdsByLevelAgeAndFullIsland) {
  const struct {
    AiLevel level;
    double age;
    double want;
  } rows[] = {
      {AiLevel::easy, 3, 18},                                  // min(32, 14 + 2 x 3 - 2)
      {AiLevel::expert, 3, 32},                                // min(32, 36 + 2 x 7 - 2)
      {AiLevel::moderate, 1, 12},                              // min(12, 22 - 2)
      {AiLevel::expert, 5, 40},   {AiLevel::expert, 5.5, 48},  // not a whole age: the last base
      {AiLevel::expert, 8, 48},
  };
  for (const auto& r : rows) {
    Nation t(r.level);
    t.p().age = r.age;
    EXPECT_EQ(t.core().age_threshold(t.g), r.want) << static_cast<int>(r.level) << " age " << r.age;
  }
  // Alone on a small island with every citizen idle: from 0.6 of the
  // threshold on, the threshold falls to the citizens it has.
  for (const auto& [count, want] : {std::pair{11, 11.0}, {10, 18.0}}) {
    game_fixture::World w(island32(), 2);
    const std::uint32_t c = w.add_building(0, "city", 14, 14);
    w.g.bm(c).capital = true;
    w.g.nav.refresh_components();
    ai::AiPlayer me = ai::AiPlayer::create(w.g, 0, AiLevel::easy);
    ai_turn_fixture::ready(me.core, w.g);
    w.g.players[0].age = 3;
    for (int i = 0; i < count; ++i) w.add_unit(0, "citizen", 2.5 + i, 2.5);
    ASSERT_TRUE(me.core.geography(w.g).island);
    EXPECT_EQ(me.core.age_threshold(w.g), want) << count;
  }
}

TEST(AiReserve, SavingHoldsTheWholeNextAgeUnlessUrgent) {
  for (const auto& [level, share] :
       {std::pair{AiLevel::moderate, 1.2 * 0.35}, {AiLevel::expert, 0.9 * 0.35}}) {
    Nation t(level);
    t.building("library", 36, 24);
    t.know(1);
    t.citizens(static_cast<int>(t.core().age_threshold(t.g)));
    ASSERT_TRUE(t.core().saving(t.g));
    const ai::Cost age2 = t.cost_of("age_2");
    EXPECT_EQ(t.core().age_reserve(t.g, false, true), age2);
    const ai::Cost urgent = t.core().age_reserve(t.g, true, true);
    EXPECT_EQ(urgent.at(Res::food), age2.at(Res::food) * share);
    EXPECT_EQ(urgent.at(Res::timber), age2.at(Res::timber) * share);
    EXPECT_FALSE(urgent.get(Res::metal).has_value());

    // One citizen short of the threshold: only the share.
    t.g.um(t.people.back()).alive = false;
    t.g.refresh_roster();
    EXPECT_FALSE(t.core().saving(t.g));
    EXPECT_EQ(t.core().age_reserve(t.g, false, true).at(Res::food), age2.at(Res::food) * share);

    // Researching the next age ends saving and its part of the reserve.
    t.p().researching.insert("age_2");
    EXPECT_FALSE(t.core().saving(t.g));
    EXPECT_EQ(t.core().age_reserve(t.g, false, true), ai::Cost{});
  }
  // After the last age nothing is saved for.
  Nation late;
  late.p().age = 8;
  late.building("library", 36, 24);
  late.citizens(50);
  EXPECT_FALSE(late.core().saving(late.g));
  EXPECT_EQ(late.core().age_reserve(late.g, false, true), ai::Cost{});
  EXPECT_EQ(late.core().expansion_cost(late.g), ai::Cost{})
      << "no wish to expand: no dock, no rafts held back";
}

TEST(AiReserve, OnlyALibraryStepBeyondTheStockIsHeldBack) {
  Nation t;
  t.know(1);
  t.p().techs.erase("science_1");
  t.p().techs.erase("commerce_1");
  // The cheapest step missing: commerce_1 (120 timber) before science_1 (150).
  ASSERT_EQ(ai::AiCore::next_library_cost(0, t.g.players), t.cost_of("commerce_1"));
  const ai::Cost share = t.core().age_reserve(t.g, false, false);
  t.p().res[1] = 100;  // commerce_1 no longer affordable
  const ai::Cost held = t.core().age_reserve(t.g, false, false);
  EXPECT_EQ(held.at(Res::timber), share.at(Res::timber) + t.cost_of("commerce_1").at(Res::timber));
  EXPECT_EQ(held.at(Res::food), share.at(Res::food));
}

TEST(AiReserve, AffordabilityHasNoTolerance) {
  game_fixture::World w(island32(), 1);
  w.g.players[0].res = {150, 0, 0, 0, 0, 0};
  const struct {
    double cost;
    double reserve;
    bool want;
  } rows[] = {
      {100, 50, true}, {100, 50.5, false}, {150, 0, true},    {150.000001, 0, false},
      {0, 1000, true}, {-5, 1000, true},   {NaN, 1000, true}, {100, NaN, true},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(ai::AiCore::afford_with_reserve(0, w.g.players, game_fixture::bag({{Res::food, r.cost}}),
                                              game_fixture::bag({{Res::food, r.reserve}})),
              r.want)
        << r.cost << " over " << r.reserve;
  }
  // Absent amounts cost nothing, whatever is held back.
  EXPECT_TRUE(
      ai::AiCore::afford_with_reserve(0, w.g.players, ai::Cost{}, game_fixture::bag({{Res::food, 1e9}})));
  EXPECT_THROW(ai::AiCore::afford_with_reserve(3, w.g.players, ai::Cost{}, ai::Cost{}), data::util::Fatal);
}

// ---------------------------------------------------------------- citizens

TEST(AiCitizens, TrainingStopsAtTheTargetTheCapAndTheFirstUnpaidCity) {
  const struct {
    const char* what;
    double count;     // citizens the turn began with (target 27 in the second age)
    double cap_room;  // population cap minus population
    int queued_a, queued_b;
    double food;
    std::size_t want;
  } rows[] = {
      {"one short of the target", 26, 10, 0, 0, 1000, 1},
      {"two short", 25, 10, 0, 0, 1000, 2},
      {"at the target", 27, 10, 0, 0, 1000, 0},
      {"two under the cap", 10, 2, 0, 0, 1000, 0},
      {"three under the cap", 10, 3, 0, 0, 1000, 2},
      {"one queued still trains", 10, 10, 1, 1, 1000, 2},
      {"two queued is skipped", 10, 10, 2, 0, 1000, 1},
      {"no food: the first city ends the step", 10, 10, 0, 0, 49, 0},
  };
  for (const auto& r : rows) {
    Nation t;
    t.p().age = 2;
    const std::uint32_t second = t.building("city", 44, 14);
    for (int i = 0; i < r.queued_a; ++i)
      t.g.bm(t.city).queue.push_back(ents::queue_item::Unit{.line = "citizen"});
    for (int i = 0; i < r.queued_b; ++i)
      t.g.bm(second).queue.push_back(ents::queue_item::Unit{.line = "citizen"});
    t.p().pop = t.p().pop_cap() - r.cap_room;
    t.p().res[0] = r.food;
    t.core().train_citizens(t.g, r.count);
    const auto trained = t.sent<cmd::Train>();
    EXPECT_EQ(trained.size(), r.want) << r.what;
    for (const auto& c : trained) EXPECT_EQ(c.unit, "citizen") << r.what;
  }
}

TEST(AiCitizens, AtTheAgeThresholdTheAgesFoodIsKept) {
  // Saving for the second age: 250 food kept back. At 12 citizens (the
  // threshold) a citizen needs 300 food; below it 50 do.
  for (const auto& [count, food, want] : {std::tuple{12, 299.0, 0U}, {12, 300.0, 1U}, {11, 50.0, 1U}}) {
    Nation t;
    t.building("library", 36, 24);
    t.know(1);
    t.citizens(count);
    t.p().res[0] = food;
    t.core().train_citizens(t.g, count);
    EXPECT_EQ(t.sent<cmd::Train>().size(), want) << count << " citizens, " << food << " food";
  }
}

// ---------------------------------------------------------------- research

TEST(AiResearch, GovernmentAtAnIdleSenateAndOneDrawPerTier) {
  // No library at all: the government is still researched.
  Nation t;
  t.p().age = 2;
  const std::uint32_t senate = t.building("senate", 36, 24);
  const auto before = t.core().rng;
  t.core().government(t.g);
  ASSERT_TRUE(t.core().gov_choice[0].has_value());
  const std::string pick(t.core().gov_choice[0]->view());
  EXPECT_TRUE(pick == "despotism" || pick == "republic") << pick;
  EXPECT_NE(t.core().rng, before) << "one draw at peace";
  t.core().research(t.g);
  const auto sent = t.sent<cmd::Research>();
  ASSERT_EQ(sent.size(), 2U) << "the government only: there is no library";
  for (const auto& r : sent) {
    EXPECT_EQ(r.building, senate);
    EXPECT_EQ(r.tech, pick) << "the pick holds";
  }
  // One draw decided the tier: asking again draws nothing.
  auto after = t.core().rng;
  t.core().government(t.g);
  EXPECT_EQ(t.core().rng, after);

  // At war, tier 1 takes the first option without a draw.
  Nation w;
  w.p().age = 4;
  w.p().techs.insert("despotism");
  w.building("senate", 36, 24);
  w.w.set_relation(0, 1, game::WAR);
  const auto calm = w.core().rng;
  w.core().government(w.g);
  EXPECT_EQ(w.core().gov_choice[1]->view(), "monarchy");
  EXPECT_EQ(w.core().rng, calm);
  EXPECT_EQ(w.researched(), std::vector<std::string>{"monarchy"});

  // A tier whose first option is of a later age waits, undecided.
  Nation early;
  early.building("senate", 36, 24);
  const auto still = early.core().rng;
  early.core().government(early.g);
  EXPECT_FALSE(early.core().gov_choice[0].has_value());
  EXPECT_EQ(early.core().rng, still);
  // A busy senate is not used.
  Nation busy;
  busy.p().age = 2;
  busy.g.bm(busy.building("senate", 36, 24)).queue.push_back(ents::queue_item::Unit{.line = "x"});
  busy.core().government(busy.g);
  EXPECT_FALSE(busy.core().gov_choice[0].has_value());
}

TEST(AiResearch, LibrarySlotsStepsAndTheNextAge) {
  const struct {
    const char* what;
    int queue_a, queue_b;
    int known;     // library steps of the first age known, in list order
    int citizens;  // the threshold is 12
    bool abroad;   // wants to expand overseas: the expansion is held back
    double food, timber;
    std::vector<std::string> want;
    int at;  // the library used: 0 or 1
  } rows[] = {
      {"queues 1 and 0: the second library", 1, 0, 0, 0, false, 10000, 10000, {"military_1"}, 1},
      {"queues 1 and 1: nothing", 1, 1, 0, 0, false, 10000, 10000, {}, 0},
      {"a missing step before the age, while saving", 0, 0, 3, 12, false, 10000, 10000, {"science_1"}, 0},
      {"the age waits for the threshold", 0, 0, 4, 11, false, 10000, 10000, {}, 0},
      // Exactly the age's cost in stock: the age's own share is not kept.
      {"at the threshold the age", 0, 0, 4, 12, false, 250, 200, {"age_2"}, 0},
      {"the expansion is kept", 0, 0, 4, 12, true, 250, 200, {}, 0},
  };
  for (const auto& r : rows) {
    Nation t;
    const std::uint32_t a = t.building("library", 36, 24), b = t.building("library", 40, 24);
    for (int i = 0; i < r.queue_a; ++i) t.g.bm(a).queue.push_back(ents::queue_item::Unit{.line = "x"});
    for (int i = 0; i < r.queue_b; ++i) t.g.bm(b).queue.push_back(ents::queue_item::Unit{.line = "x"});
    const auto steps = data::data::techs::library_techs_of_age(1);
    for (int i = 0; i < r.known; ++i) t.p().techs.insert(steps[static_cast<std::size_t>(i)]);
    t.citizens(r.citizens);
    t.p().res = {r.food, r.timber, 0, 0, 0, 0};
    if (r.abroad) {
      t.core().abroad = true;  // today's answer of the expansion decision
      t.core().abroad_at = t.g.tick;
      ASSERT_GT(t.core().expansion_cost(t.g).at(Res::timber), 0) << r.what;
    }
    t.core().research(t.g);
    EXPECT_EQ(t.researched(), r.want) << r.what;
    if (!r.want.empty()) {
      EXPECT_EQ(t.sent<cmd::Research>().at(0).building, r.at == 0 ? a : b) << r.what;
    }
  }
}

TEST(AiResearch, NeedsComeBeforeTheRotationWhichMovesItsCursor) {
  // In the last age every category is at step 6; the rotation starts at
  // civic. A population near its cap asks for the military step first.
  const struct {
    const char* what;
    double cap_room;
    bool military_done;
    std::uint32_t cursor;
    bool abroad;
    std::string want;
    std::uint32_t cursor_after;
  } rows[] = {
      {"rotation from civic", 10, false, 1, false, "civic_7", 2},
      {"near the cap: military", 5, false, 1, false, "military_7", 1},
      {"near the cap with all military known", 5, true, 1, false, "civic_7", 2},
      {"commerce held back by the expansion, science next", 10, false, 2, true, "science_7", 0},
  };
  for (const auto& r : rows) {
    Nation t;
    t.p().age = 8;
    t.building("library", 36, 24);
    for (const char* c : {"military", "civic", "commerce", "science"})
      for (int level = 1; level <= 6; ++level)
        t.p().techs.insert(std::string(c) + "_" + std::to_string(level));
    if (r.military_done) t.p().techs.insert("military_7");
    t.p().pop = t.p().pop_cap() - r.cap_room;
    t.core().tech_cursor = r.cursor;
    if (r.abroad) {
      t.core().abroad = true;
      t.core().abroad_at = t.g.tick;
      // Timber for commerce_7 (780) but not beside the expansion's timber.
      t.p().res[1] = 800;
      ASSERT_GT(t.core().age_reserve(t.g, false, true).at(Res::timber), 20) << r.what;
    }
    t.core().research(t.g);
    EXPECT_EQ(t.researched(), std::vector<std::string>{r.want}) << r.what;
    EXPECT_EQ(t.core().tech_cursor, r.cursor_after) << r.what;
  }
}

// ---------------------------------------------------------------- building plan

ai::Wish row(const ai::Wishes& wishes, std::size_t number) { return wishes.at(number - 1); }

TEST(AiPlan, SiteLimitFirstWishesAndOneSitePerType) {
  const struct {
    const char* what;
    double age;
    std::vector<const char*> sites;  // unfinished buildings
    int farms;
    const char* want;  // the type built, or none
  } rows[] = {
      {"no farm: a farm", 1, {}, 0, "farm"},
      {"one farm: still a farm before the woodcutter", 1, {}, 1, "farm"},
      {"two farms: the woodcutter", 1, {}, 2, "woodcutter"},
      {"a farm site: one site per type, the woodcutter", 1, {"farm"}, 1, "woodcutter"},
      {"two sites in the first age: nothing", 1, {"tower", "temple"}, 0, nullptr},
      {"a city site does not count", 1, {"tower", "city"}, 0, "farm"},
      {"two sites in the third age: one more", 3, {"tower", "temple"}, 0, "farm"},
      {"three sites in the third age: nothing", 3, {"tower", "temple", "fort"}, 0, nullptr},
  };
  for (const auto& r : rows) {
    Nation t;
    t.p().age = r.age;
    t.citizens(4);
    double x = 10;
    for (const char* s : r.sites) {
      t.building(s, x, 48, false);
      x += 6;
    }
    for (int i = 0; i < r.farms; ++i) t.building("farm", 44 + 4 * i, 44);
    t.core().plan_buildings(t.g, t.people, t.me.expeditions);
    const auto built = t.built_types();
    if (r.want == nullptr) {
      EXPECT_TRUE(built.empty()) << r.what;
    } else {
      EXPECT_EQ(built, std::vector<std::string>{r.want}) << r.what;
    }
  }
}

// A first-age nation of 12 citizens with its backbone built: two farms, a
// woodcutter, a library and a mine.
Nation backbone(bool saving) {
  Nation t;
  t.building("farm", 44, 44);
  t.building("farm", 48, 44);
  t.building("woodcutter", 20, 40);
  t.building("library", 36, 24);
  t.building("mine", 44, 20);
  t.know(1);
  if (!saving) t.p().techs.erase("science_1");
  t.citizens(12);
  return t;
}

TEST(AiPlan, SavingBuildsOnlyEssentialsAndThoseIgnoreTheReserve) {
  {
    Nation t = backbone(true);
    ASSERT_TRUE(t.core().saving(t.g));
    t.core().plan_buildings(t.g, t.people, t.me.expeditions);
    EXPECT_TRUE(t.built_types().empty()) << "the market and barracks wait while saving";
  }
  {
    Nation t = backbone(false);
    ASSERT_FALSE(t.core().saving(t.g));
    t.core().plan_buildings(t.g, t.people, t.me.expeditions);
    EXPECT_EQ(t.built_types(), std::vector<std::string>{"market"});
  }
  {
    // Saving, one farm short and too little timber beside the whole age's
    // reserve: the farm is essential and built all the same.
    Nation t = backbone(true);
    t.g.bm(t.core().my_buildings(t.g, "farm").front()).alive = false;
    t.g.refresh_roster();
    t.p().res[1] = 100;
    ASSERT_TRUE(t.core().saving(t.g));
    ASSERT_GT(t.core().age_reserve(t.g, false, true).at(Res::timber), 50);
    t.core().plan_buildings(t.g, t.people, t.me.expeditions);
    EXPECT_EQ(t.built_types(), std::vector<std::string>{"farm"});
  }
}

TEST(AiPlan, AnUnpaidEssentialStopsTheWalkAndTheReserveSkipsOthers) {
  {
    // The library (essential) costs 90 timber; the stable further down 125.
    // With 89 timber nothing is built, though no reserve is at stake.
    Nation t;
    t.p().age = 2;
    t.building("farm", 44, 44);
    t.building("farm", 48, 44);
    t.building("woodcutter", 20, 40);
    t.citizens(8);
    t.p().res[1] = 89;
    t.core().plan_buildings(t.g, t.people, t.me.expeditions);
    EXPECT_TRUE(t.built_types().empty());
  }
  {
    // Second age with the backbone: the stable fits the timber but not the
    // timber beside the reserve, and is skipped; the temple fits both.
    Nation t;
    t.p().age = 2;
    t.building("farm", 44, 44);
    t.building("farm", 48, 44);
    t.building("woodcutter", 20, 40);
    t.building("library", 36, 24);
    t.building("university", 40, 14);
    t.building("lumber_mill", 24, 16);
    t.citizens(8);
    const double kept = t.core().age_reserve(t.g, false, true).at(Res::timber);
    t.p().res[1] = 100 + kept;
    ASSERT_EQ(t.core().age_reserve(t.g, false, true).at(Res::timber), kept);
    ASSERT_LE(125, t.p().res[1]);
    t.core().plan_buildings(t.g, t.people, t.me.expeditions);
    EXPECT_EQ(t.built_types(), std::vector<std::string>{"temple"});
  }
}

TEST(AiPlan, WishRowsByAgeLevelAndHoldings) {
  {
    // Metal in the next age's cost: mines up to floor(age / 3) + 2.
    Nation t;
    for (int i = 0; i < 3; ++i) t.building("mine", 10 + 4 * i, 50);
    t.citizens(10);
    for (const auto& [age, wanted] : {std::pair{5.0, false}, {6.0, true}}) {
      t.p().age = age;
      ASSERT_TRUE(ai::AiCore::next_age_needs(0, t.g.players, Res::metal)) << age;
      const ai::Wish w = row(t.core().wish_list(t.g, t.people, t.me.expeditions), 9);
      EXPECT_EQ(w.type, "mine");
      EXPECT_EQ(w.wanted, wanted) << age;
      EXPECT_TRUE(w.essential);
    }
  }
  // Archery and stable are essential from the second age for hard and expert.
  for (const auto& [level, essential] :
       {std::pair{AiLevel::moderate, false}, {AiLevel::hard, true}, {AiLevel::expert, true}}) {
    Nation t(level);
    t.p().age = 2;
    t.citizens(16);
    const ai::Wishes wishes = t.core().wish_list(t.g, t.people, t.me.expeditions);
    EXPECT_EQ(row(wishes, 17), (ai::Wish{"archery", true, essential}));
    EXPECT_EQ(row(wishes, 18), (ai::Wish{"stable", true, essential}));
    EXPECT_EQ(row(wishes, 24).wanted, false) << "no fort before the third age";
  }
  {
    // The anti-air row follows the technologies; towers follow the cities.
    Nation t;
    t.p().age = 6;
    t.p().techs.insert("flak_guns");
    const ai::Wishes wishes = t.core().wish_list(t.g, t.people, t.me.expeditions);
    EXPECT_EQ(row(wishes, 33), (ai::Wish{"flak_battery", true, false}));
    EXPECT_EQ(row(wishes, 26), (ai::Wish{"tower", true, false}));
    t.building("tower", 10, 50);
    t.building("tower", 14, 50);
    EXPECT_FALSE(row(t.core().wish_list(t.g, t.people, t.me.expeditions), 26).wanted) << "min(2 x 1, 4)";
  }
}

TEST(AiPlan, AWonderNeedsHalfItsCostAgainAndAFinishedRivalOneBlocks) {
  const struct {
    const char* what;
    AiLevel level;
    double timber;
    bool rival_finished;  // a rival's pyramids: none, a site or finished
    const char* want;
  } rows[] = {
      {"hard: the pyramids", AiLevel::hard, 525, false, "pyramids"},
      {"one short of 150 %", AiLevel::hard, 524, false, nullptr},
      {"moderate builds no wonder", AiLevel::moderate, 5000, false, nullptr},
      {"a rival's finished pyramids: the colossus", AiLevel::hard, 525, true, "colossus"},
  };
  for (const auto& r : rows) {
    Nation t(r.level);
    t.p().age = 3;
    t.p().city_count = 2;  // at the city limit
    double x = 8;
    const auto put = [&](const char* type) {
      t.building(type, x, 50);
      x += 5;
    };
    for (const char* type :
         {"farm",       "farm",        "woodcutter", "library",       "library", "mine",   "mine",
          "university", "market",      "barracks",   "barracks",      "archery", "stable", "senate",
          "granary",    "lumber_mill", "smelter",    "siege_factory", "temple",  "fort",   "tower"})
      put(type);
    t.building("tower", 50, 8);
    // A rival's pyramids, finished or only a site, far from the capital.
    const std::uint32_t theirs = t.w.add_building(1, "pyramids", 2, 50);
    t.g.bm(theirs).built = r.rival_finished;
    t.citizens(34);  // 0.8 of the target of 42
    t.p().res = {450, r.timber, 10000, 0, 10000, 10000};
    t.core().plan_buildings(t.g, t.people, t.me.expeditions);
    const auto built = t.built_types();
    if (r.want == nullptr) {
      EXPECT_TRUE(built.empty()) << r.what << ": " << (built.empty() ? "" : built[0]);
    } else {
      EXPECT_EQ(built, std::vector<std::string>{r.want}) << r.what;
    }
  }
}

// ---------------------------------------------------------------- matches

using example_fixture::example_text;
using example_fixture::run;

Match example_match(const char* level = nullptr) {
  std::string text = example_text("ai_match.json");
  if (level != nullptr) {
    for (std::size_t at = text.find("\"moderate\""); at != std::string::npos; at = text.find("\"moderate\""))
      text.replace(at, 10, std::string("\"") + level + "\"");
  }
  return example_fixture::match_of(text);
}

constexpr int LONG_RUN = 18000;

TEST(AiGrowthMatch, ModerateSeatsReachTheSecondAgeByTheRules) {
  Match m = example_match();
  const std::vector<std::int32_t> seats{1, 2};
  std::map<std::int32_t, double> ordered_age, reached_age;
  std::map<std::int32_t, std::vector<std::string>> first_types;
  // Runs after the computer players' hook: it sees the commands of this
  // tick's turns before they are carried out, and the world they saw.
  m.game.hooks.push_back([&](game::Game& g) {
    for (const std::int32_t seat : seats) {
      ai::AiCore view;
      view.index = seat;
      const auto& p = g.players[static_cast<std::size_t>(seat)];
      if (p.age >= 2 && !reached_age.contains(seat)) reached_age[seat] = g.tick;
      double sites = 0;
      for (const std::uint32_t id : view.under_construction(g)) sites += g.b(id).typ == "city" ? 0 : 1;
      const bool first_age = p.age < 2;
      const double people = static_cast<double>(view.citizens(g).size());
      for (const auto& pc : g.pending_commands) {
        if (pc.player != seat) continue;
        if (const auto* b = std::get_if<cmd::Build>(&pc.command)) {
          EXPECT_FALSE(b->building == "library" && people < 7) << "seat " << seat << " tick " << g.tick;
          // Only the building plan orders these, and it starts nothing at
          // two unfinished non-city sites in the first age (the workers'
          // own farms, woodcutters and mines are not held to it).
          const bool workplace =
              b->building == "farm" || b->building == "woodcutter" || b->building == "mine";
          if (first_age && !workplace) {
            EXPECT_LT(sites, 2) << b->building << " seat " << seat << " tick " << g.tick;
          }
          auto& types = first_types[seat];
          if (types.size() < 6 && std::find(types.begin(), types.end(), b->building) == types.end())
            types.push_back(b->building);
        } else if (const auto* t = std::get_if<cmd::Train>(&pc.command)) {
          if (t->unit == "citizen") {
            EXPECT_LT(g.b(t->building).queue.size(), 2U) << "seat " << seat << " tick " << g.tick;
          }
        } else if (const auto* r = std::get_if<cmd::Research>(&pc.command); r && r->tech == "age_2") {
          if (!ordered_age.contains(seat)) ordered_age[seat] = g.tick;
          EXPECT_GE(people, 12) << "seat " << seat << " tick " << g.tick;
          bool library = false;
          for (const std::uint32_t id : view.my_buildings(g, "library")) library = library || g.b(id).built;
          EXPECT_TRUE(library) << "seat " << seat;
          for (const std::string& step : data::data::techs::library_techs_of_age(1))
            EXPECT_TRUE(p.techs.contains(step) || p.researching.contains(step)) << step << " seat " << seat;
        }
      }
    }
  });
  example_fixture::run_until_seen(m, LONG_RUN, 2, [&] {
    return std::ranges::all_of(seats, [&](std::int32_t seat) { return reached_age.contains(seat); });
  });
  for (const std::int32_t seat : seats) {
    const auto& p = m.game.players[static_cast<std::size_t>(seat)];
    // Selling surpluses on the market takes a seat further still.
    EXPECT_GE(p.age, 2) << "seat " << seat;
    ai::AiCore view;
    view.index = seat;
    EXPECT_GT(view.citizens(m.game).size(), 4U) << "seat " << seat;
    const auto& types = first_types[seat];
    for (const char* want : {"farm", "woodcutter", "library"})
      EXPECT_NE(std::find(types.begin(), types.end(), want), types.end()) << want << " seat " << seat;
    ASSERT_TRUE(ordered_age.contains(seat) && reached_age.contains(seat)) << "seat " << seat;
    std::cout << "seat " << seat << " orders age_2 at tick " << ordered_age[seat] << ", reaches it at tick "
              << reached_age[seat] << "\n";
  }
}

TEST(AiGrowthMatch, RepeatableOnAnyThreadCountAndAcrossARestoreWhileSaving) {
  Match one = example_match("hard"), four = example_match("hard");
  run(one, LONG_RUN, 1);
  run(four, LONG_RUN, 4);
  EXPECT_EQ(core::sim::digest::world_digest(one.game), core::sim::digest::world_digest(four.game));

  // Save at the first economy turn on which a seat saves for the second age.
  Match straight = example_match("hard");
  bool saving = false;
  for (int t = 0; t < LONG_RUN && !saving; ++t) {
    straight.game.step();
    const std::lock_guard<std::mutex> lock(straight.ai->lock);
    for (auto& seat : straight.ai->ais.ais) {
      ai::AiCore probe = seat.core;  // a copy: its memos do not count
      saving = saving || probe.saving(straight.game);
    }
  }
  ASSERT_TRUE(saving);
  auto restored = example_fixture::restored(straight);
  {
    const std::lock_guard<std::mutex> lock(restored.ai->lock);
    bool still = false;
    for (auto& seat : restored.ai->ais.ais) {
      EXPECT_TRUE(seat.core.settings.extra_builds) << "a hard seat builds wonders after a restore";
      ai::AiCore probe = seat.core;
      still = still || probe.saving(restored.game);
    }
    EXPECT_TRUE(still) << "the restored world has a seat saving for the next age";
  }
  const int rest = LONG_RUN - static_cast<int>(straight.game.tick);
  EXPECT_TRUE(example_fixture::same_course(straight, restored, rest));
}

}  // namespace
}  // namespace ai_growth_test
