/*
 * Checks how a player's modifiers are built. Age growth of gathering is checked per resource.
 * compute_mods folds the nation's effects, then held technologies, then the caller's extra
 * effects, and scales wealth gathering by held rare resources. apply_effect routes each effect
 * kind into its Mods field. OwnNation gives each test a nation whose effects start empty, so
 * expected values come only from what the test adds. Further tests cover unit filter matching,
 * collecting wonder effects from building ids, the highest held technology level, refresh_mods
 * with its version count and cache lock, and the search for a living ally in a relation matrix.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/src/sim/player.hpp"
#include "core/tests/match_fixture.hpp"
#include "core/tests/player_fixture.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/data/resources.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/fatal.hpp"

namespace player_mods_test {

namespace {

namespace player = core::sim::player;
namespace types = data::data::types;
namespace fx = data::data::types::effect;
using match_fixture::fatal_text;
using player_fixture::OwnNation;
using types::Res;

// Reads one resource's entry of a per-resource bag, at the position types::idx gives that
// resource.
double at(const player::Bag& b, Res r) { return b[types::idx(r)]; }

TEST(AgeGatherMult, GrowthPerResourceAndAge) {
  struct Case {
    double age;
    Res res;
    double want;
  };
  // Expected values rise by 0.08 per age above the first for timber and metal (age 3: 1 + 2 × 0.08
  // = 1.16; age 8: 1.56). Oil rises only from age 7 (1.08, then 1.16 at 8). Food, wealth and
  // knowledge stay 1, and age 0 gives 1, not less.
  const std::vector<Case> cases{
      {1, Res::timber, 1}, {3, Res::timber, 1.16}, {3, Res::metal, 1.16},  {8, Res::metal, 1.56},
      {3, Res::oil, 1},    {6, Res::oil, 1},       {7, Res::oil, 1.08},    {8, Res::oil, 1.16},
      {8, Res::food, 1},   {8, Res::wealth, 1},    {8, Res::knowledge, 1}, {0, Res::timber, 1},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(data::data::resources::age_gather_mult(c.res, c.age), c.want)
        << types::as_str(c.res) << " at " << c.age;
  }
  // A NaN age is not turned into 1, even for food, which never grows: the NaN comes back.
  EXPECT_TRUE(std::isnan(data::data::resources::age_gather_mult(Res::food, NAN)));
}

TEST(ComputeMods, AgeThreeExample) {
  OwnNation f;
  f.p.age = 3;
  const std::vector<types::Effect> extra{
      fx::GatherRate{.resource = types::res_or_all::Res{Res::timber}, .mult = 1.1},
      fx::GatherRate{.resource = types::res_or_all::All{}, .mult = 1.2},
  };
  // Timber takes both extras and its age growth: 1.1 × 1.2 × 1.16 = 1.5312. Metal gets 1.2 and the
  // age-3 growth. Food and oil get only the 1.2 that applies to every resource, since oil does not
  // grow until age 7.
  const player::Mods m = player::compute_mods(f.p, extra);
  EXPECT_NEAR(at(m.gather, Res::timber), 1.5312, 1e-12);
  EXPECT_DOUBLE_EQ(at(m.gather, Res::food), 1.2);
  EXPECT_NEAR(at(m.gather, Res::metal), 1.2 * 1.16, 1e-12);
  EXPECT_DOUBLE_EQ(at(m.gather, Res::oil), 1.2);
}

TEST(ComputeMods, NeutralSourcesChangeNothing) {
  OwnNation f;
  // With no nation effects, no technologies, no rare resources and no extras, the result equals
  // empty_mods, the neutral base.
  EXPECT_EQ(player::compute_mods(f.p, {}), player::empty_mods());
  // Metal-to-wealth is no modifier; unknown technologies and rare resources
  // are skipped without an error.
  f.p.techs.insert("no_such_tech");
  f.p.rare_held.insert("no_such_rare");
  const std::vector<types::Effect> extra{fx::MetalToWealth{.ratio = 0.5}};
  EXPECT_EQ(player::compute_mods(f.p, extra), player::empty_mods());
}

TEST(ComputeMods, NationFirstThenTechnologiesThenExtra) {
  OwnNation f;
  f.nation.effects = {fx::UnitStat{.filter = {}, .stat = types::UnitStat::hp, .mult = 1.25, .add = {}}};
  // The unknown id is skipped, so only civic_1 adds technology effects.
  f.p.techs.insert("no_such_tech");
  f.p.techs.insert("civic_1");
  const std::vector<types::Effect> extra{fx::UnitStat{.filter = {}, .stat = types::UnitStat::fuel}};
  const player::Mods m = player::compute_mods(f.p, extra);

  // Only the nation's own effect, with no technology at all.
  player::Player bare;
  // A second player with the same nation but no technologies isolates the nation's part; a
  // UnitStat given no add keeps add at 0.
  bare.nation = &f.nation;
  const player::Mods own = player::compute_mods(bare, {});
  ASSERT_EQ(own.unit_stats.size(), 1u);
  EXPECT_EQ(own.unit_stats[0].mult, 1.25);
  EXPECT_EQ(own.unit_stats[0].add, 0);

  // The civic technology's effects come between the nation's and the extra one.
  player::Mods want = player::empty_mods();
  for (const auto& e : f.nation.effects) player::apply_effect(want, e);
  for (const auto& e : data::data::techs::TECH_DEFS().at("civic_1").effects) player::apply_effect(want, e);
  player::apply_effect(want, extra[0]);
  EXPECT_EQ(m, want);
  ASSERT_FALSE(m.unit_stats.empty());
  // A UnitStat with neither mult nor add still becomes an entry, neutral with mult 1 and add 0,
  // appended last.
  EXPECT_EQ(m.unit_stats.back(),
            (player::StatMod{.filter = {}, .stat = types::UnitStat::fuel, .mult = 1, .add = 0}));
}

TEST(ComputeMods, RareMultiplierRoundsToCopies) {
  // Silk: wealth gathering × 1.1 per copy.
  struct Case {
    double rare_mult;
    double wealth;
  };
  // rare_mult becomes a whole number of copies of the rare resource's bonus. 1 gives one copy, 1.5
  // rounds up to two (1.1 × 1.1), and 0.4 rounds to none. A negative value also gives none,
  // leaving wealth at 1.
  for (const Case& c : std::vector<Case>{{1, 1.1}, {1.5, 1.1 * 1.1}, {0.4, 1}, {-2, 1}}) {
    OwnNation f;
    f.nation.effects = {fx::RareResourceMult{.mult = c.rare_mult}};
    f.p.rare_held.insert("silk");
    const player::Mods m = player::compute_mods(f.p, {});
    EXPECT_DOUBLE_EQ(at(m.gather, Res::wealth), c.wealth) << c.rare_mult;
    EXPECT_EQ(m.rare_mult, c.rare_mult);  // kept unrounded
  }
  // Multipliers multiply, wherever they come from before the rare resources.
  OwnNation f;
  f.nation.effects = {fx::RareResourceMult{.mult = 1.5}};
  const std::vector<types::Effect> extra{fx::RareResourceMult{.mult = 2}};
  f.p.rare_held.insert("silk");
  // 1.5 × 2 = 3, so three copies: wealth gathering is 1.1 × 1.1 × 1.1.
  const player::Mods m = player::compute_mods(f.p, extra);
  EXPECT_EQ(m.rare_mult, 3);
  EXPECT_NEAR(at(m.gather, Res::wealth), 1.1 * 1.1 * 1.1, 1e-12);
}

TEST(ApplyEffect, EachKindReachesItsField) {
  player::Mods m = player::empty_mods();
  const types::UnitFilter sea{.domain = types::Domain::sea};
  const std::vector<types::Effect> effects{
      fx::PopCap{.add = 10},
      fx::CityLimit{.add = 1},
      fx::CommerceCap{.add = 30, .resource = std::nullopt},
      fx::CommerceCap{.add = 5, .resource = Res::oil},
      fx::GatherRate{.resource = types::res_or_all::Res{Res::food}, .mult = 2},
      fx::Territory{.add = 2},
      fx::Attrition{.add = 0.5},
      fx::UnitStat{.filter = sea, .stat = types::UnitStat::range, .mult = std::nullopt, .add = 1},
      fx::UnitCost{.filter = sea, .mult = 0.8},
      fx::BuildingCost{.buildings = std::nullopt, .mult = 0.9},
      fx::ResearchCost{.category = types::TechCategory::religion, .mult = 0.7},
      fx::TrainSpeed{.filter = {}, .mult = 2},
      fx::BuildSpeed{.mult = 1.25},
      fx::BuildSpeed{.mult = 2},
      fx::BuildingHp{.buildings = std::vector<std::string>{"wall"}, .mult = 1.5},
      fx::BuildingAttack{.mult = 1.1},
      fx::Taxes{.per_city = 4},
      fx::FarmsPerCity{.add = 2},
      fx::LootOnKill{.wealth = 3},
      fx::CaravanIncome{.mult = 1.2},
      fx::RareResourceMult{.mult = 5},
      fx::Supply{.radius = 2, .heal = 0.01},
      fx::Income{.resource = Res::knowledge, .per_min = 12},
  };
  // Effects are folded in list order onto empty_mods; the expected values below show the base each
  // field starts from.
  for (const auto& e : effects) player::apply_effect(m, e);

  player::Mods want = player::empty_mods();
  // Pop cap starts at 50 and gains 10.
  want.pop_cap = 60;
  // City limit starts at 2 and gains 1.
  want.city_limit = 3;
  // The CommerceCap with no resource adds 30 to every slot; the oil one adds 5 to the fourth slot,
  // oil's place in the bag.
  want.commerce_add = {30, 30, 30, 35, 30, 30};
  want.gather = {2, 1, 1, 1, 1, 1};
  want.territory = 2;
  want.attrition = 0.5;
  // A UnitStat with no mult is stored with mult 1.
  want.unit_stats = {player::StatMod{.filter = sea, .stat = types::UnitStat::range, .mult = 1, .add = 1}};
  want.unit_cost = {player::Scoped{.filter = sea, .mult = 0.8}};
  want.building_cost = {player::BuildingsMod{.buildings = std::nullopt, .mult = 0.9}};
  want.research_cost = {player::ResearchMod{.category = types::TechCategory::religion, .mult = 0.7}};
  want.train_speed = {player::Scoped{.filter = {}, .mult = 2}};
  // Build speed multiplies from 1: 1.25 × 2 = 2.5, unlike the additive caps.
  want.build_speed = 2.5;
  want.building_hp = {player::BuildingsMod{.buildings = std::vector<std::string>{"wall"}, .mult = 1.5}};
  want.building_attack = 1.1;
  want.taxes = 4;
  want.farms_per_city = 2;
  want.loot_on_kill = 3;
  want.caravan_income = 1.2;
  // Supply adds 2 to a base radius of 8 and 0.01 to a base heal of 0.02.
  want.supply_radius = 10;
  want.supply_heal = 0.02 + 0.01;
  // The income lands in knowledge's slot, the sixth.
  want.income = {0, 0, 0, 0, 0, 12};
  EXPECT_EQ(m, want);  // rare_mult untouched by the fold
}

TEST(UnitMatches, FilterConditions) {
  const types::UnitDef& spearman =
      data::data::units::UNIT_DEFS().at(data::data::units::UNIT_LINES().at("spear").variants.front());
  const types::UnitDef& citizen =
      data::data::units::UNIT_DEFS().at(data::data::units::UNIT_LINES().at("citizen").variants.front());
  using Strs = std::vector<std::string>;
  struct Case {
    const char* what;
    types::UnitFilter filter;
    bool spear;
    bool citizen;
  };
  // An absent condition matches every unit, while a present but empty list matches none. A unit
  // passes only when every present condition holds, and the building condition is judged by the
  // buildings of the unit's line.
  const std::vector<Case> cases{
      {"no condition", {}, true, true},
      {"empty classes", {.cls = std::vector<types::UnitClass>{}}, false, false},
      {"class", {.cls = std::vector{types::UnitClass::heavyInf}}, true, false},
      {"line", {.line = Strs{"citizen"}}, false, true},
      {"domain", {.domain = types::Domain::sea}, false, false},
      {"building of the line", {.building = Strs{"barracks"}}, true, false},
      {"empty buildings", {.building = Strs{}}, false, false},
      {"all present",
       {.cls = std::vector{types::UnitClass::heavyInf},
        .line = Strs{"spear"},
        .domain = types::Domain::land,
        .building = Strs{"barracks"}},
       true,
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(player::unit_matches(c.filter, spearman), c.spear) << c.what;
    EXPECT_EQ(player::unit_matches(c.filter, citizen), c.citizen) << c.what;
  }
  types::UnitDef stray = spearman;
  stray.line = "x";
  // A line condition compares the line id alone. A building condition looks the line up and stops
  // with a fatal error when it is unknown.
  EXPECT_TRUE(player::unit_matches({.line = Strs{"x"}}, stray));
  EXPECT_EQ(fatal_text([&] { player::unit_matches({.building = Strs{"barracks"}}, stray); }),
            "unknown unit line x");
}

TEST(WonderEffects, OnlyKnownWondersInOrder) {
  const auto& table = data::data::buildings::BUILDING_DEFS();
  // Unknown ids and buildings without a wonder part are skipped. A repeated wonder adds its
  // effects each time, in the order of the ids.
  const std::vector<std::string_view> ids{"great_library", "nope", "barracks", "colossus", "colossus"};
  std::vector<types::Effect> want;
  for (const char* id : {"great_library", "colossus", "colossus"}) {
    const auto& e = table.at(id)->wonder->effects;
    want.insert(want.end(), e.begin(), e.end());
  }
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(player::wonder_effects_for(ids), want);
  EXPECT_TRUE(player::wonder_effects_for({}).empty());
}

TEST(TechLevel, HighestHeldLevel) {
  player::Player p;
  p.techs.insert("civic_1");
  p.techs.insert("civic_4");
  p.techs.insert("government_7");
  p.techs.insert("military_8");
  // The level is the largest n among held ids of the form category_n for that category. military_8
  // alone still gives 0, so holding an id does not by itself set the level.
  EXPECT_EQ(player::tech_level(p, types::TechCategory::civic), 4);
  EXPECT_EQ(player::tech_level(p, types::TechCategory::military), 0);
  EXPECT_EQ(player::tech_level(p, types::TechCategory::government), 7);
}

TEST(RefreshMods, InstallsEmptiesCacheAndCounts) {
  OwnNation f;
  // refresh_mods rebuilds mods from empty_mods and the nation, so the planted 999 is lost and the
  // cached stats are cleared; each call adds 1 to mods_version.
  f.p.mods.pop_cap = 999;
  f.p.stat_cache["x"] = player::UnitStats{.hp = 1};
  f.nation.effects = {fx::PopCap{.add = 5}};
  f.p.refresh_mods({});
  EXPECT_EQ(f.p.mods.pop_cap, 55);
  EXPECT_TRUE(f.p.stat_cache.empty());
  EXPECT_EQ(f.p.mods_version, 1);
  const std::vector<types::Effect> extra{fx::PopCap{.add = 1}};
  f.p.refresh_mods(extra);
  EXPECT_EQ(f.p.mods.pop_cap, 56);
  EXPECT_EQ(f.p.mods_version, 2);

  {
    // While a StatCacheHold lives, refreshing and taking a second hold are both fatal and leave
    // the version unchanged; once the hold ends, refreshing works again.
    const player::StatCacheHold hold(f.p);
    EXPECT_EQ(fatal_text([&] { f.p.refresh_mods({}); }),
              "unit statistics cache in use while the modifiers are refreshed");
    EXPECT_EQ(fatal_text([&] { player::StatCacheHold again(f.p); }), "unit statistics cache already in use");
    EXPECT_EQ(f.p.mods_version, 2);
  }
  f.p.refresh_mods({});
  EXPECT_EQ(f.p.mods_version, 3);
}

TEST(HasLivingAlly, OnlyOtherLivingAllies) {
  std::vector<player::Player> players(3);
  for (std::int32_t i = 0; i < 3; ++i) players[i].index = i;
  // 0 and 1 allied, 0 allied with itself; 2 at peace with both.
  std::vector<std::uint8_t> rel{2, 2, 0,  //
                                2, 2, 0,  //
                                0, 0, 2};
  EXPECT_TRUE(player::has_living_ally(players, rel, 0));
  EXPECT_TRUE(player::has_living_ally(players, rel, 1));
  EXPECT_FALSE(player::has_living_ally(players, rel, 2));  // its own relation does not count
  players[1].alive = false;
  EXPECT_FALSE(player::has_living_ally(players, rel, 0));  // the only ally is dead
  // Indexes outside the player list, and an empty list, give false rather than failing.
  EXPECT_FALSE(player::has_living_ally(players, rel, -1));
  EXPECT_FALSE(player::has_living_ally(players, rel, 3));
  EXPECT_FALSE(player::has_living_ally({}, {}, 0));
}

}  // namespace

}  // namespace player_mods_test
