/*
 * Tests the tech table built by the techs module. It checks the order and count of ids, the
 * written rows for age advances, library lines, governments and special rows, the oil cost rule,
 * the generated unit upgrade rows, and the rules that block a government choice or an age advance.
 * Most tests read the shared table through TECHS or TECH_DEFS via the tech() helper. The upgrade
 * tests instead build a private TechMap from a small unit fixture, calling add_upgrades and then
 * apply_oil_rule in that order. Failure cases catch data::util::Fatal and compare its exact
 * message text.
 */
#include "data/src/data/techs.hpp"

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/data/table_rows.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/fatal.hpp"

namespace techs_test {

namespace {

namespace techs = data::data::techs;
namespace types = data::data::types;
namespace fx = types::effect;
using namespace data::data::rows;  // resource names and `cost`
using data::map::terrain::MapType;
using types::Effect;
using types::TechDef;
using C = types::TechCategory;
using Ids = data::util::OrderedSet<std::string>;

// Quiet NaN used to show that age lookups give nothing for an age that is not a number.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Looks the id up in TECH_DEFS and throws runtime_error naming the id when it is absent, so a
// missing row fails the test with its id instead of dereferencing end().
const TechDef& tech(std::string_view id) {
  auto it = techs::TECH_DEFS().find(id);
  if (it == techs::TECH_DEFS().end()) throw std::runtime_error("no tech " + std::string(id));
  return it->second;
}

// rfind with start position 0 can only match at the front, so this is a starts-with test used to
// pick out the generated upgrade rows.
bool is_upgrade(std::string_view id) { return id.rfind("upgrade_", 0) == 0; }

// Expected table order: 7 age advances, the four library lines of 7 steps each, 71 upgrade rows,
// 35 written-out rows, then the 6 governments, for 147 in all.
const std::vector<std::string> ALL_IDS{"age_2",
                                       "age_3",
                                       "age_4",
                                       "age_5",
                                       "age_6",
                                       "age_7",
                                       "age_8",
                                       "military_1",
                                       "military_2",
                                       "military_3",
                                       "military_4",
                                       "military_5",
                                       "military_6",
                                       "military_7",
                                       "civic_1",
                                       "civic_2",
                                       "civic_3",
                                       "civic_4",
                                       "civic_5",
                                       "civic_6",
                                       "civic_7",
                                       "commerce_1",
                                       "commerce_2",
                                       "commerce_3",
                                       "commerce_4",
                                       "commerce_5",
                                       "commerce_6",
                                       "commerce_7",
                                       "science_1",
                                       "science_2",
                                       "science_3",
                                       "science_4",
                                       "science_5",
                                       "science_6",
                                       "science_7",
                                       "upgrade_explorer",
                                       "upgrade_commando",
                                       "upgrade_special_forces",
                                       "upgrade_elite_special_forces",
                                       "upgrade_ox_cart",
                                       "upgrade_merchant_wagon",
                                       "upgrade_conestoga",
                                       "upgrade_freight_coach",
                                       "upgrade_motor_lorry",
                                       "upgrade_cargo_truck",
                                       "upgrade_freight_truck",
                                       "upgrade_phalanx",
                                       "upgrade_pikeman",
                                       "upgrade_elite_pikeman",
                                       "upgrade_musketeer",
                                       "upgrade_rifleman",
                                       "upgrade_infantry",
                                       "upgrade_mech_infantry",
                                       "upgrade_heavy_machine_gunner",
                                       "upgrade_assault_gunner",
                                       "upgrade_bazooka",
                                       "upgrade_at_missile",
                                       "upgrade_archer",
                                       "upgrade_crossbowman",
                                       "upgrade_arbalest",
                                       "upgrade_skirmisher",
                                       "upgrade_sharpshooter",
                                       "upgrade_marksman",
                                       "upgrade_sniper",
                                       "upgrade_light_cavalry",
                                       "upgrade_hobilar",
                                       "upgrade_hussar",
                                       "upgrade_lancer",
                                       "upgrade_knight",
                                       "upgrade_cuirassier",
                                       "upgrade_carabinier",
                                       "upgrade_trebuchet",
                                       "upgrade_bombard",
                                       "upgrade_cannon",
                                       "upgrade_field_gun",
                                       "upgrade_artillery",
                                       "upgrade_rocket_artillery",
                                       "upgrade_sam",
                                       "upgrade_tank",
                                       "upgrade_mbt",
                                       "upgrade_galley",
                                       "upgrade_carrack",
                                       "upgrade_frigate",
                                       "upgrade_man_of_war",
                                       "upgrade_ironclad",
                                       "upgrade_dromon",
                                       "upgrade_caravel",
                                       "upgrade_destroyer",
                                       "upgrade_cruiser",
                                       "upgrade_missile_cruiser",
                                       "upgrade_bomb_vessel",
                                       "upgrade_battleship",
                                       "upgrade_advanced_battleship",
                                       "upgrade_fire_ship",
                                       "upgrade_heavy_fireship",
                                       "upgrade_attack_submarine",
                                       "upgrade_fighter",
                                       "upgrade_jet_fighter",
                                       "upgrade_stealth_bomber",
                                       "upgrade_secret_agent",
                                       "upgrade_operative",
                                       "upgrade_gunrunner",
                                       "upgrade_arms_trafficker",
                                       "upgrade_arms_dealer",
                                       "upgrade_cruise_missile",
                                       "upgrade_icbm",
                                       "irrigation",
                                       "crop_rotation",
                                       "mechanized_farming",
                                       "forestry",
                                       "sawmill",
                                       "industrial_logging",
                                       "iron_working",
                                       "blast_furnace",
                                       "steel",
                                       "cracking",
                                       "petrochemicals",
                                       "trade_routes",
                                       "banking_houses",
                                       "stock_exchange",
                                       "scholasticism",
                                       "printing_press",
                                       "mass_education",
                                       "monotheism",
                                       "pilgrimage",
                                       "theocracy",
                                       "masonry",
                                       "ballistics",
                                       "logistics",
                                       "field_surgeons",
                                       "quartermaster_corps",
                                       "field_hospitals",
                                       "shipbuilding",
                                       "navigation",
                                       "drop_tanks",
                                       "aerial_refueling",
                                       "rafts",
                                       "counter_intelligence",
                                       "flak_guns",
                                       "sam_missiles",
                                       "nuclear_weapons",
                                       "despotism",
                                       "republic",
                                       "monarchy",
                                       "democracy",
                                       "socialism",
                                       "capitalism"};

// TECH_IDS must list the keys of TECHS in iteration order, each row's id field must equal its key,
// and the whole sequence must equal ALL_IDS; the 147 check guards the expected list itself.
TEST(TechTable, IdsInTableOrder) {
  ASSERT_EQ(ALL_IDS.size(), 147u);
  const auto& ids = techs::TECH_IDS();
  // ASSERT stops the test on a size mismatch, so ids[i++] in the loop below never indexes past the
  // end.
  ASSERT_EQ(ids.size(), techs::TECHS().size());
  std::size_t i = 0;
  for (const auto& [id, t] : techs::TECHS()) {
    EXPECT_EQ(ids[i++], id);
    EXPECT_EQ(t.id, id);
  }
  EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.end()), ALL_IDS);
}

// Each age_N row is researched at the library in age N-1, costs more each step, takes 10 more
// seconds per age starting at 40, requires only the previous advance, and has no effects or level.
TEST(TechTable, AgeAdvances) {
  struct Row {
    const char* id;
    const char* name;
    double age;
    types::Cost cost;
    double time;
    std::vector<std::string> requires_;
  } rows[] = {
      {"age_2", "Classical Age", 1, cost({{food, 250}, {timber, 200}}), 40, {}},
      {"age_3", "Medieval Age", 2, cost({{food, 450}, {timber, 350}, {knowledge, 100}}), 50, {"age_2"}},
      {"age_4",
       "Gunpowder Age",
       3,
       cost({{food, 700}, {timber, 500}, {wealth, 200}, {knowledge, 250}}),
       60,
       {"age_3"}},
      {"age_5",
       "Enlightenment Age",
       4,
       cost({{food, 1000}, {timber, 700}, {wealth, 400}, {knowledge, 400}}),
       70,
       {"age_4"}},
      {"age_6",
       "Industrial Age",
       5,
       cost({{food, 1400}, {metal, 800}, {wealth, 600}, {knowledge, 600}}),
       80,
       {"age_5"}},
      {"age_7",
       "Modern Age",
       6,
       cost({{food, 1800}, {metal, 1000}, {oil, 400}, {wealth, 800}, {knowledge, 800}}),
       90,
       {"age_6"}},
      {"age_8",
       "Information Age",
       7,
       cost({{food, 2400}, {metal, 1300}, {oil, 800}, {wealth, 1000}, {knowledge, 1100}}),
       100,
       {"age_7"}},
  };
  // SCOPED_TRACE labels every failure inside the loop with the row's id.
  for (const Row& want : rows) {
    SCOPED_TRACE(want.id);
    const TechDef& t = tech(want.id);
    EXPECT_EQ(t.name, want.name);
    EXPECT_EQ(t.category, C::age);
    EXPECT_EQ(t.building, "library");
    EXPECT_EQ(t.age, want.age);
    // to_age is one above the age the row is researched in; for example, age_4 has age 3 and moves
    // the nation to age 4.
    EXPECT_EQ(t.to_age, want.age + 1);
    EXPECT_EQ(t.cost, want.cost);
    EXPECT_EQ(t.time, want.time);
    EXPECT_EQ(t.requires_, want.requires_);
    EXPECT_TRUE(t.effects.empty());
    EXPECT_FALSE(t.level);
  }
  EXPECT_EQ(tech("age_4").description,
            "Advance your nation to the Gunpowder Age, unlocking new units, buildings and technologies.");
}

// Each library line has seven steps named prefix_s, with age and level both s and time 7*s+25 (s=1
// gives 32, s=7 gives 74). Each step after the first requires the step before it.
TEST(TechTable, LibrarySteps) {
  struct Line {
    const char* prefix;
    C category;
    std::vector<std::string> names;
    // Costs are written as they stand before apply_oil_rule adds oil to steps 6 and 7; OilRule
    // checks the oil amounts themselves.
    std::vector<types::Cost> costs;  // before the oil rule
  };
  const std::vector<Line> lines{
      {"military",
       C::military,
       {"Warrior Code", "Conscription", "Standing Army", "Professional Army", "Military Science",
        "Mass Mobilization", "Military-Industrial Complex"},
       {cost({{food, 90}, {timber, 60}}), cost({{food, 180}, {metal, 90}, {knowledge, 50}}),
        cost({{food, 270}, {metal, 180}, {knowledge, 120}}),
        cost({{food, 380}, {metal, 260}, {knowledge, 220}}),
        cost({{food, 500}, {metal, 350}, {knowledge, 330}}),
        cost({{food, 650}, {metal, 450}, {knowledge, 480}}),
        cost({{food, 800}, {metal, 600}, {knowledge, 650}})}},
      {"civic",
       C::civic,
       {"Chiefdom", "Kingdom", "Empire", "Nation-State", "Constitution", "Welfare State", "World Government"},
       {cost({{food, 90}, {timber, 60}}), cost({{food, 180}, {wealth, 90}, {knowledge, 50}}),
        cost({{food, 270}, {wealth, 180}, {knowledge, 120}}),
        cost({{food, 380}, {wealth, 260}, {knowledge, 220}}),
        cost({{food, 500}, {wealth, 350}, {knowledge, 330}}),
        cost({{food, 650}, {wealth, 450}, {knowledge, 480}}),
        cost({{food, 800}, {wealth, 600}, {knowledge, 650}})}},
      {"commerce",
       C::commerce,
       {"Barter", "Coinage", "Guilds", "Mercantilism", "Banking", "Corporations", "Globalization"},
       {cost({{timber, 120}}), cost({{timber, 180}, {wealth, 60}, {knowledge, 50}}),
        cost({{timber, 260}, {wealth, 150}, {knowledge, 120}}),
        cost({{timber, 360}, {wealth, 240}, {knowledge, 220}}),
        cost({{timber, 480}, {wealth, 330}, {knowledge, 330}}),
        cost({{timber, 620}, {wealth, 430}, {knowledge, 480}}),
        cost({{timber, 780}, {wealth, 580}, {knowledge, 650}})}},
      {"science",
       C::science,
       {"Writing", "Mathematics", "Astronomy", "Scientific Method", "Theory of Gravity", "Electricity",
        "Computers"},
       {cost({{food, 80}, {timber, 70}}), cost({{food, 160}, {timber, 100}, {knowledge, 60}}),
        cost({{food, 250}, {wealth, 150}, {knowledge, 150}}),
        cost({{food, 350}, {wealth, 230}, {knowledge, 250}}),
        cost({{food, 460}, {wealth, 320}, {knowledge, 360}}),
        cost({{food, 600}, {wealth, 420}, {knowledge, 500}}),
        cost({{food, 760}, {wealth, 560}, {knowledge, 680}})}},
  };
  for (const Line& line : lines) {
    for (int s = 1; s <= 7; ++s) {
      const std::string id = std::string(line.prefix) + "_" + std::to_string(s);
      SCOPED_TRACE(id);
      const TechDef& t = tech(id);
      EXPECT_EQ(t.name, line.names[s - 1]);
      EXPECT_EQ(t.category, line.category);
      EXPECT_EQ(t.building, "library");
      EXPECT_EQ(t.age, s);
      EXPECT_EQ(t.level, s);
      EXPECT_EQ(t.time, 7 * s + 25);
      // The oil slot is reset on a copy, so the table row stays unchanged and only the written
      // resources are compared.
      types::Cost before_oil = t.cost;
      if (s >= 6) before_oil.slots[types::idx(types::Res::oil)].reset();
      EXPECT_EQ(before_oil, line.costs[s - 1]);
      // The first step of a line is open from the start and names no requirement.
      if (s == 1) {
        EXPECT_TRUE(t.requires_.empty());
      } else {
        EXPECT_EQ(t.requires_,
                  std::vector<std::string>{std::string(line.prefix) + "_" + std::to_string(s - 1)});
      }
    }
  }
}

// Military steps 2 to 5 build their effects up cumulatively, and the descriptions list them in the
// same order as the effects vector. The civic, commerce and science lines repeat the same effects
// at all seven steps.
TEST(TechTable, LibraryEffectsAndTexts) {
  // An empty filter selects every unit, as the UnitFilter selection test shows, so this is a +5%
  // hit point bonus for all units.
  const fx::UnitStat hp5{.filter = {}, .stat = types::UnitStat::hp, .mult = 1.05};
  EXPECT_EQ(tech("military_2").effects, std::vector<Effect>{fx::PopCap{.add = 20}});
  EXPECT_EQ(tech("military_2").description, "+20 population cap.");
  EXPECT_EQ(tech("military_3").effects,
            (std::vector<Effect>{fx::PopCap{.add = 20}, fx::Attrition{.add = 1}}));
  EXPECT_EQ(tech("military_3").description, "+20 population cap, stronger attrition against invaders.");
  EXPECT_EQ(tech("military_4").effects, (std::vector<Effect>{fx::PopCap{.add = 20}, hp5}));
  EXPECT_EQ(tech("military_4").description, "+20 population cap, +5% unit hit points.");
  EXPECT_EQ(tech("military_5").effects,
            (std::vector<Effect>{fx::PopCap{.add = 20}, fx::Attrition{.add = 1}, hp5}));
  EXPECT_EQ(tech("military_5").description,
            "+20 population cap, stronger attrition against invaders, +5% unit hit points.");
  // Effects and texts are compared for every step 1 to 7 of the three non-military lines, so one
  // changed step fails here.
  for (int s = 1; s <= 7; ++s) {
    const std::string n = std::to_string(s);
    EXPECT_EQ(
        tech("civic_" + n).effects,
        (std::vector<Effect>{fx::CityLimit{.add = 1}, fx::Territory{.add = 1}, fx::Taxes{.per_city = 10}}));
    EXPECT_EQ(tech("civic_" + n).description,
              "+1 city limit, +1 territory radius, +10 wealth/min tax per city.");
    EXPECT_EQ(tech("commerce_" + n).effects, std::vector<Effect>{fx::CaravanIncome{.mult = 1.05}});
    EXPECT_EQ(tech("commerce_" + n).description, "+150 commerce cap on all resources, +5% caravan income.");
    EXPECT_EQ(tech("science_" + n).effects,
              (std::vector<Effect>{fx::ResearchCost{.category = std::nullopt, .mult = 0.94},
                                   fx::GatherRate{.resource = types::res_or_all::Res{knowledge}, .mult = 1.1},
                                   fx::BuildSpeed{.mult = 1.05}}));
    EXPECT_EQ(tech("science_" + n).description, "-6% cost of all research, +10% knowledge, +5% build speed.");
  }
}

// Oil amounts after the rule: library steps 6 and 7 and the late economy and government rows gain
// oil, while rows already written with oil keep their own amount.
TEST(TechTable, OilRule) {
  const std::pair<const char*, double> added[] = {
      {"military_6", 190},
      {"military_7", 330},
      {"civic_6", 190},
      {"civic_7", 330},
      {"commerce_6", 185},
      {"commerce_7", 320},
      {"science_6", 180},
      {"science_7", 320},
      {"mechanized_farming", 90},
      {"industrial_logging", 80},
      {"steel", 90},
      {"cracking", 85},
      {"petrochemicals", 160},
      {"stock_exchange", 95},
      {"mass_education", 100},
      {"socialism", 150},
      {"capitalism", 150},
      // Rows that cost oil already keep it.
      {"age_7", 400},
      {"age_8", 800},
      {"field_hospitals", 100},
      {"drop_tanks", 150},
      {"aerial_refueling", 250},
      {"flak_guns", 80},
      {"sam_missiles", 150},
      {"nuclear_weapons", 600},
  };
  // get returns an optional, so comparing it to a number requires the slot to be both present and
  // equal.
  for (const auto& [id, amount] : added) EXPECT_EQ(tech(id).cost.get(types::Res::oil), amount) << id;
  // Below age 6 nothing gains oil; from age 6 every row costs some, at least 25.
  for (const auto& [id, t] : techs::TECHS()) {
    if (t.age < 6) {
      if (id != "age_7" && id != "age_8") {
        // EXPECT_FALSE on the optional requires the oil slot to be absent, not merely zero.
        EXPECT_FALSE(t.cost.get(types::Res::oil)) << id;
      }
    } else {
      // at reads an absent slot as 0, so a row with no oil fails the at-least-25 check.
      EXPECT_GE(t.cost.at(types::Res::oil), 25) << id;
    }
  }
}

// A small unit table in the shape of the real one.
struct UnitFixture {
  data::util::OrderedMap<std::string, types::UnitLine> lines;
  // Units keyed by unit id; add_upgrades looks each variant up here, and an id missing from this
  // map is fatal.
  data::util::OrderedMap<std::string, types::UnitDef> units;

  // Only id, name, age and cost are set; every other UnitDef field keeps its default.
  void unit(const std::string& id, const std::string& name, double age, types::Cost c) {
    units.emplace(id, types::UnitDef{.id = id, .name = name, .age = age, .cost = c});
  }
  void line(types::UnitLine l) { lines.emplace(l.id, std::move(l)); }
};

// Six lines, of which only scout and spear should produce upgrades: supply follows the age,
// patriot is governed, rebel is untrained, and fishing has one variant. The scout units all cost
// 60 food, and each later variant comes in a later age.
UnitFixture scout_fixture() {
  UnitFixture f;
  const auto c60 = cost({{food, 60}});
  f.unit("scout", "Scout", 1, c60);
  f.unit("explorer", "Explorer", 3, c60);
  f.unit("commando", "Commando", 6, c60);
  f.unit("special_forces", "Special Forces", 7, c60);
  f.unit("elite_special_forces", "Elite Special Forces", 8, c60);
  f.unit("wagon", "Wagon", 1, c60);
  f.unit("truck", "Truck", 6, c60);
  f.unit("spearman", "Spearman", 1, cost({{food, 45}}));
  f.unit("pikeman", "Pikeman", 2, cost({{food, 45}, {metal, 61}}));
  f.unit("boat", "Boat", 1, c60);
  f.line({.id = "scout",
          .building = "city",
          .variants = {"scout", "explorer", "commando", "special_forces", "elite_special_forces"}});
  f.line({.id = "supply", .building = "fort", .variants = {"wagon", "truck"}, .age_evolves = true});
  f.line({.id = "patriot", .building = "senate", .variants = {"wagon", "truck"}, .governed = true});
  f.line({.id = "rebel", .building = "fort", .variants = {"wagon", "truck"}, .untrained = true});
  f.line({.id = "spear", .building = "barracks", .variants = {"spearman", "pikeman"}, .age_evolves = false});
  f.line({.id = "fishing", .building = "dock", .variants = {"boat"}});
  return f;
}

// Each variant after a line's first gets a row upgrade_<variant> at that variant's age in the
// line's building. The first upgrade needs nothing and each later one needs the upgrade before it.
// The cost is the variant's cost times 3.5, rounded to a multiple of 5.
TEST(TechTable, UpgradeRule) {
  const UnitFixture f = scout_fixture();
  techs::TechMap map;
  techs::add_upgrades(map, f.lines, f.units);
  // The oil rule runs after the upgrades are added, so commando and the later scout upgrades, at
  // age 6 and above, gain oil, while explorer at age 3 stays oil-free.
  techs::apply_oil_rule(map);
  std::vector<std::string> ids;
  for (const auto& [id, t] : map) ids.push_back(id);
  // Lines that follow the age, come with a government or are never trained,
  // and single-variant lines, get none.
  EXPECT_EQ(ids, (std::vector<std::string>{"upgrade_explorer", "upgrade_commando", "upgrade_special_forces",
                                           "upgrade_elite_special_forces", "upgrade_pikeman"}));
  const TechDef& explorer = map.at("upgrade_explorer");
  EXPECT_EQ(explorer.name, "Upgrade to Explorer");
  EXPECT_EQ(explorer.category, C::upgrade);
  EXPECT_EQ(explorer.building, "city");
  EXPECT_EQ(explorer.age, 3);
  EXPECT_EQ(explorer.time, 30);
  // 60 food × 3.5 = 210, already a multiple of 5, so the food amount is unchanged by rounding.
  EXPECT_EQ(explorer.cost, cost({{food, 210}}));
  EXPECT_TRUE(explorer.requires_.empty());
  EXPECT_EQ(explorer.line, "scout");
  EXPECT_EQ(explorer.to_variant, "explorer");
  EXPECT_EQ(explorer.description, "Upgrade all Scouts to Explorers.");
  // Commando's only requirement is the previous upgrade in the line, which builds a chain
  // explorer, commando, special forces, elite special forces.
  EXPECT_EQ(map.at("upgrade_commando").requires_, std::vector<std::string>{"upgrade_explorer"});
  // 210 × 0.12 / 5 = 5.04, rounded 5, times 5.
  EXPECT_EQ(map.at("upgrade_commando").cost, cost({{food, 210}, {oil, 25}}));
  EXPECT_EQ(map.at("upgrade_special_forces").cost, cost({{food, 210}, {oil, 35}}));
  EXPECT_EQ(map.at("upgrade_elite_special_forces").cost, cost({{food, 210}, {oil, 40}}));
  // 45 × 3.5 / 5 = 31.5 rounds up to 32; 61 × 3.5 / 5 = 42.7 rounds to 43.
  EXPECT_EQ(map.at("upgrade_pikeman").cost, cost({{food, 160}, {metal, 215}}));
}

// The real table must give the scout line the same upgrade rows as the fixture. Every upgrade_ row
// must have category upgrade, an id rebuilt from its to_variant, and a line outside the excluded
// set. There are 71 upgrade rows in all.
TEST(TechTable, UpgradesOfTheUnitTables) {
  EXPECT_EQ(tech("upgrade_explorer").cost, cost({{food, 210}}));
  EXPECT_EQ(tech("upgrade_explorer").age, 3);
  EXPECT_TRUE(tech("upgrade_explorer").requires_.empty());
  EXPECT_EQ(tech("upgrade_commando").cost, cost({{food, 210}, {oil, 25}}));
  EXPECT_EQ(tech("upgrade_commando").requires_, std::vector<std::string>{"upgrade_explorer"});
  EXPECT_EQ(tech("upgrade_elite_special_forces").cost, cost({{food, 210}, {oil, 40}}));
  std::size_t upgrades = 0;
  for (const auto& [id, t] : techs::TECHS()) {
    if (!is_upgrade(id)) continue;
    ++upgrades;
    EXPECT_EQ(t.category, C::upgrade) << id;
    // Dereferencing to_variant relies on every upgrade row having one set.
    EXPECT_EQ(id, techs::upgrade_tech_id(*t.to_variant));
    for (const char* none : {"supply", "rebel", "patriot", "prisoner_transport", "watchman"}) {
      EXPECT_NE(t.line, none) << id;
    }
  }
  EXPECT_EQ(upgrades, 71u);
}

// A line that lists a variant absent from the unit map makes add_upgrades throw Fatal naming that
// unit.
TEST(TechTable, UpgradeOfAnUnknownVariantIsFatal) {
  UnitFixture f = scout_fixture();
  f.lines.at("scout").variants.push_back("ghost");
  techs::TechMap map;
  try {
    // Reaching FAIL means the call returned without throwing; FAIL ends the test at once.
    techs::add_upgrades(map, f.lines, f.units);
    FAIL() << "accepted";
  } catch (const data::util::Fatal& e) {
    EXPECT_STREQ(e.what(), "unknown unit ghost");
  }
}

// add rejects a second row with an id already in the map before it checks the building. It also
// rejects a building it does not know. The map keeps only the first row.
TEST(TechTable, AddRefusesDuplicatesAndUnknownBuildings) {
  techs::TechMap map;
  // Seeds the map with tech x on granary, a building add accepts, so the cases below hit the
  // duplicate check.
  techs::add(map, techs::econ("x", "X", C::economy, 2, 30, "granary", {}, {}, {}, "."));
  struct Case {
    TechDef row;
    const char* text;
  } cases[] = {
      {techs::econ("x", "X", C::economy, 2, 30, "granary", {}, {}, {}, "."), "Duplicate tech x"},
      // The duplicate test comes first.
      {techs::econ("x", "X", C::economy, 2, 30, "castle", {}, {}, {}, "."), "Duplicate tech x"},
      {techs::econ("y", "Y", C::economy, 2, 30, "castle", {}, {}, {}, "."),
       "Tech y on unknown building castle"},
      // The extra building rows research nothing.
      {techs::econ("z", "Z", C::economy, 2, 30, "rebel_hq", {}, {}, {}, "."),
       "Tech z on unknown building rebel_hq"},
  };
  for (const auto& c : cases) {
    try {
      techs::add(map, c.row);
      // ADD_FAILURE marks the failure but lets the loop go on, whereas FAIL would return from the
      // test and skip the remaining cases.
      ADD_FAILURE() << c.text;
    } catch (const data::util::Fatal& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
  // None of the rejected rows was inserted, so only the seeded x remains.
  EXPECT_EQ(map.size(), 1u);
}

// Three pairs of mutually exclusive governments at the senate, at levels 1 to 3 and ages 2, 4 and
// 6, with times 27, 47 and 67. Each later pair needs either member of the previous pair through
// requires_any, never through requires_. Each names its patriot, and only capitalism carries a
// grant.
TEST(TechTable, Governments) {
  struct Row {
    const char* id;
    double level, age, time;
    std::optional<std::vector<std::string>> requires_any;
    std::vector<std::string> excludes;
    const char* patriot;
  } rows[] = {
      {"despotism", 1, 2, 27, std::nullopt, {"republic"}, "despot"},
      {"republic", 1, 2, 27, std::nullopt, {"despotism"}, "senator"},
      {"monarchy", 2, 4, 47, std::vector<std::string>{"despotism", "republic"}, {"democracy"}, "monarch"},
      {"democracy", 2, 4, 47, std::vector<std::string>{"despotism", "republic"}, {"monarchy"}, "president"},
      {"socialism", 3, 6, 67, std::vector<std::string>{"monarchy", "democracy"}, {"capitalism"}, "comrade"},
      {"capitalism", 3, 6, 67, std::vector<std::string>{"monarchy", "democracy"}, {"socialism"}, "ceo"},
  };
  for (const Row& want : rows) {
    SCOPED_TRACE(want.id);
    const TechDef& t = tech(want.id);
    EXPECT_EQ(t.category, C::government);
    EXPECT_EQ(t.building, "senate");
    EXPECT_EQ(t.level, want.level);
    EXPECT_EQ(t.age, want.age);
    EXPECT_EQ(t.time, want.time);
    EXPECT_TRUE(t.requires_.empty());
    EXPECT_EQ(t.requires_any, want.requires_any);
    EXPECT_EQ(t.excludes, want.excludes);
    EXPECT_EQ(t.patriot, want.patriot);
    // has_value must be true for capitalism and false for each of the other five governments.
    EXPECT_EQ(t.grant.has_value(), want.id == std::string("capitalism"));
  }
  EXPECT_EQ(tech("capitalism").grant, cost({{oil, 500}}));
  EXPECT_EQ(tech("capitalism").effects,
            (std::vector<Effect>{fx::Income{.resource = types::Res::oil, .per_min = 200}}));
  EXPECT_EQ(tech("monarchy").cost, cost({{wealth, 250}, {knowledge, 200}}));
  // Monarchy's second effect speeds training at the stable by a factor of 4/3.
  EXPECT_EQ(tech("monarchy").effects[1],
            Effect(fx::TrainSpeed{.filter = {.building = std::vector<std::string>{"stable"}},
                                  .mult = 1.3333333333333333}));
  EXPECT_EQ(tech("democracy").effects.size(), 4u);
}

// rafts moves to age 1 on world maps through tech_age and stays at its own age 2 on continental
// maps, while irrigation keeps age 2 even on a world map. flak_guns and sam_missiles form a
// two-step building conversion chain.
TEST(TechTable, SpecialRows) {
  const TechDef& rafts = tech("rafts");
  EXPECT_EQ(rafts.name, "Transports");
  EXPECT_EQ(rafts.building, "dock");
  EXPECT_EQ(rafts.age, 2);
  EXPECT_EQ(techs::tech_age(rafts, MapType::world), 1);
  EXPECT_EQ(techs::tech_age(rafts, MapType::continental), 2);
  EXPECT_EQ(techs::tech_age(tech("irrigation"), MapType::world), 2);
  EXPECT_EQ(tech("flak_guns").convert, (types::Convert{.from = "aa_nest", .to = "flak_battery"}));
  EXPECT_EQ(tech("flak_guns").building, "aa_nest");
  EXPECT_EQ(tech("sam_missiles").convert, (types::Convert{.from = "flak_battery", .to = "sam_site"}));
  EXPECT_EQ(tech("sam_missiles").requires_, std::vector<std::string>{"flak_guns"});
  EXPECT_EQ(tech("nuclear_weapons").category, C::military);
  EXPECT_EQ(tech("counter_intelligence").name, "Counter-intelligence");
  // Categories other than economy among the written-out rows.
  for (const char* id : {"monotheism", "pilgrimage", "theocracy"}) EXPECT_EQ(tech(id).category, C::religion);
  for (const char* id : {"field_surgeons", "quartermaster_corps", "field_hospitals"}) {
    EXPECT_EQ(tech(id).category, C::military);
  }
  EXPECT_EQ(techs::econ_list().size(), 30u);
  // econ_list rows use none of the optional fields of the other categories, and each has at most
  // one requirement.
  for (const TechDef& t : techs::econ_list()) {
    EXPECT_FALSE(t.level || t.age_on || t.line || t.to_variant || t.to_age || t.convert || t.requires_any ||
                 t.excludes || t.patriot || t.grant)
        << t.id;
    EXPECT_LE(t.requires_.size(), 1u);
    // tech() throws for an unknown id, so this also checks that each requirement names a real row
    // in the same building.
    for (const std::string& r : t.requires_) EXPECT_EQ(tech(r).building, t.building) << t.id;
  }
}

// display_name gives a row's name, or the id itself when no row has that id.
TEST(TechTable, UpgradeTechIdAndDisplayNames) {
  EXPECT_EQ(techs::upgrade_tech_id("explorer"), "upgrade_explorer");
  EXPECT_EQ(techs::display_name("republic"), "Republic");
  EXPECT_EQ(techs::display_name("no_such_tech"), "no_such_tech");
}

// choice_blocker returns nullopt when the choice is open, otherwise the reason text. An exclusion
// blocks whether the excluded tech is researched or only in progress, and it is checked before
// requires_any. requires_any is met only by a researched tech, not by one in progress.
TEST(ChoiceRules, ChoiceBlocker) {
  struct Case {
    const char* tech;
    std::vector<std::string> researched, in_progress;
    std::optional<std::string> want;
  } cases[] = {
      {"despotism", {"republic"}, {}, "Your nation chose Republic"},
      {"despotism", {}, {"republic"}, "Your nation chose Republic"},
      {"despotism", {}, {}, std::nullopt},
      // The exclusion comes before the requirement.
      {"monarchy", {}, {"democracy"}, "Your nation chose Democracy"},
      {"monarchy", {}, {}, "\tRequires Despotism or Republic"},
      {"monarchy", {}, {"republic"}, "\tRequires Despotism or Republic"},
      {"monarchy", {"republic"}, {}, std::nullopt},
      {"socialism", {"despotism"}, {}, "\tRequires Monarchy or Democracy"},
      {"irrigation", {"republic", "democracy"}, {"capitalism"}, std::nullopt},
  };
  for (const auto& c : cases) {
    // researched is an ordered set while in_progress is an unordered_set, and the call below also
    // passes Ids for both, so choice_blocker accepts either set type for the in-progress argument.
    const Ids researched(c.researched.begin(), c.researched.end());
    const std::unordered_set<std::string> in_progress(c.in_progress.begin(), c.in_progress.end());
    EXPECT_EQ(techs::choice_blocker(tech(c.tech), researched, in_progress), c.want) << c.tech;
  }
  // A missing name shows the id.
  TechDef odd = tech("monarchy");
  odd.requires_any = std::vector<std::string>{"despotism", "tribalism"};
  EXPECT_EQ(techs::choice_blocker(odd, Ids{}, Ids{}), "\tRequires Despotism or tribalism");
}

// The four library ids for a given age, in military, civic, commerce, science order, for ages from
// 1 through 7. Both ends are included, as 0.99 and 7.01 show. A fractional age inside the range is
// formatted into ids the table does not have, while out-of-range ages and NaN give an empty list.
TEST(ChoiceRules, LibraryTechsOfAge) {
  using V = std::vector<std::string>;
  EXPECT_EQ(techs::library_techs_of_age(1), (V{"military_1", "civic_1", "commerce_1", "science_1"}));
  EXPECT_EQ(techs::library_techs_of_age(7), (V{"military_7", "civic_7", "commerce_7", "science_7"}));
  EXPECT_EQ(techs::library_techs_of_age(2.5),
            (V{"military_2.5", "civic_2.5", "commerce_2.5", "science_2.5"}));
  for (double age : {0.0, 0.99, 7.01, 8.0, -1.0, NaN})
    EXPECT_TRUE(techs::library_techs_of_age(age).empty()) << age;
}

// Lists the library steps of the current age not yet researched, by display name in line order,
// joined with commas and a final "and". It gives nullopt when all four are researched, at age 8
// where no library steps exist, and for NaN.
TEST(ChoiceRules, AgeAdvanceBlocker) {
  struct Case {
    double age;
    std::vector<std::string> researched;
    std::optional<std::string> want;
  } cases[] = {
      {1, {"military_1", "civic_1"}, "\tRequires Barter and Writing"},
      {1, {}, "\tRequires Warrior Code, Chiefdom, Barter and Writing"},
      {1, {"military_1", "civic_1", "commerce_1"}, "\tRequires Writing"},
      {1, {"military_1", "civic_1", "commerce_1", "science_1"}, std::nullopt},
      {3, {"civic_3"}, "\tRequires Standing Army, Guilds and Astronomy"},
      {8, {}, std::nullopt},
      {NaN, {}, std::nullopt},
      // A non-integral age names ids the table lacks.
      {2.5, {"civic_2.5", "commerce_2.5"}, "\tRequires military_2.5 and science_2.5"},
  };
  for (const auto& c : cases) {
    const Ids researched(c.researched.begin(), c.researched.end());
    EXPECT_EQ(techs::age_advance_blocker(researched, c.age), c.want) << c.age;
    // Each case runs again with a std::set to show that the result does not depend on the set type
    // or its order.
    const std::set<std::string> sorted(c.researched.begin(), c.researched.end());
    EXPECT_EQ(techs::age_advance_blocker(sorted, c.age), c.want) << c.age;
  }
}

}  // namespace

}  // namespace techs_test
