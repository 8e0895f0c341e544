/*
 * Tests the player's derived numbers: unit statistics and their cache, which variant of a line a
 * player gets, retirement and availability of lines, unit, building and research prices, training
 * time, payment, refunds and the population cap. Most tests are tables of cases; each case sets
 * only the player fields the function under test reads and compares with a worked figure. Player
 * tests build an `OwnNation` fixture and work on `f.p` and `f.nation`. Several tests read the real
 * unit tables instead of fixed names, so they depend on table facts they assert first, such as the
 * spear retirement age or the watchman cost.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/src/sim/player.hpp"
#include "core/tests/player_fixture.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/fatal.hpp"

namespace player_stats_test {

namespace {

namespace player = core::sim::player;
namespace types = data::data::types;
namespace units = data::data::units;
namespace fx = data::data::types::effect;
using player_fixture::OwnNation;
using testing::StrEq;
using testing::ThrowsMessage;
using types::Res;
using types::UnitStat;
using Fatal = data::util::Fatal;

// Edge inputs shared by many cases to show how each function treats non-numbers and unbounded
// values.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Builds a cost from resource/amount pairs; resources not named keep the default of a
// value-initialised `Cost`, and `cost({})` is the empty cost the tests expect wherever every
// amount drops out.
types::Cost cost(std::initializer_list<std::pair<Res, double>> amounts) {
  types::Cost c{};
  for (const auto& [r, a] : amounts) c.set(r, a);
  return c;
}

// An empty filter; the price tests show it matches every unit, since a factor under `any()`
// changes the watchman's price.
types::UnitFilter any() { return {}; }
// Restricts a modifier to units whose line is one of `lines`.
types::UnitFilter of_lines(std::vector<std::string> lines) { return {.line = std::move(lines)}; }

// ---------------------------------------------------------------- statistics

TEST(UnitStatistics, ModifiersOnASyntheticUnit) {
  // Every statistic starts at 10 unless the case says otherwise; the unit's
  // line is a real one so that a `building` filter can look it up.
  struct Case {
    const char* what;
    UnitStat stat;
    double base;
    std::vector<player::StatMod> mods;
    double want;
  };
  // Shorthand for one statistic modifier; the default empty filter lets it apply to the test unit.
  const auto mod = [](UnitStat s, double mult, double add, types::UnitFilter f = {}) {
    return player::StatMod{.filter = std::move(f), .stat = s, .mult = mult, .add = add};
  };
  // Worked figures: hp 100 × 1.15 = 115, plus 12.4 = 127.4, rounds to 127 whichever modifier comes
  // first, so factors are applied before additions. Attack 10 × 1.5 × 2 = 30, plus 2 + 1 = 33.
  // Armor 0.3 + 0.6 = 0.9 and 0.7 × 1.5 = 1.05 both stop at 0.8. hp 101 × 1.15 = 116.15 gives 116.
  // A factor of 0 still leaves the additions: 10 × 0 + 3 + 2 = 5. A sea-domain filter or another
  // statistic leaves hp at 100.
  const std::vector<Case> cases{
      {"factor then addition",
       UnitStat::hp,
       100,
       {mod(UnitStat::hp, 1.15, 0), mod(UnitStat::hp, 1, 12.4)},
       127},
      {"addition first in the list",
       UnitStat::hp,
       100,
       {mod(UnitStat::hp, 1, 12.4), mod(UnitStat::hp, 1.15, 0)},
       127},
      {"armor sum capped", UnitStat::armor, 0.3, {mod(UnitStat::armor, 1, 0.6)}, 0.8},
      {"armor product capped", UnitStat::armor, 0.7, {mod(UnitStat::armor, 1.5, 0)}, 0.8},
      {"armor exactly at the cap", UnitStat::armor, 0.8, {}, 0.8},
      {"armor below the cap", UnitStat::armor, 0.5, {mod(UnitStat::armor, 1, 0.1)}, 0.6},
      {"attack, one order",
       UnitStat::attack,
       10,
       {mod(UnitStat::attack, 1.5, 2), mod(UnitStat::attack, 2, 1)},
       33},
      {"attack, other order",
       UnitStat::attack,
       10,
       {mod(UnitStat::attack, 2, 1), mod(UnitStat::attack, 1.5, 2)},
       33},
      {"hp half rounds up", UnitStat::hp, 127.5, {}, 128},
      {"hp below half rounds down", UnitStat::hp, 127.49, {}, 127},
      {"hp after a factor", UnitStat::hp, 101, {mod(UnitStat::hp, 1.15, 0)}, 116},
      {"factor 0 keeps the additions",
       UnitStat::attack,
       10,
       {mod(UnitStat::attack, 0, 3), mod(UnitStat::attack, 1, 2)},
       5},
      {"other statistics unrounded", UnitStat::speed, 1.75, {mod(UnitStat::speed, 1.1, 0)}, 1.75 * 1.1},
      {"may fall below zero", UnitStat::range, 1, {mod(UnitStat::range, 1, -3)}, -2},
      {"attack rate", UnitStat::attackRate, 1.5, {mod(UnitStat::attackRate, 0.5, 0)}, 0.75},
      {"line of sight", UnitStat::los, 7, {mod(UnitStat::los, 1, 2)}, 9},
      {"fuel", UnitStat::fuel, 30, {mod(UnitStat::fuel, 2, 5)}, 65},
      {"missing filter", UnitStat::hp, 100, {mod(UnitStat::hp, 2, 5, {.domain = types::Domain::sea})}, 100},
      {"another statistic", UnitStat::hp, 100, {mod(UnitStat::attack, 2, 5)}, 100},
      {"line filter", UnitStat::hp, 100, {mod(UnitStat::hp, 2, 0, of_lines({"spear"}))}, 200},
      {"building of the line",
       UnitStat::hp,
       100,
       {mod(UnitStat::hp, 2, 0,
            {.building = std::vector<std::string>{units::UNIT_LINES().at("spear").building}})},
       200},
  };
  // A fresh unit per case, so one case's base value cannot leak into the next.
  for (const Case& c : cases) {
    types::UnitDef unit{.id = "test_spear",
                        .line = "spear",
                        .hp = 10,
                        .attack = 10,
                        .attack_rate = 10,
                        .range = 10,
                        .armor = 0.1,
                        .speed = 10,
                        .los = 10,
                        .fuel = 10};
    // Only the statistic modifiers are set; every other modifier list stays at its default.
    player::Mods mods{};
    mods.unit_stats = c.mods;
    // Puts the case's base value into the field that matches the statistic under test.
    switch (c.stat) {
      case UnitStat::hp:
        unit.hp = c.base;
        break;
      case UnitStat::attack:
        unit.attack = c.base;
        break;
      case UnitStat::speed:
        unit.speed = c.base;
        break;
      case UnitStat::los:
        unit.los = c.base;
        break;
      case UnitStat::range:
        unit.range = c.base;
        break;
      case UnitStat::armor:
        unit.armor = c.base;
        break;
      case UnitStat::attackRate:
        unit.attack_rate = c.base;
        break;
      case UnitStat::fuel:
        unit.fuel = c.base;
        break;
    }
    // The free function works from the definition and the modifiers alone; no player cache is
    // involved here.
    const player::UnitStats got = player::compute_unit_stats(unit, mods);
    // In the order of the statistic enumeration.
    const double fields[] = {got.hp,    got.attack, got.speed,       got.los,
                             got.range, got.armor,  got.attack_rate, got.fuel};
    // Indexing by the enumeration value only works while `fields` lists the statistics in the
    // enumeration's order.
    EXPECT_DOUBLE_EQ(fields[static_cast<int>(c.stat)], c.want) << c.what;
  }
}

// A definition without fuel yields fuel 0, and NaN inputs pass through the armor cap and the hp
// rounding unchanged.
TEST(UnitStatistics, FuelAndNonNumbers) {
  player::Mods mods{};
  const types::UnitDef plain{.id = "u", .line = "spear", .hp = 50};
  EXPECT_EQ(player::compute_unit_stats(plain, mods).fuel, 0);

  // The cap is JavaScript's min: a NaN armor stays NaN, and so does an hp
  // that rounding cannot mend.
  const types::UnitDef broken{.id = "u", .line = "spear", .hp = NaN, .armor = NaN};
  const player::UnitStats s = player::compute_unit_stats(broken, mods);
  EXPECT_TRUE(std::isnan(s.armor));
  EXPECT_TRUE(std::isnan(s.hp));
}

// The player's lookup caches per unit id; the cache is filled on the first call and only a refresh
// of the modifiers replaces it.
TEST(UnitStatistics, CachedUntilTheModifiersAreRefreshed) {
  OwnNation f;
  const std::string id = units::UNIT_LINES().at("spear").variants.front();
  const types::UnitDef& def = units::UNIT_DEFS().at(id);

  // The first lookup stores exactly one entry, and with no modifiers hp equals the table's.
  const player::UnitStats first = f.p.unit_stats(id);
  EXPECT_EQ(first.hp, def.hp);
  EXPECT_EQ(f.p.stat_cache.size(), 1u);

  // Changed in place without a refresh: the cache still answers.
  f.p.mods.unit_stats.push_back(player::StatMod{.filter = any(), .stat = UnitStat::hp, .mult = 2});
  // Same answer as before although a doubling modifier was pushed, because the cached entry is
  // served.
  EXPECT_EQ(f.p.unit_stats(id), first);
  // After the lookup has returned, the held flag reads false.
  EXPECT_FALSE(f.p.stat_cache_held);

  const std::vector<types::Effect> extra{fx::UnitStat{.filter = any(), .stat = UnitStat::hp, .mult = 2.0}};
  // hp ends doubled once, not four times, so the modifier pushed in place does not survive the
  // refresh; the doubling comes from the refreshed effect.
  f.p.refresh_mods(extra);
  EXPECT_EQ(f.p.unit_stats(id).hp, 2 * def.hp);
  // The refreshed lookup again leaves exactly one entry.
  EXPECT_EQ(f.p.stat_cache.size(), 1u);
}

// An unknown id throws `Fatal` with its text, stores nothing, and still lets a later refresh run.
TEST(UnitStatistics, UnknownTypeFailsAndReleasesTheCache) {
  OwnNation f;
  EXPECT_THAT([&] { (void)f.p.unit_stats("x"); }, ThrowsMessage<Fatal>(StrEq("unknown unit x")));
  EXPECT_TRUE(f.p.stat_cache.empty());
  // The failed lookup let go of the cache: a refresh is allowed again.
  EXPECT_NO_THROW(f.p.refresh_mods({}));
}

// ---------------------------------------------------------------- lines

// The first line of the table with exactly `n` variants.
const types::UnitLine& line_with_variants(std::size_t n) {
  // "First" follows the iteration order of the unit-line table.
  for (const auto& [id, line] : units::UNIT_LINES()) {
    if (line.variants.size() == n) return line;
  }
  // Thrown when the table has no line of that size, so the tests that call this fail loudly
  // instead of using a wrong line.
  throw std::runtime_error("no line with " + std::to_string(n) + " variants");
}

// The stored tier picks the variant: it is floored and clamped to the variant range, so with three
// variants 1.9 gives index 1 and 5 or INF give 2, while an absent, negative, -0 or NaN tier gives
// 0.
TEST(UnitLines, VariantAtTier) {
  OwnNation f;
  const types::UnitLine& line = line_with_variants(3);
  struct Case {
    std::optional<double> tier;
    std::size_t want;
  };
  const std::vector<Case> cases{{std::nullopt, 0}, {0, 0},  {1, 1},   {1.9, 1},  {2, 2},   {5, 2},
                                {INF, 2},          {-1, 0}, {NaN, 0}, {-0.0, 0}, {-INF, 0}};
  for (const Case& c : cases) {
    // Cleared each time so the absent case really has no entry for the line.
    f.p.line_tier.clear();
    if (c.tier) f.p.line_tier[line.id] = *c.tier;
    // -99 only labels the absent case in the failure message.
    EXPECT_EQ(f.p.variant_for(line.id), line.variants[c.want]) << (c.tier ? *c.tier : -99);
    // `tier` returns the stored value unclamped, NaN included, and 0 when nothing is stored.
    EXPECT_THAT(f.p.tier(line.id), testing::NanSensitiveDoubleEq(c.tier ? *c.tier : 0.0)) << "tier";
  }
  EXPECT_THAT([&] { (void)f.p.variant_for("x"); }, ThrowsMessage<Fatal>(StrEq("unknown unit line x")));
}

// A nation's unique swaps in for the one variant it names, at the tier that selects that variant.
TEST(UnitLines, NationUniqueReplacesOnlyTheVariantItNames) {
  OwnNation f;
  const types::UnitLine& line = line_with_variants(3);
  // Any known unit type serves as the unique; the first pair naming the
  // variant counts.
  const std::string unique = units::UNIT_LINES().at("spear").variants.front();
  // Two pairs name the same variant; only the first one's replacement is expected to be used.
  f.nation.uniques = {{line.variants[1], unique}, {line.variants[1], "never_used"}};

  f.p.line_tier[line.id] = 1;
  const std::string_view got = f.p.variant_for(line.id);
  EXPECT_EQ(got, unique);
  // The text is the table's, not the nation's.
  EXPECT_EQ(got.data(), units::UNIT_DEFS().at(unique).id.data());

  // Tiers that select other variants are left alone.
  f.p.line_tier[line.id] = 2;
  EXPECT_EQ(f.p.variant_for(line.id), line.variants[2]);
  f.p.line_tier[line.id] = 0;
  EXPECT_EQ(f.p.variant_for(line.id), line.variants[0]);

  // A replacement id missing from the unit table makes the lookup throw.
  f.nation.uniques = {{line.variants[0], "nope"}};
  EXPECT_THAT([&] { (void)f.p.variant_for(line.id); }, ThrowsMessage<Fatal>(StrEq("unknown unit nope")));
}

// A line counts as retired once the age reaches its retirement age; NaN age never does, and an
// unknown line is reported as not retired instead of throwing.
TEST(UnitLines, Retirement) {
  OwnNation f;
  // "spear" retires at age 5 in the table.
  ASSERT_EQ(units::UNIT_LINES().at("spear").retire_age, 5);
  for (const auto& [age, want] :
       std::vector<std::pair<double, bool>>{{4, false}, {5, true}, {8, true}, {NaN, false}}) {
    f.p.age = age;
    EXPECT_EQ(f.p.line_retired("spear"), want) << age;
  }
  EXPECT_FALSE(f.p.line_retired("x"));

  // A retirement age of 0 means never.
  const types::UnitLine never{.id = "l", .variants = {"a"}, .retire_age = 0};
  EXPECT_FALSE(units::retired_at(never, 0));
  EXPECT_FALSE(units::retired_at(never, 9));
  const types::UnitLine unset{.id = "l", .variants = {"a"}};
  EXPECT_FALSE(units::retired_at(unset, 9));
}

// Availability needs both the age of the line's first variant and its required technology.
TEST(UnitLines, AvailabilityNeedsTheAgeAndTheTechnology) {
  // A line of the table with a required technology whose first variant
  // belongs to a later age than the first.
  const types::UnitLine* found = nullptr;
  for (const auto& [id, line] : units::UNIT_LINES()) {
    // The age of at least 2 makes sure an age one step lower is still a valid, distinct case.
    if (line.requires_ && units::UNIT_DEFS().at(line.variants.front()).age >= 2) {
      found = &line;
      break;
    }
  }
  ASSERT_NE(found, nullptr);
  const types::UnitLine& line = *found;
  // The age at which the line's first variant becomes buildable.
  const double from = units::UNIT_DEFS().at(line.variants.front()).age;

  OwnNation f;
  struct Case {
    double age;
    bool tech;
    bool want;
  };
  // One age step early fails, the exact age passes with the technology, no technology fails, a
  // later age passes, NaN age fails.
  for (const Case& c : std::vector<Case>{{from - 1, true, false},
                                         {from, true, true},
                                         {from, false, false},
                                         {from + 3, true, true},
                                         {NaN, true, false}}) {
    f.p.age = c.age;
    f.p.techs.clear();
    if (c.tech) f.p.techs.insert(*line.requires_);
    EXPECT_EQ(f.p.line_available(line.id), c.want) << "age " << c.age << " tech " << c.tech;
  }
  // An unknown line is not available; no exception.
  EXPECT_FALSE(f.p.line_available("x"));

  // Without a required technology the age alone decides, and retirement
  // is not asked.
  f.p.techs.clear();
  // At age 8 spear is both retired and available, so availability does not check retirement.
  f.p.age = 8;
  ASSERT_FALSE(units::UNIT_LINES().at("spear").requires_);
  EXPECT_TRUE(f.p.line_available("spear"));
  EXPECT_TRUE(f.p.line_retired("spear"));
}

// ---------------------------------------------------------------- prices

TEST(Prices, ScaleCost) {
  struct Case {
    types::Cost base;
    double factor;
    types::Cost want;
  };
  const std::vector<Case> cases{
      {cost({{Res::food, 50}, {Res::timber, 20}}), 0.85, cost({{Res::food, 43}, {Res::timber, 17}})},
      {cost({{Res::food, 50}, {Res::timber, 20}}), 0, cost({})},
      {cost({{Res::metal, 5}, {Res::knowledge, 0.4}}), 0.5, cost({{Res::metal, 3}})},  // 2.5 up, 0.2 out
      {cost({{Res::oil, 10}, {Res::wealth, 0}}), 1, cost({{Res::oil, 10}})},
      {cost({{Res::oil, 10}}), -1, cost({})},
      {cost({{Res::oil, 10}}), NaN, cost({})},
      {cost({{Res::oil, 10}}), INF, cost({{Res::oil, INF}})},
      {cost({}), 3, cost({})},
  };
  // Each case prints its factor when it fails.
  for (const Case& c : cases) EXPECT_EQ(player::scale_cost(c.base, c.factor), c.want) << c.factor;
}

// The unit type of a line at its first age step.
const types::UnitDef& first_of(std::string_view line) {
  return units::UNIT_DEFS().at(units::UNIT_LINES().at(std::string(line)).variants.front());
}

// Matching modifier factors multiply into the table price; the spear modifier does not touch the
// watchman, and adding an all-units factor of 0 empties the price.
TEST(Prices, UnitCost) {
  OwnNation f;
  const types::UnitDef& watchman = first_of("watchman");
  ASSERT_EQ(watchman.cost, cost({{Res::food, 50}, {Res::timber, 20}}));

  EXPECT_EQ(f.p.unit_cost(watchman.id), watchman.cost);
  f.p.mods.unit_cost = {{.filter = of_lines({"watchman"}), .mult = 0.85},
                        {.filter = of_lines({"spear"}), .mult = 3}};
  EXPECT_EQ(f.p.unit_cost(watchman.id), cost({{Res::food, 43}, {Res::timber, 17}}));
  f.p.mods.unit_cost.push_back({.filter = any(), .mult = 0});
  EXPECT_EQ(f.p.unit_cost(watchman.id), cost({}));

  EXPECT_THAT([&] { (void)f.p.unit_cost("x"); }, ThrowsMessage<Fatal>(StrEq("unknown unit x")));
}

// With a stock of {3, 2} the test expects factors 1.8 for nuke and 1.6 for missile, and nothing
// for a non-missile unit.
TEST(Prices, LoadedMissilesRaiseThePriceOfTheirKind) {
  OwnNation f;
  const types::UnitDef& nuke = first_of("nuke");
  const types::UnitDef& missile = first_of("missile");
  const types::UnitDef& watchman = first_of("watchman");
  ASSERT_TRUE(nuke.missile.value_or(false));
  ASSERT_TRUE(missile.missile.value_or(false));

  f.p.missile_stock = {3, 2};
  EXPECT_EQ(f.p.unit_cost(nuke.id), player::scale_cost(nuke.cost, 1.8));
  EXPECT_EQ(f.p.unit_cost(missile.id), player::scale_cost(missile.cost, 1.6));
  EXPECT_EQ(f.p.unit_cost(watchman.id), watchman.cost);
  // The stock factor comes after the modifiers.
  f.p.mods.unit_cost = {{.filter = any(), .mult = 0.5}};
  // The stock factor multiplies the modifier product before a single `scale_cost`, so rounding
  // happens once.
  EXPECT_EQ(f.p.unit_cost(nuke.id), player::scale_cost(nuke.cost, 0.5 * 1.8));
  f.p.missile_stock = {0, 0};
  f.p.mods.unit_cost.clear();
  EXPECT_EQ(f.p.unit_cost(nuke.id), nuke.cost);
}

// Price is base × (1 + growth × owned) × faith factor × matching modifier factors, rounded once.
// Temple owned once: 100 × 1.5 = 150; a traditional faith halves the temple only, giving 75. Farm
// owned 3 times: 100 × 1.3 = 130. All together: 100 × 1.5 × 0.5 × 0.5 = 37.5 gives 38, and 40 ×
// 0.375 = 15.
TEST(Prices, BuildingCost) {
  const types::BuildingDef temple{
      .id = "temple", .cost = cost({{Res::timber, 100}, {Res::wealth, 40}}), .cost_growth = 0.5};
  const types::BuildingDef farm{.id = "farm", .cost = cost({{Res::timber, 100}}), .cost_growth = 0.1};
  using Mods = std::vector<player::BuildingsMod>;
  using Names = std::vector<std::string>;
  struct Case {
    const char* what;
    const char* faith;
    const types::BuildingDef& building;
    double owned;
    Mods mods;
    types::Cost want;
  };
  // A name listed twice in one modifier applies its factor once; an absent list applies to every
  // building, so two such modifiers give 0.25; an empty list applies to none.
  const std::vector<Case> cases{
      {"traditional temple", "traditional", temple, 1, {}, cost({{Res::timber, 75}, {Res::wealth, 30}})},
      {"other faith", "vedic", temple, 1, {}, cost({{Res::timber, 150}, {Res::wealth, 60}})},
      {"traditional, not a temple", "traditional", farm, 0, {}, cost({{Res::timber, 100}})},
      {"growth per owned", "", farm, 3, {}, cost({{Res::timber, 130}})},
      {"named twice counts once", "", farm, 0, {{Names{"farm", "farm"}, 0.5}}, cost({{Res::timber, 50}})},
      {"absent list means all",
       "",
       farm,
       0,
       {{std::nullopt, 0.5}, {std::nullopt, 0.5}},
       cost({{Res::timber, 25}})},
      {"empty list means none", "", farm, 0, {{Names{}, 0.5}}, cost({{Res::timber, 100}})},
      {"another building", "", farm, 0, {{Names{"temple"}, 0.5}}, cost({{Res::timber, 100}})},
      {"all together",
       "traditional",
       temple,
       1,
       {{Names{"temple"}, 0.5}},
       cost({{Res::timber, 38}, {Res::wealth, 15}})},
  };
  // A fresh fixture per case keeps faith and modifiers from carrying over.
  for (const Case& c : cases) {
    OwnNation f;
    // Faith is stored as an interned value, so the text passes through the codec first.
    f.p.faith = core::state::codec::intern(c.faith);
    f.p.mods.building_cost = c.mods;
    EXPECT_EQ(f.p.building_cost(c.building, c.owned), c.want) << c.what;
  }
}

// Research price is base × age pace (only for a technology with a nonzero `to_age`) × research
// inflation × faith factor × factors of modifiers whose category matches or is absent.
TEST(Prices, ResearchCost) {
  const types::TechDef age_tech{.id = "age_2",
                                .category = types::TechCategory::age,
                                .cost = cost({{Res::food, 1000}, {Res::knowledge, 500}}),
                                .to_age = 2};
  types::TechDef plain = age_tech;
  plain.to_age.reset();
  plain.category = types::TechCategory::military;
  types::TechDef zero_age = age_tech;
  zero_age.to_age = 0;
  const types::Cost base = age_tech.cost;
  using Mods = std::vector<player::ResearchMod>;
  struct Case {
    const char* what;
    const char* faith;
    const types::TechDef& tech;
    Mods mods;
    double factor;
  };
  // The faith factors here are 0.92 for confucian and 0.9 for secular; hellenic has none.
  const std::vector<Case> cases{
      {"age technology", "confucian", age_tech, {}, 2 * 1.1 * 0.92},
      {"no pace without an age", "confucian", plain, {}, 1.1 * 0.92},
      {"to_age 0 is no age", "confucian", zero_age, {}, 1.1 * 0.92},
      {"secular", "secular", plain, {}, 1.1 * 0.9},
      {"no faith factor", "hellenic", plain, {}, 1.1},
      {"category matches", "", plain, {{types::TechCategory::military, 0.5}}, 1.1 * 0.5},
      {"every category", "", plain, {{std::nullopt, 0.5}}, 1.1 * 0.5},
      {"other category", "", plain, {{types::TechCategory::civic, 0.5}}, 1.1},
  };
  for (const Case& c : cases) {
    OwnNation f;
    f.p.age_pace = 2;
    f.p.research_inflation = 1.1;
    f.p.faith = core::state::codec::intern(c.faith);
    f.p.mods.research_cost = c.mods;
    // Compared with one `scale_cost` of the whole factor, so the expected figure is rounded once,
    // like the price.
    EXPECT_EQ(f.p.research_cost(c.tech), player::scale_cost(base, c.factor)) << c.what;
  }
  // One figure spelled out: 1000 × 2 × 1.1 × 0.92 = 2024.
  OwnNation f;
  f.p.age_pace = 2;
  f.p.research_inflation = 1.1;
  f.p.faith = core::state::codec::intern("confucian");
  // The knowledge half follows the same way: 500 × 2.024 = 1012.
  EXPECT_EQ(f.p.research_cost(age_tech), cost({{Res::food, 2024}, {Res::knowledge, 1012}}));
}

// Training time is divided by the vedic factor 1.15 for citizens only and by the product of
// matching train-speed factors; the spear modifier affects neither unit here.
TEST(Prices, TrainTime) {
  OwnNation f;
  const types::UnitDef& citizen = first_of("citizen");
  const types::UnitDef& watchman = first_of("watchman");
  EXPECT_EQ(f.p.train_time(citizen.id), citizen.train_time);

  f.p.faith = core::state::codec::intern("vedic");
  EXPECT_EQ(f.p.train_time(citizen.id), citizen.train_time / 1.15);
  EXPECT_EQ(f.p.train_time(watchman.id), watchman.train_time);

  f.p.mods.train_speed = {{.filter = of_lines({"citizen"}), .mult = 2},
                          {.filter = of_lines({"spear"}), .mult = 9}};
  EXPECT_EQ(f.p.train_time(citizen.id), citizen.train_time / (2 * 1.15));
  EXPECT_EQ(f.p.train_time(watchman.id), watchman.train_time);

  EXPECT_THAT([&] { (void)f.p.train_time("x"); }, ThrowsMessage<Fatal>(StrEq("unknown unit x")));
}

// ---------------------------------------------------------------- payment

TEST(Payment, AllOrNothingWithinTheTolerance) {
  struct Case {
    const char* what;
    types::Cost price;
    bool paid;
  };
  const std::vector<Case> cases{
      {"within the tolerance", cost({{Res::food, 100.0000005}}), true},
      {"beyond the tolerance", cost({{Res::food, 100.00001}}), false},
      {"fails only on knowledge", cost({{Res::food, 10}, {Res::knowledge, 1}}), false},
      {"several resources", cost({{Res::food, 10}, {Res::oil, 5}, {Res::wealth, 7}}), true},
      {"nothing", cost({}), true},
      {"NaN never affordable", cost({{Res::food, 10}, {Res::oil, NaN}}), false},
      {"infinite", cost({{Res::oil, INF}}), false},
  };
  for (const Case& c : cases) {
    OwnNation f;
    // Food holds 100 and the resources the cases spend on hold enough, except knowledge, which
    // holds 0.
    f.p.res = {100, 0, 0, 5, 7, 0};
    const player::Bag before = f.p.res;
    EXPECT_EQ(f.p.can_afford(c.price), c.paid) << c.what;
    EXPECT_EQ(f.p.res, before) << c.what;
    EXPECT_EQ(f.p.pay(c.price), c.paid) << c.what;
    // A failed payment must leave every resource exactly as it was.
    if (!c.paid) {
      EXPECT_EQ(f.p.res, before) << c.what;
      continue;
    }
    // A successful payment subtracts each amount exactly, with no rounding.
    for (Res r : types::ALL_RES)
      EXPECT_EQ(f.p.res[types::idx(r)], before[types::idx(r)] - c.price.at(r)) << c.what;
  }

  // The stock may end just below zero; it is not clamped.
  OwnNation f;
  f.p.res = {100, 0, 0, 0, 0, 0};
  ASSERT_TRUE(f.p.pay(cost({{Res::food, 100.0000005}})));
  EXPECT_NEAR(f.p.res[0], -0.0000005, 1e-12);
  EXPECT_LT(f.p.res[0], 0);
}

// Refunds add amount × factor: 30 × 0.5 = 15 timber, making 2 into 17.
TEST(Payment, Refund) {
  OwnNation f;
  f.p.res = {1, 2, 3, 4, 5, 6};
  f.p.refund(cost({{Res::timber, 30}}), 0.5);
  EXPECT_EQ(f.p.res, (player::Bag{1, 17, 3, 4, 5, 6}));
  // Absent amounts stay out even under a factor that 0 would turn into NaN.
  f.p.refund(cost({{Res::food, 2}}), INF);
  EXPECT_EQ(f.p.res, (player::Bag{INF, 17, 3, 4, 5, 6}));
}

// ---------------------------------------------------------------- population cap

TEST(PopulationCap, CampCapOrModifiersUnderTheCeiling) {
  struct Case {
    const char* what;
    std::optional<double> camp_cap;
    double mods_cap;
    double city_pop;
    double ceiling;
    double want;
  };
  const std::vector<Case> cases{
      {"camp cap ignores the modifiers", 20, 500, 40, 300, 20 - 3},
      {"camp cap under the ceiling", 400, 500, 40, 300, 300 - 3},
      {"modifiers and cities", std::nullopt, 50, 30, 300, 80 - 3},
      {"ceiling", std::nullopt, 250, 100, 300, 300 - 3},
      {"NaN cities", std::nullopt, 50, NaN, 300, NaN},
      {"NaN ceiling", std::nullopt, 50, 30, NaN, NaN},
  };
  for (const Case& c : cases) {
    OwnNation f;
    f.p.camp_cap = c.camp_cap;
    f.p.mods.pop_cap = c.mods_cap;
    f.p.city_pop = c.city_pop;
    f.p.pop_ceiling = c.ceiling;
    f.p.cap_penalty = 3;
    // NaN never compares equal, so NaN cases are checked with `isnan`.
    if (std::isnan(c.want)) {
      EXPECT_TRUE(std::isnan(f.p.pop_cap())) << c.what;
    } else {
      EXPECT_EQ(f.p.pop_cap(), c.want) << c.what;
    }
  }
}

}  // namespace

}  // namespace player_stats_test
