/*
 * Checks the conversions in gd::session between Godot Variants, nlohmann JSON and the client
 * world's structs: camel-casing of keys, JSON to Variant and back, the writers that turn units,
 * buildings, nodes, players and chat events into Dictionaries, and the readers that parse loosely
 * typed Variants into costs, deal drafts, picks, ids and map settings. Writer tests pin both key
 * order and value types through shape_of, so a reordered or retyped field fails. An et::Host
 * records messages by origin, and tests count them to see which inputs get reported and which are
 * converted without a word. Self-containing containers are built on purpose and handed to
 * et::break_cycles at the end of their test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <godot_cpp/classes/ref_counted.hpp>

#include "core/src/sim/player.hpp"
#include "core/tests/client_world_fixture.hpp"
#include "data/src/util/json.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/session/convert.hpp"
#include "gd/tests/variant_build.hpp"

using namespace godot;
namespace gs = gd::session;
namespace et = engine::testing;
namespace fx = client_world_fixture;
namespace cw = core::net::client_world;
namespace protocol = core::net::protocol;
namespace types = data::data::types;
namespace terrain = data::map::terrain;
using nlohmann::json;

namespace {

using variant_build::arr;
using variant_build::keys_of;

// Every key in order with the type of its value.
std::vector<std::pair<std::string, Variant::Type>> shape_of(const Dictionary& d) {
  // Takes keys in the order keys_of gives them and looks each up again through gs::gstr, pairing
  // it with its value's Variant type so one comparison pins both order and types.
  std::vector<std::pair<std::string, Variant::Type>> out;
  for (const std::string& k : keys_of(d)) out.emplace_back(k, d[gs::gstr(k)].get_type());
  return out;
}

// Items are assigned in order, so a later equal key overwrites an earlier one.
Dictionary dict(std::initializer_list<std::pair<Variant, Variant>> items) {
  Dictionary d;
  for (const auto& [k, v] : items) d[k] = v;
  return d;
}

// One-letter aliases keep the expected shape tables short.
constexpr auto I = Variant::INT;
constexpr auto F = Variant::FLOAT;
constexpr auto S = Variant::STRING;
constexpr auto B = Variant::BOOL;
constexpr auto N = Variant::NIL;
constexpr auto D = Variant::DICTIONARY;
constexpr auto A = Variant::ARRAY;

}  // namespace

TEST(CamelKey, WalksUnderscoresAndUpperCasesByTheFullMapping) {
  // Each underscore is dropped and the character after it is upper-cased by the full Unicode
  // mapping, so ß becomes SS and é becomes É; a leading underscore still upper-cases, doubled ones
  // collapse, a trailing one just vanishes, and digits or capitals pass through.
  const std::vector<std::pair<std::string, std::string>> cases{{"attack_rate", "attackRate"},
                                                               {"_x", "X"},
                                                               {"a__b", "aB"},
                                                               {"b_", "b"},
                                                               {"x_ß", "xSS"},
                                                               {"Ab_cd", "AbCd"},
                                                               {"a_1", "a1"},
                                                               {"é_é", "éÉ"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(gs::camel_key(in), out) << in;
}

TEST(JsonVar, KeysNumbersAndNesting) {
  const json def = json::parse(R"({"range": 3, "attack_rate": 1.5, "sub": [{"min_hp": null}]})");
  const Dictionary camel = gs::json_var(def, true);
  // Keys come out in the sorted order of the source names (attack_rate, range, sub), since the
  // parsed object keeps its keys sorted.
  EXPECT_EQ(keys_of(camel), (std::vector<std::string>{"attackRate", "range", "sub"}));
  EXPECT_EQ(camel["range"].get_type(), I);
  EXPECT_EQ(camel["attackRate"].get_type(), F);
  // The flag reaches nested objects.
  EXPECT_EQ(keys_of(Array(camel["sub"])[0]), (std::vector<std::string>{"minHp"}));
  EXPECT_EQ(Dictionary(Array(camel["sub"])[0])["minHp"].get_type(), N);
  EXPECT_EQ(keys_of(gs::json_var(def, false)), (std::vector<std::string>{"attack_rate", "range", "sub"}));

  // Integers stay INT and floats stay FLOAT even when whole; the largest unsigned 64-bit value
  // wraps to -1.
  EXPECT_EQ(gs::json_var(json(3), false), Variant(3));
  EXPECT_EQ(gs::json_var(json(3.0), false).get_type(), F);
  EXPECT_EQ(double(gs::json_var(json(3.0), false)), 3.0);
  EXPECT_EQ(gs::json_var(json(std::numeric_limits<uint64_t>::max()), false), Variant(-1));
  EXPECT_EQ(gs::json_var(json("añ"), false), Variant(gs::gstr("añ")));
  EXPECT_EQ(gs::json_var(json(true), false), Variant(true));

  // Two keys that meet in one camelCase text: the later one (byte order) wins.
  const Dictionary met = gs::json_var(json::parse(R"({"a_b": 1, "aB": 2})"), true);
  EXPECT_EQ(met.size(), 1);
  EXPECT_EQ(met["aB"], Variant(1));  // "a_b" comes after "aB" in byte order
}

TEST(VarJson, TypesKeysAndText) {
  et::Host host;
  struct Case {
    const char* name;
    Variant in;
    json out;
  };
  // nil, inf and nan all become null; a StringName becomes plain text; an int key 1 and a text key
  // "1" give the same key text and the later one, "b", wins; a Vector2 becomes its stringify text;
  // packed floats widen to double, with infinity as null.
  const std::vector<Case> cases{
      {"nil", Variant(), nullptr},
      {"int", Variant(-7), -7},
      {"float", Variant(1.5), 1.5},
      {"inf", Variant(std::numeric_limits<double>::infinity()), nullptr},
      {"nan", Variant(std::nan("")), nullptr},
      {"string name", Variant(StringName("n")), "n"},
      {"duplicate key text", dict({{1, "a"}, {"1", "b"}}), json{{"1", "b"}}},
      {"string name key", dict({{StringName("k"), StringName("v")}}), json{{"k", "v"}}},
      {"null object", Variant(static_cast<Object*>(nullptr)), nullptr},
      {"vector", Variant(Vector2(1.5, 2)), gs::ustr(Variant(Vector2(1.5, 2)).stringify())},
      {"packed int", Variant(PackedInt32Array{1, -2}), json{1, -2}},
      {"packed float", Variant(PackedFloat32Array{0.1f, INFINITY}), json{double(0.1f), nullptr}},
      {"packed string", Variant(PackedStringArray{String("x")}), json{"x"}},
      {"array", arr({true, 2.0}), json{true, 2.0}},
  };
  for (const Case& c : cases) EXPECT_EQ(gs::var_json(c.in), c.out) << c.name;
  // A whole float stays a JSON float instead of becoming an integer.
  EXPECT_TRUE(gs::var_json(Variant(2.0)).is_number_float());
  // None of these inputs is reported.
  EXPECT_EQ(host.count(et::Origin::library), 0u);
}

TEST(VarJson, DeepAndSelfContainingContainersStopAtTheReadersLimit) {
  et::Host host;
  // An array holding itself: the writer nests it level after level and cuts it with null one level
  // above the reader's depth limit, printing a single message.
  Array self;
  self.push_back(1);
  self.push_back(self);
  const json cut = gs::var_json(self);
  EXPECT_EQ(host.count(et::Origin::library), 1u);
  const json* at = &cut;
  size_t depth = 1;
  // Follows the second element down while it is still an array, counting levels.
  while ((*at)[1].is_array()) {
    at = &(*at)[1];
    ++depth;
  }
  EXPECT_TRUE((*at)[1].is_null());
  EXPECT_EQ(depth, size_t(data::util::json::Doc::DEPTH) - 1);
  // The cut output must be accepted by the same reader whose limit it keeps.
  EXPECT_NO_THROW(data::util::json::Doc::from_value(cut));
  // Breaks the reference cycle built above.
  et::break_cycles(self);

  host.clear_messages();
  Array deep;
  // Two hundred nested arrays exceed the limit, so they are cut as well, again with one message.
  for (int i = 0; i < 200; ++i) deep = arr({deep});
  EXPECT_NO_THROW(data::util::json::Doc::from_value(gs::var_json(deep)));
  EXPECT_EQ(host.count(et::Origin::library), 1u);

  // Twice itself: within the depth limit the walk would take 2^127 steps.
  host.clear_messages();
  Array twice;
  twice.push_back(twice);
  twice.push_back(twice);
  EXPECT_NO_THROW(data::util::json::Doc::from_value(gs::var_json(twice)));
  // The walk still finishes and prints one message.
  EXPECT_EQ(host.count(et::Origin::library), 1u);
  et::break_cycles(twice);
}

TEST(VarJson, ContainerKeysPrintOnlyWhileSmall) {
  et::Host host;
  // A small container key is printed as its text, here [1, 2], without any message.
  EXPECT_EQ(gs::var_json(dict({{arr({1, 2}), "v"}})), (json{{"[1, 2]", "v"}}));
  EXPECT_EQ(host.count(et::Origin::library), 0u);

  // A key sharing its parts level after level prints 2^20 paths; reached
  // again through a value that does the same, it would be printed for every
  // path to it.
  Array key = arr({1});
  for (int i = 0; i < 20; ++i) key = arr({key, key});
  Array value = arr({dict({{key, 1}})});
  for (int i = 0; i < 20; ++i) value = arr({value, value});
  const json out = gs::var_json(value);
  EXPECT_NO_THROW(data::util::json::Doc::from_value(out));
  const json* at = &out;
  while (at->is_array()) at = &(*at)[0];
  // The innermost key is replaced by the [...] placeholder instead of being printed, and the whole
  // value costs one message.
  EXPECT_EQ(*at, (json{{"[...]", 1}}));
  EXPECT_EQ(host.count(et::Origin::library), 1u);

  // A key holding itself, and a Dictionary that is its own key.
  host.clear_messages();
  Array self = arr({1});
  self.push_back(self);
  Dictionary own;
  own[self] = 2;
  own[own] = 3;
  // The self-containing key prints as [...], and the Dictionary used as its own key prints as
  // {...}.
  EXPECT_EQ(gs::var_json(own), (json{{"[...]", 2}, {"{...}", 3}}));
  EXPECT_EQ(host.count(et::Origin::library), 1u);
  et::break_cycles(self);
  et::break_cycles(own);
}

TEST(Writers, UnitKeysTypesAndMirrorNames) {
  Dictionary def;
  std::string asked;
  // Records the id it was asked for and returns def, so the test can see that the unit's type text
  // is the key and that def lands under def unchanged.
  const gs::DefLookup lookup = [&](std::string_view id) {
    asked = id;
    return Variant(def);
  };
  cw::CUnit u = fx::unit(7, 1, "fighter", 3, 4);
  u.hp = 20;
  u.max_hp = 40;
  u.anim = 9;
  u.inside = true;
  u.hidden = true;
  u.captured = true;
  u.group = -1;
  u.air = cw::CAir{.state = 1, .progress = 0.5, .fuel = 2, .mode = 0, .crash_in = 3, .in_bay = 4, .home = -2};
  u.origin = 5;
  u.assimilation = 0.25;
  u.passengers = 2;
  const Dictionary d = gs::unit_var(lookup, u);
  // Every key is written even when it has no value, as NIL here for hangar, rider and craft.
  EXPECT_EQ(shape_of(d),
            (std::vector<std::pair<std::string, Variant::Type>>{
                {"id", I},       {"type", S},  {"owner", I},  {"x", F},      {"z", F},       {"hp", F},
                {"maxHp", F},    {"anim", I},  {"facing", F}, {"task", I},   {"hidden", B},  {"air", D},
                {"hangar", N},   {"rider", N}, {"group", I},  {"people", I}, {"captive", B}, {"refuser", B},
                {"homeward", B}, {"assim", F}, {"craft", N},  {"hiding", B}, {"loaded", B},  {"spotted", B},
                {"aboard", I},   {"armed", I}, {"def", D}}));
  EXPECT_EQ(d["type"], Variant("fighter"));
  EXPECT_EQ(asked, "fighter");
  EXPECT_TRUE(et::same(Dictionary(d["def"]), def));
  EXPECT_EQ(d["x"], Variant(3.0));
  EXPECT_EQ(d["maxHp"], Variant(40.0));
  EXPECT_EQ(d["hidden"], Variant(true));
  EXPECT_EQ(d["hiding"], Variant(true));
  EXPECT_EQ(d["captive"], Variant(true));
  // group -1 reads back as 4294967295 and air home -2 as 4294967294, so both pass through an
  // unsigned 32-bit value before widening to int64.
  EXPECT_EQ(d["group"], Variant(int64_t(4294967295)));
  EXPECT_EQ(d["people"], Variant(5));
  EXPECT_EQ(d["aboard"], Variant(2));
  const Dictionary air = d["air"];
  EXPECT_EQ(keys_of(air),
            (std::vector<std::string>{"state", "prog", "fuel", "mode", "home", "crash", "bay"}));
  EXPECT_EQ(air["prog"], Variant(0.5));
  EXPECT_EQ(air["home"], Variant(int64_t(4294967294)));
  // in_bay was set as an integer but bay is written as a float.
  EXPECT_EQ(air["bay"], Variant(4.0));

  // With air cleared its entry holds NIL; the hangar's based count is written as hosted, and
  // rider_type as rider.
  u.air.reset();
  u.hangar = cw::CHangar{.queue = {{.kind = "fighter", .progress = 0.5}}, .based = 3};
  u.rider_type = "horse";
  const Dictionary h = gs::unit_var(lookup, u);
  EXPECT_EQ(h["air"].get_type(), N);
  EXPECT_EQ(keys_of(h["hangar"]), (std::vector<std::string>{"hosted", "queue"}));
  EXPECT_EQ(Dictionary(h["hangar"])["hosted"], Variant(3.0));
  EXPECT_EQ(h["rider"], Variant("horse"));
  // units_var keeps the input order.
  const Array both = gs::units_var(lookup, std::vector<cw::CUnit>{u, fx::unit(8, 0, "fighter", 1, 1)});
  ASSERT_EQ(both.size(), 2);
  EXPECT_EQ(Dictionary(both[1])["id"], Variant(8));
}

TEST(Writers, BuildingQueueAndNode) {
  Dictionary def;
  const gs::DefLookup lookup = [&](std::string_view) { return Variant(def); };
  cw::CBuilding b = fx::building(3, 0, "barracks", 10, 4);
  b.fallen = true;
  b.timed = true;
  b.timer = 12;
  b.remembered = true;
  b.city = 4000000000u;
  b.ammo = {"arrow", "bolt"};
  b.queue = {{.kind = "archery", .progress = 0.25, .research = true}};
  b.rally = std::pair{1.0, 2.0};
  const Dictionary d = gs::building_var(lookup, b);
  EXPECT_EQ(shape_of(d),
            (std::vector<std::pair<std::string, Variant::Type>>{{"id", I},
                                                                {"type", S},
                                                                {"owner", I},
                                                                {"tx", I},
                                                                {"tz", I},
                                                                {"x", F},
                                                                {"z", F},
                                                                {"size", F},
                                                                {"hp", F},
                                                                {"maxHp", F},
                                                                {"progress", F},
                                                                {"built", B},
                                                                {"capital", B},
                                                                {"capturable", B},
                                                                {"assimilating", B},
                                                                {"occupiedSecs", F},
                                                                {"tier", I},
                                                                {"tierTypes", F},
                                                                {"scholars", F},
                                                                {"offshore", B},
                                                                {"autoWork", B},
                                                                {"queue", A},
                                                                {"rally", A},
                                                                {"workers", F},
                                                                {"ghost", B},
                                                                {"cityId", I},
                                                                {"name", S},
                                                                {"ammo", Variant::PACKED_STRING_ARRAY},
                                                                {"reload", S},
                                                                {"left", N},
                                                                {"def", D}}));
  EXPECT_EQ(d["capturable"], Variant(true));
  EXPECT_EQ(d["assimilating"], Variant(true));
  EXPECT_EQ(d["occupiedSecs"], Variant(12.0));
  EXPECT_EQ(d["ghost"], Variant(true));
  // A city id above the int32 range reaches cityId intact as int64.
  EXPECT_EQ(d["cityId"], Variant(int64_t(4000000000)));
  EXPECT_EQ(d["ammo"], Variant(PackedStringArray{String("arrow"), String("bolt")}));
  // The rally pair becomes a two-element Array of floats.
  EXPECT_EQ(d["rally"], Variant(arr({1.0, 2.0})));
  EXPECT_TRUE(et::same(Dictionary(d["def"]), def));
  const Dictionary q = Array(d["queue"])[0];
  // A queue entry's research flag is written as isTech.
  EXPECT_EQ(shape_of(q), (std::vector<std::pair<std::string, Variant::Type>>{
                             {"code", S}, {"isTech", B}, {"progress", F}}));
  EXPECT_EQ(q["isTech"], Variant(true));

  cw::CNode n{
      .id = 9, .kind = 3, .tx = -1, .tz = 2, .size = 2, .x = 0, .z = 3, .rare = "silk", .building = 5};
  const Dictionary nd = gs::node_var(n);
  EXPECT_EQ(shape_of(nd), (std::vector<std::pair<std::string, Variant::Type>>{{"id", I},
                                                                              {"kind", S},
                                                                              {"rare", S},
                                                                              {"tx", I},
                                                                              {"tz", I},
                                                                              {"size", F},
                                                                              {"x", F},
                                                                              {"z", F},
                                                                              {"buildingId", I}}));
  // Kind 3 is written as the text rare next to the rare name, and tx keeps its sign.
  EXPECT_EQ(nd["kind"], Variant("rare"));
  EXPECT_EQ(nd["tx"], Variant(-1));
  n.kind = 7;
  n.rare.reset();
  // Kind 7 and an absent rare name both read back as NIL.
  EXPECT_EQ(gs::node_var(n)["kind"].get_type(), N);
  EXPECT_EQ(gs::node_var(n)["rare"].get_type(), N);
}

TEST(Writers, PlayerInfoHoldsEveryKey) {
  cw::PlayerView human;
  human.info = {
      .index = 0, .name = "Ann", .nation = "italians", .color = "#fff", .team = 1, .country = "Italy"};
  human.score = 3;
  human.faith_name = "Sun";
  const Dictionary d = gs::player_var(human);
  // Top-level keys follow the writer's fixed order, not a sorted one.
  EXPECT_EQ(keys_of(d),
            (std::vector<std::string>{"info", "age", "score", "alive", "territoryPct", "wonderPoints", "pop",
                                      "faith", "faithName", "stateReligion"}));
  EXPECT_EQ(d["score"].get_type(), F);
  EXPECT_EQ(d["faithName"], Variant("Sun"));
  const Dictionary info = d["info"];
  // info carries 15 keys whether optional fields are set or not; unset ones such as ai and rebelOf
  // are NIL.
  EXPECT_EQ(keys_of(info), (std::vector<std::string>{"color", "country", "index", "name", "nation", "team",
                                                     "the", "ai", "people", "adjective", "slot", "born",
                                                     "movement", "rebelOf", "recognizedBy"}));
  EXPECT_EQ(info["ai"].get_type(), N);
  EXPECT_EQ(info["rebelOf"].get_type(), N);
  EXPECT_EQ(info["index"], Variant(0));

  cw::PlayerView rising = human;
  rising.info.ai = core::sim::player::AiLevel::hard;
  rising.info.slot = true;
  rising.info.born = true;
  rising.info.movement = false;
  rising.info.rebel_of = 2;
  rising.info.recognized_by = std::vector<int32_t>{1, 3};
  const Dictionary ri = gs::player_var(rising)["info"];
  // The AI level is written as its lower-case name, and recognizedBy becomes an Array of ints.
  EXPECT_EQ(ri["ai"], Variant("hard"));
  EXPECT_EQ(ri["slot"], Variant(true));
  EXPECT_EQ(ri["born"], Variant(true));
  EXPECT_EQ(ri["rebelOf"], Variant(2));
  EXPECT_EQ(ri["recognizedBy"], Variant(arr({1, 3})));
  EXPECT_EQ(ri.size(), 15);
}

TEST(Writers, ChatEventsCarryOnlyWhatTheyHold) {
  protocol::chat::Chat line{.from = "Ann", .text = "hi"};
  // Without colour or channel only e, from and text are written; setting both adds their keys,
  // with the channel written by name.
  const Dictionary plain = gs::event_var(protocol::ClientEvent{protocol::ChatEvent{line}});
  EXPECT_EQ(keys_of(plain), (std::vector<std::string>{"e", "from", "text"}));
  EXPECT_EQ(plain["e"], Variant("chat"));
  line.color = "#f00";
  line.channel = protocol::ChatChannel::allies;
  const Dictionary full = gs::event_var(protocol::ClientEvent{protocol::ChatEvent{line}});
  EXPECT_EQ(keys_of(full), (std::vector<std::string>{"channel", "color", "e", "from", "text"}));
  EXPECT_EQ(full["channel"], Variant("allies"));
}

TEST(Readers, BagsDraftsPairsPicksIdsAndNames) {
  et::Host host;
  // Of food and gold only food is kept, and bag_dict writes amounts as floats; a text amount reads
  // as 0 and a non-Dictionary gives an empty cost.
  const types::Cost food = gs::bag_of(dict({{"food", 10}, {"gold", 5}}));
  EXPECT_EQ(food, types::Cost::of(types::Res::food, 10));
  EXPECT_EQ(gs::bag_dict(food), dict({{"food", 10.0}}));
  EXPECT_EQ(gs::bag_dict(food)["food"].get_type(), F);
  EXPECT_EQ(gs::bag_of(dict({{"food", "10"}})), types::Cost::of(types::Res::food, 0));
  EXPECT_EQ(gs::bag_of(arr({1})), types::Cost{});

  // draft_of needs a Dictionary whose kind is a lower-case String: a capitalised kind, a
  // StringName or a bare text is refused.
  EXPECT_FALSE(gs::draft_of(dict({{"kind", "Trade"}})));
  EXPECT_FALSE(gs::draft_of(dict({{"kind", StringName("trade")}})));
  EXPECT_FALSE(gs::draft_of(Variant("trade")));
  const auto trade = gs::draft_of(dict({{"kind", "trade"}}));
  ASSERT_TRUE(trade);
  EXPECT_EQ(*trade, (gs::DealDraft{.kind = core::sim::diplomacy::ProposalKind::trade}));
  // A null caravans leaves the field empty, while true is not a number and reads as 0.0.
  EXPECT_FALSE(
      gs::draft_of(dict({{"kind", "pact"}, {"caravans", Variant(static_cast<Object*>(nullptr))}}))->caravans);
  EXPECT_EQ(gs::draft_of(dict({{"kind", "pact"}, {"caravans", true}}))->caravans, 0.0);

  gs::DealDraft full{.kind = core::sim::diplomacy::ProposalKind::union_,
                     .give = types::Cost::of(types::Res::oil, 2.5),
                     .ask = types::Cost::of(types::Res::knowledge, 1),
                     .caravans = 3,
                     .people = std::pair{1.0, 0.5},
                     .cities = gs::IdPair{{4000000000u, 1}, {}}};
  // Writing a draft and reading it back must give it unchanged, both fully filled and with only a
  // kind.
  for (const gs::DealDraft& d : {full, gs::DealDraft{.kind = core::sim::diplomacy::ProposalKind::pact}}) {
    EXPECT_EQ(gs::draft_of(gs::draft_var(d)), d);
  }
  EXPECT_EQ(keys_of(gs::draft_var(full)),
            (std::vector<std::string>{"kind", "give", "ask", "caravans", "people", "cities"}));
  EXPECT_EQ(gs::draft_var(full)["kind"], Variant("union"));

  // counter 1 is an int, not a bool, so it reads as false.
  const auto state = gs::deal_state_of(dict({{"kind", "peace"}, {"counter", 1}, {"accepts", true}}));
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->counter);
  EXPECT_TRUE(state->accepts);

  // A pair needs at least two elements; extra ones are ignored and a non-number reads as 0.
  EXPECT_FALSE(gs::pair_of(arr({5})));
  EXPECT_EQ(gs::pair_of(arr({1, "x", 3})), (std::pair{1.0, 0.0}));
  EXPECT_EQ(gs::vec2_of(Vector2(1.5, 2)), (std::pair{1.5, 2.0}));
  EXPECT_EQ(gs::vec2_of(arr({3, 4})), (std::pair{3.0, 4.0}));
  EXPECT_EQ(gs::pair_var(std::nullopt).get_type(), N);
  EXPECT_FALSE(gs::cities_of(arr({arr({})})));

  using P = gs::Pick;
  struct PickCase {
    Variant in;
    std::optional<P> out;
  };
  // Negative and NaN ids become 0, 1e12 clamps to 4294967295 and 7.9 truncates to 7; an unknown
  // kind, a missing id or an Array gives no pick.
  const std::vector<PickCase> picks{
      {dict({{"kind", "unit"}, {"id", -4}}), P{P::Kind::unit, 0}},
      {dict({{"kind", "tree"}, {"id", 4}}), std::nullopt},
      {dict({{"kind", "unit"}, {"id", std::nan("")}}), P{P::Kind::unit, 0}},
      {dict({{"kind", "node"}, {"id", 1e12}}), P{P::Kind::node, 4294967295u}},
      {dict({{"kind", "building"}, {"id", 7.9}}), P{P::Kind::building, 7}},
      {dict({{"kind", "unit"}}), std::nullopt},
      {arr({"unit", 1}), std::nullopt},
  };
  for (size_t i = 0; i < picks.size(); ++i) EXPECT_EQ(gs::pick_of(picks[i].in), picks[i].out) << i;

  using Ids = std::vector<uint32_t>;
  // Integers wrap modulo 2^32, so 4294967297 gives 1 and -1 gives 4294967295, while floats clamp
  // into 0..4294967295 and NaN or text gives 0; a Dictionary or null gives no ids.
  EXPECT_EQ(gs::ids_of(PackedInt64Array{4294967297}), Ids{1});
  EXPECT_EQ(gs::ids_of(PackedInt32Array{-1}), Ids{4294967295u});
  EXPECT_EQ(gs::ids_of(arr({-1.0, 4294967296.5, std::nan(""), "3", 2})), (Ids{0, 4294967295u, 0, 0, 2}));
  EXPECT_EQ(gs::ids_of(dict({{1, 2}})), Ids{});
  EXPECT_EQ(gs::ids_of(Variant(static_cast<Object*>(nullptr))), Ids{});

  // A bool is not a number and reads as 0.
  EXPECT_EQ(gs::num(Variant(true)), 0.0);
  EXPECT_EQ(gs::num(Variant(-3)), -3.0);
  // Map type names are case-sensitive and an unknown one falls back to continental, while an
  // unknown size gives no value at all.
  EXPECT_EQ(gs::map_type_of("Lakes"), terrain::MapType::continental);
  EXPECT_EQ(gs::map_type_of("lakes"), terrain::MapType::lakes);
  EXPECT_EQ(gs::map_size_of("huge"), terrain::MapSize::huge);
  EXPECT_FALSE(gs::map_size_of("Huge"));
  // An int 1 for territory is not taken as true, and conquest, though not given, is still on.
  const auto v = gs::victory_of(dict({{"territory", 1}, {"wonder", true}, {"capitalFall", false}}));
  EXPECT_TRUE(v.conquest);
  EXPECT_FALSE(v.territory);
  EXPECT_TRUE(v.wonder);
  EXPECT_FALSE(v.capital_fall);
  // None of these loose inputs produces a library or engine message.
  EXPECT_EQ(host.count(et::Origin::library) + host.count(et::Origin::engine), 0u);
}

TEST(Writers, SmallShapes) {
  // Sizes and positions are written as floats.
  EXPECT_EQ(shape_of(gs::tiles_var(2, 3)),
            (std::vector<std::pair<std::string, Variant::Type>>{{"w", F}, {"h", F}}));
  EXPECT_EQ(shape_of(gs::xz(2, 3)), (std::vector<std::pair<std::string, Variant::Type>>{{"x", F}, {"z", F}}));
  EXPECT_EQ(keys_of(gs::box_var(gs::Box{1, 2, 3, 4})), (std::vector<std::string>{"x0", "y0", "x1", "y1"}));
  // An absent box writes NIL.
  EXPECT_EQ(gs::box_var(std::nullopt).get_type(), N);
  EXPECT_EQ(gs::cities_var(gs::IdPair{{1}, {2, 3}}), Variant(arr({arr({1}), arr({2, 3})})));
  // with_nulls hands back a non-Dictionary unchanged.
  EXPECT_EQ(gs::with_nulls(Variant(3), {"a"}), Variant(3));
}
