/*
 * Checks the unit tables that units builds and the functions that read them. The unit id order is
 * fixed: standard variants, then nation-unique units, then the variants of the two further lines.
 * The tests cover the id-to-position index, line fields, and how build_variant and build_tables
 * scale, round, cap and inherit statistics. They also cover line_trainable and line_successor, and
 * the selection filters prefer_army and prefer_military, which use land_def to judge a carrier by
 * its rider. Shipped definitions are reached through def. The last test touches the tables from
 * eight threads at once in a separate process.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <latch>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/src/data/types.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/fatal.hpp"

namespace units_test {

namespace {

namespace types = data::data::types;
namespace units = data::data::units;
using types::Res;

// Probes behaviour on a non-number: line_trainable gives false, line_successor keeps the line, a
// NaN cost multiplier leaves the cost as it was, and NaN armor stays NaN.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Throws instead of dereferencing end(), so a missing id fails only the current test and names the
// id. The returned reference points into the shared static table.
const types::UnitDef& def(const std::string& id) {
  const auto& defs = units::UNIT_DEFS();
  auto it = defs.find(id);
  if (it == defs.end()) throw std::runtime_error("no unit " + id);
  return it->second;
}

// ---------------------------------------------------------------------------
// Ids and positions. Positions travel in snapshots, so the whole lists are
// compared, in order.

const std::vector<std::string> STANDARD_VARIANT_IDS{
    "citizen",
    "scout",
    "explorer",
    "commando",
    "special_forces",
    "elite_special_forces",
    "merchant",
    "caravan",
    "ox_cart",
    "merchant_wagon",
    "conestoga",
    "freight_coach",
    "motor_lorry",
    "cargo_truck",
    "freight_truck",
    "scholar",
    "fishing_boat",
    "hoplite",
    "phalanx",
    "pikeman",
    "elite_pikeman",
    "arquebusier",
    "musketeer",
    "rifleman",
    "infantry",
    "mech_infantry",
    "machine_gunner",
    "heavy_machine_gunner",
    "assault_gunner",
    "at_rifle",
    "bazooka",
    "at_missile",
    "bowman",
    "archer",
    "crossbowman",
    "arbalest",
    "skirmisher",
    "sharpshooter",
    "marksman",
    "sniper",
    "horse_raider",
    "light_cavalry",
    "hobilar",
    "hussar",
    "lancer",
    "cataphract",
    "knight",
    "cuirassier",
    "carabinier",
    "catapult",
    "trebuchet",
    "bombard",
    "cannon",
    "field_gun",
    "artillery",
    "rocket_artillery",
    "aa_gun",
    "sam",
    "armored_car",
    "tank",
    "mbt",
    "trireme",
    "galley",
    "carrack",
    "frigate",
    "man_of_war",
    "ironclad",
    "bark",
    "dromon",
    "caravel",
    "destroyer",
    "cruiser",
    "missile_cruiser",
    "bomb_ketch",
    "bomb_vessel",
    "dreadnought",
    "battleship",
    "advanced_battleship",
    "fire_raft",
    "fire_ship",
    "heavy_fireship",
    "submarine",
    "attack_submarine",
    "biplane",
    "fighter",
    "jet_fighter",
    "bomber",
    "stealth_bomber",
    "aircraft_carrier",
    "raft",
    "scout_boat",
    "spy",
    "secret_agent",
    "operative",
    "smuggler",
    "gunrunner",
    "arms_trafficker",
    "arms_dealer",
    "general",
    "supply",
    "supply_wagon",
    "munitions_wagon",
    "field_ambulance",
    "supply_lorry",
    "supply_truck",
    "logistics_vehicle",
    "agitator",
    "usurper",
    "pretender",
    "revolutionary",
    "insurgent",
    "despot",
    "senator",
    "monarch",
    "president",
    "comrade",
    "ceo",
    "v2_rocket",
    "cruise_missile",
    "nuclear_missile",
    "icbm",
};

// One row per nation-unique unit: its nation, the standard variant it replaces, the line it must
// share with that base, and its age.
struct UniqueExpect {
  const char* id;
  const char* nation;
  const char* replaces;
  const char* line;
  double age;
};

// The row order is also the order unique ids follow the standard ones in UNIT_IDS, at positions
// 121 to 183.
const std::vector<UniqueExpect> UNIQUE_EXPECT{
    {"legion", "italians", "hoplite", "spear", 1},
    {"imperial_legion", "italians", "phalanx", "spear", 2},
    {"hypaspist", "greeks", "phalanx", "spear", 2},
    {"companion", "greeks", "cataphract", "heavyCav", 2},
    {"war_chariot", "egyptians", "horse_raider", "lightCav", 1},
    {"heavy_chariot", "egyptians", "light_cavalry", "lightCav", 2},
    {"chu_ko_nu", "chinese", "crossbowman", "bow", 3},
    {"longbowman", "british", "archer", "bow", 2},
    {"yeoman", "british", "crossbowman", "bow", 3},
    {"redcoat", "british", "musketeer", "rifle", 5},
    {"gendarme", "french", "knight", "heavyCav", 3},
    {"garde_cuirassier", "french", "cuirassier", "heavyCav", 4},
    {"landsknecht", "germans", "elite_pikeman", "spear", 4},
    {"panzer", "germans", "tank", "tank", 7},
    {"leopard", "germans", "mbt", "tank", 8},
    {"keshik", "mongolians", "horse_raider", "lightCav", 1},
    {"mangudai", "mongolians", "light_cavalry", "lightCav", 2},
    {"samurai", "japanese", "pikeman", "spear", 3},
    {"daimyo_samurai", "japanese", "elite_pikeman", "spear", 4},
    {"jaguar_warrior", "mexicans", "hoplite", "spear", 1},
    {"eagle_warrior", "mexicans", "phalanx", "spear", 2},
    {"conquistador", "spanish", "cuirassier", "heavyCav", 4},
    {"janissary", "turks", "arquebusier", "rifle", 4},
    {"nizam", "turks", "musketeer", "rifle", 5},
    {"cossack", "russians", "hussar", "lightCav", 4},
    {"don_cossack", "russians", "lancer", "lightCav", 5},
    {"marine", "americans", "infantry", "rifle", 7},
    {"hwarang", "koreans", "archer", "bow", 2},
    {"turtle_ship", "koreans", "frigate", "warship", 4},
    {"immortal", "iranians", "bowman", "bow", 1},
    {"war_elephant", "iranians", "cataphract", "heavyCav", 2},
    {"bandeirante", "brazilians", "arquebusier", "rifle", 4},
    {"minas_geraes", "brazilians", "dreadnought", "battleship", 6},
    {"gaucho", "argentineans", "hussar", "lightCav", 4},
    {"granadero", "argentineans", "carabinier", "heavyCav", 5},
    {"guecha", "colombians", "hoplite", "spear", 1},
    {"llanero", "colombians", "lancer", "lightCav", 5},
    {"benin_warrior", "nigerians", "pikeman", "spear", 3},
    {"fulani_horseman", "nigerians", "hobilar", "lightCav", 3},
    {"xebec", "algerians", "caravel", "lightship", 4},
    {"moudjahid", "algerians", "infantry", "rifle", 7},
    {"almoravid", "moroccans", "phalanx", "spear", 2},
    {"goumier", "moroccans", "rifleman", "rifle", 6},
    {"impi", "southafricans", "pikeman", "spear", 3},
    {"boer_commando", "southafricans", "sharpshooter", "bow", 6},
    {"berserker", "norwegians", "hoplite", "spear", 1},
    {"longship", "norwegians", "dromon", "lightship", 2},
    {"co_loa_crossbowman", "vietnamese", "arbalest", "bow", 4},
    {"viet_cong", "vietnamese", "infantry", "rifle", 7},
    {"kris_warrior", "indonesians", "phalanx", "spear", 2},
    {"jong", "indonesians", "carrack", "warship", 3},
    {"gajasena", "indians", "knight", "heavyCav", 3},
    {"sepoy", "indians", "musketeer", "rifle", 5},
    {"jezailchi", "pakistanis", "skirmisher", "bow", 5},
    {"al_khalid", "pakistanis", "mbt", "tank", 8},
    {"bedouin_raider", "saudiarabians", "horse_raider", "lightCav", 1},
    {"camel_gunner", "saudiarabians", "hussar", "lightCav", 4},
    {"mountie", "canadians", "lancer", "lightCav", 5},
    {"avro_arrow", "canadians", "jet_fighter", "fighter", 8},
    {"nau", "portuguese", "carrack", "warship", 3},
    {"caravela", "portuguese", "caravel", "lightship", 4},
    {"krabi_krabong", "thai", "phalanx", "spear", 2},
    {"chang_suek", "thai", "cuirassier", "heavyCav", 4},
};

// These belong to the prisoner_transport and watchman lines, so they appear in line variant lists,
// unlike unique units. They take the last positions, 184 to 191.
const std::vector<std::string> GODOT_VARIANT_IDS{
    "prison_cart", "prison_wagon", "black_maria", "police_van",
    "prison_bus",  "watchman",     "lookout",     "spotter",
};

// Builds the full expected list by concatenation: 121 + 63 + 8 = 192 ids.
TEST(UnitTables, IdsHaveTheirFixedOrder) {
  std::vector<std::string> expected = STANDARD_VARIANT_IDS;
  for (const auto& u : UNIQUE_EXPECT) expected.push_back(u.id);
  expected.insert(expected.end(), GODOT_VARIANT_IDS.begin(), GODOT_VARIANT_IDS.end());
  // These assertions pin the test data itself, so a dropped or doubled row above fails here rather
  // than as a puzzling table mismatch.
  ASSERT_EQ(STANDARD_VARIANT_IDS.size(), 121u);
  ASSERT_EQ(UNIQUE_EXPECT.size(), 63u);
  ASSERT_EQ(GODOT_VARIANT_IDS.size(), 8u);
  EXPECT_EQ(units::UNIT_IDS(), expected);

  // The definition map iterates in the same order.
  std::vector<std::string> keys;
  // The map keeps insertion order, not key order. "scout" comes before "explorer" here, although
  // sorted keys would put "explorer" first.
  for (const auto& [id, d] : units::UNIT_DEFS()) {
    EXPECT_EQ(id, d.id);
    keys.push_back(id);
  }
  EXPECT_EQ(keys, expected);
}

TEST(UnitTables, IndexGivesPositions) {
  const auto& index = units::UNIT_INDEX();
  // 192 is the same 121 + 63 + 8 as the id list.
  ASSERT_EQ(index.size(), 192u);
  // The cases are the boundaries of each block: first and last standard (0, 120), first and last
  // unique (121, 183), first and last further variant (184, 191).
  const struct {
    const char* id;
    std::uint32_t pos;
  } cases[] = {{"citizen", 0},      {"hoplite", 17},      {"icbm", 120},   {"legion", 121},
               {"chang_suek", 183}, {"prison_cart", 184}, {"spotter", 191}};
  for (const auto& c : cases) {
    auto it = index.find(c.id);
    ASSERT_NE(it, index.end()) << c.id;
    EXPECT_EQ(it->second, c.pos) << c.id;
  }
  // Checking every position shows the index is the exact inverse of UNIT_IDS.
  for (std::uint32_t i = 0; i < units::UNIT_IDS().size(); ++i) EXPECT_EQ(index.at(units::UNIT_IDS()[i]), i);
  // Lookup is case-sensitive and has no entry for the empty id.
  EXPECT_EQ(index.find("Hoplite"), index.end());
  EXPECT_EQ(index.find(""), index.end());
}

TEST(UnitTables, LinesHaveTheirFixedOrderAndFields) {
  const std::vector<std::string> expected{
      "citizen",  "scout",      "merchant",   "caravan",   "scholar",  "fishing_boat",
      "spear",    "rifle",      "mgun",       "at",        "bow",      "lightCav",
      "heavyCav", "siege",      "aa",         "tank",      "warship",  "lightship",
      "bombship", "battleship", "fireship",   "submarine", "fighter",  "bomber",
      "carrier",  "raft",       "scout_boat", "spy",       "smuggler", "general",
      "supply",   "rebel",      "patriot",    "missile",   "nuke",     "prisoner_transport",
      "watchman"};
  // Collects line ids and, in line order, every variant each line lists.
  std::vector<std::string> ids;
  std::vector<std::string> all_variants;
  for (const auto& [id, line] : units::UNIT_LINES()) {
    EXPECT_EQ(id, line.id);
    ids.push_back(id);
    // Stops this test at an empty line, since the variant loop would otherwise prove nothing for
    // it.
    ASSERT_FALSE(line.variants.empty()) << id;
    for (const auto& v : line.variants) {
      // Each listed variant must name this line back; def also throws if the variant has no
      // definition.
      EXPECT_EQ(def(v).line, id) << v;
      all_variants.push_back(v);
    }
    // Only the two further lines carry the flag, and never as false.
    const bool further = id == "prisoner_transport" || id == "watchman";
    // godot is an optional bool, so absent and false are distinct values; the check requires
    // absent everywhere except the two further lines.
    EXPECT_EQ(line.godot, further ? std::optional<bool>(true) : std::nullopt) << id;
  }
  EXPECT_EQ(ids, expected);
  std::vector<std::string> variants = STANDARD_VARIANT_IDS;
  variants.insert(variants.end(), GODOT_VARIANT_IDS.begin(), GODOT_VARIANT_IDS.end());
  // The concatenated line variants equal the standard ids followed by the further ones. So each
  // line's variants are contiguous in id order, and no unique unit is listed in any line.
  EXPECT_EQ(all_variants, variants);

  // Spot checks of optional line fields. Absent (nullopt) is the expected value wherever a line
  // does not set one.
  const auto& lines = units::UNIT_LINES();
  const auto& spear = lines.at("spear");
  EXPECT_EQ(spear.name, "Heavy Infantry");
  EXPECT_EQ(spear.building, "barracks");
  EXPECT_EQ(spear.retire_age, 5);
  EXPECT_EQ(spear.superseded_by, "rifle");
  EXPECT_EQ(spear.requires_, std::nullopt);
  EXPECT_EQ(lines.at("spy").requires_, "science_2");
  EXPECT_EQ(lines.at("nuke").requires_, "nuclear_weapons");
  EXPECT_EQ(lines.at("supply").age_evolves, true);
  EXPECT_EQ(lines.at("supply").governed, std::nullopt);
  EXPECT_EQ(lines.at("patriot").governed, true);
  EXPECT_EQ(lines.at("rebel").untrained, true);
  EXPECT_EQ(lines.at("rebel").age_evolves, std::nullopt);
  // With no retire age and no successor, the submarine line stays trainable at age 8 and keeps
  // itself as successor in the queries below.
  EXPECT_EQ(lines.at("submarine").retire_age, std::nullopt);
  EXPECT_EQ(lines.at("submarine").superseded_by, std::nullopt);
  // Unit ids and line ids live apart: "fighter" is a line and its age 7 unit.
  EXPECT_EQ(lines.at("fighter").name, "Fighter");
  EXPECT_EQ(def("fighter").name, "Warbird");
  EXPECT_EQ(lines.at("fighter").variants, (std::vector<std::string>{"biplane", "fighter", "jet_fighter"}));
}

// ---------------------------------------------------------------------------
// Variant building

TEST(UnitVariants, SpearLineScalesPerAge) {
  // hp and attack grow by 1.2 per age from age 1. hp rounds to a whole number: 100 x 1.2^3 = 172.8
  // -> 173. Attack keeps one decimal: 8 x 1.44 = 11.52 -> 11.5. Costs round to the nearest
  // multiple of 5: timber 25 x 1.11 = 27.75 -> 30.
  const struct {
    const char* id;
    double hp, attack, food, timber, train_time;
  } rows[] = {
      {"hoplite", 100, 8, 45, 25, 14},
      {"phalanx", 120, 9.6, 50, 30, 14},
      {"pikeman", 144, 11.5, 55, 30, 15},
      {"elite_pikeman", 173, 13.8, 60, 35, 15},
  };
  for (const auto& r : rows) {
    const auto& d = def(r.id);
    EXPECT_EQ(d.hp, r.hp) << r.id;
    EXPECT_EQ(d.attack, r.attack) << r.id;
    EXPECT_EQ(d.cost.get(Res::food), r.food) << r.id;
    EXPECT_EQ(d.cost.get(Res::timber), r.timber) << r.id;
    // Only food and timber are set; scaling adds no other resource.
    EXPECT_EQ(d.cost.present(), 2u) << r.id;
    EXPECT_EQ(d.train_time, r.train_time) << r.id;
    EXPECT_EQ(d.line, "spear");
    EXPECT_EQ(d.cls, types::UnitClass::heavyInf);
  }
  // One decimal of attack: 30 x 1.2^5 x 10 = 746.496 -> 74.6.
  EXPECT_EQ(def("field_gun").attack, 74.6);
}

// Fuel derives from air range and speed; carrier marks whether the aircraft may be based on a
// carrier.
TEST(UnitVariants, AircraftFuelAndCarrier) {
  const auto& biplane = def("biplane");
  EXPECT_EQ(biplane.air_range, 28);
  EXPECT_EQ(biplane.fuel, 25);  // round(56 / 6.5 + 16)
  EXPECT_EQ(biplane.carrier, true);
  EXPECT_EQ(biplane.cost.get(Res::metal), 135);
  EXPECT_EQ(biplane.cost.get(Res::oil), 75);
  const auto& stealth = def("stealth_bomber");
  EXPECT_EQ(stealth.fuel, 37);
  EXPECT_EQ(stealth.carrier, false);

  // Every aircraft has all three; nothing else has any; only the stealth
  // bomber stays off carriers.
  for (const auto& [id, d] : units::UNIT_DEFS()) {
    if (d.domain == types::Domain::air) {
      // An assertion rather than an expectation, because the three optionals are dereferenced just
      // below.
      ASSERT_TRUE(d.air_range && d.fuel && d.carrier) << id;
      EXPECT_EQ(*d.carrier, id != "stealth_bomber") << id;
      // A unique aircraft keeps its base's fuel, whatever its own speed.
      const auto& basis = d.replaces ? def(*d.replaces) : d;
      // For a unique aircraft the basis is the unit it replaces, so its fuel follows the base's
      // range and speed even if its own speed differs. For the biplane: 2 x 28 / 6.5 + 16 = 24.6
      // -> 25.
      EXPECT_EQ(*d.fuel, std::round(2 * *basis.air_range / basis.speed + 16)) << id;
    } else {
      EXPECT_FALSE(d.air_range || d.fuel || d.carrier) << id;
    }
  }
}

// Builds a minimal heavyInf line with no variants. The costs are food 0, timber 12 and metal 3:
// zero and small amounts hit the floor of 5, and 12 rounds down. Oil is never set, to show an
// absent resource stays absent.
units::LineSpec small_line(bool unscaled) {
  units::LineSpec l;
  l.id = "test";
  l.name = "Test";
  l.building = "barracks";
  l.cls = types::UnitClass::heavyInf;
  // The flag is set only when asked for, so the scaled case leaves the field at its default.
  if (unscaled) l.unscaled = true;
  l.cost.set(Res::food, 0);
  l.cost.set(Res::timber, 12);
  l.cost.set(Res::metal, 3);
  l.hp = 60;
  l.attack = 3;
  l.attack_rate = 1.5;
  l.range = 1;
  l.armor = 0.1;
  l.speed = 2;
  l.los = 6;
  l.train_time = 20;
  l.model = "test";
  l.description = "A test line.";
  return l;
}

TEST(UnitVariants, CostsAreMultiplesOfFiveNeverBelowFive) {
  const struct {
    bool unscaled;
    double age;
    double food, timber, metal;
  } rows[] = {
      {true, 1, 5, 10, 5},   // 0 -> 5; 12 -> 10; 3 -> 5
      {true, 8, 5, 10, 5},   // unscaled: age changes nothing
      {false, 3, 5, 15, 5},  // 12 x 1.2321 = 14.79 -> 15
  };
  for (const auto& r : rows) {
    units::LineSpec l = small_line(r.unscaled);
    // The other VariantSpec fields keep their defaults, so only the line supplies statistics.
    const auto d = units::build_variant(l, units::VariantSpec{.id = "t", .name = "T", .age = r.age});
    EXPECT_EQ(d.cost.get(Res::food), r.food);
    EXPECT_EQ(d.cost.get(Res::timber), r.timber);
    EXPECT_EQ(d.cost.get(Res::metal), r.metal);
    // The floor of 5 applies only to resources the line lists: food 0 is present and rises to 5,
    // while oil stays absent.
    EXPECT_EQ(d.cost.get(Res::oil), std::nullopt);
  }
  // An empty cost stays empty, also in the shipped transport line.
  EXPECT_EQ(def("raft").cost.present(), 0u);
  EXPECT_EQ(def("raft").train_time, 0);
  EXPECT_EQ(def("despot").cost.present(), 0u);

  // Every shipped cost amount must be at least 5 and an exact multiple of 5; fmod is exact for
  // these whole numbers.
  for (const auto& [id, d] : units::UNIT_DEFS()) {
    for (Res r : types::ALL_RES) {
      if (auto a = d.cost.get(r)) {
        EXPECT_GE(*a, 5) << id;
        EXPECT_EQ(std::fmod(*a, 5), 0) << id;
      }
    }
  }
}

TEST(UnitVariants, UnscaledLinesKeepTheirStatistics) {
  // Despite its age 3, explorer keeps the line's base values, because the scout line is unscaled.
  const auto& explorer = def("explorer");  // scout line, age 3
  EXPECT_EQ(explorer.hp, 100);
  EXPECT_EQ(explorer.attack, 4);
  EXPECT_EQ(explorer.train_time, 12);
  EXPECT_EQ(explorer.cost.get(Res::food), 60);
  // usurper likewise keeps its line's unscaled values.
  EXPECT_EQ(def("usurper").hp, 450);
  EXPECT_EQ(def("usurper").attack, 14);
}

// Each row traces which source wins for radius, splash and minimum range: the variant's value,
// then the line's, then a default.
TEST(UnitVariants, FallbacksForRadiusSplashAndMinRange) {
  const struct {
    const char* id;
    double radius, splash, min_range;
  } rows[] = {
      {"citizen", 0.35, 0, 0},    // neither spec row gives any
      {"scout", 0.45, 0, 0},      // the line's radius
      {"man_of_war", 1.1, 0, 0},  // the variant's radius over the line's 0.9
      {"catapult", 0.6, 1.2, 2},  // the line's splash and minimum range
      {"arms_trafficker", 0.6, 0, 0},
  };
  for (const auto& r : rows) {
    const auto& d = def(r.id);
    EXPECT_EQ(d.radius, r.radius) << r.id;
    EXPECT_EQ(d.splash, r.splash) << r.id;
    EXPECT_EQ(d.min_range, r.min_range) << r.id;
  }
}

TEST(UnitVariants, CovertFieldsAreInheritedOrReplaced) {
  using A = types::AbilityId;
  // The scout variant shows the line's covert values as they are: detect 6, craft 500, craft rate
  // 5.
  const auto& scout = def("scout");
  EXPECT_EQ(scout.detect, 6);
  EXPECT_EQ(scout.craft, 500);
  EXPECT_EQ(scout.craft_rate, 5);
  const auto& explorer = def("explorer");
  EXPECT_EQ(explorer.detect, 7);
  EXPECT_EQ(explorer.hide, types::Hide::idle);
  EXPECT_EQ(explorer.abilities, std::vector<A>{A::counterintel});  // the line's
  // A variant's ability list replaces the line's rather than adding to it, so commando repeats
  // counterintel.
  EXPECT_EQ(def("commando").abilities, (std::vector<A>{A::counterintel, A::snipe, A::sabotage}));
  EXPECT_EQ(def("commando").jammer, std::nullopt);
  EXPECT_EQ(def("special_forces").jammer, true);
  EXPECT_EQ(def("operative").craft_rate, 20);
  EXPECT_EQ(def("secret_agent").craft_rate, 10);
  EXPECT_EQ(def("spy").hide, types::Hide::always);
  EXPECT_EQ(def("hoplite").hide, std::nullopt);

  // A line with craft but no craft rate, to show the default rate.
  units::LineSpec l = small_line(true);
  l.craft = 300;
  l.detect = 5;
  l.jammer = true;
  // Craft without a rate anywhere regains 10 a second.
  auto d = units::build_variant(l, {.id = "a", .name = "A", .age = 1});
  EXPECT_EQ(d.craft, 300);
  EXPECT_EQ(d.craft_rate, 10);
  EXPECT_EQ(d.detect, 5);
  EXPECT_EQ(d.jammer, true);
  // 0 removes the line's craft (and its rate) and detection; false removes
  // the line's jammer.
  d = units::build_variant(
      l, {.id = "b", .name = "B", .age = 1, .detect = 0, .craft = 0, .craft_rate = 4, .jammer = false});
  EXPECT_EQ(d.craft, std::nullopt);
  EXPECT_EQ(d.craft_rate, std::nullopt);
  EXPECT_EQ(d.detect, std::nullopt);
  EXPECT_EQ(d.jammer, std::nullopt);
}

TEST(UnitVariants, MissilesTakeNoPopulation) {
  // Missiles take no population, unlike the hoplite's 1.
  for (const char* id : {"v2_rocket", "cruise_missile", "nuclear_missile", "icbm"}) {
    EXPECT_EQ(def(id).pop, 0) << id;
    EXPECT_EQ(def(id).missile, true) << id;
  }
  EXPECT_EQ(def("hoplite").pop, 1);
  EXPECT_EQ(def("hoplite").missile, std::nullopt);
  EXPECT_EQ(def("hoplite").suicide, std::nullopt);
  EXPECT_EQ(def("fire_raft").suicide, true);
  EXPECT_EQ(def("submarine").stealth, true);
  EXPECT_EQ(def("submarine").projectile, types::ProjectileKind::shell);
  // The attack submarine's targets are the six ship classes in exactly this order; CanTarget
  // equality also compares order.
  types::can_target::Classes sub_targets;
  for (auto c : {types::UnitClass::ship, types::UnitClass::lightShip, types::UnitClass::heavyShip,
                 types::UnitClass::bombardShip, types::UnitClass::fireShip, types::UnitClass::submarine}) {
    sub_targets.classes.push_back(types::TargetClass::unit(c));
  }
  // CanTarget holds either a class list or Air; a unit with no restriction has none at all.
  EXPECT_EQ(def("attack_submarine").can_target, types::CanTarget(sub_targets));
  EXPECT_EQ(def("sam").can_target, types::CanTarget(types::can_target::Air{}));
  EXPECT_EQ(def("hoplite").can_target, std::nullopt);
  const auto& nuke = def("nuclear_missile").cost;
  EXPECT_EQ(nuke.get(Res::knowledge), 400);
  EXPECT_EQ(def("prison_cart").cargo, 6);
  // Pins how many entries each unit serializes to, so adding or dropping a serialized field shows
  // up here.
  EXPECT_EQ(def("prison_cart").to_json().size(), 47u);
  EXPECT_EQ(def("hoplite").to_json().size(), 46u);
}

TEST(UnitVariants, PatriotsCarryTheirEffects) {
  const auto& monarch = def("monarch");
  ASSERT_TRUE(monarch.patriot && monarch.patriot->rally);
  EXPECT_EQ(monarch.patriot->radius, 11);
  EXPECT_EQ(monarch.patriot->rally->lines,
            (std::vector<std::string>{"lightCav", "heavyCav", "tank", "siege"}));
  const auto& ceo = def("ceo");
  ASSERT_TRUE(ceo.patriot && ceo.patriot->heal);
  EXPECT_EQ(ceo.patriot->heal->where, types::HealWhere::any);
  EXPECT_EQ(ceo.patriot->economy, 0.5);
  EXPECT_EQ(ceo.aura, types::Aura::patriot);
  EXPECT_EQ(def("general").patriot, std::nullopt);
  // Counts every definition with patriot effects; exactly six are expected across all 192 units.
  int patriots = 0;
  for (const auto& [id, d] : units::UNIT_DEFS()) patriots += d.patriot.has_value();
  EXPECT_EQ(patriots, 6);
}

// ---------------------------------------------------------------------------
// Nation-unique units

TEST(UniqueUnits, KeepTheLineAndAgeOfTheirBase) {
  // Each unique unit must agree with its table row and with its base's line, and must have a
  // description.
  const auto& lines = units::UNIT_LINES();
  for (const auto& u : UNIQUE_EXPECT) {
    const auto& d = def(u.id);
    EXPECT_EQ(d.nation, u.nation) << u.id;
    EXPECT_EQ(d.replaces, u.replaces) << u.id;
    EXPECT_EQ(d.line, u.line) << u.id;
    EXPECT_EQ(d.age, u.age) << u.id;
    EXPECT_EQ(def(u.replaces).line, u.line) << u.id;
    EXPECT_FALSE(d.description.empty()) << u.id;
    const auto& variants = lines.at(u.line).variants;
    // Unique units never appear in their line's variant list, so line-based training lists stay
    // free of them.
    EXPECT_EQ(std::find(variants.begin(), variants.end(), u.id), variants.end()) << u.id;
  }
}

TEST(UniqueUnits, ChangesApplyToTheBase) {
  // A range bonus lengthens sight by as much.
  const auto& conq = def("conquistador");
  const auto& cuir = def("cuirassier");
  EXPECT_EQ(conq.range, cuir.range + 3);
  EXPECT_EQ(conq.los, cuir.los + 3);
  EXPECT_EQ(conq.projectile, types::ProjectileKind::bullet);
  EXPECT_EQ(conq.hp, cuir.hp);
  EXPECT_EQ(conq.cost, cuir.cost);
  EXPECT_EQ(conq.train_time, cuir.train_time);
  // A bonus replaces only its own entry.
  const auto& almoravid = def("almoravid");
  const auto& phalanx = def("phalanx");
  // Only the bonus against lightCav changes; the bonus against buildings is still the phalanx's.
  EXPECT_EQ(almoravid.bonus.get(types::TargetClass::unit(types::UnitClass::lightCav)), 3.2);
  EXPECT_EQ(almoravid.bonus.get(types::TargetClass::building()),
            phalanx.bonus.get(types::TargetClass::building()));
  EXPECT_EQ(def("nau").los, def("carrack").los + 2);
  // The expectation compares doubles exactly, so the unique value must be the base rate times 0.6,
  // computed the same way.
  EXPECT_EQ(def("chu_ko_nu").attack_rate, def("crossbowman").attack_rate * 0.6);
  // A unique unit may set its own model; otherwise it keeps the base's.
  EXPECT_EQ(def("legion").model, "sword");
  EXPECT_EQ(def("hypaspist").model, phalanx.model);
}

TEST(UniqueUnits, RoundingCapsAndCostFloor) {
  // Three small lines, each with a single variant, set up the armor cap and the NaN cases.
  units::LineSpec l = small_line(true);
  l.hp = 60;
  l.attack = 3;
  l.armor = 0.78;
  l.variants = {{.id = "base", .name = "Base", .age = 1}};
  units::LineSpec capped = small_line(true);
  capped.id = "capped";
  capped.armor = 0.9;
  capped.variants = {{.id = "tough", .name = "Tough", .age = 1}};
  units::LineSpec odd = small_line(true);
  odd.id = "odd";
  odd.armor = NaN;
  odd.variants = {{.id = "odd", .name = "Odd", .age = 1}};
  // No further lines are passed, so the tables hold only these three lines and the four unique
  // units.
  const std::vector<units::LineSpec> lines{l, capped, odd};
  const std::vector<units::UniqueSpec> uniques{
      {.id = "u1",
       .name = "U1",
       .nation = "n",
       .replaces = "base",
       .description = "d",
       .hp_mult = 1.25,
       .attack_mult = 1.15,
       .armor_add = 0.05,
       .cost_mult = 0.1},
      {.id = "u2", .name = "U2", .nation = "n", .replaces = "tough", .description = "d"},
      {.id = "u3", .name = "U3", .nation = "n", .replaces = "odd", .description = "d", .armor_add = 0.05},
      // A unique unit may stand on an earlier unique unit.
      {.id = "u4", .name = "U4", .nation = "n", .replaces = "u1", .description = "d", .cost_mult = NaN},
  };
  // build_tables returns its own tables, separate from the shipped ones, with their units and ids.
  const auto t = units::build_tables(lines, uniques, {});
  const auto& u1 = t.units.at("u1");
  EXPECT_EQ(u1.hp, 75);       // 60 x 1.25
  EXPECT_EQ(u1.attack, 3.5);  // 3 x 1.15 x 10 = 34.5, half up
  // 0.78 + 0.05 = 0.83 is capped at 0.8.
  EXPECT_EQ(u1.armor, 0.8);   // 0.83 capped
  // Base cost food 5, timber 10, metal 5: x 0.1 falls to the floor of 5.
  EXPECT_EQ(u1.cost.get(Res::food), 5);
  EXPECT_EQ(u1.cost.get(Res::timber), 5);
  EXPECT_EQ(u1.cost.get(Res::metal), 5);
  EXPECT_EQ(u1.cost.get(Res::oil), std::nullopt);
  EXPECT_EQ(t.units.at("u2").armor, 0.8);  // capped without an addition
  // NaN armor is neither capped nor replaced; it stays NaN.
  EXPECT_TRUE(std::isnan(t.units.at("u3").armor));
  EXPECT_EQ(t.units.at("u4").cost, u1.cost);  // NaN multiplier: cost unchanged
  // u4 stands on u1 and inherits u1's line, "test", from its base.
  EXPECT_EQ(t.units.at("u4").line, "test");
  // Ids list line variants in line order, then unique units in the order given.
  EXPECT_EQ(t.ids, (std::vector<std::string>{"base", "tough", "odd", "u1", "u2", "u3", "u4"}));
}

// A unique unit whose base has no definition yet aborts table building with data::util::Fatal.
TEST(UniqueUnits, UnknownBaseIsFatal) {
  units::LineSpec l = small_line(true);
  l.variants = {{.id = "base", .name = "Base", .age = 1}};
  units::LineSpec later = small_line(true);
  later.id = "later";
  later.variants = {{.id = "late", .name = "Late", .age = 1}};
  const std::vector<units::LineSpec> lines{l};
  const std::vector<units::LineSpec> further{later};
  // The three cases are: an id that exists nowhere; a variant of a further line, which is inserted
  // after the unique units; and the unit itself, which is not in the table while being built.
  const struct {
    const char* replaces;
    const char* text;
  } cases[] = {
      {"nothing", "Unique unit broken replaces unknown nothing"},
      // Only definitions inserted before the unique unit count.
      {"late", "Unique unit broken replaces unknown late"},
      {"broken", "Unique unit broken replaces unknown broken"},
  };
  for (const auto& c : cases) {
    // The valid "ok" entry before "broken" shows that a good unique unit does not prevent the
    // error for a later bad one.
    const std::vector<units::UniqueSpec> uniques{
        {.id = "ok", .name = "Ok", .nation = "n", .replaces = "base", .description = "d"},
        {.id = "broken", .name = "Broken", .nation = "n", .replaces = c.replaces, .description = "d"},
    };
    try {
      units::build_tables(lines, uniques, further);
      ADD_FAILURE() << "no fatal error for " << c.replaces;
    } catch (const data::util::Fatal& e) {
      // The message is "Unique unit <id> replaces unknown <base>".
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

// ---------------------------------------------------------------------------
// Line queries

TEST(LineQueries, Trainable) {
  // A line is trainable from its starting age up to, but not including, its retire age. Fractional
  // ages count: spear at 4.9 is trainable, at 5 it is not. Unknown ids, the empty id, a unit id
  // such as "hoplite", and a NaN age all give false.
  const struct {
    const char* line;
    double age;
    bool expected;
  } rows[] = {
      {"spear", 1, true},     {"spear", 4.9, true},   {"spear", 5, false},    {"spear", NaN, false},
      {"spy", 2.5, false},    {"spy", 3, true},       {"rifle", 3.99, false}, {"rifle", 8, true},
      {"lightCav", 6, false}, {"warship", 6.5, true}, {"warship", 7, false},  {"nope", 5, false},
      {"", 5, false},         {"hoplite", 5, false},  {"submarine", 8, true},
  };
  for (const auto& r : rows)
    EXPECT_EQ(units::line_trainable(r.line, r.age), r.expected) << r.line << " " << r.age;
}

TEST(LineQueries, Successor) {
  // At or past the retire age the query gives the successor line; otherwise, or for an unknown
  // line or a NaN age, it returns the input unchanged. A line with no successor, such as tank,
  // keeps itself.
  const struct {
    const char* line;
    double age;
    const char* expected;
  } rows[] = {
      {"spear", 4, "spear"},        {"spear", 5, "rifle"},         {"spear", 6, "rifle"},
      {"lightCav", 8, "tank"},      {"heavyCav", 5.5, "heavyCav"}, {"bombship", 6, "battleship"},
      {"fireship", 7, "submarine"}, {"warship", 7, "battleship"},  {"warship", 6, "warship"},
      {"nope", 8, "nope"},          {"spear", NaN, "spear"},       {"tank", 8, "tank"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(units::line_successor(r.line, r.age), r.expected) << r.line << " " << r.age;
}

// ---------------------------------------------------------------------------
// Box-selection preferences

struct Pick {
  // type is a unit id. rider is the id of the unit being carried, if any.
  std::string type;
  std::optional<std::string> rider;
  // As a hidden friend, unit_def is found only by argument-dependent lookup on a Pick. It gives
  // the definition a pick is judged by: the rider's when land_def accepts the rider, else the
  // type's own.
  friend const types::UnitDef& unit_def(const Pick& p) { return units::land_def(def(p.type), p.rider); }
  // Defaulted equality compares type and rider, which the rider test needs to check that the kept
  // pick is the knight boat itself.
  friend bool operator==(const Pick&, const Pick&) = default;
};

// Drops riders, so results can be compared with plain id lists.
std::vector<std::string> types_of(const std::vector<Pick>& picks) {
  std::vector<std::string> out;
  for (const auto& p : picks) out.push_back(p.type);
  return out;
}

TEST(Selection, PreferArmyAndMilitary) {
  using V = std::vector<std::string>;
  // Each row gives the input and what each filter keeps. Input order is preserved, and when no
  // pick ranks above civilians and scouts, everything is kept. Spies and smugglers count for both
  // filters against civilians. Against soldiers only prefer_military keeps the spy, and scouts
  // such as commando are dropped in favour of spies.
  const struct {
    V in;
    V army;
    V military;
  } rows[] = {
      {{"citizen", "hoplite"}, {"hoplite"}, {"hoplite"}},
      {{"citizen", "spy"}, {"spy"}, {"spy"}},
      {{"citizen", "scout"}, {"citizen", "scout"}, {"citizen", "scout"}},
      {{"explorer", "citizen"}, {"explorer", "citizen"}, {"explorer", "citizen"}},  // still a scout
      {{"spy", "commando", "smuggler"}, {"spy", "smuggler"}, {"spy", "smuggler"}},  // commandos are scouts
      {{"spy", "legion", "citizen", "musketeer"}, {"legion", "musketeer"}, {"spy", "legion", "musketeer"}},
      {{"general", "merchant"}, {"general"}, {"general"}},
      {{}, {}, {}},
  };
  for (const auto& r : rows) {
    std::vector<Pick> in;
    // No riders here, so each pick is judged by its own type.
    for (const auto& t : r.in) in.push_back({t, std::nullopt});
    EXPECT_EQ(types_of(units::prefer_army(in)), r.army);
    EXPECT_EQ(types_of(units::prefer_military(in)), r.military);
  }
}

TEST(Selection, RiderDecides) {
  // A boat carrying soldiers counts as those soldiers; an unknown or empty
  // rider falls back to the unit's own type.
  const std::vector<Pick> in{
      {"citizen", std::nullopt}, {"fishing_boat", "knight"}, {"fishing_boat", ""}, {"fishing_boat", "zzz"}};
  const auto kept = units::prefer_army(in);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], in[1]);
  // land_def accepts both a string_view and an optional string rider.
  EXPECT_EQ(units::land_def(def("raft"), std::string_view("knight")).id, "knight");
  EXPECT_EQ(units::land_def(def("raft"), std::string_view("")).id, "raft");
  EXPECT_EQ(units::land_def(def("raft"), std::optional<std::string>()).id, "raft");
}

// ---------------------------------------------------------------------------
// First use from many threads at once

TEST(UnitTables, EightThreadsFirstTouchSeeOneCompleteTable) {
  // Runs in a fresh process so that this test, not an earlier one, is the
  // first to touch the tables.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // EXPECT_EXIT runs the block in a child process and passes only if it exits with code 0, so each
  // path must end in std::exit. Codes 1 and 2 tell the two failure checks apart.
  EXPECT_EXIT(
      {
        constexpr int N = 8;
        std::latch start(N);
        std::vector<const void*> seen(N);
        std::vector<std::size_t> sizes(N);
        std::vector<std::thread> threads;
        for (int i = 0; i < N; ++i) {
          // i is copied because the loop changes it. The vectors and latch are taken by reference,
          // which is sound because every thread is joined before they are read; each thread writes
          // only its own slot.
          threads.emplace_back([&, i] {
            // The latch releases all eight threads together, so they race on the very first
            // initialization of the tables.
            start.arrive_and_wait();
            // Each thread enters through a different door.
            switch (i % 4) {
              case 0:
                sizes[i] = units::UNIT_INDEX().size();
                break;
              case 1:
                sizes[i] = units::UNIT_DEFS().size();
                break;
              case 2:
                // This thread enters through line_trainable, which must load the tables itself.
                // Spear is trainable at age 1, so the thread still records the id count.
                sizes[i] = units::line_trainable("spear", 1) ? units::UNIT_IDS().size() : 0;
                break;
              case 3:
                sizes[i] = units::UNIT_IDS().size();
                break;
            }
            // Equal addresses across threads mean a single table object was built.
            seen[i] = &units::TABLES();
          });
        }
        for (auto& t : threads) t.join();
        for (int i = 0; i < N; ++i) {
          // Every thread must have seen the same object and all 192 ids, whichever function it
          // entered through.
          if (seen[i] != seen[0] || sizes[i] != 192) std::exit(1);
        }
        if (units::UNIT_LINES().size() != 37 || units::UNIT_INDEX().size() != 192) std::exit(2);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace units_test
