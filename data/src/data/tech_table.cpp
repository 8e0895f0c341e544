// The written-out part of the technology tree (library lines, economy list,
// special technologies, governments) and the build of the whole table.

#include <cmath>
#include <utility>

#include "data/src/data/ages.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/dsl.hpp"
#include "data/src/data/table_rows.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/data/units.hpp"

namespace data::data::techs {

namespace {

using namespace ::data::data::rows;  // resource names and `cost`
using types::Effect;
using types::TechDef;
using C = types::TechCategory;
namespace fx = types::effect;
namespace roa = types::res_or_all;

// Wraps one resource in the resource-or-all variant. `mult` is the factor on that resource's
// gathering.
fx::GatherRate gather(types::Res r, double mult) { return {.resource = roa::Res{r}, .mult = mult}; }

// `s` is the step, 1 to 7. Odd steps add attrition, and steps from 4 add 5% hit points. Step 5
// gives pop cap, attrition and hit points, while step 2 gives only the pop cap.
std::vector<Effect> military_effects(double s) {
  std::vector<Effect> e{fx::PopCap{.add = 20}};
  if (std::fmod(s, 2) == 1) e.push_back(fx::Attrition{.add = 1});
  if (s >= 4) e.push_back(fx::UnitStat{.filter = {}, .stat = types::UnitStat::hp, .mult = 1.05});
  return e;
}

// Must stay in step with `military_effects`. Step 3 yields "+20 population cap, stronger attrition
// against invaders.", and step 4 yields "+20 population cap, +5% unit hit points.".
std::string military_description(double s) {
  return std::string("+20 population cap") +
         (std::fmod(s, 2) == 1 ? ", stronger attrition against invaders" : "") +
         (s >= 4 ? ", +5% unit hit points" : "") + ".";
}

// Each line gives seven names and seven costs, read by `add_library_lines` at index step − 1 for
// steps 1 to 7. Its effect and description functions receive the step.
std::array<LibLine, 4> build_lib_lines() {
  return {{
      {.category = C::military,
       .names = {"Warrior Code", "Conscription", "Standing Army", "Professional Army", "Military Science",
                 "Mass Mobilization", "Military-Industrial Complex"},
       .costs = {cost({{food, 90}, {timber, 60}}), cost({{food, 180}, {metal, 90}, {knowledge, 50}}),
                 cost({{food, 270}, {metal, 180}, {knowledge, 120}}),
                 cost({{food, 380}, {metal, 260}, {knowledge, 220}}),
                 cost({{food, 500}, {metal, 350}, {knowledge, 330}}),
                 cost({{food, 650}, {metal, 450}, {knowledge, 480}}),
                 cost({{food, 800}, {metal, 600}, {knowledge, 650}})},
       .effects = military_effects,
       .description = military_description},
      {.category = C::civic,
       .names = {"Chiefdom", "Kingdom", "Empire", "Nation-State", "Constitution", "Welfare State",
                 "World Government"},
       .costs = {cost({{food, 90}, {timber, 60}}), cost({{food, 180}, {wealth, 90}, {knowledge, 50}}),
                 cost({{food, 270}, {wealth, 180}, {knowledge, 120}}),
                 cost({{food, 380}, {wealth, 260}, {knowledge, 220}}),
                 cost({{food, 500}, {wealth, 350}, {knowledge, 330}}),
                 cost({{food, 650}, {wealth, 450}, {knowledge, 480}}),
                 cost({{food, 800}, {wealth, 600}, {knowledge, 650}})},
       .effects =
           [](double) {
             // The civic line ignores the step and gives the same three effects at every level.
             return std::vector<Effect>{fx::CityLimit{.add = 1}, fx::Territory{.add = 1},
                                        fx::Taxes{.per_city = 10}};
           },
       .description =
           [](double) {
             // Text only. Any change to the civic effects above must be matched here by hand.
             return std::string("+1 city limit, +1 territory radius, +10 wealth/min tax per city.");
           }},
      // The commerce cap of 150 a step is derived from the highest commerce
      // level a player owns, not carried as an effect.
      {.category = C::commerce,
       .names = {"Barter", "Coinage", "Guilds", "Mercantilism", "Banking", "Corporations", "Globalization"},
       .costs = {cost({{timber, 120}}), cost({{timber, 180}, {wealth, 60}, {knowledge, 50}}),
                 cost({{timber, 260}, {wealth, 150}, {knowledge, 120}}),
                 cost({{timber, 360}, {wealth, 240}, {knowledge, 220}}),
                 cost({{timber, 480}, {wealth, 330}, {knowledge, 330}}),
                 cost({{timber, 620}, {wealth, 430}, {knowledge, 480}}),
                 cost({{timber, 780}, {wealth, 580}, {knowledge, 650}})},
       .effects = [](double) { return std::vector<Effect>{fx::CaravanIncome{.mult = 1.05}}; },
       .description =
           [](double) { return std::string("+150 commerce cap on all resources, +5% caravan income."); }},
      {.category = C::science,
       .names = {"Writing", "Mathematics", "Astronomy", "Scientific Method", "Theory of Gravity",
                 "Electricity", "Computers"},
       .costs = {cost({{food, 80}, {timber, 70}}), cost({{food, 160}, {timber, 100}, {knowledge, 60}}),
                 cost({{food, 250}, {wealth, 150}, {knowledge, 150}}),
                 cost({{food, 350}, {wealth, 230}, {knowledge, 250}}),
                 cost({{food, 460}, {wealth, 320}, {knowledge, 360}}),
                 cost({{food, 600}, {wealth, 420}, {knowledge, 500}}),
                 cost({{food, 760}, {wealth, 560}, {knowledge, 680}})},
       .effects =
           [](double) {
             // The same three effects at every step. A research-cost entry with no category is the
             // one the description calls all research.
             return std::vector<Effect>{fx::ResearchCost{.category = std::nullopt, .mult = 0.94},
                                        gather(knowledge, 1.1), fx::BuildSpeed{.mult = 1.05}};
           },
       .description =
           [](double) { return std::string("-6% cost of all research, +10% knowledge, +5% build speed."); }},
  }};
}

// Shared by the three supply technologies below; it raises hit points of units in the "supply"
// line by 15%.
fx::UnitStat supply_hp() {
  return {.filter = dsl::fl_line({"supply"}), .stat = types::UnitStat::hp, .mult = 1.15};
}

// Arguments to `econ` are, in order: id, name, category, age, time, building, cost, prerequisites,
// effects and description. The list holds 30 entries, matching the reserve. Each prerequisite is
// an earlier entry on the same building.
std::vector<TechDef> build_econ_list() {
  using E = std::vector<Effect>;
  // Named with a trailing underscore because `econ` is the row-building function called below, and
  // a local of that name would hide it.
  const C econ_ = C::economy;
  const C religion = C::religion;
  const C military = C::military;
  std::vector<TechDef> v;
  v.reserve(30);
  v.push_back(econ("irrigation", "Irrigation", econ_, 2, 30, "granary", cost({{food, 100}, {timber, 100}}),
                   {}, E{gather(food, 1.1)}, "+10% food."));
  v.push_back(econ("crop_rotation", "Crop Rotation", econ_, 4, 40, "granary",
                   cost({{food, 250}, {wealth, 150}}), {"irrigation"}, E{gather(food, 1.1)}, "+10% food."));
  v.push_back(econ("mechanized_farming", "Mechanized Farming", econ_, 6, 50, "granary",
                   cost({{food, 500}, {metal, 250}}), {"crop_rotation"}, E{gather(food, 1.15)},
                   "+15% food."));
  v.push_back(econ("forestry", "Forestry", econ_, 2, 30, "lumber_mill", cost({{food, 100}, {timber, 100}}),
                   {}, E{gather(timber, 1.1)}, "+10% timber."));
  v.push_back(econ("sawmill", "Sawmill", econ_, 4, 40, "lumber_mill", cost({{food, 200}, {wealth, 150}}),
                   {"forestry"}, E{gather(timber, 1.1)}, "+10% timber."));
  v.push_back(econ("industrial_logging", "Industrial Logging", econ_, 6, 50, "lumber_mill",
                   cost({{food, 400}, {metal, 250}}), {"sawmill"}, E{gather(timber, 1.15)}, "+15% timber."));
  v.push_back(econ("iron_working", "Iron Working", econ_, 3, 35, "smelter",
                   cost({{food, 150}, {timber, 150}}), {}, E{gather(metal, 1.1)}, "+10% metal."));
  v.push_back(econ("blast_furnace", "Blast Furnace", econ_, 5, 45, "smelter",
                   cost({{food, 300}, {wealth, 200}}), {"iron_working"}, E{gather(metal, 1.1)},
                   "+10% metal."));
  v.push_back(econ("steel", "Steel", econ_, 6, 50, "smelter", cost({{food, 450}, {wealth, 300}}),
                   {"blast_furnace"}, E{gather(metal, 1.15)}, "+15% metal."));
  // Age 6 and no oil in its cost, so `apply_oil_rule` later adds oil. Its total is 400 + 300 =
  // 700, and round(0.12 × 700 / 5) × 5 = round(16.8) × 5 = 85 oil.
  v.push_back(econ("cracking", "Cracking", econ_, 6, 45, "refinery", cost({{food, 400}, {metal, 300}}), {},
                   E{gather(oil, 1.15)}, "+15% oil."));
  v.push_back(econ("petrochemicals", "Petrochemicals", econ_, 7, 55, "refinery",
                   cost({{food, 600}, {metal, 400}}), {"cracking"}, E{gather(oil, 1.15)}, "+15% oil."));
  v.push_back(econ("trade_routes", "Trade Routes", econ_, 2, 30, "market", cost({{food, 120}, {timber, 120}}),
                   {}, E{fx::CaravanIncome{.mult = 1.2}}, "+20% caravan income."));
  v.push_back(econ("banking_houses", "Banking Houses", econ_, 4, 40, "market",
                   cost({{food, 250}, {timber, 250}}), {"trade_routes"}, E{gather(wealth, 1.1)},
                   "+10% wealth."));
  v.push_back(econ("stock_exchange", "Stock Exchange", econ_, 6, 50, "market",
                   cost({{food, 500}, {metal, 300}}), {"banking_houses"}, E{gather(wealth, 1.15)},
                   "+15% wealth."));
  v.push_back(econ("scholasticism", "Scholasticism", econ_, 3, 35, "university",
                   cost({{food, 150}, {wealth, 100}}), {}, E{gather(knowledge, 1.1)}, "+10% knowledge."));
  v.push_back(econ("printing_press", "Printing Press", econ_, 4, 40, "university",
                   cost({{food, 250}, {wealth, 200}}), {"scholasticism"}, E{gather(knowledge, 1.1)},
                   "+10% knowledge."));
  v.push_back(econ("mass_education", "Mass Education", econ_, 6, 50, "university",
                   cost({{food, 500}, {wealth, 350}}), {"printing_press"}, E{gather(knowledge, 1.15)},
                   "+15% knowledge."));
  v.push_back(econ("monotheism", "Monotheism", religion, 2, 35, "temple", cost({{food, 150}, {wealth, 100}}),
                   {}, E{fx::Territory{.add = 1}, fx::Attrition{.add = 1}},
                   "+1 territory radius, stronger attrition."));
  v.push_back(econ("pilgrimage", "Pilgrimage", religion, 3, 40, "temple", cost({{food, 250}, {wealth, 200}}),
                   {"monotheism"},
                   E{fx::Taxes{.per_city = 10}, fx::BuildingHp{.buildings = std::nullopt, .mult = 1.1}},
                   "+10 wealth/min per city, +10% building hit points."));
  v.push_back(econ("theocracy", "Theocracy", religion, 5, 45, "temple", cost({{food, 400}, {wealth, 350}}),
                   {"pilgrimage"}, E{fx::Territory{.add = 2}}, "+2 territory radius."));
  v.push_back(econ("masonry", "Masonry", econ_, 2, 35, "fort", cost({{timber, 150}, {metal, 100}}), {},
                   E{fx::BuildingHp{.buildings = std::nullopt, .mult = 1.15}},
                   "+15% hit points for all buildings."));
  v.push_back(econ("ballistics", "Ballistics", econ_, 4, 45, "fort", cost({{timber, 250}, {metal, 250}}),
                   {"masonry"}, E{fx::BuildingAttack{.mult = 1.3}},
                   "+30% attack for cities, forts and towers."));
  v.push_back(econ("logistics", "Logistics", econ_, 5, 45, "fort", cost({{food, 300}, {metal, 300}}),
                   {"ballistics"},
                   E{fx::UnitStat{.filter = {}, .stat = types::UnitStat::speed, .mult = 1.08}},
                   "+8% speed for all units."));
  v.push_back(econ("field_surgeons", "Field Surgeons", military, 3, 35, "fort",
                   cost({{food, 200}, {wealth, 120}}), {},
                   E{fx::Supply{.radius = 2, .heal = 0.01}, supply_hp()},
                   "Supply wagons reach 2 tiles farther, heal 50% faster and have 15% more hit points."));
  v.push_back(econ("quartermaster_corps", "Quartermaster Corps", military, 5, 45, "fort",
                   cost({{food, 350}, {wealth, 250}}), {"field_surgeons"},
                   E{fx::Supply{.radius = 2, .heal = 0.01}, supply_hp()},
                   "Supply wagons reach 2 tiles farther, heal faster still and have 15% more hit points."));
  // Already costs oil, so the oil rule leaves this row alone. The same holds for both airport
  // rows.
  v.push_back(econ("field_hospitals", "Field Hospitals", military, 7, 55, "fort",
                   cost({{food, 500}, {oil, 100}, {wealth, 400}}), {"quartermaster_corps"},
                   E{fx::Supply{.radius = 2, .heal = 0.01}, supply_hp()},
                   "Supply wagons reach 2 tiles farther, heal faster still and have 15% more hit points."));
  v.push_back(econ(
      "shipbuilding", "Shipbuilding", econ_, 2, 30, "dock", cost({{food, 100}, {timber, 150}}), {},
      E{fx::UnitStat{.filter = {.domain = types::Domain::sea}, .stat = types::UnitStat::hp, .mult = 1.15},
        gather(food, 1.05)},
      "+15% ship hit points, +5% food."));
  v.push_back(econ(
      "navigation", "Navigation", econ_, 4, 40, "dock", cost({{food, 250}, {wealth, 200}}), {"shipbuilding"},
      E{fx::UnitStat{.filter = {.domain = types::Domain::sea}, .stat = types::UnitStat::speed, .mult = 1.15},
        fx::UnitStat{.filter = {.domain = types::Domain::sea}, .stat = types::UnitStat::range, .add = 1}},
      "+15% ship speed, +1 ship range."));
  // The domain filter restricts these fuel factors to air units.
  v.push_back(econ(
      "drop_tanks", "Drop Tanks", econ_, 7, 40, "airport", cost({{metal, 250}, {oil, 150}}), {},
      E{fx::UnitStat{.filter = {.domain = types::Domain::air}, .stat = types::UnitStat::fuel, .mult = 1.25}},
      "Aircraft carry 25% more fuel, so they fly 25% farther."));
  v.push_back(econ(
      "aerial_refueling", "Aerial Refueling", econ_, 8, 50, "airport", cost({{metal, 400}, {oil, 250}}),
      {"drop_tanks"},
      E{fx::UnitStat{.filter = {.domain = types::Domain::air}, .stat = types::UnitStat::fuel, .mult = 1.25}},
      "Another 25% fuel for all aircraft."));
  return v;
}

// These rows are written field by field, so every field not named keeps the `TechDef` default.
std::vector<TechDef> special_rows() {
  std::vector<TechDef> v;
  v.reserve(5);
  // Beside its age of 2, this row carries the pair (world map type, 1) in `age_on`.
  v.push_back({.id = "rafts",
               .name = "Transports",
               .category = C::economy,
               .building = "dock",
               .age = 2,
               .age_on = std::vector<std::pair<terrain::MapType, double>>{{terrain::MapType::world, 1}},
               .cost = cost({{food, 100}, {timber, 100}}),
               .time = 25,
               .description =
                   "Land units can cross water: order a unit onto the water and it boards a transport (a "
                   "galley, then a barge, a steamer and a landing craft as the ages pass); back on land "
                   "it is itself again. Transports are fragile."});
  v.push_back({.id = "counter_intelligence",
               .name = "Counter-intelligence",
               .category = C::economy,
               .building = "senate",
               .age = 4,
               .cost = cost({{food, 200}, {wealth, 200}, {knowledge, 150}}),
               .time = 40,
               .description =
                   "Foreign agents in your land (merchants stirring up discontent, money for dissidents, "
                   "smuggled arms, lies) are caught far more often, and your own abroad are harder to "
                   "catch."});
  // `convert` turns buildings of the `from` id into the `to` id. "flak_battery" must exist among
  // the base buildings, or `add` stops at the SAM row that sits on it.
  v.push_back({.id = "flak_guns",
               .name = "Flak Guns",
               .category = C::economy,
               .building = "aa_nest",
               .age = 7,
               .cost = cost({{metal, 200}, {oil, 80}}),
               .time = 35,
               .convert = types::Convert{.from = "aa_nest", .to = "flak_battery"},
               .description =
                   "Upgrades every Machine Gun Nest to a Flak Battery: heavy guns whose bursts hit all "
                   "aircraft near the blast."});
  v.push_back({.id = "sam_missiles",
               .name = "SAM Missiles",
               .category = C::economy,
               .building = "flak_battery",
               .age = 8,
               .cost = cost({{metal, 300}, {oil, 150}}),
               .time = 45,
               .requires_ = {"flak_guns"},
               .convert = types::Convert{.from = "flak_battery", .to = "sam_site"},
               .description = "Upgrades every Flak Battery to a SAM Site: long-range guided missiles."});
  // Age 7, but already costs oil, so the oil rule skips it.
  v.push_back({.id = "nuclear_weapons",
               .name = "Nuclear Weapons",
               .category = C::military,
               .building = "missile_silo",
               .age = 7,
               .cost = cost({{oil, 600}, {wealth, 400}, {knowledge, 600}}),
               .time = 60,
               .description =
                   "Missile Silos can build nuclear missiles. Every one launched brings the Armageddon "
                   "Clock closer to midnight (when it strikes, every nation loses) and puts your nation "
                   "under a market embargo."});
  return v;
}

// The tier passed for each government must match its pair in `GOVERNMENT_TIERS`, because
// `government` builds exclusions and prerequisites from that table. Ages 2, 4 and 6 go with tiers
// 1, 2 and 3.
void add_governments(TechMap& map) {
  using E = std::vector<Effect>;
  const auto stable = dsl::fl_building({"stable"});
  const auto heavy = dsl::fl_building({"factory", "dock", "airport"});
  government(
      map, "despotism", "Despotism", 1, 2, 27, cost({{food, 70}, {wealth, 70}}), "despot",
      E{fx::ResearchCost{.category = C::military, .mult = 0.85},
        fx::UnitCost{.filter = dsl::fl_building({"barracks"}), .mult = 0.85}},
      "Totalitarian. Military research and Barracks units 15% cheaper. Your Patriot is The Despot, who "
      "supplies the armies he leads.",
      std::nullopt);
  government(
      map, "republic", "Republic", 1, 2, 27, cost({{food, 70}, {metal, 70}}), "senator",
      E{fx::CommerceCap{.add = 50, .resource = std::nullopt}},
      "Consensus. +50 commerce limit for every resource. Your Patriot is The Senator, who heals troops and "
      "strengthens buildings at home.",
      std::nullopt);
  // 1.3333… is 1 / 0.75, the training-speed factor the description gives as 25% faster.
  government(
      map, "monarchy", "Monarchy", 2, 4, 47, cost({{wealth, 250}, {knowledge, 200}}), "monarch",
      E{fx::UnitCost{.filter = stable, .mult = 0.75},
        fx::TrainSpeed{.filter = stable, .mult = 1.3333333333333333}},
      "Totalitarian. Stable units 25% cheaper and trained 25% faster. Your Patriot is The Monarch, who leads "
      "cavalry, armor and artillery.",
      std::nullopt);
  government(
      map, "democracy", "Democracy", 2, 4, 47, cost({{metal, 250}, {knowledge, 200}}), "president",
      E{fx::ResearchCost{.category = C::upgrade, .mult = 0.8},
        fx::ResearchCost{.category = C::economy, .mult = 0.8},
        fx::ResearchCost{.category = C::religion, .mult = 0.8},
        fx::ResearchCost{.category = C::government, .mult = 0.8}},
      "Consensus. All research but the Library's 20% cheaper. Your Patriot is The President, who speeds up "
      "training and building near him.",
      std::nullopt);
  government(
      map, "socialism", "Socialism", 3, 6, 67, cost({{wealth, 750}, {knowledge, 500}}), "comrade",
      E{fx::UnitCost{.filter = heavy, .mult = 0.75},
        fx::TrainSpeed{.filter = heavy, .mult = 1.3333333333333333}},
      "Totalitarian. Factory, Dock and Airport units 25% cheaper and trained 25% faster. Your Patriot is The "
      "Comrade, who drives every unit harder and assimilates captured cities fast.",
      std::nullopt);
  // Only capitalism passes a grant; the rest pass none. Both tier-3 governments are age 6 and cost
  // no oil, so the oil rule adds round(0.12 × 1250 / 5) × 5 = 150 oil to each.
  government(
      map, "capitalism", "Capitalism", 3, 6, 67, cost({{metal, 750}, {knowledge, 500}}), "ceo",
      E{fx::Income{.resource = oil, .per_min = 200}},
      "Consensus. 500 oil at once and 200 oil a minute. Your Patriot is The CEO, whose nearest city gathers "
      "50% more.",
      cost({{oil, 500}}));
}

// Three tiers of two governments each.
constexpr std::array<std::array<std::string_view, 2>, 3> GOVERNMENT_TIERS{{
    {"despotism", "republic"},
    {"monarchy", "democracy"},
    {"socialism", "capitalism"},
}};

// (age, share of the whole cost) for the oil rule.
constexpr std::array<std::pair<double, double>, 3> OIL_SHARES{{{6, 0.12}, {7, 0.16}, {8, 0.2}}};

// Builds `age_2` through `age_8` from rows 2 to 8 of the ages table, so that table must reach
// index 8. Advance n is researched in age n − 1 and needs advance n − 1; `age_5`, for example, is
// age 4 and requires `age_4`. `age_7` and `age_8` fall under the oil rule unless their age cost
// already holds oil.
void add_age_advances(TechMap& map) {
  const auto& ages = ages::AGES();
  for (int n = 2; n <= 8; ++n) {
    const types::AgeDef& a = ages.at(static_cast<std::size_t>(n));
    TechDef t{};
    t.id = "age_" + std::to_string(n);
    t.name = a.name + " Age";
    t.category = C::age;
    t.building = "library";
    t.age = n - 1;
    t.to_age = n;
    t.time = a.time;
    t.cost = a.cost;
    if (n > 2) t.requires_ = {"age_" + std::to_string(n - 1)};
    t.description =
        "Advance your nation to the " + a.name + " Age, unlocking new units, buildings and technologies.";
    add(map, std::move(t));
  }
}

// Ids are the category name plus the step, such as "military_3". The time is 7s + 25, giving 46 at
// step 3. Age and level both equal the step, so steps 6 and 7 meet the oil rule. Military step 6
// totals 650 + 450 + 480 = 1580, which gives round(0.12 × 1580 / 5) × 5 = 190 oil.
void add_library_lines(TechMap& map) {
  for (const LibLine& line : lib_lines()) {
    const std::string prefix(types::as_str(line.category));
    for (int s = 1; s <= 7; ++s) {
      TechDef t{};
      t.id = prefix + "_" + std::to_string(s);
      t.name = std::string(line.names[s - 1]);
      t.category = line.category;
      t.building = "library";
      t.age = s;
      t.level = s;
      t.time = 7.0 * s + 25;
      t.cost = line.costs[s - 1];
      if (s > 1) t.requires_ = {prefix + "_" + std::to_string(s - 1)};
      t.effects = line.effects(s);
      t.description = line.description(s);
      add(map, std::move(t));
    }
  }
}

// Upgrades, read from the unit lines and unit definitions.
void add_unit_upgrades(TechMap& map) { add_upgrades(map, units::UNIT_LINES(), units::UNIT_DEFS()); }

// `apply_oil_rule` must run last so it sees every technology, upgrades and governments included.
// Any repeated id across these sources stops the build in `add`.
TechMap build_techs() {
  TechMap map;
  add_age_advances(map);
  add_library_lines(map);
  add_unit_upgrades(map);
  for (TechDef& t : econ_list()) add(map, std::move(t));
  for (TechDef& t : special_rows()) add(map, std::move(t));
  add_governments(map);
  apply_oil_rule(map);
  return map;
}

}  // namespace

// Stops the program on a duplicate id or on a building not in the base building list, which is
// searched linearly.
void add(TechMap& map, TechDef tech) {
  if (map.contains(tech.id)) util::fatal("Duplicate tech " + tech.id);
  bool known = false;
  for (const types::BuildingDef& b : buildings::BUILDING_BASE()) {
    if (b.id == tech.building) {
      known = true;
      break;
    }
  }
  if (!known) util::fatal("Tech " + tech.id + " on unknown building " + tech.building);
  // The key is copied before `tech` is moved into the map, so it is never read from a moved-from
  // object.
  std::string id = tech.id;
  map.emplace(std::move(id), std::move(tech));
}

const std::array<LibLine, 4>& lib_lines() {
  // Built on the first call and shared by all later calls.
  static const std::array<LibLine, 4> lines = build_lib_lines();
  return lines;
}

// Fills only the fields it is given. Level, target age, exclusions, conversion and grant keep
// their defaults.
TechDef econ(std::string id, std::string name, types::TechCategory category, double age, double time,
             std::string building, types::Cost cost, std::vector<std::string> requires_,
             std::vector<types::Effect> effects, std::string description) {
  TechDef t{};
  t.id = std::move(id);
  t.name = std::move(name);
  t.category = category;
  t.building = std::move(building);
  t.age = age;
  t.cost = cost;
  t.time = time;
  t.requires_ = std::move(requires_);
  t.effects = std::move(effects);
  t.description = std::move(description);
  return t;
}

std::vector<TechDef> econ_list() { return build_econ_list(); }

void government(TechMap& map, std::string id, std::string name, int tier, double age, double time,
                types::Cost cost, std::string patriot, std::vector<types::Effect> effects,
                std::string description, std::optional<types::Cost> grant) {
  // Tiers run from 1 to the table size of 3. Any other value stops the program.
  if (tier < 1 || tier > static_cast<int>(GOVERNMENT_TIERS.size())) {
    util::fatal("Government " + id + " of unknown tier " + std::to_string(tier));
  }
  const auto& own = GOVERNMENT_TIERS[tier - 1];
  TechDef t{};
  t.id = std::move(id);
  t.name = std::move(name);
  t.category = C::government;
  t.building = "senate";
  t.age = age;
  t.level = tier;
  t.cost = cost;
  t.time = time;
  t.effects = std::move(effects);
  std::vector<std::string> excludes;
  // Excludes the other government of the same tier. Monarchy, for example, excludes democracy.
  for (std::string_view other : own) {
    if (other != t.id) excludes.emplace_back(other);
  }
  t.excludes = std::move(excludes);
  // From tier 2 up, either government of the tier below satisfies the prerequisite. Monarchy needs
  // despotism or republic.
  if (tier > 1) t.requires_any = dsl::strs(GOVERNMENT_TIERS[tier - 2]);
  t.patriot = std::move(patriot);
  t.grant = grant;
  t.description = std::move(description);
  add(map, std::move(t));
}

// Each resource present in the unit cost becomes 3.5 times that amount, rounded to a multiple of
// 5; absent resources stay absent. A cost of 45 gives 157.5 / 5 = 31.5, which rounds (JavaScript
// style) to 32, so 160.
types::Cost upgrade_cost(const types::Cost& unit_cost) {
  types::Cost c{};
  for (types::Res r : types::ALL_RES) {
    if (auto a = unit_cost.get(r)) c.set(r, util::js::round(*a * 3.5 / 5) * 5);
  }
  return c;
}

// Only technologies of age 6, 7 or 8 whose oil amount reads 0 are touched. Oil is set to that
// age's share of the summed cost, rounded to a multiple of 5 with a floor of 25. An age-8
// technology totalling 100 gives 0.2 × 100 = 20, so the floor lifts it to 25.
void apply_oil_rule(TechMap& map) {
  for (auto it = map.begin(); it != map.end(); ++it) {
    TechDef& t = it.value();
    const std::pair<double, double>* share = nullptr;
    for (const auto& s : OIL_SHARES) {
      // Ages in the table are distinct, so at most one share matches.
      if (s.first == t.age) share = &s;
    }
    if (!share || t.cost.at(types::Res::oil) != 0) continue;
    double total = 0;
    for (types::Res r : types::ALL_RES) {
      if (auto a = t.cost.get(r)) total += *a;
    }
    const double amount = util::js::round(share->second * total / 5) * 5;
    t.cost.set(types::Res::oil, util::js::max(amount, 25));
  }
}

const TechMap& TECHS() {
  // Built once on first use. The id list and `TECH_DEFS` both read this same map.
  static const TechMap map = build_techs();
  return map;
}

const TechMap& TECH_DEFS() { return TECHS(); }

const std::vector<std::string_view>& TECH_IDS() {
  // The views point into the keys of the static map, so they stay valid for the program's life.
  // They follow the map's iteration order.
  static const auto ids = [] {
    std::vector<std::string_view> v;
    for (const auto& [id, tech] : TECHS()) v.emplace_back(id);
    return v;
  }();
  return ids;
}

}  // namespace data::data::techs
