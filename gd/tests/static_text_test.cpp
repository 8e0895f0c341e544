/*
 * Checks the text helper classes HudText and RulesText. Both are registered with the binding layer
 * and called by name as static methods through a test Host. Each result is turned into text with
 * tt::typed and compared with an expected string. The StaticText fixture registers both classes
 * before any call. Its call helper requires each call to succeed, and check runs a table of rows
 * and then requires that no library or engine message was recorded. The tests cover the
 * registration metadata, the deal panel rules, amounts and constants, error printing, refused
 * arguments, the lobby option lists and words, and the nation regions.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <godot_cpp/variant/packed_float64_array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>

#include "data/src/data/nations.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/session/convert.hpp"
#include "gd/src/session/hud_text.hpp"
#include "gd/src/session/rules_text.hpp"
#include "gd/tests/typed_text.hpp"

using namespace godot;
namespace gs = gd::session;
namespace et = engine::testing;
namespace bind = gd::lib::bind;
namespace tt = typed_text;

namespace static_text_test {

// Non-finite inputs used to probe how methods treat NaN and infinity; several rows expect null,
// "nan", "NaN" or a fallback word for them.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// One static call in a table: the method name, its arguments as Variants, and the exact text the
// result must render to.
struct CallRow {
  const char* method;
  std::vector<Variant> args;
  std::string expected;  // tt::typed()
};

}  // namespace static_text_test
using static_text_test::CallRow;
using static_text_test::INF;
using static_text_test::NaN;

// A fresh Host for each test, so recorded messages and registrations do not leak between tests.
struct StaticText : ::testing::Test {
  et::Host host;

  // Registration must come before any call, since call_static and class_info look the classes up
  // by name.
  StaticText() {
    bind::register_class<gs::HudText>();
    bind::register_class<gs::RulesText>();
  }

  // A failed call records a non-fatal failure naming class.method but still returns the value, so
  // the test goes on and reports every row.
  Variant call(const char* klass, const char* method, const std::vector<Variant>& args) {
    const et::CallResult r = host.call_static(klass, method, args);
    EXPECT_TRUE(r.ok()) << klass << "." << method;
    return r.value;
  }

  // A row can return the right text and still fail the test: after all rows, the Host must hold no
  // library or engine messages. The count covers the whole Host, so calls made while building the
  // table, such as the nested one in DealPanelRules, are counted too.
  void check(const char* klass, const std::vector<CallRow>& rows) {
    for (const CallRow& row : rows) {
      EXPECT_EQ(tt::typed(call(klass, row.method, row.args)), row.expected) << klass << "." << row.method;
    }
    EXPECT_EQ(host.count(et::Origin::library) + host.count(et::Origin::engine), 0u);
  }

  // Gathers every error message, whatever its origin, as "function: text". Callers clear the
  // messages first, so only the errors of the call under test remain.
  std::vector<std::string> library_errors() const {
    std::vector<std::string> out;
    for (const et::Message& m : host.messages())
      if (m.kind == et::Kind::error) out.push_back(m.function + ": " + m.text);
    return out;
  }
};

// The method order is part of what is checked. Each index in the args lists is a position in the
// names list, e.g. HudText row 7 is summary and RulesText row 22 is team_count.
TEST_F(StaticText, RegistrationFollowsTheMethodTables) {
  struct Expect {
    const char* klass;
    std::vector<std::string> names;
    // The size_t is an index into names, and the strings are that method's argument names in
    // order.
    std::vector<std::pair<size_t, std::vector<std::string>>> args;  // row, argument names
  };
  const Expect expected[] = {
      {"HudText",
       {"memory_words",     "attitude_line",
        "kind_options",     "default_kind",
        "usable_kind",      "trade_shape",
        "primary_label",    "summary",
        "is_gift",          "can_send",
        "is_demand",        "offer_phrase",
        "outgoing_phrase",  "offer_clauses",
        "outgoing_clauses", "pact_clauses",
        "counter_draft",    "mirrors",
        "bag_words",        "bag_numbers",
        "bag_icons",        "fmt",
        "clamp_amount",     "parse_amount",
        "hold_multiplier",  "cap_bag",
        "first_short",      "visible_resources",
        "display_name",     "step",
        "ask_cap",          "pact_step",
        "quick_adds",       "pact_quick_adds",
        "hold_ms",          "pact_max_per_trip",
        "max_deal_amount"},
       {{1, {"value", "why"}},
        {7, {"state", "name", "city_names"}},
        {15, {"give", "ask", "giver", "asker"}},
        {27, {"age", "stock", "terms"}},
        {29, {}}}},
      {"RulesText",
       {"age_options",
        "start_options",
        "resource_options",
        "deplete_options",
        "depletion_rate_options",
        "distribution_options",
        "rebellion_options",
        "reveal_options",
        "speed_options",
        "capital_fall_options",
        "pace_options",
        "victory_rules",
        "start_age_hint",
        "map_icon",
        "map_name",
        "map_blurb",
        "size_name",
        "size_label",
        "size_card",
        "auto_size_card",
        "fixed_size_option",
        "crowd_hint",
        "team_count",
        "count_word",
        "seat_counts",
        "team_summary",
        "map_size_name",
        "ai_hint",
        "ai_name",
        "distribution_label",
        "depletion_label",
        "rebellions_label",
        "speed_name",
        "pace_rule",
        "win_rules",
        "wins_text",
        "capital_rule",
        "nation_regions",
        "region_of"},
       {{10, {"map_type", "map_size"}},
        {22, {"seats", "teams"}},
        {33, {"pace", "t", "s"}},
        {38, {"nation"}}}},
  };
  // For each class the checks are: parent Object, instantiable, no properties or signals, every
  // method flagged both normal and static, and the names in exactly the listed order.
  for (const Expect& e : expected) {
    const auto info = et::class_info(e.klass);
    ASSERT_TRUE(info.has_value()) << e.klass;
    EXPECT_EQ(info->parent, "Object");
    EXPECT_TRUE(info->instantiable);
    EXPECT_TRUE(info->properties.empty());
    EXPECT_TRUE(info->signals.empty());
    std::vector<std::string> names;
    for (const auto& m : info->methods) {
      names.push_back(m.name);
      EXPECT_EQ(m.flags, uint32_t(METHOD_FLAG_NORMAL | METHOD_FLAG_STATIC)) << m.name;
    }
    EXPECT_EQ(names, e.names);
    for (const auto& [row, args] : e.args) {
      std::vector<std::string> got;
      // at() rather than [] means a method list shorter than the table throws, which ends the
      // test, instead of reading past the end.
      for (const auto& a : info->methods.at(row).arguments) got.push_back(a.name);
      EXPECT_EQ(got, args) << e.klass << " row " << row;
    }
  }
  // Spot checks of types: kind_options takes an INT, summary returns a PackedStringArray, and
  // team_count takes its seats as a PackedFloat64Array.
  EXPECT_EQ(et::class_info("HudText")->methods[2].arguments[0].type, Variant::INT);
  EXPECT_EQ(et::class_info("HudText")->methods[7].return_type, Variant::PACKED_STRING_ARRAY);
  EXPECT_EQ(et::class_info("RulesText")->methods[22].arguments[0].type, Variant::PACKED_FLOAT64_ARRAY);
  // Both may be made by a script, though they hold nothing.
  for (const char* klass : {"HudText", "RulesText"}) {
    // The made object is owned by nobody else, so the loop frees it with memdelete after checking
    // its class.
    Variant made = host.instantiate(klass).value;
    Object* object = made;
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->is_class(klass));
    memdelete(object);
  }
}

// The bags are Dictionaries from resource name to amount. "cities" and "people" hold two entries
// each, one per side. with_city and with_people are duplicates, so trade_gift itself stays a plain
// gift of 100 food.
TEST_F(StaticText, DealPanelRules) {
  const Dictionary food = tt::dict({{"food", 100}});
  const Dictionary trade_gift = tt::dict({{"kind", "trade"}, {"give", food}});
  Dictionary with_city = trade_gift.duplicate();
  with_city["cities"] = tt::arr({tt::arr({3}), tt::arr({})});
  Dictionary with_people = trade_gift.duplicate();
  with_people["people"] = tt::arr({0, 0});
  const Dictionary counter = tt::dict({{"kind", "peace"}, {"counter", true}, {"accepts", true}});
  const Dictionary counter_only = tt::dict({{"kind", "union"}, {"counter", true}});
  check(
      "HudText",
      {
          {"kind_options",
           {1},
           R"([{"kind": "peace", "label": "Peace", "disabled": false}, {"kind": "trade", "label": "Trade", "disabled": true}])"},
          // Only the lowest 8 bits of the relation count.
          {"kind_options", {256}, tt::typed(call("HudText", "kind_options", {0}))},
          {"default_kind", {257}, R"("peace")"},
          {"default_kind", {-1}, R"("trade")"},
          {"default_kind", {2}, R"("trade")"},
          {"usable_kind", {0, "war"}, R"("trade")"},
          {"usable_kind", {1, "pact"}, R"("peace")"},
          {"usable_kind", {0, "alliance"}, R"("alliance")"},
          {"usable_kind", {2, "alliance"}, R"("trade")"},
          {"trade_shape",
           {Dictionary(), Dictionary(), tt::dict({{"people", tt::arr({0, 2})}})},
           R"("demand")"},
          {"trade_shape", {food, food, Dictionary()}, R"("swap")"},
          {"trade_shape", {Dictionary(), Dictionary(), Dictionary()}, R"("none")"},
          {"primary_label", {counter}, R"("Accept their offer")"},
          {"primary_label", {counter_only}, R"("Send counter-offer")"},
          {"primary_label", {trade_gift}, R"("Send gift")"},
          {"primary_label", {with_people}, R"("Send gift")"},
          {"primary_label", {with_city}, R"("Offer it")"},
          {"primary_label", {tt::dict({{"kind", "trade"}, {"ask", food}})}, R"("Make demand")"},
          {"primary_label", {tt::dict({{"kind", "trade"}})}, R"("Propose a trade")"},
          {"primary_label", {tt::dict({{"kind", "pact"}})}, R"("Propose trade pact")"},
          {"primary_label", {tt::dict({{"kind", "war"}})}, R"("")"},
          {"is_gift", {trade_gift}, "true"},
          {"is_gift", {with_people}, "true"},
          {"is_gift", {with_city}, "false"},
          {"is_gift", {counter_only}, "false"},
          {"can_send", {tt::dict({{"kind", "pact"}})}, "false"},
          {"can_send", {tt::dict({{"kind", "pact"}, {"give", food}})}, "true"},
          {"can_send", {tt::dict({{"kind", "alliance"}})}, "true"},
          {"can_send", {Dictionary()}, "false"},
          {"is_demand", {tt::dict({{"kind", "trade"}, {"ask", food}})}, "true"},
          {"is_demand", {tt::dict({{"kind", "pact"}, {"ask", food}})}, "false"},
          {"outgoing_phrase",
           {tt::dict({{"kind", "trade"}, {"people", tt::arr({0, 3})}})},
           R"("Demand made")"},
          {"outgoing_phrase",
           {tt::dict({{"kind", "trade"}, {"give", food}, {"ask", food}})},
           R"("Swap offered")"},
          {"outgoing_phrase", {trade_gift}, R"("Gift offered")"},
          // A trade of people only reads as no bag shape: a plain offer.
          {"outgoing_phrase",
           {tt::dict({{"kind", "trade"}, {"people", tt::arr({2, 0})}})},
           R"("Trade offered")"},
          {"outgoing_phrase", {tt::dict({{"kind", "union"}})}, R"("Union offered")"},
          {"outgoing_phrase", {Dictionary()}, R"("")"},
          {"counter_draft", {tt::dict({{"kind", "nothing"}})}, "null"},
          {"mirrors", {trade_gift, Dictionary()}, "false"},
      });
}

// first_short reports the first resource where the second bag exceeds the first. 99.9 held against
// 100 needed shows have as 99.0. With food covered, metal is named rather than oil. A NaN holding,
// or two empty bags, gives null.
TEST_F(StaticText, AmountsAndConstants) {
  check(
      "HudText",
      {
          {"first_short",
           {tt::dict({{"food", 99.9}}), tt::dict({{"food", 100}})},
           R"({"resource": "food", "need": 100.0, "have": 99.0})"},
          {"first_short",
           {tt::dict({{"food", 500}}), tt::dict({{"food", 100}, {"oil", 0.5}, {"metal", 2}})},
           R"({"resource": "metal", "need": 2.0, "have": 0.0})"},
          {"first_short", {tt::dict({{"food", NaN}}), tt::dict({{"food", 100}})}, "null"},
          {"first_short", {Dictionary(), Dictionary()}, "null"},
          {"hold_multiplier", {4}, "1.0"},
          {"hold_multiplier", {5}, "2.0"},
          {"hold_multiplier", {1000}, "10.0"},
          {"hold_multiplier", {-6}, "-1.0"},
          {"hold_multiplier", {NaN}, "nan"},
          {"clamp_amount", {12.9, 10}, "10.0"},
          {"clamp_amount", {-3, 10}, "0.0"},
          {"clamp_amount", {5, INF}, "0.0"},
          {"fmt", {1234567.8}, R"("1,234,567")"},
          {"fmt", {-0.5}, R"("-1")"},
          {"visible_resources",
           {6, Dictionary(), Array()},
           R"(S["food", "timber", "metal", "oil", "wealth"])"},
          {"cap_bag", {tt::dict({{"food", 10.7}, {"oil", 5}}), tt::dict({{"food", 8}})}, R"({"food": 8.0})"},
          {"step", {}, "50.0"},
          {"ask_cap", {}, "20000.0"},
          {"pact_step", {}, "10.0"},
          {"quick_adds", {}, "F[100.0, 500.0]"},
          {"pact_quick_adds", {}, "F[10.0, 50.0]"},
          {"hold_ms", {}, "90.0"},
          {"pact_max_per_trip", {}, "1000.0"},
          {"max_deal_amount", {}, "100000.0"},
          {"display_name", {"Ana (expert)"}, R"("Ana")"},
      });
}

// Each resource is written as its icon followed by the formatted amount, so 1200 appears as 1,200.
// The icon table has six entries, and entry 3 is the one for oil.
TEST_F(StaticText, IconTextsUseTheResourceIcons) {
  const Dictionary bag = tt::dict({{"food", 1200}, {"metal", 3}});
  check("HudText", {{"bag_icons", {bag}, "\"\U0001F33E1,200 \u26CF\uFE0F3\""}});
  ASSERT_EQ(gs::RESOURCE_ICONS().size(), 6u);
  EXPECT_EQ(gs::RESOURCE_ICONS()[3], (std::pair<std::string, std::string>{"oil", "\U0001F6E2\uFE0F"}));
}

// The state gives cities 7 and 8 on the first side. City names may be keyed by int or by text, and
// a city with no name reads as "a city".
TEST_F(StaticText, SummaryNamesCitiesByIntOrTextKey) {
  const Dictionary state = tt::dict({{"kind", "trade"}, {"cities", tt::arr({tt::arr({7, 8}), tt::arr({})})}});
  struct Row {
    Dictionary names;
    std::vector<std::string> present;
  };
  const Row rows[] = {
      {tt::dict({{7, "Rome"}}), {"Rome", "a city"}},
      {tt::dict({{"8", "Troy"}, {"7", "Ur"}}), {"Troy", "Ur"}},
      // The int key wins over the text key.
      {tt::dict({{7, "Rome"}, {"7", "Ur"}}), {"Rome", "a city"}},
  };
  for (const Row& row : rows) {
    // The arguments are the deal state, the other side's name, and the city names.
    const PackedStringArray lines = call("HudText", "summary", {state, "Gauls", row.names});
    std::string all;
    // The lines are joined with newlines, so a name at the end of a line is followed by "\n".
    for (int64_t i = 0; i < lines.size(); ++i) all += gs::ustr(lines[i]) + "\n";
    for (const std::string& name : row.present) EXPECT_THAT(all, ::testing::HasSubstr(name)) << all;
    // Holds for every row: no line may end in "Ur". In the third row the int key for 7 must win,
    // so "Ur" cannot close the line that names city 7.
    EXPECT_THAT(all, ::testing::Not(::testing::HasSubstr("Ur\n"))) << all;
  }
  // Only library messages are counted here; the calls themselves are already checked by call.
  EXPECT_EQ(host.count(et::Origin::library), 0u);
}

// A name or reason text that is not a String fails the call with one error
// naming the method, and the method's empty result.
TEST_F(StaticText, NonTextNamesAndReasonsFailTheCallWithOnePrint) {
  // A city name that is an int or an array, instead of text, must fail the call. So must a
  // non-text element inside a reason array. The plain string "skipped" as reason 0 is not
  // reported; the error names element 2 of reason 1.
  const Dictionary state = tt::dict({{"kind", "trade"}, {"cities", tt::arr({tt::arr({7}), tt::arr({})})}});
  struct Row {
    const char* method;
    std::vector<Variant> args;
    std::string empty;
    const char* names;  // in the printed text
  };
  const Row rows[] = {
      {"summary", {state, "Gauls", tt::dict({{7, 12}})}, "S[]", "city 7"},
      {"summary", {state, "Gauls", tt::dict({{"7", tt::arr({})}})}, "S[]", "city 7"},
      {"attitude_line", {10, tt::arr({tt::arr({5})})}, "{}", "element 0 of reason 0"},
      {"attitude_line", {10, tt::arr({"skipped", tt::arr({"war", 1, 3})})}, "{}", "element 2 of reason 1"},
  };
  for (const Row& row : rows) {
    // Cleared before each row, so exactly one error belongs to the row's call.
    host.clear_messages();
    EXPECT_EQ(tt::typed(call("HudText", row.method, row.args)), row.empty) << row.method;
    const auto errors = library_errors();
    ASSERT_EQ(errors.size(), 1u) << row.method;
    EXPECT_THAT(errors[0], ::testing::HasSubstr(std::string("HudText.") + row.method));
    EXPECT_THAT(errors[0], ::testing::HasSubstr(row.names));
  }
}

// attitude_line accepts an int or a float opinion; -50 and -50.0 give the same line. The trailing
// reason 7 adds nothing to the first call. memory_words treats a number detail like a missing one,
// while a text detail changes the words.
TEST_F(StaticText, OpinionWords) {
  // A reason without a detail and one with a non-text element skipped read
  // as the same line; a non-text detail of memory_words is no detail.
  const Variant plain = call("HudText", "attitude_line", {-50, tt::arr({tt::arr({"war"}), 7})});
  const Variant same = call("HudText", "attitude_line", {-50.0, tt::arr({tt::arr({"war", 0})})});
  EXPECT_EQ(tt::typed(plain), tt::typed(same));
  const Dictionary line = plain;
  // The returned line must have exactly the keys text and color, in that order.
  EXPECT_EQ(tt::typed(line.keys()), R"(["text", "color"])");
  EXPECT_EQ(call("HudText", "memory_words", {"city", 3}),
            call("HudText", "memory_words", {"city", Variant()}));
  EXPECT_NE(call("HudText", "memory_words", {"city", "Rome"}), call("HudText", "memory_words", {"city", 3}));
  EXPECT_EQ(host.count(et::Origin::library), 0u);
}

// A String where kind_options takes an INT, and a call with no arguments, are both rejected by the
// binding. The result is NIL, and exactly one message is recorded across the engine and library
// origins.
TEST_F(StaticText, WrongArgumentsAreRefusedBeforeTheMethodRuns) {
  const std::vector<std::vector<Variant>> refused = {{"1"}, {}};
  for (const auto& args : refused) {
    host.clear_messages();
    const et::CallResult r = host.call_static("HudText", "kind_options", args);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.value.get_type(), Variant::NIL);
    EXPECT_EQ(host.count(et::Origin::engine) + host.count(et::Origin::library), 1u);
  }
}

// Every option list renders the same six keys, with null for an unset short, emoji or badge.
// Lookups are by exact lowercase id: "Huge", "HUGE" and "big" give null or empty text.
TEST_F(StaticText, LobbyOptionLists) {
  check(
      "RulesText",
      {
          {"reveal_options",
           {},
           "[{\"value\": \"normal\", \"label\": \"Fog of war\", \"hint\": \"You only see what your own units "
           "and "
           "buildings can see.\", \"short\": null, \"emoji\": \"\U0001F32B\uFE0F\", \"badge\": null}, "
           "{\"value\": \"explored\", \"label\": \"Explored\", \"hint\": \"The whole map is known, but "
           "enemies "
           "stay hidden in the fog until you see them.\", \"short\": null, \"emoji\": \"\U0001F9ED\", "
           "\"badge\": "
           "null}, {\"value\": \"revealed\", \"label\": \"Revealed\", \"hint\": \"Everything is visible all "
           "game, "
           "including enemy armies.\", \"short\": null, \"emoji\": \"\U0001F441\uFE0F\", \"badge\": null}]"},
          {"start_options",
           {},
           "[{\"value\": 0.0, \"label\": \"Real-world\", \"hint\": \"Each nation starts where it really "
           "is.\", "
           "\"short\": null, \"emoji\": null, \"badge\": null}, {\"value\": 1.0, \"label\": \"Random\", "
           "\"hint\": "
           "\"Everyone starts somewhere new.\", \"short\": null, \"emoji\": null, \"badge\": null}]"},
          {"size_card",
           {"huge"},
           R"({"value": "huge", "label": "Huge", "tiles": {"w": 640.0, "h": 640.0}, "blurb": "Epic games, nearly as big as the World · up to 8 players"})"},
          {"size_card", {"Huge"}, "null"},
          {"auto_size_card",
           {"small"},
           R"({"value": "auto", "label": "Auto", "blurb": "Fits the number of players", "hint": "Chosen from the number of players: small (160×160 tiles)."})"},
          {"auto_size_card", {""}, "null"},
          {"fixed_size_option", {"lakes"}, "null"},
          {"fixed_size_option",
           {"world"},
           R"({"value": "fixed", "label": "Massive", "tiles": {"w": 1080.0, "h": 540.0}, "blurb": "The map has one size, whatever the number of players."})"},
          {"seat_counts",
           {"lakes"},
           R"([{"value": 2.0, "label": "2"}, {"value": 3.0, "label": "3"}, {"value": 4.0, "label": "4"}, {"value": 5.0, "label": "5"}, {"value": 6.0, "label": "6"}, {"value": 7.0, "label": "7"}, {"value": 8.0, "label": "8"}])"},
          {"size_name", {"gigantic"}, R"("Gigantic")"},
          {"size_name", {"big"}, R"("")"},
          {"size_label", {"huge"}, R"("640×640 tiles")"},
          {"size_label", {"HUGE"}, R"("")"},
          {"map_size_name", {"world", "tiny"}, R"("Massive")"},
          {"map_size_name", {"lakes", "large"}, R"("Large")"},
          {"map_size_name", {"world", "?"}, R"("")"},
          {"crowd_hint", {"tiny", 4}, "null"},
          {"crowd_hint", {"nowhere", 40}, "null"},
          {"crowd_hint",
           {"tiny", 5},
           R"("5 players on a Tiny map start close together. Small or bigger gives everyone room.")"},
      });
}

// The speed values and their badges must come in this order. pace_options with world and an
// unknown size gives four entries, auto first and marathon last. The auto hint is written for the
// World map.
TEST_F(StaticText, SpeedAndPaceLists) {
  const Array speeds = call("RulesText", "speed_options", {});
  std::vector<std::string> values;
  for (int64_t i = 0; i < speeds.size(); ++i) {
    const Dictionary row = speeds[i];
    values.push_back(tt::typed(row["value"]) + " " + tt::typed(row["badge"]));
  }
  EXPECT_EQ(values, (std::vector<std::string>{"0.5 \"½×\"", "1.0 \"1×\"", "1.5 \"1.5×\"", "2.0 \"2×\""}));
  const Array paces = call("RulesText", "pace_options", {"world", "nowhere"});
  ASSERT_EQ(paces.size(), 4);
  EXPECT_EQ(tt::typed(Dictionary(paces[0])["value"]), R"("auto")");
  EXPECT_EQ(tt::typed(Dictionary(paces[0])["hint"]),
            R"("Epic on the World, so there is more time to meet your neighbours before the ages move on.")");
  EXPECT_EQ(tt::typed(Dictionary(paces[3])["value"]), R"("marathon")");
  const Dictionary victory = call("RulesText", "victory_rules", {});
  // The victory rules are keyed in a fixed order, and each rule holds icon, title and description.
  EXPECT_EQ(tt::typed(victory.keys()), R"(["conquest", "territory", "wonder", "capitalFall"])");
  EXPECT_EQ(tt::typed(Dictionary(victory["conquest"]).keys()), R"(["icon", "title", "description"])");
  // Every choice Dictionary has the same keys in the same order.
  for (const char* list : {"age_options", "resource_options", "deplete_options", "depletion_rate_options",
                           "distribution_options", "rebellion_options", "capital_fall_options"}) {
    const Array rows = call("RulesText", list, {});
    ASSERT_FALSE(rows.is_empty()) << list;
    for (int64_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ(tt::typed(Dictionary(rows[i]).keys()),
                R"(["value", "label", "hint", "short", "emoji", "badge"])");
  }
  // Entry 2 of resource_options must carry the value "max".
  EXPECT_EQ(tt::typed(Dictionary(Array(call("RulesText", "resource_options", {}))[2])["value"]), R"("max")");
}

// choices_var is called directly rather than through the Host. A non-finite value becomes null
// while the row stays in the list. An unset hint becomes empty text, and short, emoji and badge
// become null.
TEST_F(StaticText, ChoicesWithoutAFiniteValueGiveNil) {
  const std::vector<client::ui::rules::Choice<double>> rows = {
      {.value = NaN, .label = "a", .hint = "h"}, {.value = INF, .label = "b"}, {.value = 3, .label = "c"}};
  EXPECT_EQ(tt::typed(gs::choices_var(rows)),
            R"([{"value": null, "label": "a", "hint": "h", "short": null, "emoji": null, "badge": null}, )"
            R"({"value": null, "label": "b", "hint": "", "short": null, "emoji": null, "badge": null}, )"
            R"({"value": 3.0, "label": "c", "hint": "", "short": null, "emoji": null, "badge": null}])");
}

// Most words here are looked up by exact id and give null or empty text when nothing applies.
// "later" is the shared tail of the start hint for every age after the first.
TEST_F(StaticText, LobbyWords) {
  const Dictionary capital = tt::dict({{"capitalFall", true}});
  const Dictionary sudden = tt::dict({{"capitalFall", true}, {"capitalSuddenDeath", true}});
  // A seat list holding NaN, which makes team_count give nan.
  PackedFloat64Array with_nan;
  with_nan.push_back(0);
  with_nan.push_back(NaN);
  PackedFloat64Array seats;
  for (double s : {0, 0, 5}) seats.push_back(s);
  const std::string later = " Age, with its units, buildings and technologies already unlocked.\"";
  check("RulesText",
        {
            {"count_word", {7}, R"("Seven")"},
            {"count_word", {0}, R"("No")"},
            {"count_word", {12}, R"("Twelve")"},
            {"count_word", {12.5}, R"("12.5")"},
            {"count_word", {13}, R"("13")"},
            {"count_word", {-1}, R"("-1")"},
            {"count_word", {NaN}, R"("NaN")"},
            {"ai_name", {"expert"}, R"("Expert")"},
            {"ai_name", {"Expert"}, R"("")"},
            {"ai_hint", {"hard"}, R"("Plays efficiently and attacks in force.")"},
            {"rebellions_label", {"on"}, "null"},
            {"rebellions_label", {"off"}, R"("No rebellions")"},
            {"rebellions_label", {"fierce"}, R"("Fierce rebellions")"},
            {"rebellions_label", {"Fierce"}, "null"},
            {"depletion_label", {"off"}, "null"},
            {"depletion_label", {"fast"}, "\"Resources deplete (fast)\""},
            {"depletion_label", {"slow"}, "null"},
            {"distribution_label", {"even"}, R"("Resources: even")"},
            {"distribution_label", {"pockets"}, "null"},
            {"pace_rule", {"auto", "world", "tiny"}, R"("Epic pace")"},
            {"pace_rule", {"auto", "continental", "large"}, "null"},
            {"pace_rule", {"nonsense", "lakes", "gigantic"}, R"("Epic pace")"},
            {"pace_rule", {"marathon", "continental", "tiny"}, R"("Marathon pace")"},
            {"pace_rule", {"standard", "world", "huge"}, "null"},
            {"capital_rule", {capital}, R"("Capital Siege")"},
            {"capital_rule", {sudden}, R"("Capital Siege · sudden death")"},
            {"capital_rule", {Dictionary()}, "null"},
            {"win_rules", {tt::dict({{"wonder", true}, {"territory", 1}})}, R"(S["Conquest", "Wonders"])"},
            {"wins_text", {Dictionary()}, R"("Conquest")"},
            {"start_age_hint", {1}, R"("Everyone starts from scratch in the Ancient Age.")"},
            {"start_age_hint", {3}, "\"Everyone begins in the Medieval" + later},
            {"start_age_hint", {0}, "\"Everyone begins in the " + later},
            {"start_age_hint", {9}, "\"Everyone begins in the undefined" + later},
            {"start_age_hint", {2.5}, "\"Everyone begins in the undefined" + later},
            {"start_age_hint", {NaN}, "\"Everyone begins in the undefined" + later},
            {"team_count", {with_nan, 2}, "nan"},
            {"team_count", {seats, 2}, "6.0"},
            {"team_summary", {seats}, R"("2 teams")"},
            {"speed_name", {0.5}, R"("½× speed")"},
            {"map_icon", {"lakes"}, "\"\U0001F3DE\uFE0F\""},
            {"map_icon", {"unknown"}, "\"\U0001F30D\""},
            {"map_name", {"lakes"}, R"("Great Lakes")"},
            {"map_name", {""}, R"("Continental")"},
            {"map_blurb", {"archipelago"}, R"("Scattered islands: the sea is the road.")"},
            {"region_of", {"nobody"}, R"("europe")"},
        });
}

// Every nation in every region must appear once only, and region_of must map it back to that
// region's id. Together the regions must cover exactly the nations in NATION_LIST.
TEST_F(StaticText, NationRegionsNameEveryNationOnce) {
  const Array regions = call("RulesText", "nation_regions", {});
  ASSERT_FALSE(regions.is_empty());
  EXPECT_EQ(tt::typed(Dictionary(regions[0]).keys()), R"(["id", "name", "nations"])");
  std::set<std::string> seen;
  for (int64_t i = 0; i < regions.size(); ++i) {
    const Dictionary region = regions[i];
    const PackedStringArray nations = region["nations"];
    for (int64_t n = 0; n < nations.size(); ++n) {
      EXPECT_TRUE(seen.insert(gs::ustr(nations[n])).second);
      EXPECT_EQ(call("RulesText", "region_of", {nations[n]}), region["id"]);
    }
  }
  EXPECT_EQ(seen.size(), data::data::nations::NATION_LIST().size());
}
