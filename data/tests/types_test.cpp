/*
 * Tests the shared data types: enum names and parsing, TargetClass slots, Cost's present or absent
 * slots and its three text forms, UnitFilter selection, and the engine JSON shapes of effects,
 * bonuses and records. The saved section then builds MessagePack bytes by hand with mp::Writer and
 * checks what rec::from_msgpack and rec::from_json accept, with the exact DecodeError texts. The
 * helpers read_error and json_error turn each read into its error text, or "" on success, so cases
 * fit in tables.
 */
#include "data/src/data/types.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include "data/tests/msgpack_bytes.hpp"

#include "data/src/data/dsl.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/msgpack.hpp"
#include "data/src/util/record.hpp"
#include "data/tests/round_trip.hpp"

namespace types_test {

namespace {

using testing_round_trip::round_trip;

namespace types = data::data::types;
namespace dsl = data::data::dsl;
namespace ef = types::effect;
using nlohmann::json;
using types::Res;
using types::UnitClass;

// NaN and Inf show that numbers that are not finite are written as JSON null.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// nlohmann::json keeps object keys sorted, so the lists this returns are in alphabetical order.
std::vector<std::string> keys(const json& o) {
  std::vector<std::string> out;
  for (const auto& [k, v] : o.items()) out.push_back(k);
  return out;
}

// ---------------------------------------------------------------------------
// Enumerations and names

template <class E>
void expect_names(const std::vector<std::string>& names) {
  // Index i of the enum must have name names[i] through as_str, parse_enum and to_json, so each
  // list fixes both the names and the declaration order. The ASSERT keeps the loop from casting
  // past enum_count.
  ASSERT_EQ(types::enum_count<E>, names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    E e = static_cast<E>(i);
    EXPECT_EQ(types::as_str(e), names[i]);
    EXPECT_EQ(types::parse_enum<E>(names[i]), e);
    EXPECT_EQ(types::to_json(e), json(names[i]));
  }
}

TEST(Enums, NamesInDeclarationOrder) {
  expect_names<Res>({"food", "timber", "metal", "oil", "wealth", "knowledge"});
  expect_names<UnitClass>({"civilian", "heavyInf", "rangedInf", "gunInf", "lightCav", "heavyCav", "siege",
                           "armor", "ship", "lightShip", "heavyShip", "bombardShip", "fireShip", "submarine",
                           "air", "support"});
  expect_names<types::Domain>({"land", "sea", "air"});
  expect_names<types::UnitStat>({"hp", "attack", "speed", "los", "range", "armor", "attackRate", "fuel"});
  expect_names<types::TechCategory>(
      {"military", "civic", "commerce", "science", "age", "upgrade", "economy", "religion", "government"});
  expect_names<types::AbilityId>({"counterintel", "snipe", "sabotage", "bribe", "informer"});
  expect_names<types::ProjectileKind>({"arrow", "javelin", "bullet", "rock", "shell", "missile", "bomb",
                                       "none", "torpedo", "depthCharge", "flame"});
  expect_names<types::Aura>({"general", "supply", "patriot"});
  expect_names<types::Hide>({"always", "idle"});
  expect_names<types::HealWhere>({"own", "friendly", "any"});
  expect_names<types::Placement>({"territory", "territoryOrNeutral", "metalDeposit", "oilDeposit", "coast",
                                  "nearForest", "nearCity", "city"});
}

// Parsing takes only the exact, case-sensitive name; a leading or trailing space, a prefix, an
// extension or the empty string all give nullopt. UnitClass from_index accepts 0 to 15 and rejects
// 16.
TEST(Enums, ParseTakesOnlyTheWholeExactName) {
  for (const char* bad : {"Food", " food", "food ", "", "foo", "foods"}) {
    EXPECT_EQ(types::parse_res(bad), std::nullopt) << '"' << bad << '"';
  }
  EXPECT_EQ(types::parse_ability_id("counterintel"), types::AbilityId::counterintel);
  EXPECT_EQ(types::idx(*types::parse_ability_id("counterintel")), 0u);
  EXPECT_EQ(types::parse_ability_id("Snipe"), std::nullopt);
  EXPECT_EQ(types::from_index<UnitClass>(15), UnitClass::support);
  EXPECT_EQ(types::from_index<UnitClass>(16), std::nullopt);
}

// TargetClass has 17 slots: 0 to 15 follow UnitClass order and 16 is building. It parses the
// lowercase "building" but writes "Building", and writes units as {"Unit": name}.
// dsl::target_class throws Fatal for any name that does not parse.
TEST(TargetClass, ParseAndSlots) {
  auto b = types::TargetClass::parse("building");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->idx(), 16u);
  EXPECT_EQ(types::to_json(*b), json("Building"));
  EXPECT_EQ(types::TargetClass::parse("Building"), std::nullopt);
  EXPECT_EQ(types::TargetClass::parse("buildings"), std::nullopt);
  EXPECT_EQ(types::TargetClass::parse(""), std::nullopt);

  auto s = types::TargetClass::parse("support");
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, types::TargetClass::unit(UnitClass::support));
  EXPECT_EQ(s->idx(), 15u);
  EXPECT_EQ(types::to_json(*s), json::parse(R"({"Unit":"support"})"));
  for (std::size_t i = 0; i < 16; ++i) {
    auto t = types::TargetClass::parse(types::as_str(static_cast<UnitClass>(i)));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->idx(), i);
  }

  EXPECT_EQ(dsl::target_class("heavyInf"), types::TargetClass::unit(UnitClass::heavyInf));
  EXPECT_THROW(dsl::target_class("Building"), data::util::Fatal);
}

// ---------------------------------------------------------------------------
// Costs

TEST(Cost, SlotsAreAbsentOrPresent) {
  // A default Cost has every slot absent: get gives nullopt and at gives 0.
  types::Cost c;
  for (Res r : types::ALL_RES) {
    EXPECT_EQ(c.get(r), std::nullopt);
    EXPECT_EQ(c.at(r), 0.0);
  }
  c.set(Res::timber, 0);
  EXPECT_EQ(c.get(Res::timber), 0.0);
  EXPECT_EQ(c.present(), 1u);
  EXPECT_NE(c, types::Cost{});  // present at 0 is not absent

  auto w = types::Cost::of(Res::wealth, 10);
  EXPECT_EQ(w.get(Res::wealth), 10.0);
  EXPECT_EQ(w.present(), 1u);
  w.set(Res::wealth, -3);  // set records any value; callers filter
  EXPECT_EQ(w.at(Res::wealth), -3.0);
}

// Engine JSON writes only present slots, with keys sorted and every number as a double, so 10
// prints as 10.0 and NaN prints as null.
TEST(Cost, EngineJsonHoldsOnlyPresentSlots) {
  types::Cost c;
  EXPECT_EQ(types::to_json(c).dump(), "{}");
  c.set(Res::wealth, 10);
  c.set(Res::food, 2.5);
  c.set(Res::knowledge, NaN);
  EXPECT_EQ(types::to_json(c).dump(), R"({"food":2.5,"knowledge":null,"wealth":10.0})");
}

// Sets each slot in turn; a resource given twice keeps its later value.
types::Cost cost(std::initializer_list<std::pair<Res, double>> slots) {
  types::Cost c;
  for (auto [r, v] : slots) c.set(r, v);
  return c;
}

// Wire text keeps slot order (food before wealth, metal before oil before knowledge) rather than
// sorting keys. It drops ".0" from whole numbers, writes -0.0 as 0, uses forms like 1e+21 and
// 1.5e-7, and writes NaN and Inf as null.
TEST(Cost, WireText) {
  struct Case {
    types::Cost cost;
    const char* text;
  };
  const std::vector<Case> cases{
      {{}, "{}"},
      {cost({{Res::timber, 0}}), R"({"timber":0})"},
      {cost({{Res::timber, -0.0}}), R"({"timber":0})"},
      {cost({{Res::wealth, 10}, {Res::food, 2.5}}), R"({"food":2.5,"wealth":10})"},
      {cost({{Res::metal, 0.25}, {Res::oil, 1e21}, {Res::knowledge, 1.5e-7}}),
       R"({"metal":0.25,"oil":1e+21,"knowledge":1.5e-7})"},
      {cost({{Res::food, NaN}, {Res::timber, Inf}}), R"({"food":null,"timber":null})"},
  };
  for (const Case& c : cases) EXPECT_EQ(types::to_wire_text(c.cost), c.text);
}

// Plain JSON text also keeps slot order (oil before knowledge) but keeps ".0" on whole numbers.
// The 0.1+0.2 value reads back exactly equal, so enough digits are written for a round trip.
TEST(Cost, PlainJsonText) {
  struct Case {
    types::Cost cost;
    const char* text;
  };
  const std::vector<Case> cases{
      {{}, "{}"},
      {cost({{Res::timber, 0}}), R"({"timber":0.0})"},
      {cost({{Res::wealth, 10}, {Res::food, 2.5}}), R"({"food":2.5,"wealth":10.0})"},
      {cost({{Res::oil, NaN}, {Res::knowledge, -Inf}}), R"({"oil":null,"knowledge":null})"},
  };
  for (const Case& c : cases) EXPECT_EQ(types::to_json_text(c.cost), c.text);

  const double tricky = 0.1 + 0.2;
  json back = json::parse(types::to_json_text(types::Cost::of(Res::metal, tricky)));
  EXPECT_EQ(back["metal"].get<double>(), tricky);
}

// ---------------------------------------------------------------------------
// Unit filters

TEST(UnitFilter, Selection) {
  // Each part of a filter that is set must contain the unit's value. An absent part selects
  // everything, a present but empty list selects nothing, and all parts must select together.
  struct Case {
    const char* what;
    types::UnitFilter filter;
    bool selected;  // a heavyInf "spearman" of line "spear" on land, trained at "barracks"
  };
  // Both filters name the spear line; they differ only in domain, so the result turns on that one
  // part.
  types::UnitFilter both = dsl::fl_line({"spear"});
  both.domain = types::Domain::land;
  types::UnitFilter mismatch = dsl::fl_line({"spear"});
  mismatch.domain = types::Domain::sea;
  const std::vector<Case> cases{
      {"default selects all", {}, true},
      {"empty class list selects none", {.cls = std::vector<UnitClass>{}}, false},
      {"class listed", {.cls = std::vector<UnitClass>{UnitClass::civilian, UnitClass::heavyInf}}, true},
      {"class not listed", {.cls = std::vector<UnitClass>{UnitClass::ship}}, false},
      {"line listed", dsl::fl_line({"bow", "spear"}), true},
      {"empty line list", dsl::fl_line({}), false},
      {"building listed", dsl::fl_building({"barracks"}), true},
      {"building not listed", dsl::fl_building({"stable"}), false},
      {"every part must select", both, true},
      {"one failing part rejects", mismatch, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.filter.selects(UnitClass::heavyInf, "spear", types::Domain::land, "barracks"), c.selected)
        << c.what;
  }
}

// fl_building sets only the building part. Engine JSON always writes all four keys, with null for
// absent parts.
TEST(UnitFilter, BuildersAndEngineJson) {
  auto f = dsl::fl_building({"barracks", "stable"});
  EXPECT_EQ(f.building, (std::vector<std::string>{"barracks", "stable"}));
  EXPECT_FALSE(f.cls || f.line || f.domain);
  EXPECT_EQ(dsl::strs({"b", "a"}), (std::vector<std::string>{"b", "a"}));

  EXPECT_EQ(types::to_json(types::UnitFilter{}).dump(),
            R"({"building":null,"cls":null,"domain":null,"line":null})");
  types::UnitFilter g{.cls = std::vector<UnitClass>{UnitClass::lightCav}, .domain = types::Domain::sea};
  EXPECT_EQ(types::to_json(g).dump(), R"({"building":null,"cls":["lightCav"],"domain":"sea","line":null})");
}

// ---------------------------------------------------------------------------
// Effects and bonuses

TEST(Effect, JsonFormOfEveryKind) {
  const std::vector<std::pair<types::Effect, const char*>> cases{
      {ef::PopCap{.add = 5}, R"({"PopCap":{"add":5.0}})"},
      {ef::CityLimit{.add = 1}, R"({"CityLimit":{"add":1.0}})"},
      {ef::CommerceCap{.add = 50}, R"({"CommerceCap":{"add":50.0,"resource":null}})"},
      {ef::CommerceCap{.add = 50, .resource = Res::oil}, R"({"CommerceCap":{"add":50.0,"resource":"oil"}})"},
      {ef::GatherRate{.resource = types::res_or_all::All{}, .mult = 1.2},
       R"({"GatherRate":{"mult":1.2,"resource":"All"}})"},
      {ef::GatherRate{.resource = types::res_or_all::Res{Res::metal}, .mult = 1.1},
       R"({"GatherRate":{"mult":1.1,"resource":{"Res":"metal"}}})"},
      {ef::Territory{.add = 2}, R"({"Territory":{"add":2.0}})"},
      {ef::Attrition{.add = 3}, R"({"Attrition":{"add":3.0}})"},
      {ef::UnitStat{.filter = dsl::fl_line({"bow"}), .stat = types::UnitStat::attackRate, .add = 4},
       R"({"UnitStat":{"add":4.0,"filter":{"building":null,"cls":null,"domain":null,"line":["bow"]},)"
       R"("mult":null,"stat":"attackRate"}})"},
      {ef::UnitCost{.mult = 0.9},
       R"({"UnitCost":{"filter":{"building":null,"cls":null,"domain":null,"line":null},"mult":0.9}})"},
      {ef::BuildingCost{.mult = 0.8}, R"({"BuildingCost":{"buildings":null,"mult":0.8}})"},
      {ef::ResearchCost{.category = types::TechCategory::science, .mult = 0.5},
       R"({"ResearchCost":{"category":"science","mult":0.5}})"},
      {ef::TrainSpeed{.filter = {.domain = types::Domain::air}, .mult = 1.5},
       R"({"TrainSpeed":{"filter":{"building":null,"cls":null,"domain":"air","line":null},"mult":1.5}})"},
      {ef::BuildSpeed{.mult = 1.25}, R"({"BuildSpeed":{"mult":1.25}})"},
      {ef::BuildingHp{.buildings = std::vector<std::string>{}, .mult = 2},
       R"({"BuildingHp":{"buildings":[],"mult":2.0}})"},
      {ef::BuildingAttack{.mult = 1.5}, R"({"BuildingAttack":{"mult":1.5}})"},
      {ef::Taxes{.per_city = 3}, R"({"Taxes":{"per_city":3.0}})"},
      {ef::FarmsPerCity{.add = 2}, R"({"FarmsPerCity":{"add":2.0}})"},
      {ef::LootOnKill{.wealth = 5}, R"({"LootOnKill":{"wealth":5.0}})"},
      {ef::CaravanIncome{.mult = 1.3}, R"({"CaravanIncome":{"mult":1.3}})"},
      {ef::RareResourceMult{.mult = 1.5}, R"({"RareResourceMult":{"mult":1.5}})"},
      {ef::MetalToWealth{.ratio = 0.25}, R"({"MetalToWealth":{"ratio":0.25}})"},
      {ef::Supply{.radius = 2, .heal = 0.5}, R"({"Supply":{"heal":0.5,"radius":2.0}})"},
      {ef::Income{.resource = Res::knowledge, .per_min = 30},
       R"({"Income":{"per_min":30.0,"resource":"knowledge"}})"},
      {ef::PopCap{.add = NaN}, R"({"PopCap":{"add":null}})"},
  };
  // Sized from variant_size_v, so a new Effect alternative with no case here fails the check
  // below, named through variant_desc.
  std::vector<bool> seen(std::variant_size_v<types::Effect>);
  for (const auto& [effect, text] : cases) {
    EXPECT_EQ(types::to_json(effect).dump(), text);
    seen[effect.index()] = true;
  }
  for (std::size_t i = 0; i < seen.size(); ++i)
    EXPECT_TRUE(seen[i]) << data::util::record::variant_desc<types::Effect>.names[i];
}

// extend_effects appends b after a's existing items, in b's order.
TEST(Effect, ExtendCopiesInOrder) {
  std::vector<types::Effect> a{ef::PopCap{.add = 1}};
  const std::vector<types::Effect> b{ef::Taxes{.per_city = 2}, ef::BuildSpeed{.mult = 3}};
  types::extend_effects(a, b);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[1], b[0]);
  EXPECT_EQ(a[2], b[1]);
}

// A Bonus has 17 slots indexed like TargetClass. An unset slot acts as factor 1.0 and is written
// as null, and a slot set to Inf is also written as null. Slot 0 is civilian and slot 16 is
// building.
TEST(Bonus, SeventeenSlotsBuildingsLast) {
  types::Bonus b;
  EXPECT_EQ(b.factor(types::TargetClass::building()), 1.0);
  b.set(types::TargetClass::building(), 3);
  json j = types::to_json(b);
  ASSERT_EQ(j.size(), 17u);
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(j[i].is_null()) << i;
  EXPECT_EQ(j[16], 3.0);

  b.set(types::TargetClass::unit(UnitClass::civilian), 1.5);
  b.slots[5] = Inf;
  j = types::to_json(b);
  EXPECT_EQ(j[0], 1.5);
  EXPECT_TRUE(j[5].is_null());
  EXPECT_EQ(b.factor(types::TargetClass::unit(UnitClass::civilian)), 1.5);
}

// ---------------------------------------------------------------------------
// Records

TEST(TechDef, AllTwentyKeysAbsentAsNull) {
  // to_json writes all 20 TechDef keys: unset optionals as null, empty vectors as [], requires_
  // under the key "requires", and the default category as military, the enum's first value.
  types::TechDef t{
      .id = "bronze", .name = "Bronze", .building = "smithy", .cost = types::Cost::of(Res::metal, 50)};
  json j = t.to_json();
  EXPECT_EQ(keys(j),
            (std::vector<std::string>{"age",      "age_on",       "building", "category", "convert",
                                      "cost",     "description",  "effects",  "excludes", "grant",
                                      "id",       "level",        "line",     "name",     "patriot",
                                      "requires", "requires_any", "time",     "to_age",   "to_variant"}));
  for (const char* k : {"level", "age_on", "line", "to_variant", "to_age", "convert", "requires_any",
                        "excludes", "patriot", "grant"}) {
    EXPECT_TRUE(j[k].is_null()) << k;
  }
  EXPECT_EQ(j["requires"], json::array());
  EXPECT_EQ(j["effects"], json::array());
  EXPECT_EQ(j["category"], "military");
  EXPECT_EQ(j["cost"].dump(), R"({"metal":50.0})");

  // age_on is written as an array of [map type, age] pairs. An empty grant Cost is written as {},
  // which is distinct from the null of an absent grant.
  t.age_on = {{data::map::terrain::MapType::world, 3}};
  t.convert = types::Convert{.from = "hut", .to = "house"};
  t.grant = types::Cost{};
  t.requires_ = {"copper"};
  t.effects = {ef::BuildSpeed{.mult = 1.1}};
  j = t.to_json();
  EXPECT_EQ(j["age_on"].dump(), R"([["world",3.0]])");
  EXPECT_EQ(j["convert"].dump(), R"({"from":"hut","to":"house"})");
  EXPECT_EQ(j["grant"].dump(), "{}");
  EXPECT_EQ(j["requires"].dump(), R"(["copper"])");
  EXPECT_EQ(j["effects"].dump(), R"([{"BuildSpeed":{"mult":1.1}}])");
}

types::UnitDef sample_unit() {
  return types::UnitDef{.id = "hoplite",
                        .name = "Hoplite",
                        .line = "spear",
                        .cls = UnitClass::heavyInf,
                        .cost = types::Cost::of(Res::food, 60),
                        .hp = 120,
                        .attack = 10};
}

// A UnitDef writes 46 sorted keys, and the cargo key appears only once cargo is set, making 47. A
// present field that holds NaN keeps its key with a null value.
TEST(UnitDef, KeySetIsFixedExceptCargo) {
  types::UnitDef u = sample_unit();
  json j = u.to_json();
  ASSERT_EQ(j.size(), 46u);
  EXPECT_EQ(keys(j).front(), "abilities");
  EXPECT_EQ(keys(j).back(), "trains");
  EXPECT_FALSE(j.contains("cargo"));
  const auto names = keys(j);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (const char* k :
       {"fuel", "air_range", "carrier", "hide", "can_target", "patriot", "nation", "abilities"}) {
    EXPECT_TRUE(j[k].is_null()) << k;
  }
  EXPECT_EQ(j["cls"], "heavyInf");
  EXPECT_EQ(j["domain"], "land");
  EXPECT_EQ(j["projectile"], "none");
  // bonus is the 17-slot Bonus array, so its size is fixed even when no slot is set.
  EXPECT_EQ(j["bonus"].size(), 17u);

  u.cargo = 4;
  j = u.to_json();
  EXPECT_EQ(j.size(), 47u);
  EXPECT_EQ(j["cargo"], 4.0);
  EXPECT_EQ(keys(j)[12], "cargo");  // after "can_target", before "carrier"

  u.hp = NaN;
  u.cargo = NaN;  // present but not a number: key kept, value null
  j = u.to_json();
  EXPECT_EQ(j.size(), 47u);
  EXPECT_TRUE(j["hp"].is_null());
  EXPECT_TRUE(j["cargo"].is_null());
}

// can_target is written as {"Classes": [...]} for a class list and as the bare strings "Air",
// "Ground" or "Any" for the others. patriot is a nested record whose unset parts are null, and it
// can be filled in later through the optional.
TEST(UnitDef, NestedForms) {
  types::UnitDef u = sample_unit();
  u.can_target = types::can_target::Classes{
      {types::TargetClass::unit(UnitClass::ship), types::TargetClass::unit(UnitClass::submarine)}};
  u.hide = types::Hide::always;
  u.abilities = std::vector<types::AbilityId>{types::AbilityId::snipe, types::AbilityId::bribe};
  u.patriot = types::PatriotSpec{.radius = 6, .rally = types::Rally{.attack = 0.1, .armor = 0.05}};
  json j = u.to_json();
  EXPECT_EQ(j["can_target"].dump(), R"({"Classes":[{"Unit":"ship"},{"Unit":"submarine"}]})");
  EXPECT_EQ(j["hide"], "always");
  EXPECT_EQ(j["abilities"].dump(), R"(["snipe","bribe"])");
  EXPECT_EQ(j["patriot"].dump(),
            R"({"assimilate":null,"buildings":null,"economy":null,"heal":null,"radius":6.0,)"
            R"("rally":{"armor":0.05,"attack":0.1,"lines":null},"supply":null})");

  u.can_target = types::can_target::Air{};
  u.patriot->heal = types::Heal{.rate = 0.02, .where = types::HealWhere::friendly};
  u.patriot->buildings = types::PatriotBuildings{.production = 1.2};
  j = u.to_json();
  EXPECT_EQ(j["can_target"], "Air");
  EXPECT_EQ(j["patriot"]["heal"].dump(), R"({"rate":0.02,"where":"friendly"})");
  EXPECT_EQ(j["patriot"]["buildings"].dump(), R"({"armor":null,"construction":null,"production":1.2})");
  u.can_target = types::can_target::Ground{};
  EXPECT_EQ(u.to_json()["can_target"], "Ground");
  u.can_target = types::can_target::Any{};
  EXPECT_EQ(u.to_json()["can_target"], "Any");
}

// A UnitLine writes ten sorted keys; godot is added as an eleventh only once it is set. requires_
// is written as "requires", null while unset.
TEST(UnitLine, GodotKeyOnlyWhenPresent) {
  types::UnitLine l{
      .id = "spear", .name = "Spearmen", .building = "barracks", .variants = {"hoplite", "pikeman"}};
  json j = l.to_json();
  EXPECT_EQ(keys(j),
            (std::vector<std::string>{"age_evolves", "building", "governed", "id", "name", "requires",
                                      "retire_age", "superseded_by", "untrained", "variants"}));
  EXPECT_TRUE(j["requires"].is_null());
  l.godot = true;
  l.requires_ = "feudalism";
  j = l.to_json();
  EXPECT_EQ(j.size(), 11u);
  EXPECT_EQ(j["godot"], true);
  EXPECT_EQ(j["requires"], "feudalism");
}

// A BuildingDef writes 23 keys without godot and 24 once godot is set. Unset attack and wonder are
// null, while trains is an empty array.
TEST(BuildingDef, KeySetAndNestedRecords) {
  types::BuildingDef b{.id = "tower", .name = "Tower", .placement = types::Placement::territoryOrNeutral};
  json j = b.to_json();
  EXPECT_EQ(j.size(), 23u);
  EXPECT_FALSE(j.contains("godot"));
  EXPECT_TRUE(j["attack"].is_null());
  EXPECT_TRUE(j["wonder"].is_null());
  EXPECT_EQ(j["placement"], "territoryOrNeutral");
  EXPECT_EQ(j["trains"], json::array());

  b.attack =
      types::BuildingAttack{.damage = 8, .rate = 2, .range = 6, .projectile = types::ProjectileKind::arrow};
  b.wonder = types::WonderInfo{.points = 100, .effects = {ef::PopCap{.add = 10}}};
  b.gathers = Res::timber;
  b.godot = true;
  j = b.to_json();
  EXPECT_EQ(j.size(), 24u);
  EXPECT_EQ(
      j["attack"].dump(),
      R"({"anti_air":null,"bonus":null,"damage":8.0,"projectile":"arrow","range":6.0,"rate":2.0,"splash":null})");
  EXPECT_EQ(
      j["wonder"].dump(),
      R"({"effects":[{"PopCap":{"add":10.0}}],"points":100.0,"spawn_interval":null,"spawns_line":null})");
  EXPECT_EQ(j["gathers"], "timber");
}

}  // namespace

// ---------------------------------------------------------------------------
// Saved and read forms

namespace {
namespace saved {

namespace rec = data::util::record;
namespace mp = data::util::msgpack;
using testing_bytes::Bytes;

using testing_bytes::build;
using testing_bytes::hex;

// The text of the read's failure, or "" when it succeeds.
template <class T>
std::string read_error(const Bytes& b, T* out = nullptr) {
  // out is written only after a successful read, so on failure the caller's value keeps its
  // default. Only DecodeError is caught; any other exception escapes and fails the test.
  try {
    T v = rec::from_msgpack<T>(b);
    if (out) *out = v;
    return "";
  } catch (const data::util::DecodeError& e) {
    return e.what();
  }
}

template <class T>
std::string json_error(std::string_view text, T* out = nullptr) {
  try {
    T v = rec::from_json<T>(text);
    if (out) *out = v;
    return "";
  } catch (const data::util::DecodeError& e) {
    return e.what();
  }
}

// A record that requires a cost, as the records that carry one do.
struct Priced {
  types::Cost cost;
  std::optional<types::Cost> grant;
};
constexpr auto record_of(const Priced*) {
  return rec::fields("Priced", rec::field("cost", &Priced::cost), rec::field("grant", &Priced::grant));
}

TEST(CostSaved, MessagePackBytes) {
  // An empty Cost is written as an empty MessagePack map; only present slots are written.
  EXPECT_EQ(hex(rec::to_msgpack(types::Cost{})), "80");
  // food 2.5 then wealth 10, slot order, float 64 each
  EXPECT_EQ(hex(rec::to_msgpack(cost({{Res::wealth, 10}, {Res::food, 2.5}}))),
            "82a4666f6f64cb4004000000000000a67765616c7468cb4024000000000000");
  // NaN is stored unchanged
  types::Cost back = rec::from_msgpack<types::Cost>(rec::to_msgpack(cost({{Res::oil, NaN}})));
  // The ASSERT stops the test when the slot is absent, so the dereference below runs only on a
  // present value; unlike JSON, MessagePack keeps NaN.
  ASSERT_TRUE(back.get(Res::oil));
  EXPECT_TRUE(std::isnan(*back.get(Res::oil)));
  // an absent optional cost is nil
  EXPECT_EQ(hex(rec::to_msgpack(Priced{})), "82a4636f737480a56772616e74c0");
}

// Reading a Cost from MessagePack drops unknown keys, drops a slot whose value is nil, and lets a
// later duplicate overwrite an earlier one, so a trailing nil clears it. It accepts integer
// amounts and byte-string keys. A non-map, a non-string key or a text amount is an error.
TEST(CostSaved, ReadingRules) {
  struct Case {
    const char* what;
    Bytes in;
    types::Cost want;
    std::string error;
  };
  const std::vector<Case> cases{
      {"unknown key dropped", build([](mp::Writer& w) {
         w.map(2);
         w.str("food");
         w.f64(5);
         w.str("gold");
         w.f64(7);
       }),
       cost({{Res::food, 5}}), ""},
      {"nil dropped",
       build([](mp::Writer& w) {
         w.map(1);
         w.str("food");
         w.nil();
       }),
       {},
       ""},
      {"last duplicate wins", build([](mp::Writer& w) {
         w.map(2);
         w.str("food");
         w.f64(1);
         w.str("food");
         w.f64(2);
       }),
       cost({{Res::food, 2}}), ""},
      {"last duplicate nil leaves absent",
       build([](mp::Writer& w) {
         w.map(2);
         w.str("food");
         w.f64(1);
         w.str("food");
         w.nil();
       }),
       {},
       ""},
      {"integer amount and byte-string key", build([](mp::Writer& w) {
         w.map(1);
         const std::string k = "timber";
         w.bin({reinterpret_cast<const std::uint8_t*>(k.data()), k.size()});
         w.uint(0);
       }),
       cost({{Res::timber, 0}}), ""},
      {"array is no cost",
       build([](mp::Writer& w) { w.array(0); }),
       {},
       "invalid type: sequence, expected a map"},
      {"integer key",
       build([](mp::Writer& w) {
         w.map(1);
         w.uint(0);
         w.f64(1);
       }),
       {},
       "invalid type: integer `0`, expected a string"},
      {"text amount",
       build([](mp::Writer& w) {
         w.map(1);
         w.str("food");
         w.str("5");
       }),
       {},
       "invalid type: string \"5\", expected f64"},
  };
  // got is compared only on success; on failure it keeps the default from read_error.
  for (const Case& c : cases) {
    types::Cost got;
    EXPECT_EQ(read_error<types::Cost>(c.in, &got), c.error) << c.what;
    if (c.error.empty()) {
      EXPECT_EQ(got, c.want) << c.what;
    }
  }
}

// JSON reading keeps the same rules: unknown keys dropped, null clears the slot, the last
// duplicate wins. Any amount that is not a number, such as a string or a boolean, fails.
TEST(CostSaved, JsonReadingRules) {
  struct Case {
    const char* text;
    types::Cost want;
    bool ok;
  };
  const std::vector<Case> cases{
      {R"({})", {}, true},
      {R"({"food":5,"gold":3})", cost({{Res::food, 5}}), true},
      {R"({"food":null})", {}, true},
      {R"({"food":1,"food":2})", cost({{Res::food, 2}}), true},
      {R"({"food":1,"food":null})", {}, true},
      {R"({"timber":0})", cost({{Res::timber, 0}}), true},
      {R"({"knowledge":1e3,"oil":-2.5})", cost({{Res::knowledge, 1000}, {Res::oil, -2.5}}), true},
      {R"([])", {}, false},
      {R"({"food":"1"})", {}, false},
      {R"({"food":true})", {}, false},
  };
  for (const Case& c : cases) {
    types::Cost got;
    std::string err = json_error<types::Cost>(c.text, &got);
    EXPECT_EQ(err.empty(), c.ok) << c.text << ": " << err;
    if (c.ok) {
      EXPECT_EQ(got, c.want) << c.text;
    }
  }
  // The wire and plain texts read back; a NaN slot comes back absent.
  const types::Cost mixed = cost({{Res::timber, 0}, {Res::wealth, 0.1 + 0.2}, {Res::oil, NaN}});
  const types::Cost expect = cost({{Res::timber, 0}, {Res::wealth, 0.1 + 0.2}});
  EXPECT_EQ(rec::from_json<types::Cost>(types::to_wire_text(mixed)), expect);
  EXPECT_EQ(rec::from_json<types::Cost>(types::to_json_text(mixed)), expect);
  // The record layer's JSON for a Cost matches to_json_text exactly.
  EXPECT_EQ(rec::to_json(mixed), types::to_json_text(mixed));

  // A record that requires the cost fails without it, naming the field.
  EXPECT_EQ(json_error<Priced>(R"({"grant":{}})"), "missing field `cost` at line 1 column 12");
  Priced p;
  EXPECT_EQ(json_error<Priced>(R"({"cost":{"metal":3}})", &p), "");
  EXPECT_EQ(p.cost, cost({{Res::metal, 3}}));
  EXPECT_EQ(p.grant, std::nullopt);
}

// A UnitFilter is saved as a map of four named fields, or as a four-element array when written
// with named=false. Both forms round-trip, and to_value equals the engine JSON.
TEST(UnitFilterSaved, WrittenAsMapOfFour) {
  EXPECT_EQ(hex(rec::to_msgpack(types::UnitFilter{})),
            "84a3636c73c0a46c696e65c0a6646f6d61696ec0a86275696c64696e67c0");
  types::UnitFilter f{.cls = std::vector<UnitClass>{UnitClass::support},
                      .domain = types::Domain::air,
                      .building = std::vector<std::string>{"dock"}};
  EXPECT_EQ(hex(rec::to_msgpack(f)),
            "84a3636c7391a7737570706f7274a46c696e65c0a6646f6d61696ea3616972a86275696c64696e6791a4646f636b");
  EXPECT_EQ(hex(rec::to_msgpack(f, /*named=*/false)), "9491a7737570706f7274c0a361697291a4646f636b");
  round_trip(f);
  round_trip(f, false);
  EXPECT_EQ(rec::to_value(f), types::to_json(f));
}

// Filter keys may be field names, field indexes (0 is cls) or byte strings, and unknown keys are
// skipped along with their value. A duplicate key is an error, and the array form must have
// exactly four elements, with different messages for too few and too many. Classes are read by
// index or by exact name.
TEST(UnitFilterSaved, ReadingRules) {
  struct Case {
    const char* what;
    Bytes in;
    std::string error;
    types::UnitFilter want;
  };
  // Writes a class list as an array of integer indexes, the form the reader takes for an enum.
  auto classes = [](mp::Writer& w, std::initializer_list<std::uint64_t> idx) {
    w.array(idx.size());
    for (auto i : idx) w.uint(i);
  };
  const std::vector<Case> cases{
      {"empty map: all parts absent", build([](mp::Writer& w) { w.map(0); }), "", {}},
      {"fifth key ignored",
       build([](mp::Writer& w) {
         w.map(2);
         w.str("extra");
         w.array(1);
         w.nil();
         w.str("domain");
         w.str("sea");
       }),
       "",
       {.domain = types::Domain::sea}},
      {"keys by index and bytes; classes by index",
       build([&](mp::Writer& w) {
         w.map(2);
         w.uint(0);
         classes(w, {0, 15});
         const std::string k = "line";
         w.bin({reinterpret_cast<const std::uint8_t*>(k.data()), k.size()});
         w.array(0);
       }),
       "",
       {.cls = std::vector<UnitClass>{UnitClass::civilian, UnitClass::support},
        .line = std::vector<std::string>{}}},
      {"duplicate cls",
       build([](mp::Writer& w) {
         w.map(2);
         w.str("cls");
         w.nil();
         w.str("cls");
         w.nil();
       }),
       "duplicate field `cls`",
       {}},
      {"three-element array",
       build([](mp::Writer& w) {
         w.array(3);
         w.nil();
         w.nil();
         w.nil();
       }),
       "invalid length 3, expected struct UnitFilter with 4 elements",
       {}},
      {"five-element array",
       build([](mp::Writer& w) {
         w.array(5);
         for (int i = 0; i < 5; ++i) w.nil();
       }),
       "array had incorrect length, expected 4",
       {}},
      {"nil is no filter",
       build([](mp::Writer& w) { w.nil(); }),
       "invalid type: unit value, expected struct UnitFilter",
       {}},
      {"nil key",
       build([](mp::Writer& w) {
         w.map(1);
         w.nil();
         w.nil();
       }),
       "invalid type: unit value, expected field identifier",
       {}},
      {"class 16",
       build([&](mp::Writer& w) {
         w.map(1);
         w.str("cls");
         classes(w, {16});
       }),
       "invalid value: integer `16`, expected variant index 0 <= i < 16",
       {}},
      {"unknown class name",
       build([](mp::Writer& w) {
         w.map(1);
         w.str("cls");
         w.array(1);
         w.str("Ship");
       }),
       "unknown variant `Ship`, expected one of `civilian`, `heavyInf`, `rangedInf`, `gunInf`, `lightCav`, "
       "`heavyCav`, `siege`, `armor`, `ship`, `lightShip`, `heavyShip`, `bombardShip`, `fireShip`, "
       "`submarine`, "
       "`air`, `support`",
       {}},
      {"signed domain",
       build([](mp::Writer& w) {
         w.map(1);
         w.str("domain");
         w.sint(-1);
       }),
       "invalid type: integer `-1`, expected variant identifier",
       {}},
  };
  for (const Case& c : cases) {
    types::UnitFilter got;
    EXPECT_EQ(read_error<types::UnitFilter>(c.in, &got), c.error) << c.what;
    if (c.error.empty()) {
      EXPECT_EQ(got, c.want) << c.what;
    }
  }
}

// Writes a lone unsigned integer and reads it as E, returning the error text.
template <class E>
std::string index_error(std::uint64_t i) {
  return read_error<E>(build([&](mp::Writer& w) { w.uint(i); }));
}

// A saved enum reads from an in-range index, from its exact name, or from a one-key map with a nil
// value. Booleans, floats and wrong-case names are rejected, and 15 reads as UnitClass::support.
TEST(EnumSaved, ReadingRules) {
  // The first index past the end of each saved enumeration.
  EXPECT_EQ(index_error<Res>(6), "invalid value: integer `6`, expected variant index 0 <= i < 6");
  EXPECT_EQ(index_error<UnitClass>(16), "invalid value: integer `16`, expected variant index 0 <= i < 16");
  EXPECT_EQ(index_error<types::Domain>(3), "invalid value: integer `3`, expected variant index 0 <= i < 3");
  EXPECT_EQ(index_error<types::UnitStat>(8), "invalid value: integer `8`, expected variant index 0 <= i < 8");
  EXPECT_EQ(index_error<types::TechCategory>(9),
            "invalid value: integer `9`, expected variant index 0 <= i < 9");
  EXPECT_EQ(index_error<types::AbilityId>(5),
            "invalid value: integer `5`, expected variant index 0 <= i < 5");

  UnitClass c{};
  EXPECT_EQ(read_error<UnitClass>(build([](mp::Writer& w) { w.uint(15); }), &c), "");
  EXPECT_EQ(c, UnitClass::support);
  EXPECT_EQ(rec::from_msgpack<UnitClass>(rec::to_msgpack(UnitClass::lightCav)), UnitClass::lightCav);
  EXPECT_EQ(hex(rec::to_msgpack(Res::oil)), "a36f696c");

  Res r{};
  EXPECT_EQ(read_error<Res>(build([](mp::Writer& w) {
                              w.map(1);
                              w.str("metal");
                              w.nil();
                            }),
                            &r),
            "");
  EXPECT_EQ(r, Res::metal);
  EXPECT_EQ(read_error<Res>(build([](mp::Writer& w) { w.boolean(true); })),
            "invalid type: boolean `true`, expected variant identifier");
  EXPECT_EQ(read_error<Res>(build([](mp::Writer& w) { w.f64(1); })),
            "invalid type: floating point `1.0`, expected variant identifier");
  EXPECT_EQ(
      read_error<Res>(build([](mp::Writer& w) { w.str("Food"); })),
      "unknown variant `Food`, expected one of `food`, `timber`, `metal`, `oil`, `wealth`, `knowledge`");

  // JSON: the name, or a one-entry object with a null value.
  types::AbilityId a{};
  EXPECT_EQ(json_error<types::AbilityId>(R"("bribe")", &a), "");
  EXPECT_EQ(a, types::AbilityId::bribe);
  EXPECT_EQ(json_error<types::AbilityId>(R"({"informer":null})", &a), "");
  EXPECT_EQ(a, types::AbilityId::informer);
  // A bare number is rejected in JSON, whereas MessagePack accepts an integer index.
  EXPECT_NE(json_error<types::AbilityId>("3"), "");
  EXPECT_NE(json_error<Res>(R"("Food")"), "");
}

}  // namespace saved
}  // namespace

}  // namespace types_test
