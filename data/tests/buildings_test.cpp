/*
 * Checks the building tables and the lookups built on them against hand-written expectations. It
 * covers the fixed 45-row list and its id, index and pointer maps, per-row scalar and optional
 * columns, attacks, trained lines, wonder data and research lists. It also covers the helpers
 * building_def, has_rally_point and aa_type_for. Most tests walk an expected table and tag each
 * failure with the building id through SCOPED_TRACE or a streamed id, then sweep BUILDING_LIST so
 * that unlisted buildings must have the column unset. ALL_IDS fixes the list order that every
 * position-based check depends on. The last test has threads touch the tables first and checks
 * that all of them see the same complete data.
 */
#include "data/src/data/buildings.hpp"

#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/src/data/table_rows.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/fatal.hpp"

namespace buildings_test {

namespace {

namespace buildings = data::data::buildings;
namespace techs = data::data::techs;
namespace types = data::data::types;
namespace fx = types::effect;
using namespace data::data::rows;  // resource names and `cost`
using types::BuildingDef;
using P = types::Placement;

// Copies each view into an owning string so that EXPECT_EQ can compare the result directly with a
// std::vector<std::string> such as ALL_IDS and print both sides on a mismatch.
std::vector<std::string> strings(const std::vector<std::string_view>& v) { return {v.begin(), v.end()}; }

// Expected list order. Positions matter elsewhere: the wonders are sliced out as positions 30 to
// 43, "tower" must sit at 29, and the extra row "rebel_hq" comes last at 44.
const std::vector<std::string> ALL_IDS{"city",
                                       "farm",
                                       "woodcutter",
                                       "mine",
                                       "oil_well",
                                       "barracks",
                                       "archery",
                                       "stable",
                                       "siege_factory",
                                       "factory",
                                       "dock",
                                       "airport",
                                       "missile_silo",
                                       "library",
                                       "university",
                                       "market",
                                       "temple",
                                       "granary",
                                       "lumber_mill",
                                       "smelter",
                                       "senate",
                                       "prison",
                                       "radio_tower",
                                       "refinery",
                                       "fort",
                                       "aa_nest",
                                       "flak_battery",
                                       "sam_site",
                                       "interceptor",
                                       "tower",
                                       "pyramids",
                                       "colossus",
                                       "great_library",
                                       "terracotta_army",
                                       "colosseum",
                                       "forbidden_city",
                                       "porcelain_tower",
                                       "angkor_wat",
                                       "versailles",
                                       "taj_mahal",
                                       "statue_of_liberty",
                                       "eiffel_tower",
                                       "supercollider",
                                       "space_program",
                                       "rebel_hq"};

// Checks that the id list, the index map, the def map and the list itself agree entry by entry, so
// a lookup by id always lands on the same row as a lookup by position.
TEST(BuildingList, IdsAndPositions) {
  EXPECT_EQ(strings(buildings::BUILDING_IDS()), ALL_IDS);
  const auto& list = buildings::BUILDING_LIST();
  const auto& index = buildings::BUILDING_INDEX();
  const auto& defs = buildings::BUILDING_DEFS();
  ASSERT_EQ(list.size(), 45u);
  ASSERT_EQ(index.size(), 45u);
  ASSERT_EQ(defs.size(), 45u);
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].id, ALL_IDS[i]);
    // The index maps an id to its list position, for example "tower" to 29.
    EXPECT_EQ(index.at(list[i].id), i);
    // The def map holds the address of the list element itself, so pointer equality shows it
    // refers into the list rather than to a separate copy.
    EXPECT_EQ(defs.at(list[i].id), &list[i]);
    EXPECT_EQ(buildings::BUILDING_IDS()[i], list[i].id);
  }
  EXPECT_EQ(index.at("city"), 0u);
  EXPECT_EQ(index.at("tower"), 29u);
  EXPECT_EQ(index.at("pyramids"), 30u);
  EXPECT_EQ(index.at("space_program"), 43u);
  EXPECT_EQ(index.at("rebel_hq"), 44u);
  // The maps iterate in list order.
  std::size_t i = 0;
  // Positions must come out as 0, 1, 2 and so on. A map ordered by key would fail here, since
  // "aa_nest" would come first with position 25.
  for (const auto& [id, pos] : index) EXPECT_EQ(pos, i++);
}

// The full list is the 44 base rows, city through space_program, followed by the single row from
// GODOT_BUILDINGS.
TEST(BuildingList, BaseAndExtraRows) {
  const auto& base = buildings::BUILDING_BASE();
  ASSERT_EQ(base.size(), 44u);
  EXPECT_EQ(base.front().id, "city");
  EXPECT_EQ(base.back().id, "space_program");
  for (const BuildingDef& b : base) {
    // Base rows have no research lists even though several list rows do, so researches appear only
    // in the assembled list.
    EXPECT_TRUE(b.researches.empty()) << b.id;
    EXPECT_FALSE(b.godot.has_value()) << b.id;
  }
  ASSERT_EQ(buildings::GODOT_BUILDINGS().size(), 1u);
  EXPECT_EQ(buildings::GODOT_BUILDINGS()[0].id, "rebel_hq");
  EXPECT_EQ(buildings::GODOT_BUILDINGS()[0].godot, true);
  const BuildingDef& hq = buildings::building_def("rebel_hq");
  EXPECT_EQ(hq.godot, true);
  EXPECT_TRUE(hq.researches.empty());
  // Only the extra row carries the key.
  EXPECT_TRUE(types::to_json(hq).contains("godot"));
  EXPECT_FALSE(types::to_json(buildings::building_def("city")).contains("godot"));
}

// Compares every scalar column of every row, in list order, against one expected row each.
TEST(BuildingList, EveryRow) {
  struct Row {
    const char* id;
    const char* name;
    double age;
    types::Cost cost;
    double cost_growth, build_time, hp, armor, size, los;
    // Placement rule, compared by enum value; for example mine uses metalDeposit and fort uses
    // territoryOrNeutral.
    P placement;
  };
  // Written in exactly the list order, because row i is matched to list[i]. cost() builds a Cost
  // from resource and amount pairs.
  const Row rows[] = {
      {"city", "City", 1, cost({{food, 100}, {timber, 150}}), 0.5, 60, 2500, 0.35, 4, 12, P::city},
      {"farm", "Farm", 1, cost({{timber, 50}}), 0.04, 18, 350, 0.1, 3, 4, P::nearCity},
      {"woodcutter", "Woodcutter's Camp", 1, cost({{timber, 50}}), 0.08, 15, 500, 0.3, 2, 7, P::nearForest},
      {"mine", "Mine", 1, cost({{timber, 60}}), 0.08, 18, 600, 0.3, 3, 7, P::metalDeposit},
      {"oil_well", "Oil Well", 6, cost({{timber, 120}, {metal, 60}}), 0.08, 20, 800, 0.3, 2, 7,
       P::oilDeposit},
      {"barracks", "Barracks", 1, cost({{timber, 100}}), 0.1, 30, 1200, 0.3, 3, 7, P::territory},
      {"archery", "Archery Range", 1, cost({{timber, 100}}), 0.1, 30, 1200, 0.3, 3, 7, P::territory},
      {"stable", "Stable", 1, cost({{timber, 125}}), 0.1, 30, 1200, 0.3, 3, 7, P::territory},
      {"siege_factory", "Siege Factory", 2, cost({{timber, 150}, {metal, 50}}), 0.1, 35, 1300, 0.3, 3, 7,
       P::territory},
      {"factory", "Factory", 6, cost({{timber, 200}, {metal, 150}}), 0.1, 45, 2000, 0.3, 4, 7, P::territory},
      {"dock", "Dock", 1, cost({{timber, 100}}), 0.1, 30, 1200, 0.3, 3, 7, P::coast},
      {"airport", "Airport", 6, cost({{timber, 150}, {metal, 250}, {oil, 50}}), 0.1, 45, 2200, 0.3, 5, 7,
       P::territory},
      {"missile_silo", "Missile Silo", 7, cost({{metal, 300}, {oil, 250}, {wealth, 150}}), 0.5, 60, 2400, 0.5,
       3, 7, P::territory},
      {"library", "Library", 1, cost({{timber, 90}}), 0.2, 30, 1000, 0.3, 3, 7, P::territory},
      {"university", "University", 2, cost({{timber, 150}}), 0.15, 35, 1100, 0.3, 3, 7, P::territory},
      {"market", "Market", 1, cost({{timber, 100}}), 0.15, 30, 1000, 0.3, 3, 7, P::territory},
      {"temple", "Temple", 2, cost({{timber, 100}, {wealth, 75}}), 0.1, 35, 1200, 0.3, 3, 7, P::territory},
      {"granary", "Granary", 1, cost({{timber, 75}}), 0.05, 20, 800, 0.3, 2, 7, P::territory},
      {"lumber_mill", "Lumber Mill", 2, cost({{timber, 75}, {metal, 25}}), 0.05, 20, 800, 0.3, 2, 7,
       P::territory},
      {"smelter", "Smelter", 3, cost({{timber, 100}, {metal, 50}}), 0.05, 25, 900, 0.3, 2, 7, P::territory},
      {"senate", "Senate", 2, cost({{timber, 120}, {wealth, 80}}), 0, 45, 1500, 0.4, 3, 8, P::territory},
      {"prison", "Prison", 1, cost({{timber, 120}, {metal, 40}}), 0, 40, 1200, 0.35, 3, 6, P::territory},
      {"radio_tower", "Radio Tower", 7, cost({{metal, 200}, {wealth, 150}}), 0, 45, 900, 0.2, 2, 8,
       P::territory},
      {"refinery", "Refinery", 6, cost({{timber, 150}, {metal, 100}}), 0.05, 30, 1100, 0.3, 2, 7,
       P::territory},
      {"fort", "Fort", 2, cost({{timber, 150}, {metal, 150}}), 0.25, 50, 3000, 0.4, 4, 12,
       P::territoryOrNeutral},
      {"aa_nest", "Machine Gun Nest", 6, cost({{timber, 60}, {metal, 100}}), 0.1, 22, 700, 0.3, 2, 10,
       P::territory},
      {"flak_battery", "Flak Battery", 7, cost({{metal, 180}, {oil, 60}}), 0.1, 30, 1000, 0.35, 2, 12,
       P::territory},
      {"sam_site", "SAM Site", 8, cost({{metal, 250}, {oil, 120}}), 0.1, 36, 1200, 0.35, 2, 14, P::territory},
      {"interceptor", "Missile Interceptor", 8, cost({{metal, 300}, {oil, 150}, {wealth, 400}}), 0.5, 50,
       1000, 0.35, 3, 16, P::territory},
      {"tower", "Tower", 1, cost({{timber, 80}, {metal, 40}}), 0.1, 25, 900, 0.35, 2, 12,
       P::territoryOrNeutral},
      {"pyramids", "Pyramids", 1, cost({{food, 300}, {timber, 350}}), 0, 150, 3900, 0.4, 5, 10, P::territory},
      {"colossus", "Colossus", 1, cost({{timber, 350}, {wealth, 150}}), 0, 150, 3900, 0.4, 5, 10,
       P::territory},
      {"great_library", "Great Library", 2, cost({{timber, 400}, {wealth, 200}, {knowledge, 150}}), 0, 180,
       4300, 0.4, 5, 10, P::territory},
      {"terracotta_army", "Terracotta Army", 2, cost({{food, 400}, {metal, 300}}), 0, 180, 4300, 0.4, 5, 10,
       P::territory},
      {"colosseum", "Colosseum", 2, cost({{timber, 400}, {metal, 200}}), 0, 180, 4300, 0.4, 5, 10,
       P::territory},
      {"forbidden_city", "Forbidden City", 3, cost({{timber, 600}, {metal, 300}, {wealth, 300}}), 0, 200,
       4700, 0.4, 5, 10, P::territory},
      {"porcelain_tower", "Porcelain Tower", 3, cost({{timber, 600}, {wealth, 400}}), 0, 200, 4700, 0.4, 5,
       10, P::territory},
      {"angkor_wat", "Angkor Wat", 4, cost({{timber, 800}, {metal, 400}, {wealth, 400}}), 0, 220, 5100, 0.4,
       5, 10, P::territory},
      {"versailles", "Versailles", 5, cost({{timber, 900}, {wealth, 700}}), 0, 240, 5500, 0.4, 5, 10,
       P::territory},
      {"taj_mahal", "Taj Mahal", 5, cost({{timber, 900}, {metal, 600}, {wealth, 500}}), 0, 240, 5500, 0.4, 5,
       10, P::territory},
      {"statue_of_liberty", "Statue of Liberty", 6, cost({{metal, 1000}, {wealth, 800}}), 0, 260, 5900, 0.4,
       5, 10, P::territory},
      {"eiffel_tower", "Eiffel Tower", 6, cost({{metal, 1200}, {wealth, 800}}), 0, 260, 5900, 0.4, 5, 10,
       P::territory},
      {"supercollider", "Supercollider", 7, cost({{metal, 1500}, {oil, 500}, {knowledge, 1000}}), 0, 280,
       6300, 0.4, 5, 10, P::territory},
      {"space_program", "Space Program", 8,
       cost({{metal, 2000}, {oil, 1000}, {wealth, 1000}, {knowledge, 1500}}), 0, 300, 6700, 0.4, 5, 10,
       P::territory},
      {"rebel_hq", "Rebel Headquarters", 1, cost({{timber, 100}}), 0, 60, 1250, 0.35, 3, 10,
       P::territoryOrNeutral},
  };
  const auto& list = buildings::BUILDING_LIST();
  // ASSERT rather than EXPECT, so that a size mismatch stops the test before rows[i] could be read
  // past its end.
  ASSERT_EQ(std::size(rows), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Row& want = rows[i];
    const BuildingDef& b = list[i];
    SCOPED_TRACE(want.id);
    EXPECT_EQ(b.id, want.id);
    EXPECT_EQ(b.name, want.name);
    // EXPECT_EQ on doubles is exact equality, so the stored values must equal these literals bit
    // for bit, for example armor 0.35 for the city.
    EXPECT_EQ(b.age, want.age);
    EXPECT_EQ(b.cost, want.cost);
    EXPECT_EQ(b.cost_growth, want.cost_growth);
    EXPECT_EQ(b.build_time, want.build_time);
    EXPECT_EQ(b.hp, want.hp);
    EXPECT_EQ(b.armor, want.armor);
    EXPECT_EQ(b.size, want.size);
    EXPECT_EQ(b.los, want.los);
    EXPECT_EQ(b.placement, want.placement);
    // The text itself is not pinned. Each row only has to carry some description.
    EXPECT_FALSE(b.description.empty());
  }
}

// Checks the optional columns. Comparing std::optional values means an unset column and a column
// set to any value count as different.
TEST(BuildingList, WorkLimitAndTerritoryColumns) {
  struct Row {
    const char* id;
    const char* model;
    std::optional<double> workers;
    std::optional<types::Res> gathers;
    std::optional<double> territory;
    std::optional<bool> walkable;
    std::optional<double> per_city, limit;
  };
  // Short alias so that unset cells in the table below stay readable.
  const std::nullopt_t no = std::nullopt;
  // Rows not listed have none of these set.
  const Row rows[] = {
      {"city", "city", no, no, 10, no, no, no},
      {"farm", "farm", 1, food, no, true, 5, no},
      {"woodcutter", "woodcutter", 7, timber, no, no, no, no},
      {"mine", "mine", 7, metal, no, no, no, no},
      {"oil_well", "oilWell", 5, oil, no, no, no, no},
      {"siege_factory", "siegeWorks", no, no, no, no, no, no},
      {"airport", "airport", no, no, no, no, no, no},
      {"missile_silo", "missileSilo", no, no, no, no, no, no},
      {"university", "university", 7, knowledge, no, no, no, no},
      {"temple", "temple", no, no, no, no, 1, no},
      {"granary", "granary", no, no, no, no, 1, no},
      {"lumber_mill", "lumberMill", no, no, no, no, 1, no},
      {"smelter", "smelter", no, no, no, no, 1, no},
      {"senate", "senate", no, no, no, no, no, 1},
      {"radio_tower", "radioTower", no, no, no, no, no, no},
      {"refinery", "refinery", no, no, no, no, 1, no},
      {"fort", "fort", no, no, 8, no, no, no},
      {"aa_nest", "aaNest", no, no, no, no, no, no},
      {"flak_battery", "flakBattery", no, no, no, no, no, no},
      {"sam_site", "samSite", no, no, no, no, no, no},
      {"tower", "tower", no, no, 3, no, no, no},
      {"rebel_hq", "rebelHq", no, no, no, no, no, no},
  };
  for (const Row& want : rows) {
    SCOPED_TRACE(want.id);
    const BuildingDef& b = buildings::building_def(want.id);
    // The model name need not equal the id, for example oil_well uses "oilWell" and siege_factory
    // uses "siegeWorks".
    EXPECT_EQ(b.model, want.model);
    // A row can be listed here with every optional unset, as airport is, only to pin its model
    // name.
    EXPECT_EQ(b.workers, want.workers);
    EXPECT_EQ(b.gathers, want.gathers);
    EXPECT_EQ(b.territory, want.territory);
    EXPECT_EQ(b.walkable, want.walkable);
    EXPECT_EQ(b.per_city, want.per_city);
    EXPECT_EQ(b.limit, want.limit);
  }
  // Every other ordinary row has its id as model and nothing else set.
  for (const char* id :
       {"barracks", "archery", "stable", "factory", "dock", "library", "market", "prison", "interceptor"}) {
    const BuildingDef& b = buildings::building_def(id);
    EXPECT_EQ(b.model, id);
    // Any optional that holds a value converts to true, so the expectation fails if even one
    // column is set.
    EXPECT_FALSE(b.workers || b.gathers || b.territory || b.walkable || b.per_city || b.limit) << id;
  }
}

// Checks the attack block of the six shooting buildings and that no other building has one.
TEST(BuildingList, Attacks) {
  struct Row {
    const char* id;
    double damage, rate, range;
    types::ProjectileKind projectile;
    std::optional<bool> anti_air;
    // Only flak_battery has splash; every other shooter must leave it unset.
    std::optional<double> splash;
  };
  using K = types::ProjectileKind;
  const Row rows[] = {
      {"city", 8, 2, 8, K::arrow, std::nullopt, std::nullopt},
      {"fort", 14, 2, 9, K::arrow, std::nullopt, std::nullopt},
      {"aa_nest", 5, 0.25, 7, K::bullet, true, std::nullopt},
      {"flak_battery", 22, 1, 10, K::shell, true, 1.6},
      {"sam_site", 60, 3, 16, K::missile, true, std::nullopt},
      {"tower", 8, 1.8, 8, K::arrow, std::nullopt, std::nullopt},
  };
  // Records the ids checked here so that the sweep below can require every other building to have
  // no attack.
  std::set<std::string> shooting;
  for (const Row& want : rows) {
    SCOPED_TRACE(want.id);
    shooting.insert(want.id);
    const auto& a = buildings::building_def(want.id).attack;
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->damage, want.damage);
    EXPECT_EQ(a->rate, want.rate);
    EXPECT_EQ(a->range, want.range);
    EXPECT_EQ(a->projectile, want.projectile);
    EXPECT_EQ(a->anti_air, want.anti_air);
    EXPECT_EQ(a->splash, want.splash);
    // Only the tower carries a damage bonus, and it is checked in detail after the loop.
    if (want.id != std::string("tower")) {
      EXPECT_FALSE(a->bonus.has_value());
    }
  }
  // Sweep over the whole list: a building not named in rows must not shoot.
  for (const BuildingDef& b : buildings::BUILDING_LIST()) {
    if (!shooting.count(b.id)) {
      EXPECT_FALSE(b.attack.has_value()) << b.id;
    }
  }
  // The tower hits the six kinds of ship 1.6 times as hard, nothing else.
  const auto& bonus = buildings::building_def("tower").attack->bonus;
  ASSERT_TRUE(bonus.has_value());
  // Walks every target-class slot up to COUNT, so a bonus set on any slot outside the ship range
  // also fails.
  for (std::size_t slot = 0; slot < types::TargetClass::COUNT; ++slot) {
    // ship, lightShip, heavyShip, bombardShip, fireShip, submarine: slots 8 to 13.
    const bool ship =
        slot >= types::idx(types::UnitClass::ship) && slot <= types::idx(types::UnitClass::submarine);
    // Ship slots must hold exactly 1.6 and all other slots must stay unset; a bonus of 1.0 would
    // still fail because it is not nullopt.
    EXPECT_EQ(bonus->slots[slot], ship ? std::optional<double>(1.6) : std::nullopt) << slot;
  }
}

// Checks the trained lines of the 13 training buildings, in order, and that no other building
// trains anything.
TEST(BuildingList, Trains) {
  using V = std::vector<std::string>;
  const std::pair<const char*, V> rows[] = {
      {"city", {"citizen", "scout"}},
      {"barracks", {"spear", "rifle", "mgun", "at"}},
      {"archery", {"bow"}},
      {"stable", {"lightCav", "heavyCav"}},
      {"siege_factory", {"siege", "aa"}},
      {"factory", {"tank"}},
      {"dock",
       {"fishing_boat", "warship", "lightship", "bombship", "fireship", "battleship", "submarine",
        "carrier"}},
      {"airport", {"fighter", "bomber"}},
      {"missile_silo", {"missile", "nuke"}},
      {"university", {"scholar"}},
      {"market", {"merchant", "caravan"}},
      {"fort", {"general", "supply", "spy", "smuggler"}},
      {"rebel_hq", {"citizen", "watchman", "caravan"}},
  };
  std::size_t training = 0;
  // The vectors are compared as a whole, so order matters; for example the dock's eight lines must
  // appear in exactly this sequence.
  for (const auto& [id, lines] : rows) EXPECT_EQ(buildings::building_def(id).trains, lines) << id;
  // Adding the bool counts the buildings with a non-empty list. Matching the 13 rows proves that
  // no unlisted building trains, because each listed row was already required to be non-empty.
  for (const BuildingDef& b : buildings::BUILDING_LIST()) training += !b.trains.empty();
  EXPECT_EQ(training, std::size(rows));
}

TEST(BuildingList, Wonders) {
  // Takes positions 30 up to but not including 44, which gives the 14 wonders from pyramids to
  // space_program.
  std::vector<std::string> want(ALL_IDS.begin() + 30, ALL_IDS.begin() + 44);
  EXPECT_EQ(strings(buildings::WONDER_IDS()), want);
  for (std::string_view id : buildings::WONDER_IDS()) {
    const BuildingDef& w = buildings::building_def(id);
    SCOPED_TRACE(w.id);
    ASSERT_TRUE(w.wonder.has_value());
    // Wonder hp follows age; for example pyramids at age 1 gives 400*1+3500 = 3900, and
    // space_program at age 8 gives 6700, matching EveryRow.
    EXPECT_EQ(w.hp, 400 * w.age + 3500);
    EXPECT_EQ(w.limit, 1);
    EXPECT_EQ(w.territory, 7);
    EXPECT_EQ(w.size, 5);
    EXPECT_EQ(w.model, "wonder");
    EXPECT_EQ(w.placement, P::territory);
    EXPECT_TRUE(w.trains.empty());
    EXPECT_TRUE(w.researches.empty());
    // Each optional converts to bool, so this fails if a wonder has any worker, gathering,
    // per-city, attack, walkable or godot value set.
    EXPECT_FALSE(w.workers || w.gathers || w.per_city || w.attack || w.walkable || w.godot);
  }
  // Wonder points in list order, from pyramids (2) to space_program (10).
  const double points[] = {2, 2, 3, 3, 3, 4, 4, 5, 6, 6, 7, 7, 8, 10};
  for (std::size_t i = 0; i < 14; ++i) {
    // i indexes into the wonder block starting at list position 30.
    EXPECT_EQ(buildings::BUILDING_LIST()[30 + i].wonder->points, points[i]) << i;
  }
  // Angkor Wat strengthens every building type, the Forbidden City only cities.
  EXPECT_EQ(buildings::building_def("angkor_wat").wonder->effects,
            (std::vector<types::Effect>{fx::PopCap{.add = 50},
                                        fx::BuildingHp{.buildings = std::nullopt, .mult = 1.15}}));
  // Here the filter names only "city", so the 1.25 hp multiplier is limited to cities.
  EXPECT_EQ(buildings::building_def("forbidden_city").wonder->effects,
            (std::vector<types::Effect>{
                fx::CityLimit{.add = 2},
                fx::BuildingHp{.buildings = std::vector<std::string>{"city"}, .mult = 1.25}}));
  // Dereferences the optional wonder, which the loop above already asserted is set for every
  // wonder.
  const auto& terracotta = *buildings::building_def("terracotta_army").wonder;
  EXPECT_TRUE(terracotta.effects.empty());
  // Terracotta Army has no effects and instead produces spear units every 45 time units.
  EXPECT_EQ(terracotta.spawns_line, "spear");
  EXPECT_EQ(terracotta.spawn_interval, 45);
  for (std::string_view id : buildings::WONDER_IDS()) {
    if (id != "terracotta_army") {
      // Only the Terracotta Army spawns units; every other wonder leaves spawns_line unset.
      EXPECT_FALSE(buildings::building_def(id).wonder->spawns_line) << id;
    }
  }
  EXPECT_EQ(buildings::building_def("space_program").wonder->effects,
            (std::vector<types::Effect>{
                fx::UnitStat{.filter = {}, .stat = types::UnitStat::los, .mult = std::nullopt, .add = 4}}));
  // Only the first effect is pinned: citizens cost half. Any later effects of this wonder are left
  // unchecked.
  EXPECT_EQ(
      buildings::building_def("statue_of_liberty").wonder->effects[0],
      types::Effect(fx::UnitCost{.filter = {.line = std::vector<std::string>{"citizen"}}, .mult = 0.5}));
}

TEST(BuildingList, Researches) {
  using V = std::vector<std::string>;
  // 7 age advances plus four tracks of 7 levels each gives the 35 library researches.
  const V library{"age_2",      "age_3",      "age_4",      "age_5",      "age_6",      "age_7",
                  "age_8",      "military_1", "military_2", "military_3", "military_4", "military_5",
                  "military_6", "military_7", "civic_1",    "civic_2",    "civic_3",    "civic_4",
                  "civic_5",    "civic_6",    "civic_7",    "commerce_1", "commerce_2", "commerce_3",
                  "commerce_4", "commerce_5", "commerce_6", "commerce_7", "science_1",  "science_2",
                  "science_3",  "science_4",  "science_5",  "science_6",  "science_7"};
  const std::pair<const char*, V> rows[] = {
      {"city",
       {"upgrade_explorer", "upgrade_commando", "upgrade_special_forces", "upgrade_elite_special_forces"}},
      {"barracks",
       {"upgrade_phalanx", "upgrade_pikeman", "upgrade_elite_pikeman", "upgrade_musketeer",
        "upgrade_rifleman", "upgrade_infantry", "upgrade_mech_infantry", "upgrade_heavy_machine_gunner",
        "upgrade_assault_gunner", "upgrade_bazooka", "upgrade_at_missile"}},
      {"archery",
       {"upgrade_archer", "upgrade_crossbowman", "upgrade_arbalest", "upgrade_skirmisher",
        "upgrade_sharpshooter", "upgrade_marksman", "upgrade_sniper"}},
      {"stable",
       {"upgrade_light_cavalry", "upgrade_hobilar", "upgrade_hussar", "upgrade_lancer", "upgrade_knight",
        "upgrade_cuirassier", "upgrade_carabinier"}},
      {"siege_factory",
       {"upgrade_trebuchet", "upgrade_bombard", "upgrade_cannon", "upgrade_field_gun", "upgrade_artillery",
        "upgrade_rocket_artillery", "upgrade_sam"}},
      {"factory", {"upgrade_tank", "upgrade_mbt"}},
      {"dock",
       {"upgrade_galley", "upgrade_carrack", "upgrade_frigate", "upgrade_man_of_war", "upgrade_ironclad",
        "upgrade_dromon", "upgrade_caravel", "upgrade_destroyer", "upgrade_cruiser",
        "upgrade_missile_cruiser", "upgrade_bomb_vessel", "upgrade_battleship", "upgrade_advanced_battleship",
        "upgrade_fire_ship", "upgrade_heavy_fireship", "upgrade_attack_submarine", "shipbuilding",
        "navigation", "rafts"}},
      {"airport",
       {"upgrade_fighter", "upgrade_jet_fighter", "upgrade_stealth_bomber", "drop_tanks",
        "aerial_refueling"}},
      {"missile_silo", {"upgrade_cruise_missile", "upgrade_icbm", "nuclear_weapons"}},
      {"library", library},
      {"university", {"scholasticism", "printing_press", "mass_education"}},
      {"market",
       {"upgrade_ox_cart", "upgrade_merchant_wagon", "upgrade_conestoga", "upgrade_freight_coach",
        "upgrade_motor_lorry", "upgrade_cargo_truck", "upgrade_freight_truck", "trade_routes",
        "banking_houses", "stock_exchange"}},
      {"temple", {"monotheism", "pilgrimage", "theocracy"}},
      {"granary", {"irrigation", "crop_rotation", "mechanized_farming"}},
      {"lumber_mill", {"forestry", "sawmill", "industrial_logging"}},
      {"smelter", {"iron_working", "blast_furnace", "steel"}},
      {"senate",
       {"counter_intelligence", "despotism", "republic", "monarchy", "democracy", "socialism", "capitalism"}},
      {"refinery", {"cracking", "petrochemicals"}},
      {"fort",
       {"upgrade_secret_agent", "upgrade_operative", "upgrade_gunrunner", "upgrade_arms_trafficker",
        "upgrade_arms_dealer", "masonry", "ballistics", "logistics", "field_surgeons", "quartermaster_corps",
        "field_hospitals"}},
      {"aa_nest", {"flak_guns"}},
      {"flak_battery", {"sam_missiles"}},
  };
  // Collects the listed ids so that the sweep below can require empty research lists everywhere
  // else.
  std::set<std::string> named;
  for (const auto& [id, want] : rows) {
    named.insert(id);
    // Order counts, because the vectors are compared whole.
    EXPECT_EQ(buildings::building_def(id).researches, want) << id;
  }
  for (const BuildingDef& b : buildings::BUILDING_LIST()) {
    if (!named.count(b.id)) {
      EXPECT_TRUE(b.researches.empty()) << b.id;
    }
  }
  // These counts also follow from the tables above and act as a quick guard for the two longest
  // lists.
  EXPECT_EQ(buildings::building_def("library").researches.size(), 35u);
  EXPECT_EQ(buildings::building_def("dock").researches.size(), 19u);
}

// An unknown id throws data::util::Fatal instead of returning, with the message "Unknown building
// " followed by the id.
TEST(BuildingQueries, UnknownBuildingIsFatal) {
  try {
    buildings::building_def("castle");
    // Reached only if the lookup returned normally, which counts as a failure.
    FAIL() << "castle found";
  } catch (const data::util::Fatal& e) {
    EXPECT_STREQ(e.what(), "Unknown building castle");
  }
  // Exact, case-sensitive ids.
  EXPECT_THROW(buildings::building_def("City"), data::util::Fatal);
  // The empty id is also rejected.
  EXPECT_THROW(buildings::building_def(""), data::util::Fatal);
}

// Checks which buildings get a rally point. The airport trains units yet is expected to have none,
// and the Terracotta Army trains nothing yet has one, so training alone does not decide the
// result.
TEST(BuildingQueries, RallyPoints) {
  const std::set<std::string> rally{"city",    "barracks", "archery",        "stable",     "siege_factory",
                                    "factory", "dock",     "missile_silo",   "university", "market",
                                    "fort",    "rebel_hq", "terracotta_army"};
  for (const BuildingDef& b : buildings::BUILDING_LIST()) {
    EXPECT_EQ(buildings::has_rally_point(b), rally.count(b.id) == 1) << b.id;
  }
  // A wonder whose spawned line is named but empty brings nothing forth.
  BuildingDef w = buildings::building_def("terracotta_army");
  // The optional stays set but now holds an empty string. The check below shows that this counts
  // as spawning nothing.
  w.wonder->spawns_line = "";
  EXPECT_FALSE(buildings::has_rally_point(w));
}

// aa_type_for picks the anti-air building from a set of researched techs. sam_missiles outranks
// flak_guns, and with neither the result is aa_nest.
TEST(BuildingQueries, AntiAirTypeForAnySet) {
  struct Case {
    std::vector<std::string> techs;
    const char* want;
  } cases[] = {
      {{}, "aa_nest"},
      {{"flak_guns"}, "flak_battery"},
      {{"sam_missiles"}, "sam_site"},
      {{"flak_guns", "sam_missiles"}, "sam_site"},
      {{"Flak_guns"}, "aa_nest"},
      {{"masonry", "flak_guns ", "sam_missile"}, "aa_nest"},
  };
  for (const auto& c : cases) {
    // The same techs are passed as an insertion-ordered set, a hash set and a sorted set, so the
    // answer must not depend on the container or its iteration order.
    const data::util::OrderedSet<std::string> ordered(c.techs.begin(), c.techs.end());
    const std::unordered_set<std::string> plain(c.techs.begin(), c.techs.end());
    const std::set<std::string> sorted(c.techs.begin(), c.techs.end());
    EXPECT_EQ(buildings::aa_type_for(ordered), c.want);
    EXPECT_EQ(buildings::aa_type_for(plain), c.want);
    EXPECT_EQ(buildings::aa_type_for(sorted), c.want);
  }
}

// Run alone (as ctest runs each test), the threads race to build the tables
// first; each must see the same complete tables.
TEST(BuildingList, ConcurrentFirstUse) {
  // Each thread writes only its own slot in the arrays below, so the threads do not write shared
  // data.
  constexpr int N = 8;
  const std::vector<std::string_view>* ids[N] = {};
  std::size_t sizes[N] = {};
  std::size_t researched[N] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < N; ++i) {
    threads.emplace_back([&, i] {
      // Odd threads touch the building index first and even threads touch the tech ids first, so
      // both first-use orders of the two tables are exercised.
      if (i % 2) {
        sizes[i] = buildings::BUILDING_INDEX().size();
        // Stores the address of the tech id list so the threads can be checked to share one
        // object.
        ids[i] = &techs::TECH_IDS();
      } else {
        ids[i] = &techs::TECH_IDS();
        sizes[i] = buildings::BUILDING_DEFS().size();
      }
      // The library's 35 researches must already be present for every thread, whichever table that
      // thread touched first.
      researched[i] = buildings::building_def("library").researches.size();
    });
  }
  // Joining before reading the arrays makes every thread's writes visible to this thread.
  for (auto& t : threads) t.join();
  for (int i = 0; i < N; ++i) {
    EXPECT_EQ(sizes[i], 45u);
    // All threads must have received the same tech id list object, not separately built copies.
    EXPECT_EQ(ids[i], ids[0]);
    EXPECT_EQ(researched[i], 35u);
  }
}

}  // namespace

}  // namespace buildings_test
