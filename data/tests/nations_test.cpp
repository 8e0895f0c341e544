/*
 * Checks the nation and rare-resource tables: their wire order, record contents and totals,
 * unique-unit pairs against the unit tables, effect selectors, and the JSON form of rare
 * resources. The maps from NATION_DEFS and RARE_RESOURCE_DEFS hold pointers into their lists, in
 * list order, so a map position equals a list index. build_nation_defs and
 * build_rare_resource_defs are tested on injected lists, and each throws Fatal naming the first
 * fault it finds. A last test makes eight threads the first users of both tables at once.
 */
#include "data/src/data/nations.hpp"

#include <cmath>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/src/data/units.hpp"
#include "data/src/util/fatal.hpp"

namespace nations_test {

namespace {

namespace nations = data::data::nations;
namespace types = data::data::types;
namespace effect = types::effect;
using nations::NationDef;
using nations::RareResourceDef;
using types::UnitClass;

// Ids in NATION_LIST order.
std::vector<std::string> nation_ids() {
  std::vector<std::string> ids;
  for (const NationDef& n : nations::NATION_LIST()) ids.push_back(n.id);
  return ids;
}

// Exact-id lookup that throws, so a missing nation fails the test rather than dereferencing null.
const NationDef& nation(std::string_view id) {
  const NationDef* n = nations::find_nation(id);
  if (n == nullptr) throw std::runtime_error("no nation " + std::string(id));
  return *n;
}

// Positions travel on the wire: a player with an unknown nation id gets the
// nation at (player index mod 32).
TEST(Nations, IdsInWireOrder) {
  const std::vector<std::string> expected{
      "italians",   "greeks",      "egyptians", "chinese",    "british",       "french",
      "germans",    "mongolians",  "japanese",  "mexicans",   "spanish",       "turks",
      "russians",   "americans",   "koreans",   "iranians",   "brazilians",    "argentineans",
      "colombians", "nigerians",   "algerians", "moroccans",  "southafricans", "norwegians",
      "vietnamese", "indonesians", "indians",   "pakistanis", "saudiarabians", "canadians",
      "portuguese", "thai"};
  EXPECT_EQ(nation_ids(), expected);

  const nations::NationMap& defs = nations::NATION_DEFS();
  ASSERT_EQ(defs.size(), 32u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    auto it = defs.find(expected[i]);
    ASSERT_NE(it, defs.end()) << expected[i];
    // Map iterators subtract to give the entry's index, which must equal its list position, e.g.
    // egyptians at 2.
    EXPECT_EQ(static_cast<std::size_t>(it - defs.begin()), i) << expected[i];
    // The map points at the list's records rather than copies.
    EXPECT_EQ(it->second, &nations::NATION_LIST()[i]);
  }
  EXPECT_EQ(defs.begin()->first, "italians");
  EXPECT_EQ(defs.nth(31)->first, "thai");

  // Lookup is exact: capitals, a singular form, the empty id and surrounding spaces all miss, both
  // in the map and in find_nation.
  for (const char* miss : {"Italians", "italian", "", " thai", "thai "}) {
    EXPECT_EQ(defs.find(std::string_view(miss)), defs.end()) << miss;
    EXPECT_EQ(nations::find_nation(miss), nullptr) << miss;
  }
  // Player 2 and player 34 with unknown nations both land on position 2.
  EXPECT_EQ(nations::NATION_LIST()[2 % defs.size()].id, "egyptians");
  // 34 % 32 is 2, the same position as player 2.
  EXPECT_EQ(nations::NATION_LIST()[34 % defs.size()].id, "egyptians");
}

TEST(Nations, RecordShape) {
  std::set<std::string> with_the;
  std::size_t effects = 0;
  for (const NationDef& n : nations::NATION_LIST()) {
    SCOPED_TRACE(n.id);
    EXPECT_THAT(n.id, testing::MatchesRegex("[a-z]+"));
    EXPECT_FALSE(n.name.empty());
    EXPECT_FALSE(n.country.empty());
    EXPECT_FALSE(n.adjective.empty());
    EXPECT_THAT(n.power, testing::StartsWith("Power of "));
    EXPECT_THAT(n.power_description, testing::EndsWith("."));
    // Every flag color is a lower-case six-digit hex color with a leading '#'.
    for (const std::string& c : n.flag) EXPECT_THAT(c, testing::MatchesRegex("#[0-9a-f]{6}"));
    EXPECT_GE(n.effects.size(), 2u);
    EXPECT_LE(n.effects.size(), 5u);
    effects += n.effects.size();
    // Absent, never stored as false.
    EXPECT_NE(n.the, std::optional<bool>(false));
    if (n.has_the()) with_the.insert(n.id);
  }
  // With 2 to 5 effects each, the 32 nations hold 95 effects in all.
  EXPECT_EQ(effects, 95u);
  EXPECT_EQ(with_the, (std::set<std::string>{"chinese", "british", "americans", "koreans", "iranians"}));
  EXPECT_EQ(nation("turks").country, "T\xc3\xbcrkiye");
  EXPECT_EQ(nation("southafricans").name, "South Africans");
  EXPECT_EQ(nation("saudiarabians").adjective, "Saudi");
}

// Within a nation each base unit appears once. Across all nations each unique unit appears once,
// so no two nations share a unique.
TEST(Nations, UniquePairs) {
  std::set<std::string> uniques;
  std::size_t pairs = 0;
  for (const NationDef& n : nations::NATION_LIST()) {
    SCOPED_TRACE(n.id);
    EXPECT_GE(n.uniques.size(), 1u);
    EXPECT_LE(n.uniques.size(), 3u);
    std::set<std::string> bases;
    for (const auto& [base, unique] : n.uniques) {
      EXPECT_TRUE(bases.insert(base).second) << "base twice: " << base;
      EXPECT_TRUE(uniques.insert(unique).second) << "unique twice: " << unique;
      ++pairs;
    }
  }
  EXPECT_EQ(pairs, 63u);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Pairs keep their table order.
  EXPECT_EQ(nation("germans").uniques,
            (Pairs{{"elite_pikeman", "landsknecht"}, {"tank", "panzer"}, {"mbt", "leopard"}}));
  EXPECT_EQ(nation("thai").uniques, (Pairs{{"phalanx", "krabi_krabong"}, {"cuirassier", "chang_suek"}}));
}

// Each pair names a standard line variant and the nation-unique unit built to
// stand in for it, and the unique units' own table agrees pair for pair.
TEST(Nations, UniquePairsMatchUnitTables) {
  namespace units = data::data::units;
  const units::UnitMap& defs = units::UNIT_DEFS();
  std::set<std::pair<std::string, std::string>> from_nations;
  for (const NationDef& n : nations::NATION_LIST()) {
    for (const auto& [base, unique] : n.uniques) {
      SCOPED_TRACE(n.id + ": " + base + " -> " + unique);
      auto b = defs.find(base);
      ASSERT_NE(b, defs.end());
      // A base must be a standard unit, with no nation of its own.
      EXPECT_EQ(b->second.nation, std::nullopt);
      // at() throws if the base's line is missing. The line must also list the base among its
      // variants.
      const auto& variants = units::UNIT_LINES().at(b->second.line).variants;
      EXPECT_THAT(variants, testing::Contains(base));
      auto u = defs.find(unique);
      ASSERT_NE(u, defs.end());
      // The unique unit names this nation and the base it replaces.
      EXPECT_EQ(u->second.nation, std::optional<std::string>(n.id));
      EXPECT_EQ(u->second.replaces, std::optional<std::string>(base));
      from_nations.insert({n.id, unique});
    }
  }
  std::set<std::pair<std::string, std::string>> from_units;
  for (const units::UniqueSpec& spec : units::UNIQUE_SPECS()) {
    from_units.insert({std::string(spec.nation), std::string(spec.id)});
  }
  // The sets compare in both directions: every nation pair appears among UNIQUE_SPECS, and every
  // spec appears among the nation pairs.
  EXPECT_EQ(from_nations, from_units);
}

TEST(Nations, LeadersAreDistinctPlainNames) {
  std::set<std::string> all;
  std::size_t count = 0;
  for (const NationDef& n : nations::NATION_LIST()) {
    SCOPED_TRACE(n.id);
    const bool short_list = n.id == "japanese" || n.id == "pakistanis" || n.id == "saudiarabians";
    // 29 nations with 8 leaders and 3 with 7 give 232 + 21 = 253.
    EXPECT_EQ(n.leaders.size(), short_list ? 7u : 8u);
    for (const std::string& name : n.leaders) {
      EXPECT_GE(name.size(), 4u) << name;
      EXPECT_LE(name.size(), 15u) << name;
      // Only printable ASCII, 0x20 through 0x7e.
      for (unsigned char c : name) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << name;
      // Names are unique across all nations, not just within one, so the set size also ends at
      // 253.
      EXPECT_TRUE(all.insert(name).second) << "leader twice: " << name;
      ++count;
    }
  }
  EXPECT_EQ(count, 253u);
  EXPECT_EQ(all.size(), 253u);
}

// The effect rows where the kind of selector matters.
TEST(Nations, PowerSelectors) {
  {  // Spanish sight: every unit (a filter with all four parts absent).
    // std::get throws if effect 0 holds another kind of effect, so the kind is checked as well.
    const auto& e = std::get<effect::UnitStat>(nation("spanish").effects.at(0));
    EXPECT_EQ(e.filter, types::UnitFilter{});
    EXPECT_EQ(e.stat, types::UnitStat::los);
    EXPECT_EQ(e.mult, std::nullopt);
    // Only an addition is given, with no multiplier.
    EXPECT_EQ(e.add, std::optional<double>(2));
  }
  {  // Korean hit points: every building (the building list absent).
    const auto& e = std::get<effect::BuildingHp>(nation("koreans").effects.at(0));
    EXPECT_EQ(e.buildings, std::nullopt);
    EXPECT_EQ(e.mult, 1.2);
  }
  {  // Thai discount: the single class heavyCav.
    const auto& e = std::get<effect::UnitCost>(nation("thai").effects.at(2));
    EXPECT_EQ(e.filter.cls, std::optional(std::vector{UnitClass::heavyCav}));
    EXPECT_EQ(e.filter.line, std::nullopt);
  }
  {  // Argentine cavalry: the unit lines named lightCav and heavyCav.
    // Effect 1 is a TrainSpeed and effect 2 a UnitStat. Both select by line, not by class.
    for (std::size_t i : {1u, 2u}) {
      const NationDef& n = nation("argentineans");
      const types::UnitFilter& f = i == 1 ? std::get<effect::TrainSpeed>(n.effects.at(i)).filter
                                          : std::get<effect::UnitStat>(n.effects.at(i)).filter;
      EXPECT_EQ(f.line, std::optional(std::vector<std::string>{"lightCav", "heavyCav"}));
      EXPECT_EQ(f.cls, std::nullopt);
    }
  }
  {  // French and Mongolian cavalry: the unit classes.
    const std::optional<std::vector<UnitClass>> cav{{UnitClass::lightCav, UnitClass::heavyCav}};
    EXPECT_EQ(std::get<effect::UnitStat>(nation("french").effects.at(2)).filter.cls, cav);
    for (const types::Effect& e : nation("mongolians").effects) {
      // Every Mongolian effect must be a UnitStat or a UnitCost: any other kind makes the second
      // std::get throw.
      const types::UnitFilter& f = std::holds_alternative<effect::UnitStat>(e)
                                       ? std::get<effect::UnitStat>(e).filter
                                       : std::get<effect::UnitCost>(e).filter;
      EXPECT_EQ(f.cls, cav);
      EXPECT_EQ(f.line, std::nullopt);
    }
  }
  {  // Egyptian wonders: exactly these 14, in this order.
    // The building list is an exact, ordered match.
    const auto& e = std::get<effect::BuildingCost>(nation("egyptians").effects.at(2));
    EXPECT_EQ(e.buildings, std::optional(std::vector<std::string>{
                               "pyramids", "colossus", "great_library", "terracotta_army", "colosseum",
                               "forbidden_city", "porcelain_tower", "angkor_wat", "versailles", "taj_mahal",
                               "statue_of_liberty", "eiffel_tower", "supercollider", "space_program"}));
    EXPECT_EQ(e.mult, 0.75);
  }
}

// ---------------------------------------------------------------------------
// Building the nation map from an injected table.

NationDef test_nation(std::string id, std::vector<std::pair<std::string, std::string>> uniques) {
  // A nation with only its id and unique pairs set, everything else left at default.
  NationDef n;
  n.id = std::move(id);
  n.uniques = std::move(uniques);
  return n;
}

// Runs build_nation_defs with only four units known and returns the Fatal text, or an empty string
// when the build succeeds.
std::string build_error(const std::vector<NationDef>& list) {
  const nations::UnitKnown known = [](std::string_view id) {
    return id == "hoplite" || id == "phalanx" || id == "legion" || id == "hypaspist";
  };
  try {
    nations::build_nation_defs(list, known);
  } catch (const data::util::Fatal& e) {
    return e.what();
  }
  return "";
}

// The build stops at the first fault. Nations are checked in list order and pairs in order, with
// each base checked before its unique. A repeated id is fatal too.
TEST(NationDefsBuild, BrokenContentIsFatal) {
  struct Case {
    const char* what;
    std::vector<NationDef> list;
    const char* error;
  };
  const std::vector<Case> cases{
      {"all known",
       {test_nation("a", {{"hoplite", "legion"}}), test_nation("b", {{"phalanx", "hypaspist"}})},
       ""},
      {"unknown base",
       {test_nation("a", {{"hoplite", "legion"}}), test_nation("b", {{"pikeman", "hypaspist"}})},
       "Nation b: unknown base unit pikeman"},
      {"unknown unique",
       {test_nation("a", {{"hoplite", "samurai"}})},
       "Nation a: unknown unique unit samurai"},
      {"base before unique",
       {test_nation("a", {{"pikeman", "samurai"}})},
       "Nation a: unknown base unit pikeman"},
      {"pairs in order",
       {test_nation("a", {{"hoplite", "legion"}, {"phalanx", "nau"}, {"carrack", "legion"}})},
       "Nation a: unknown unique unit nau"},
      {"nations in order",
       {test_nation("a", {{"x", "legion"}}), test_nation("b", {{"y", "legion"}})},
       "Nation a: unknown base unit x"},
      {"duplicate id", {test_nation("a", {}), test_nation("a", {})}, "Duplicate nation a"},
  };
  for (const Case& c : cases) EXPECT_EQ(build_error(c.list), c.error) << c.what;
}

// The map follows list order rather than sorted ids (b, a, c) and points at the list's own
// elements, so the list must outlive the map.
TEST(NationDefsBuild, MapRefersToListInOrder) {
  const std::vector<NationDef> list{test_nation("b", {}), test_nation("a", {}), test_nation("c", {})};
  const nations::NationMap map = nations::build_nation_defs(list, [](std::string_view) { return true; });
  ASSERT_EQ(map.size(), 3u);
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(map.nth(i)->first, list[i].id);
    EXPECT_EQ(map.nth(i)->second, &list[i]);
  }
}

// ---------------------------------------------------------------------------
// Rare resources

TEST(RareResources, IdsInWireOrder) {
  const std::vector<std::string> expected{"horses", "gold",    "silk", "wine", "furs",
                                          "iron",   "papyrus", "salt", "gems", "spices"};
  std::vector<std::string> ids;
  for (const RareResourceDef& r : nations::RARE_RESOURCE_LIST()) ids.push_back(r.id);
  EXPECT_EQ(ids, expected);

  const nations::RareResourceMap& defs = nations::RARE_RESOURCE_DEFS();
  ASSERT_EQ(defs.size(), 10u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    auto it = defs.find(expected[i]);
    ASSERT_NE(it, defs.end());
    EXPECT_EQ(static_cast<std::size_t>(it - defs.begin()), i);
    EXPECT_EQ(it->second, &nations::RARE_RESOURCE_LIST()[i]);
  }
  EXPECT_EQ(nations::find_rare_resource("Horses"), nullptr);
  // find_rare_resource is exact-case and returns a pointer into the list, spices at index 9.
  EXPECT_EQ(nations::find_rare_resource("spices"), &nations::RARE_RESOURCE_LIST()[9]);

  for (const RareResourceDef& r : nations::RARE_RESOURCE_LIST()) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(r.age, 1);
    EXPECT_GE(r.wealth_rate, 0.25);
    EXPECT_LE(r.wealth_rate, 0.45);
    EXPECT_THAT(r.color, testing::MatchesRegex("#[0-9a-f]{6}"));
    // Gold is the only resource with no effects.
    EXPECT_EQ(r.effects.empty(), r.id == "gold");
  }
}

// Keys come out sorted, not in field order, and age prints as 1.0 because it is a floating value.
TEST(RareResources, JsonForm) {
  const nlohmann::json gold = nations::to_json(*nations::find_rare_resource("gold"));
  std::vector<std::string> keys;
  for (const auto& [k, v] : gold.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"age", "color", "description", "effects", "id", "name",
                                            "wealth_rate"}));
  EXPECT_EQ(
      gold.dump(),
      R"({"age":1.0,"color":"#ffd700","description":"Merchants earn much more wealth here.","effects":[],)"
      R"("id":"gold","name":"Gold","wealth_rate":0.45})");

  // An effect serializes as an object keyed by its kind, and absent filter parts appear as null.
  const nlohmann::json horses = nations::to_json(nations::RARE_RESOURCE_LIST().at(0));
  EXPECT_EQ(
      horses["effects"],
      nlohmann::json::parse(R"([{"TrainSpeed":{"filter":{"building":null,"cls":["lightCav","heavyCav"],)"
                            R"("domain":null,"line":null},"mult":1.2}}])"));
  const nlohmann::json gems = nations::to_json(nations::RARE_RESOURCE_LIST().at(8));
  EXPECT_EQ(gems["effects"], nlohmann::json::parse(R"([{"CommerceCap":{"add":60,"resource":"wealth"}}])"));

  // to_json writes a NaN age and an infinite wealth rate as null rather than as numbers.
  const RareResourceDef odd =
      nations::rare("odd", "Odd", "#000000", std::nan(""), INFINITY, {}, "Not a real resource.");
  const nlohmann::json j = nations::to_json(odd);
  EXPECT_TRUE(j["age"].is_null());
  EXPECT_TRUE(j["wealth_rate"].is_null());
}

TEST(RareResources, DuplicateIdIsFatal) {
  const std::vector<RareResourceDef> list{nations::rare("salt", "Salt", "#ffffff", 1, 0.3, {}, "a"),
                                          nations::rare("salt", "Salt", "#ffffff", 1, 0.3, {}, "b")};
  // A repeated rare-resource id makes the build throw Fatal naming that id.
  try {
    nations::build_rare_resource_defs(list);
    ADD_FAILURE() << "no error";
  } catch (const data::util::Fatal& e) {
    EXPECT_STREQ(e.what(), "Duplicate rare resource salt");
  }
}

// Each test runs in a process of its own, so these threads are the first
// users of the tables.
TEST(NationTables, ConcurrentFirstUse) {
  constexpr int N = 8;
  // The latch releases all eight threads together, so their first calls to the table getters
  // overlap.
  std::latch start(N);
  struct Seen {
    const nations::NationMap* nations = nullptr;
    std::size_t nation_count = 0;
    const NationDef* thai = nullptr;
    const nations::RareResourceMap* rares = nullptr;
    std::size_t rare_count = 0;
    std::size_t leaders = 0;
  };
  std::vector<Seen> seen(N);
  std::vector<std::thread> threads;
  for (int t = 0; t < N; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      Seen& s = seen[t];
      // Even threads touch the nations first and odd threads the rare resources first, so both
      // orders of first use run at once.
      if (t % 2 == 0) {
        s.nations = &nations::NATION_DEFS();
        s.rares = &nations::RARE_RESOURCE_DEFS();
      } else {
        s.rares = &nations::RARE_RESOURCE_DEFS();
        s.nations = &nations::NATION_DEFS();
      }
      s.nation_count = s.nations->size();
      s.thai = s.nations->find(std::string_view("thai"))->second;
      s.rare_count = s.rares->size();
      for (const auto& [id, n] : *s.nations) s.leaders += n->leaders.size();
    });
  }
  for (std::thread& th : threads) th.join();
  for (const Seen& s : seen) {
    // Every thread must see the same map objects, with full contents, not a table built twice or
    // half built.
    EXPECT_EQ(s.nations, seen[0].nations);
    EXPECT_EQ(s.rares, seen[0].rares);
    EXPECT_EQ(s.nation_count, 32u);
    EXPECT_EQ(s.rare_count, 10u);
    EXPECT_EQ(s.thai, &nations::NATION_LIST()[31]);
    EXPECT_EQ(s.leaders, 253u);
  }
}

}  // namespace

}  // namespace nations_test
