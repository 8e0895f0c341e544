/*
 * Checks the GameData and CorvanthInfo classes as the engine sees them. The fixture registers both
 * through the bind layer, and then each test calls static methods by name through the testing
 * host. Most results are compared as their typed text form against expected strings, and check()
 * also requires that the calls raised no library or engine messages. The tests cover registration
 * metadata, small rule lookups, name sanitizing, homeland scaling, the camelCase key shape of
 * definition tables, description amendments, and whole tables measured against the data module.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/src/net/server_connection.hpp"
#include "core/src/net/protocol.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/map/world_data.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/data_api/game_data.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/lib/corvanth_info.hpp"
#include "gd/tests/typed_text.hpp"

using namespace godot;
namespace et = engine::testing;
namespace tt = typed_text;
namespace gda = gd::data_api;

namespace game_data_test {

// One call case: a method name, its arguments, and the result's expected tt::typed text.
struct Row {
  const char* method;
  std::vector<Variant> args;
  std::string expected;  // tt::typed()
};

// Dictionary keys in their stored order, as UTF-8; tests compare exact lists, so order counts.
std::vector<std::string> key_list(const Dictionary& d) {
  std::vector<std::string> out;
  const Array keys = d.keys();
  for (int64_t i = 0; i < keys.size(); ++i) out.push_back(gd::session::ustr(String(keys[i])));
  return out;
}

// Only checks that no underscore appears; letter case is not examined, so single-word keys pass.
bool camel(const std::string& key) { return key.find('_') == std::string::npos; }

}  // namespace game_data_test

struct GameDataCalls : ::testing::Test {
  et::Host host;

  // Both classes must be registered before any call_static can find them.
  GameDataCalls() {
    gd::lib::bind::register_class<gda::GameData>();
    gd::lib::bind::register_class<gd::CorvanthInfo>();
  }

  // A failed call is a non-fatal failure, and its value is still returned for the caller's checks.
  Variant call(const char* method, const std::vector<Variant>& args = {}) {
    const et::CallResult r = host.call_static("GameData", method, args);
    EXPECT_TRUE(r.ok()) << method;
    return r.value;
  }

  // The message check runs after all rows, so it covers everything counted since the fixture
  // began, including earlier call() uses.
  void check(const std::vector<game_data_test::Row>& rows) {
    for (const auto& row : rows) EXPECT_EQ(tt::typed(call(row.method, row.args)), row.expected) << row.method;
    EXPECT_EQ(host.count(et::Origin::library) + host.count(et::Origin::engine), 0u);
  }
};

// Method names are compared in registration order, and every one must be both normal and static.
TEST_F(GameDataCalls, Registration) {
  const auto info = et::class_info("GameData");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->parent, "Object");
  EXPECT_TRUE(info->instantiable);
  std::vector<std::string> names;
  for (const auto& m : info->methods) {
    names.push_back(m.name);
    EXPECT_EQ(m.flags, uint32_t(METHOD_FLAG_NORMAL | METHOD_FLAG_STATIC)) << m.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"nations",
                                             "map_types",
                                             "map_size_tiles",
                                             "max_players_for",
                                             "max_players_for_size",
                                             "homeland",
                                             "map_dims",
                                             "ages",
                                             "paces",
                                             "player_colors",
                                             "player_color_names",
                                             "unit_defs",
                                             "unit_def",
                                             "unit_lines",
                                             "building_list",
                                             "building_def",
                                             "tech_def",
                                             "tech_defs",
                                             "nation_def",
                                             "nation_list",
                                             "rare_resources",
                                             "resource_info",
                                             "abilities",
                                             "missiles",
                                             "meddle",
                                             "city_tiers",
                                             "library_categories",
                                             "wonder_ids",
                                             "constants",
                                             "aa_type_for",
                                             "has_rally_point",
                                             "prison_room",
                                             "wood_amount",
                                             "market_trades",
                                             "age_name",
                                             "sanitize_city_name",
                                             "city_name_key",
                                             "sanitize_country_name",
                                             "country_name"}));
  std::vector<std::string> args;
  // Index 5 of that list is homeland and index 38 is country_name, so these check their argument
  // names.
  for (const auto& a : info->methods[5].arguments) args.push_back(a.name);
  EXPECT_EQ(args, (std::vector<std::string>{"nation", "w", "h"}));
  args.clear();
  for (const auto& a : info->methods[38].arguments) args.push_back(a.name);
  EXPECT_EQ(args, (std::vector<std::string>{"country", "the", "start"}));

  // CorvanthInfo exposes exactly two methods and no properties or signals.
  const auto version = et::class_info("CorvanthInfo");
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(version->parent, "RefCounted");
  EXPECT_TRUE(version->instantiable);
  EXPECT_TRUE(version->properties.empty() && version->signals.empty());
  ASSERT_EQ(version->methods.size(), 2u);
  EXPECT_EQ(version->methods[0].name, "version");
  EXPECT_EQ(version->methods[1].name, "protocol");
  EXPECT_EQ(version->methods[1].return_type, Variant::INT);
}

// version and protocol give the same value on the class, on an instance and on repeated calls. The
// protocol number is also embedded in the server URL as "/p21s".
TEST_F(GameDataCalls, VersionAndProtocolOnTheClassAndAnInstance) {
  const Variant made = host.instantiate("CorvanthInfo").value;
  Object* info = made;
  ASSERT_NE(info, nullptr);
  for (const char* method : {"version", "protocol"}) {
    const Variant on_class = host.call_static("CorvanthInfo", method).value;
    EXPECT_EQ(on_class, host.call(info, method).value) << method;
    EXPECT_EQ(on_class, host.call_static("CorvanthInfo", method).value) << method;
  }
  EXPECT_EQ(tt::typed(host.call_static("CorvanthInfo", "version").value), "\"0.1.0\"");
  const int64_t protocol = host.call_static("CorvanthInfo", "protocol").value;
  EXPECT_EQ(protocol, 21);
  EXPECT_THAT(client::net::server_url::server_url(nullptr),
              ::testing::HasSubstr("/p" + std::to_string(protocol) + "s"));
}

TEST_F(GameDataCalls, MapsAgesAndSmallRules) {
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  // Unknown names fall back: map type 8 players, size 0 tiles or (0, 0) dims, and size names are
  // case-sensitive ("Small"). age_name clamps out-of-range ages, drops the fraction (2.7 is
  // Classical) and gives "" for NaN. market_trades follows each resource's age, with oil from age
  // 6. wood_amount rounds below 1000 and abbreviates above it (1250 gives 1.3K). Unknown ids,
  // including the capitalised "Italians", give null.
  check({
      {"map_size_tiles", {"gigantic"}, "1528"},
      {"map_size_tiles", {""}, "0"},
      {"max_players_for", {"world"}, "12"},
      {"max_players_for", {"lakes"}, "8"},
      {"max_players_for", {"nowhere"}, "8"},
      {"max_players_for_size", {"lakes", "gigantic"}, "24"},
      {"max_players_for_size", {"world", "tiny"}, "12"},
      {"max_players_for_size", {"nowhere", "gigantic"}, "8"},
      {"max_players_for_size", {"world", "vast"}, "12"},
      {"map_dims", {"world", "huge"}, "Vi(1080, 540)"},
      {"map_dims", {"world", "gigantic"}, "Vi(2160, 1080)"},
      {"map_dims", {"highlands", "small"}, "Vi(160, 160)"},
      {"map_dims", {"highlands", "Small"}, "Vi(0, 0)"},
      {"map_dims", {"nowhere", "small"}, "Vi(0, 0)"},
      {"age_name", {0}, "\"Ancient\""},
      {"age_name", {-3}, "\"Ancient\""},
      {"age_name", {8.9}, "\"Information\""},
      {"age_name", {99}, "\"Information\""},
      {"age_name", {2.7}, "\"Classical\""},
      {"age_name", {NaN}, "\"\""},
      {"prison_room", {3}, "10.0"},
      {"prison_room", {3.5}, "20.0"},
      {"prison_room", {5}, "20.0"},
      {"prison_room", {6}, "30.0"},
      {"prison_room", {NaN}, "20.0"},
      {"market_trades", {"oil", 5}, "false"},
      {"market_trades", {"oil", 6}, "true"},
      {"market_trades", {"food", 1}, "true"},
      {"market_trades", {"wealth", 8}, "false"},
      {"market_trades", {"gold", 8}, "false"},
      {"wood_amount", {999.4}, "\"999\""},
      {"wood_amount", {999.6}, "\"1000\""},
      {"wood_amount", {1250}, "\"1.3K\""},
      {"wood_amount", {15500}, "\"16K\""},
      {"aa_type_for", {PackedStringArray()}, "\"aa_nest\""},
      {"has_rally_point", {"barracks"}, "true"},
      {"has_rally_point", {"airport"}, "false"},
      {"has_rally_point", {"house"}, "false"},
      {"has_rally_point", {"nothing"}, "false"},
      {"unit_def", {"unknown"}, "null"},
      {"building_def", {"unknown"}, "null"},
      {"tech_def", {""}, "null"},
      {"nation_def", {"Italians"}, "null"},
      {"homeland", {"nobody", 1000, 500}, "null"},
      {"library_categories", {}, "S[\"military\", \"civic\", \"commerce\", \"science\"]"},
  });
  // With both air-defence techs the site is the missile one; with only flak guns it is the
  // battery, and with none the nest.
  PackedStringArray both;
  both.push_back("flak_guns");
  both.push_back("sam_missiles");
  PackedStringArray flak;
  flak.push_back("flak_guns");
  check({{"aa_type_for", {both}, "\"sam_site\""}, {"aa_type_for", {flak}, "\"flak_battery\""}});
}

TEST_F(GameDataCalls, NameRules) {
  const std::string letters30 = "abcdefghijklmnopqrstuvwxyzabcd";
  const std::string letters23 = letters30.substr(0, 23);
  // 30 letters are cut to the 24 allowed by maxCityNameLength, and a trailing emoji after 23
  // letters does not survive. In "a\x01\t b" the control byte goes and the tab and space end as
  // one space. A leading "the" is matched in any case and stripped into the "the" flag, while a
  // lone "the" or "Thebes" stays as given. city_name_key lowercases non-ASCII letters too, and
  // country_name's two flags choose the article and its capital.
  check({
      {"sanitize_country_name", {"the   Gambia "}, R"({"country": "Gambia", "the": true})"},
      // The simulation's renaming rule trims while cleaning, before it looks
      // for the article: a leading space changes nothing.
      {"sanitize_country_name", {" the Gambia"}, R"({"country": "Gambia", "the": true})"},
      {"sanitize_country_name", {"THE Netherlands"}, R"({"country": "Netherlands", "the": true})"},
      {"sanitize_country_name", {"the"}, R"({"country": "the", "the": false})"},
      {"sanitize_country_name", {"Thebes"}, R"({"country": "Thebes", "the": false})"},
      {"sanitize_country_name", {" \t \t "}, "null"},
      {"sanitize_city_name", {gd::session::gstr(letters30)}, "\"" + letters30.substr(0, 24) + "\""},
      {"sanitize_city_name", {gd::session::gstr(letters23 + "\U0001F600")}, "\"" + letters23 + "\""},
      {"sanitize_city_name", {"a\x01\t b"}, "\"a b\""},
      {"city_name_key", {gd::session::gstr("ÅRHUS")}, "\"århus\""},
      {"country_name", {"Gambia", true, true}, "\"The Gambia\""},
      {"country_name", {"Gambia", true, false}, "\"the Gambia\""},
      {"country_name", {"Gambia", false, true}, "\"Gambia\""},
  });
}

// homeland multiplies each stored fraction by the width and height, compared as the float of the
// double product.
TEST_F(GameDataCalls, HomelandScalesItsFractions) {
  const auto& homelands = data::map::world_data::HOMELANDS();
  ASSERT_FALSE(homelands.empty());
  for (const auto& [id, h] : homelands) {
    const Vector2 p = call("homeland", {gd::session::gstr(id), 1000, 500});
    EXPECT_EQ(p.x, static_cast<float>(h.u * 1000.0)) << id;
    EXPECT_EQ(p.y, static_cast<float>(h.v * 500.0)) << id;
  }
  host.clear_messages();
  // A width of 2^31 is out of the 32-bit range, so the call returns nil and logs exactly one
  // message, counted alone because messages were cleared just before.
  const et::CallResult refused =
      host.call_static("GameData", "homeland", {"italians", int64_t(1) << 31, 500});
  EXPECT_EQ(refused.value.get_type(), Variant::NIL);
  EXPECT_EQ(host.count(et::Origin::library) + host.count(et::Origin::engine), 1u);
}

TEST_F(GameDataCalls, DefinitionTablesHaveEveryKeyInCamelCase) {
  struct Table {
    const char* method;
    size_t keys;
  };
  // Exact key count per row of each table. unit_defs comes back as a Dictionary and is read
  // through its values, while the others are Arrays.
  const Table tables[] = {{"unit_defs", 47}, {"unit_lines", 11}, {"building_list", 24}, {"tech_defs", 20}};
  for (const Table& t : tables) {
    const Variant all = call(t.method);
    const Array rows = all.get_type() == Variant::DICTIONARY ? Dictionary(all).values() : Array(all);
    ASSERT_FALSE(rows.is_empty()) << t.method;
    for (int64_t i = 0; i < rows.size(); ++i) {
      const auto keys = game_data_test::key_list(rows[i]);
      // Lines add "description" only where the amendment applies.
      if (std::string(t.method) == "unit_lines") {
        const bool described = Dictionary(rows[i]).has("description");
        EXPECT_EQ(keys.size(), t.keys + (described ? 1 : 0)) << t.method << " " << tt::typed(rows[i]);
      } else {
        EXPECT_EQ(keys.size(), t.keys) << t.method << " " << tt::typed(Dictionary(rows[i])["id"]);
      }
      for (const std::string& k : keys) EXPECT_TRUE(game_data_test::camel(k)) << t.method << " " << k;
    }
  }
  // The first unit must equal its own unit_def lookup, with hp as a float and keys such as cargo
  // and trainTime present.
  const Dictionary units = call("unit_defs");
  const Dictionary warrior = units.values()[0];
  EXPECT_EQ(warrior["hp"].get_type(), Variant::FLOAT);
  EXPECT_TRUE(warrior.has("cargo"));
  EXPECT_TRUE(warrior.has("trainTime"));
  EXPECT_EQ(tt::typed(call("unit_def", {warrior["id"]})), tt::typed(warrior));
  // A cost lists only the resources it has.
  for (int64_t i = 0; i < units.size(); ++i) {
    // Every amount in every unit's cost is a float.
    const Dictionary cost = Dictionary(units.values()[i])["cost"];
    const Array amounts = cost.values();
    for (int64_t r = 0; r < amounts.size(); ++r) EXPECT_EQ(amounts[r].get_type(), Variant::FLOAT);
  }
  const Dictionary building = Array(call("building_list"))[0];
  EXPECT_TRUE(building.has("godot"));
  EXPECT_EQ(tt::typed(call("building_def", {building["id"]})), tt::typed(building));
}

TEST_F(GameDataCalls, DescriptionsOfTheSubmarineHunters) {
  // The destroyer's own text is kept, with the sonar sentence appended after it.
  const Dictionary destroyer = call("unit_def", {"destroyer"});
  const std::string text = gd::session::ustr(String(destroyer["description"]));
  EXPECT_THAT(text, ::testing::EndsWith(" Its sonar finds submerged submarines within 7 tiles."));
  EXPECT_GT(text.size(), std::string(" Its sonar finds submerged submarines within 7 tiles.").size());

  struct Case {
    nlohmann::json record;
    gda::Branch branch;
    const char* description;
  };
  const std::string sub =
      "Hidden while it runs submerged in deep water; surfaced in the shallows, anyone nearby sees it, and "
      "firing "
      "gives it away for a while. Found by destroyers' and cruisers' sonar (7 tiles), other submarines (6), "
      "aircraft overhead from the Modern Age (3.5) and coastal forts, towers and docks (10). Torpedoes "
      "capital "
      "ships and carriers; light ships are its hunters.";
  // Cases: a submarine-line unit with an empty description gets the full submarine text, and a
  // fighter-line unit's non-string description is replaced by the spotting sentence. A fort
  // building gets both sentences appended to its text, while a dock with no description gets the
  // sonar one alone. The same fort record as a unit is unchanged.
  const Case cases[] = {
      {{{"id", "u_boat"}, {"line", "submarine"}, {"description", ""}}, gda::Branch::unit, sub.c_str()},
      {{{"id", "x"}, {"line", "fighter"}, {"description", 5}},
       gda::Branch::unit,
       "From the Modern Age it spots submarines at periscope depth within 3.5 tiles of its flight."},
      {{{"id", "fort"}, {"description", "Walls."}},
       gda::Branch::building,
       "Walls. Listens for submarines within 10 tiles of its walls. Trains prisoner transports."},
      {{{"id", "dock"}}, gda::Branch::building, "Listens for submarines within 10 tiles of its walls."},
      {{{"id", "fort"}, {"description", "Walls."}}, gda::Branch::unit, "Walls."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gda::with_godot_description(c.record, c.branch)["description"], c.description)
        << c.record.dump();
  // Records without an amendment come back unchanged, without a description added.
  EXPECT_FALSE(gda::with_godot_description({{"id", "farm"}}, gda::Branch::building).contains("description"));
}

TEST_F(GameDataCalls, WholeTables) {
  const Array nations = call("nations");
  const auto& list = data::data::nations::NATION_LIST();
  // 32 nations in a fixed order, each with snake_case keys, and the uniques counts must match the
  // data module's list.
  ASSERT_EQ(nations.size(), 32);
  const char* ids[] = {"italians",    "greeks",     "egyptians",     "chinese",       "british",
                       "french",      "germans",    "mongolians",    "japanese",      "mexicans",
                       "spanish",     "turks",      "russians",      "americans",     "koreans",
                       "iranians",    "brazilians", "argentineans",  "colombians",    "nigerians",
                       "algerians",   "moroccans",  "southafricans", "norwegians",    "vietnamese",
                       "indonesians", "indians",    "pakistanis",    "saudiarabians", "canadians",
                       "portuguese",  "thai"};
  for (int64_t i = 0; i < nations.size(); ++i) {
    const Dictionary n = nations[i];
    EXPECT_EQ(game_data_test::key_list(n),
              (std::vector<std::string>{"id", "name", "country", "adjective", "power", "power_description",
                                        "leaders", "uniques", "flag"}));
    EXPECT_EQ(tt::typed(n["id"]), "\"" + std::string(ids[i]) + "\"");
    EXPECT_EQ(Array(n["uniques"]).size(), int64_t(list[size_t(i)].uniques.size()));
  }
  // nation_def shapes the same nation differently: camelCase keys in another order, an extra
  // boolean "the", and the flag as a PackedStringArray.
  const Dictionary italians = call("nation_def", {"italians"});
  EXPECT_EQ(game_data_test::key_list(italians),
            (std::vector<std::string>{"id", "name", "country", "the", "adjective", "power",
                                      "powerDescription", "uniques", "flag", "leaders"}));
  EXPECT_EQ(italians["the"].get_type(), Variant::BOOL);
  EXPECT_EQ(italians["flag"].get_type(), Variant::PACKED_STRING_ARRAY);
  EXPECT_EQ(Array(call("nation_list")).size(), 32);

  std::vector<std::string> rare;
  const Array rares = call("rare_resources");
  for (int64_t i = 0; i < rares.size(); ++i)
    rare.push_back(gd::session::ustr(String(Dictionary(rares[i])["id"])));
  EXPECT_EQ(rare, (std::vector<std::string>{"horses", "gold", "silk", "wine", "furs", "iron", "papyrus",
                                            "salt", "gems", "spices"}));

  const PackedStringArray colors = call("player_colors");
  const PackedStringArray names = call("player_color_names");
  // Colours and names are parallel lists of 24, with index 0 Blue and index 23 Mauve.
  ASSERT_EQ(colors.size(), 24);
  ASSERT_EQ(names.size(), 24);
  EXPECT_EQ(tt::typed(colors[0]) + tt::typed(names[0]), "\"#2f6fdf\"\"Blue\"");
  EXPECT_EQ(tt::typed(colors[23]) + tt::typed(names[23]), "\"#886688\"\"Mauve\"");

  // The icbm's unlimited range prints as inf. The constants mix float and integer values, the name
  // lengths being integers.
  check({
      {"abilities",
       {},
       R"({"counterintel": {"cost": 500.0, "range": 3.0, "name": "Counterintelligence"}, )"
       R"("snipe": {"cost": 1000.0, "range": 7.0, "name": "Snipe"}, )"
       R"("sabotage": {"cost": 1000.0, "range": 1.5, "name": "Sabotage"}, )"
       R"("bribe": {"cost": 1000.0, "range": 1.5, "name": "Bribe"}, )"
       R"("informer": {"cost": 500.0, "range": 2.0, "name": "Informer"}})"},
      {"missiles",
       {},
       R"({"v2_rocket": {"nuclear": false, "range": 100.0, "radius": 3.0}, )"
       R"("cruise_missile": {"nuclear": false, "range": 150.0, "radius": 3.5}, )"
       R"("nuclear_missile": {"nuclear": true, "range": 130.0, "radius": 9.0}, )"
       R"("icbm": {"nuclear": true, "range": inf, "radius": 11.0}})"},
      {"meddle",
       {},
       R"({"fund": {"age": 3.0, "cost": {"wealth": 200.0}, "name": "Fund dissidents"}, )"
       R"("disinfo": {"age": 8.0, "cost": {"knowledge": 200.0, "wealth": 300.0}, "name": "Disinformation"}})"},
      {"city_tiers",
       {},
       R"([{"name": "Small City", "minAge": 1.0, "types": 0.0}, {"name": "Large City", "minAge": 3.0, "types": 5.0}, )"
       R"({"name": "Major City", "minAge": 6.0, "types": 9.0}])"},
      {"constants",
       {},
       R"({"siloCapacity": 1.0, "leafletAge": 6.0, "pactMaxCaravans": 20.0, "proposalSeconds": 60.0, )"
       R"("maxCityNameLength": 24, "maxCountryNameLength": 40, "raftsTech": "rafts", "maxAge": 8.0})"},
      {"paces",
       {},
       R"([{"id": "standard", "name": "Standard", "factor": 1.0, "description": "Age advances cost and take their usual time."}, )"
       R"({"id": "epic", "name": "Epic", "factor": 2.0, "description": "Age advances cost and take twice as much, so each age lasts longer."}, )"
       R"({"id": "marathon", "name": "Marathon", "factor": 3.0, "description": "Age advances cost and take three times as much: a long game through the ages."}])"},
  });
  const Dictionary oil = Dictionary(call("resource_info"))["oil"];
  EXPECT_EQ(tt::typed(oil),
            R"({"id": "oil", "name": "Oil", "color": "#3a3a3a", "age": 6.0, "basePrice": 150.0})");
  EXPECT_EQ(Dictionary(call("resource_info")).size(), 6);
  const Array ages = call("ages");
  // Nine ages, indices 0 to 8, matching maxAge 8.
  ASSERT_EQ(ages.size(), 9);
  EXPECT_EQ(tt::typed(ages[3]), R"({"index": 3, "name": "Medieval", "color": "#8a9a5b"})");
  const Array types = call("map_types");
  ASSERT_EQ(types.size(), 6);
  EXPECT_EQ(game_data_test::key_list(types[1]),
            (std::vector<std::string>{"id", "name", "description", "max_players"}));
  const Dictionary world = types[4];
  // The four values are concatenated: 12 players, a fixed 1080 by 540 map, and the name "Massive".
  EXPECT_EQ(tt::typed(world["max_players"]) + tt::typed(world["fixed_w"]) + tt::typed(world["fixed_h"]) +
                tt::typed(world["fixed_name"]),
            "121080540\"Massive\"");
  // wonder_ids must list the wonders in the data module's building order, and at least one must
  // exist.
  std::vector<std::string> wonders;
  for (const auto& b : data::data::buildings::BUILDING_LIST())
    if (b.wonder) wonders.push_back(b.id);
  const PackedStringArray wonder_ids = call("wonder_ids");
  std::vector<std::string> got;
  for (int64_t i = 0; i < wonder_ids.size(); ++i) got.push_back(gd::session::ustr(wonder_ids[i]));
  EXPECT_EQ(got, wonders);
  EXPECT_FALSE(got.empty());
}
