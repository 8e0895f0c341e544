// The Session's prices, times, rules and definition records: the memo of
// definition Dictionaries (shared, read-only, nil remembered), and the
// player rules over the client's session fixture, whose viewer record a case
// changes. Unknown ids never reach the rules' fatal errors.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>

#include "client/tests/session_fixture.hpp"
#include "core/tests/client_world_fixture.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/data/units.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/session/convert.hpp"
#include "gd/src/session/defs.hpp"
#include "gd/src/session/session.hpp"
#include "gd/tests/session_host.hpp"
#include "gd/tests/variant_build.hpp"

namespace session_rules_test {
namespace {

using namespace godot;
namespace bind = gd::lib::bind;
namespace et = engine::testing;
namespace fx = client_world_fixture;
namespace types = ::data::data::types;
using gd::session::Session;

using variant_build::keys_of;

// The first unit definition that passes the test.
template <class Test>
std::string unit_where(Test&& test) {
  // Walks the unit table in its own iteration order and returns the first id whose definition
  // passes. If none passes, it records a non-fatal failure and returns an empty id, so the case
  // goes on and fails at its later checks.
  for (const auto& [id, def] : ::data::data::units::UNIT_DEFS())
    if (test(def)) return id;
  ADD_FAILURE() << "no such unit";
  return "";
}

// Each case calls play() before it touches player fields. The returned reference is the live
// record the Session prices from, so a field written through it changes the next query's answer
// without any other step.
struct SessionRules : session_host::SessionHost {
  // The fixture's match becomes the Session's; answers the viewer's record.
  core::sim::player::Player& play() { return *take_match().world.me_player; }
};

// ---------------------------------------------------------------- the memo

TEST_F(SessionRules, DefinitionsAreMadeOnceSharedAndReadOnly) {
  // Two units that differ in the optional cargo field, so the key counts below can show how a
  // missing optional is written.
  const std::string plain = unit_where([](const types::UnitDef& d) { return !d.cargo; });
  const std::string carrier = unit_where([](const types::UnitDef& d) { return d.cargo.has_value(); });

  // The id is asked for twice. The memo must hand back the very same Dictionary object, not an
  // equal copy, which et::same checks.
  const Dictionary a = call("unit_def", {String(plain.c_str())});
  const Dictionary b = call("unit_def", {String(plain.c_str())});
  EXPECT_TRUE(et::same(a, b)) << "the same object";
  // keys_of returns the keys in byte order: the first seven are alphabetical, and "trainTime"
  // sorts just before "trains" because uppercase 'T' comes before lowercase 's'.
  const std::vector<std::string> keys = keys_of(a);
  ASSERT_EQ(keys.size(), 46u);
  EXPECT_EQ(
      std::vector<std::string>(keys.begin(), keys.begin() + 7),
      (std::vector<std::string>{"abilities", "age", "airRange", "armor", "attack", "attackRate", "aura"}));
  EXPECT_EQ(std::find(keys.begin(), keys.end(), "trainTime") + 1,
            std::find(keys.begin(), keys.end(), "trains"));
  // A unit's unset optional is left out (46 keys); a set one adds its key (47 keys).
  EXPECT_FALSE(a.has("cargo"));
  const Dictionary with_cargo = call("unit_def", {String(carrier.c_str())});
  EXPECT_EQ(with_cargo.size(), 47);
  EXPECT_EQ(with_cargo["cargo"].get_type(), Variant::FLOAT);

  // Finds the first building whose godot field is unset, so the check below can show that, unlike
  // a unit's cargo, this field stays as a key whose value is nil.
  const std::string unset_godot = [] {
    for (const auto& [id, def] : ::data::data::buildings::BUILDING_DEFS())
      if (!def->godot) return std::string(id);
    return std::string();
  }();
  const Dictionary building = call("building_def", {String(unset_godot.c_str())});
  // Building records have 24 keys and tech records 20, counted with every optional key present.
  EXPECT_EQ(building.size(), 24);
  ASSERT_TRUE(building.has("godot"));
  EXPECT_EQ(building["godot"].get_type(), Variant::NIL);
  const std::string tech = ::data::data::techs::TECH_DEFS().begin()->first;
  EXPECT_EQ(Dictionary(call("tech_def", {String(tech.c_str())})).size(), 20);

  // Unknown ids are nil, remembered: the table is not consulted again.
  EXPECT_EQ(call("unit_def", {"no_such_unit"}).get_type(), Variant::NIL);
  const auto lookups = gd::session::Defs::table_lookups.load();
  for (const char* m : {"unit_def", "building_def", "tech_def"}) call(m, {"no_such_unit"});
  EXPECT_EQ(gd::session::Defs::table_lookups.load(), lookups + 2) << "building and tech asked once each";
  // Repeating the building and tech misses leaves the counter unchanged, which shows the nil
  // answer is served from the memo.
  call("building_def", {"no_such_unit"});
  call("tech_def", {"no_such_unit"});
  EXPECT_EQ(gd::session::Defs::table_lookups.load(), lookups + 2);

  // A script's write is refused with the engine's print at every depth.
  host.clear_messages();
  Dictionary write = a;
  write.set("name", "Changed");
  Dictionary cost = write["cost"];
  cost.set("food", 1e9);
  EXPECT_EQ(host.count(et::Origin::engine), 2u);
  // Fetching again shows the name still matches the table and the cost has no food of 1e9, so
  // neither write reached the shared record.
  const Dictionary again = call("unit_def", {String(plain.c_str())});
  EXPECT_EQ(String(again["name"]), String(::data::data::units::UNIT_DEFS().find(plain)->second.name.c_str()));
  EXPECT_FALSE(Dictionary(again["cost"]).has("food") && double(Dictionary(again["cost"])["food"]) == 1e9);
}

// ---------------------------------------------------------------- without a match

TEST_F(SessionRules, WithoutAMatchEveryQueryIsEmpty) {
  // Before take_match there is no player record. Each query gives its empty or zero default, and
  // variant_for and current_variant echo the id back, all without an error print.
  EXPECT_EQ(Dictionary(call("unit_cost", {"citizen"})).size(), 0);
  EXPECT_EQ(Dictionary(call("research_pool", {"library"})).size(), 0);
  EXPECT_EQ(call("research_blocker", {"x"}).get_type(), Variant::NIL);
  EXPECT_EQ(Dictionary(call("check_placement", {"farm", 1.0, 1.0})).size(), 0);
  EXPECT_EQ(call("count_owned", {0, "farm"}), Variant(0.0));
  EXPECT_EQ(call("variant_for", {"spear"}), Variant("spear"));
  EXPECT_EQ(call("current_variant", {"spear"}), Variant("spear"));
  EXPECT_EQ(call("can_afford", {Dictionary()}), Variant(false));
  EXPECT_EQ(call("train_time", {"citizen"}), Variant(0.0));
  EXPECT_EQ(PackedStringArray(call("trains_of", {"barracks"})).size(), 0);
  EXPECT_EQ(Array(call("faith_options")).size(), 0);
  EXPECT_EQ(call("unit_name", {1}), Variant(String()));
  EXPECT_EQ(errors(), 0u);
}

// ---------------------------------------------------------------- the rules

TEST_F(SessionRules, UnknownIdsGiveEmptyValuesNeverAFatalError) {
  // The match is taken first so the unknown ids reach the rules with a real player record, not the
  // empty defaults of the case above.
  play();
  // None of these ids names a definition. SCOPED_TRACE labels any failure with the id that caused
  // it.
  for (const char* bad : {"", "no_such", "unknown unit x", "\xff"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Dictionary(call("unit_cost", {bad})).size(), 0);
    EXPECT_EQ(Dictionary(call("unit_stats", {bad})).size(), 0);
    EXPECT_EQ(call("train_time", {bad}), Variant(0.0));
    EXPECT_EQ(Dictionary(call("building_cost", {bad, 2.0})).size(), 0);
    EXPECT_EQ(Dictionary(call("research_cost", {bad})).size(), 0);
    EXPECT_EQ(call("research_time", {bad}), Variant(0.0));
    // An unknown line id is its own variant, as without a match.
    EXPECT_EQ(call("variant_for", {bad}), Variant(String(bad)));
    EXPECT_EQ(call("current_variant", {bad}), Variant(String(bad)));
    EXPECT_EQ(call("line_available", {bad}), Variant(false));
    EXPECT_EQ(call("line_retired", {bad}), Variant(false));
    EXPECT_EQ(call("can_train_line", {bad}), Variant(false));
    EXPECT_EQ(call("tier", {bad}), Variant(0.0));
  }
  // The loop above must leave no exception print.
  EXPECT_EQ(errors(), 0u) << "no exception print";
  // A player index of 2^31 = 2147483648, one past the largest signed 32-bit value, yields exactly
  // one library-origin message rather than a fatal error.
  host.call(s.ptr(), "count_owned", {int64_t(1) << 31, "farm"});
  EXPECT_EQ(host.count(et::Origin::library), 1u);
}

TEST_F(SessionRules, PricesFollowThePlayersRecord) {
  // With a stock of 5 of each, the expected price multiplier is 2 for the missile line and 3 for
  // the nuke line. A base of 100 becomes 200 and 300, rounded.
  auto& me = play();
  // Missiles grow dearer with the stock.
  const std::string missile =
      unit_where([](const types::UnitDef& d) { return d.missile.value_or(false) && d.line == "missile"; });
  const std::string nuke =
      unit_where([](const types::UnitDef& d) { return d.missile.value_or(false) && d.line == "nuke"; });
  const auto base = [](const std::string& id) {
    return ::data::data::units::UNIT_DEFS().find(id)->second.cost;
  };
  me.missile_stock = {5, 5};
  const Dictionary m = call("unit_cost", {String(missile.c_str())});
  const Dictionary n = call("unit_cost", {String(nuke.c_str())});
  // Only resources with a positive base are checked, since a zero base gives no entry to compare.
  for (types::Res r : types::ALL_RES) {
    const double bm = base(missile).at(r), bn = base(nuke).at(r);
    const std::string name(types::as_str(r));
    const char* key = name.c_str();
    if (bm > 0) {
      EXPECT_EQ(double(m[key]), std::round(bm * 2.0)) << key;
    }
    if (bn > 0) {
      EXPECT_EQ(double(n[key]), std::round(bn * 3.0)) << key;
    }
  }

  // Building cost growth and the traditional temple.
  // A type with growth that no modifier of this nation touches.
  const types::BuildingDef* grows = nullptr;
  for (const auto& [id, def] : ::data::data::buildings::BUILDING_DEFS()) {
    if (def->cost_growth <= 0 || grows != nullptr) continue;
    if (Dictionary(call("building_cost", {String(def->id.c_str()), 0.0})) == gd::session::bag_dict(def->cost))
      grows = def;
  }
  ASSERT_NE(grows, nullptr);
  // At count 3 the price is round(cost * (1 + 3 * growth)). A cost of 100 with growth 0.1 gives
  // 130.
  const Dictionary grown = call("building_cost", {String(grows->id.c_str()), 3.0});
  for (types::Res r : types::ALL_RES) {
    if (grows->cost.at(r) > 0) {
      EXPECT_EQ(double(grown[std::string(types::as_str(r)).c_str()]),
                std::round(grows->cost.at(r) * (1 + 3 * grows->cost_growth)));
    }
  }
  // The temple is priced before and after the faith is set to traditional. Each price it had is
  // halved and rounded away from zero, so 75 becomes round(37.5) = 38.
  const Dictionary temple = call("building_cost", {"temple", 0.0});
  me.faith = core::state::codec::intern("traditional");
  const Dictionary half = call("building_cost", {"temple", 0.0});
  for (types::Res r : types::ALL_RES) {
    const std::string name(types::as_str(r));
    const char* key = name.c_str();
    if (temple.has(key)) {
      EXPECT_EQ(double(half[key]), std::round(double(temple[key]) / 2)) << key;
    }
  }

  // Research: the age pace for an age advance only; the secular discount.
  me.faith = core::state::codec::intern("");
  // An age pace of 2 doubles both cost and time, but only for a tech with a nonzero to_age. A tech
  // without to_age keeps its base price.
  me.age_pace = 2;
  const types::TechDef* advance = nullptr;
  const types::TechDef* other = nullptr;
  for (const auto& [id, def] : ::data::data::techs::TECH_DEFS()) {
    if (def.to_age && *def.to_age != 0 && advance == nullptr) advance = &def;
    if (!def.to_age && other == nullptr) other = &def;
  }
  ASSERT_TRUE(advance && other);
  const auto research = [&](const types::TechDef* t) {
    return Dictionary(call("research_cost", {String(t->id.c_str())}));
  };
  for (types::Res r : types::ALL_RES) {
    const std::string name(types::as_str(r));
    const char* key = name.c_str();
    if (advance->cost.at(r) > 0) {
      EXPECT_EQ(double(research(advance)[key]), std::round(advance->cost.at(r) * 2));
    }
    if (other->cost.at(r) > 0) {
      EXPECT_EQ(double(research(other)[key]), std::round(other->cost.at(r)));
    }
  }
  EXPECT_EQ(call("research_time", {String(advance->id.c_str())}), Variant(advance->time * 2));
  // Even with an inflation of 3 and the secular faith, research time stays at the table's value.
  // Only costs move.
  me.research_inflation = 3;
  me.faith = core::state::codec::intern("secular");
  EXPECT_EQ(call("research_time", {String(other->id.c_str())}), Variant(other->time))
      << "no inflation, no faith";
  // With inflation 1 and the secular faith, each cost is round(base * 0.9). A resource that rounds
  // to 0 has no key at all rather than a zero entry.
  me.research_inflation = 1;
  for (types::Res r : types::ALL_RES) {
    const std::string name(types::as_str(r));
    const char* key = name.c_str();
    const double v = std::round(other->cost.at(r) * 0.9);
    const Dictionary c = research(other);
    if (v > 0) {
      EXPECT_EQ(double(c[key]), v);
    } else {
      EXPECT_FALSE(c.has(key));
    }
  }

  // Affordability: a negative stock makes any cost unaffordable.
  me.res.fill(0);
  EXPECT_EQ(call("can_afford", {Dictionary()}), Variant(true));
  me.res[0] = -0.000001;
  EXPECT_EQ(call("can_afford", {Dictionary()}), Variant(true));
  me.res[0] = -0.01;
  EXPECT_EQ(call("can_afford", {Dictionary()}), Variant(false));
  EXPECT_EQ(errors(), 0u);
}

TEST_F(SessionRules, StatsVariantsPlacementCountsFaithsAndNames) {
  auto& me = play();
  // A unit's stats are exactly these eight keys in byte order, each a float.
  const Dictionary stats = call("unit_stats", {"citizen"});
  EXPECT_EQ(keys_of(stats), (std::vector<std::string>{"armor", "attack", "attackRate", "fuel", "hp", "los",
                                                      "range", "speed"}));
  for (const std::string& k : keys_of(stats)) EXPECT_EQ(stats[k.c_str()].get_type(), Variant::FLOAT) << k;

  // Variants by tier: beyond the end the last, without an entry the first.
  // (A line whose variants this nation does not replace by a unique unit.)
  std::string line_id;
  // For each line with at least three variants, the first comes from the default tier and the last
  // from tier 99. The tier entry is then erased so the record is unchanged. The first line where
  // both match the table's ends is kept, and a unique unit of this nation replaces neither.
  for (const auto& [id, line] : ::data::data::units::UNIT_LINES()) {
    if (line.variants.size() < 3 || !line_id.empty()) continue;
    const String first = call("variant_for", {String(id.c_str())});
    me.line_tier[id] = 99;
    const String last = call("variant_for", {String(id.c_str())});
    me.line_tier.erase(id);
    if (first == String(std::string(line.variants.front()).c_str()) &&
        last == String(std::string(line.variants.back()).c_str()))
      line_id = id;
  }
  ASSERT_FALSE(line_id.empty()) << "every line with three variants is replaced somewhere";
  // Tier 1 selects variants[1], and tier reports the stored value as a float.
  me.line_tier[line_id] = 1;
  const auto& line = ::data::data::units::UNIT_LINES().find(line_id)->second;
  EXPECT_EQ(call("variant_for", {String(line_id.c_str())}),
            Variant(String(std::string(line.variants[1]).c_str())));
  EXPECT_EQ(call("tier", {String(line_id.c_str())}), Variant(1.0));

  // A viewer without a record is spectating.
  auto& w = s->game->world;
  // Removing the viewer's record makes placement answer the fixed Spectating row with zeroed tile
  // and ids. The saved pointer is then restored so the later checks have a player again.
  const auto record = w.me_player;
  w.me_player.reset();
  EXPECT_EQ(Dictionary(call("check_placement", {"farm", 3.0, 3.0})), ([] {
              Dictionary d;
              d["ok"] = false;
              d["reason"] = "Spectating";
              d["tx"] = 0.0;
              d["tz"] = 0.0;
              d["nodeId"] = int64_t(0);
              d["cityId"] = int64_t(0);
              return d;
            }()));
  w.me_player = record;

  // A remembered (ghost) building counts in its city, not as owned.
  auto ghost = fx::building(70, 0, "farm", 2, 2);
  ghost.remembered = true;
  ghost.city = 5;
  w.buildings.insert(70, ghost);
  EXPECT_EQ(call("count_in_city", {5, "farm"}), Variant(1.0));
  EXPECT_EQ(call("count_in_city", {(int64_t(1) << 32) + 5, "farm"}), Variant(1.0)) << "low 32 bits";
  EXPECT_EQ(call("count_owned", {0, "farm"}), Variant(0.0));

  // Faiths by age.
  const auto secular = [&]() -> Dictionary {
    const Array rows = call("faith_options");
    for (int64_t i = 0; i < rows.size(); ++i)
      if (String(Dictionary(rows[i])["id"]) == "secular") return rows[i];
    return Dictionary();
  };
  // At age 1 secular is not open and costs 80 wealth. At age 2 the cost becomes 120 wealth plus 30
  // knowledge.
  w.players[0].age = 1;
  EXPECT_EQ(secular()["open"], Variant(false));
  EXPECT_EQ(Dictionary(secular()["cost"]), ([] {
              Dictionary d;
              d["wealth"] = 80.0;
              return d;
            }()));
  w.players[0].age = 2;
  EXPECT_EQ(Dictionary(secular()["cost"]), ([] {
              Dictionary d;
              d["wealth"] = 120.0;
              d["knowledge"] = 30.0;
              return d;
            }()));

  // A boat carrying a rider, by its owner's age.
  auto boat = fx::unit(80, 0, "citizen", 4, 4);
  boat.rider_type = "spearman";
  w.units.insert(80, boat);
  const std::string rider =
      ::data::data::units::UNIT_DEFS().find("spearman") != ::data::data::units::UNIT_DEFS().end()
          ? ::data::data::units::UNIT_DEFS().find("spearman")->second.name
          : "spearman";
  EXPECT_EQ(call("unit_name", {80}), Variant(String(("Transport galley carrying " + rider).c_str())));
  EXPECT_EQ(call("unit_name", {81}), Variant(String()));
  EXPECT_EQ(errors(), 0u);
}

}  // namespace
}  // namespace session_rules_test
