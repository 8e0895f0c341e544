// Game events: the tag table, the JSON value written for the interface, the
// reader and its error texts, the round trip of every kind, and the helpers
// that emitters share.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/src/sim/events_json.hpp"
#include "core/src/sim/player.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/fatal.hpp"

namespace events_test {

namespace {

namespace cmd = core::sim::commands;
namespace ev = core::sim::commands::ev;
namespace rec = data::util::record;
using cmd::GameEvent;
using nlohmann::json;
using PK = data::data::types::ProjectileKind;

// Iterating a json object uses nlohmann's default key ordering, so the keys come out sorted, which
// is what the sorted-key checks rely on.
std::vector<std::string> keys_of(const json& v) {
  std::vector<std::string> out;
  for (auto it = v.begin(); it != v.end(); ++it) out.push_back(it.key());
  return out;
}

TEST(GameEvents, TagsAreTheTableInIndexOrder) {
  const std::vector<std::string> table = {
      "shot",     "struck",   "boom", "spotted",   "blow",        "bomb",     "death",       "built",
      "trained",  "captured", "age",  "met",       "help",        "tech",     "underAttack", "notice",
      "defeated", "rebel",    "say",  "covert",    "meddle",      "victory",  "wonder",      "alert",
      "diplo",    "missile",  "nuke", "intercept", "interceptor", "exchange", "faith"};
  // The tag description gives the number of kinds, the key that holds the tag, and each tag name
  // at its variant index.
  const auto& d = rec::tagged_desc<GameEvent>;
  ASSERT_EQ(d.size, table.size());
  EXPECT_EQ(d.key, "e");
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(d.names[i], table[i]) << i;
  // Tags are camelCase names, not the type names.
  EXPECT_EQ(cmd::tag_of(GameEvent{ev::UnderAttack{}}), "underAttack");
}

TEST(GameEvents, ValueFormKeepsSortedKeysFloatsAndOnlyPresentOptionals) {
  const json struck = cmd::to_value(ev::Struck{.to = 5, .kind = 2, .x = 1.5, .z = 2});
  // Sorted keys, with the tag under `e`.
  EXPECT_EQ(keys_of(struck), (std::vector<std::string>{"e", "kind", "to", "x", "z"}));
  EXPECT_EQ(struck["e"], "struck");

  ev::Shot shot{.from = 3, .to = 4, .kind = 0, .x0 = 1, .z0 = 2, .x1 = 3, .z1 = 4, .dur = 15};
  json v = cmd::to_value(shot);
  // `dur` is a float in the value even though 15 is whole, while `from` stays an integer.
  EXPECT_TRUE(v["dur"].is_number_float());
  EXPECT_EQ(v["dur"].get<double>(), 15.0);
  EXPECT_TRUE(v["from"].is_number_integer() && !v["from"].is_number_float());
  EXPECT_EQ(keys_of(v), (std::vector<std::string>{"dur", "e", "from", "kind", "to", "x0", "x1", "z0", "z1"}));
  // An optional field that is set is written even when false; `gun` and `miss` stay absent while
  // unset.
  shot.air = false;
  v = cmd::to_value(shot);
  ASSERT_TRUE(v.contains("air"));
  EXPECT_EQ(v["air"], false);
  EXPECT_FALSE(v.contains("gun") || v.contains("miss"));

  EXPECT_FALSE(cmd::to_value(ev::Victory{.team = 1, .reason = "wonder"}).contains("winners"));
  // An empty `winners` list is still written as an empty array, unlike an unset one.
  const json none_won =
      cmd::to_value(ev::Victory{.team = -1, .reason = "defeat", .winners = std::vector<std::int32_t>{}});
  EXPECT_TRUE(none_won["winners"].is_array() && none_won["winners"].empty());

  // A NaN coordinate becomes null in the value.
  const json boom = cmd::to_value(ev::Boom{.x = std::numeric_limits<double>::quiet_NaN(), .z = 1, .size = 2});
  EXPECT_TRUE(boom["x"].is_null());

  // Text: the tag first, then the fields in declared order.
  std::string text;
  cmd::write_event(text, ev::Struck{.to = 5, .kind = 2, .x = 1.5, .z = 2});
  // `kind`, `x` and `z` are floats in Struck, so the text writes them as 2.0 and 2.0.
  EXPECT_EQ(text, R"({"e":"struck","to":5,"kind":2.0,"x":1.5,"z":2.0})");
}

// ---------------------------------------------------------------- reading

struct ReadCase {
  const char* text;
  std::optional<GameEvent> want;  // none: fails
  const char* error = "";         // the start of the error text (a text source adds its position)
  bool text_only = false;         // a parsed value cannot hold it (duplicate keys)
};

void check(const ReadCase& c, const cmd::EventRead& got, const char* source) {
  SCOPED_TRACE(std::string(source) + " " + c.text);
  if (c.want) {
    ASSERT_TRUE(got.event) << got.error;
    EXPECT_TRUE(*got.event == *c.want);
  } else {
    EXPECT_FALSE(got.event);
    // `rfind(prefix, 0) == 0` checks only that the error starts with the expected text, so a text
    // source may add its position after it.
    EXPECT_EQ(got.error.rfind(c.error, 0), 0u) << got.error;
  }
}

TEST(GameEvents, ReaderTable) {
  using W = std::vector<std::int32_t>;
  // The list of tags in the unknown-variant error follows the table order checked above.
  const std::string all_tags =
      "expected one of `shot`, `struck`, `boom`, `spotted`, `blow`, `bomb`, `death`, `built`, `trained`, "
      "`captured`, `age`, `met`, `help`, `tech`, `underAttack`, `notice`, `defeated`, `rebel`, `say`, "
      "`covert`, "
      "`meddle`, `victory`, `wonder`, `alert`, `diplo`, `missile`, `nuke`, `intercept`, `interceptor`, "
      "`exchange`, `faith`";
  const std::string chat = "unknown variant `chat`, " + all_tags;
  const std::string upper = "unknown variant `UnderAttack`, " + all_tags;
  const GameEvent boom = ev::Boom{.x = 1, .z = 2, .size = 3};
  const GameEvent attacked = ev::UnderAttack{.player = 1, .x = 0, .z = 0};
  // The tag may come anywhere, and unknown keys are ignored, even ones holding a nested `e`. An
  // integer tag is a variant index (1 is struck, 14 underAttack), while a negative integer or a
  // bool is refused. An array is the positional form, with the tag first. A notice level is a
  // string or a one-key map. `why` is tried against both alliance and decline tags.
  const std::vector<ReadCase> cases = {
      {R"({"x":1,"z":2,"size":3,"e":"boom"})", boom},
      {R"({"e":"boom","x":1,"q":[1,{"e":"shot"}],"z":2,"size":3})", boom},
      {R"({"e":"boom","x":1,"z":2})", std::nullopt, "missing field `size`"},
      {R"({"e":"underAttack","player":1,"x":0,"z":0})", attacked},
      {R"({"e":"underAttack","player":1,"x":0,"z":0,"quiet":null})", attacked},
      {R"({"e":"spotted","player":0,"unit":-1,"x":0,"z":0})", std::nullopt,
       "invalid value: integer `-1`, expected u32"},
      {R"({"e":"spotted","player":0,"unit":1.0,"x":0,"z":0})", std::nullopt,
       "invalid type: floating point `1.0`, expected u32"},
      {R"({"e":"spotted","player":0,"unit":7,"x":3,"z":0})",
       GameEvent{ev::Spotted{.player = 0, .unit = 7, .x = 3.0}}},
      {R"({"e":"chat","text":"hi"})", std::nullopt, chat.c_str()},
      {R"({"e":"UnderAttack","player":1,"x":0,"z":0})", std::nullopt, upper.c_str()},
      {R"({"e":1,"to":5,"kind":0,"x":0,"z":0})", GameEvent{ev::Struck{.to = 5}}},
      {R"({"e":14,"player":1,"x":0,"z":0})", attacked},
      {R"({"e":31})", std::nullopt, "invalid value: integer `31`, expected variant index 0 <= i < 31"},
      {R"({"e":-1})", std::nullopt, "invalid type: integer `-1`, expected variant identifier"},
      {R"({"e":true})", std::nullopt, "invalid type: boolean `true`, expected variant identifier"},
      {R"({"x":1})", std::nullopt, "missing field `e`"},
      {R"({"e":"boom","e":"boom","x":1,"z":2,"size":3})", std::nullopt, "duplicate field `e`", true},
      {R"("boom")", std::nullopt,
       R"(invalid type: string "boom", expected internally tagged enum GameEvent)"},
      {R"({"e":"nuke","owner":1,"owner":2,"x":0,"z":0,"radius":1})", std::nullopt, "duplicate field `owner`",
       true},
      {R"({"e":"missile","from":-1,"owner":0,"type":"icbm","x0":0,"z0":0,"x1":0,"z1":0,"dur":25})",
       std::nullopt, "invalid value: integer `-1`, expected u32"},
      {R"({"e":"missile","owner":1.5})", std::nullopt, "invalid type: floating point `1.5`, expected i32"},
      {R"({"e":"missile"})", std::nullopt, "missing field `from`"},
      {R"({"e":"victory","winners":[1]})", std::nullopt, "missing field `team`"},
      {R"({"e":"victory","team":-1,"reason":"armageddon","winners":[]})",
       GameEvent{ev::Victory{.team = -1, .reason = "armageddon", .winners = W{}}}},
      {R"({"e":"victory","team":2,"reason":"wonder","winners":null})",
       GameEvent{ev::Victory{.team = 2, .reason = "wonder"}}},
      {R"({"e":"notice","player":0,"text":"t","level":1})", std::nullopt,
       "invalid type: integer `1`, expected string or map"},
      {R"({"e":"notice","player":0,"text":"t","level":{"warn":null,"info":null}})", std::nullopt,
       "invalid value: map, expected map with a single key"},
      {R"({"e":"notice","player":0,"text":"t","level":{"warn":null}})",
       GameEvent{ev::Notice{.player = 0, .text = "t", .level = cmd::NoticeLevel::warn}}},
      {R"({"e":"notice","player":0,"text":"t","level":"Info"})", std::nullopt,
       "unknown variant `Info`, expected one of `info`, `warn`, `good`"},
      {R"({"e":"diplo","kind":"endPact","a":0,"b":1,"why":"alliance"})",
       GameEvent{
           ev::Diplo{.kind = cmd::DiploKind::endPact, .a = 0, .b = 1, .why = cmd::AllianceTag::alliance}}},
      {R"({"e":"diplo","kind":"decline","a":0,"b":1,"proposal":"union","why":"allies"})",
       GameEvent{ev::Diplo{.kind = cmd::DiploKind::decline,
                           .a = 0,
                           .b = 1,
                           .proposal = core::sim::diplomacy::ProposalKind::union_,
                           .why = core::sim::diplomacy::DeclineWhy::allies}}},
      {R"({"e":"diplo","kind":"decline","a":0,"b":1,"why":"ally"})", std::nullopt,
       "data did not match any variant of untagged enum DiploWhy"},
      {R"({"e":"diplo","kind":"decline","a":0,"b":1,"why":"Alliance"})", std::nullopt,
       "data did not match any variant of untagged enum DiploWhy"},
      {R"({"e":"diplo","kind":"endpact","a":0,"b":1})", std::nullopt, "unknown variant `endpact`"},
      {R"({"e":"diplo","kind":"war","b":1})", std::nullopt, "missing field `a`"},
      {R"({"e":"rebel","kind":"Raid","slot":4,"parent":0,"x":0,"z":0})", std::nullopt,
       "unknown variant `Raid`"},
      {R"(["victory",2,"conquest"])", GameEvent{ev::Victory{.team = 2, .reason = "conquest"}}},
      {R"(["victory",2])", std::nullopt,
       "invalid length 1, expected struct variant GameEvent::Victory with 3 elements"},
      {R"(["nuke",0,1,2,3,4])", std::nullopt, "invalid length 5, expected 4 elements in sequence"},
      {R"(["alert",0,"text",1.5])", GameEvent{ev::Alert{.player = 0, .text = "text", .x = 1.5}}},
      {R"(["defeated"])", std::nullopt,
       "invalid length 0, expected struct variant GameEvent::Defeated with 1 element"},
  };
  for (const auto& c : cases) {
    check(c, cmd::read_event(c.text), "text");
    // nlohmann's parse keeps only one of two duplicate keys, so duplicate-key cases are checked
    // from text alone.
    if (!c.text_only) check(c, cmd::read_event_value(json::parse(c.text)), "value");
  }
}

// ---------------------------------------------------------------- every kind

// Fills every field of a kind with distinct values; `absent` leaves the
// optional fields out instead.
struct Filler {
  // One counter shared across every kind, so each field gets a value no other field has.
  int n = 0;
  bool absent = false;
  // Unsigned values near the top of the u32 range, signed ones near the bottom of the i32 range.
  void operator()(std::uint32_t& v) { v = 4000000000u + static_cast<std::uint32_t>(n++); }
  void operator()(std::int32_t& v) { v = -2147483647 + n++; }
  void operator()(double& v) { v = n++ + 0.1; }
  void operator()(bool& v) { v = n++ % 2 == 0; }
  // The text holds a quote, a backslash, two bytes above 0x7F and a newline, so that escaping is
  // exercised.
  void operator()(std::string& v) { v = "\"t\\\xC3\xA9\n" + std::to_string(n++); }
  // A list that includes -1 and the i32 maximum.
  void operator()(std::vector<std::int32_t>& v) { v = {n++, -1, 2147483647}; }
  // Alternates between the two kinds of value that DiploWhy holds.
  void operator()(cmd::DiploWhy& v) {
    v = n++ % 2 ? cmd::DiploWhy{cmd::AllianceTag::alliance}
                : cmd::DiploWhy{core::sim::diplomacy::DeclineWhy::fear};
  }
  template <rec::DeclaredEnum E>
  void operator()(E& v) {
    // Steps through every declared value of the enum, using the enum's size as the modulus.
    v = static_cast<E>(static_cast<std::size_t>(n++) % rec::enum_desc<E>.size);
  }
  template <class T>
  void operator()(std::optional<T>& v) {
    if (absent) {
      v.reset();
      return;
    }
    // Fills the inner value with the same rules, unless `absent` asks for the field to be left
    // out.
    T t{};
    (*this)(t);
    v = std::move(t);
  }
};

template <std::size_t I>
GameEvent generated(Filler& f) {
  using A = std::variant_alternative_t<I, GameEvent>;
  A a{};
  // Walks the record's declared fields through their member pointers and fills each one in
  // declared order.
  std::apply([&](const auto&... field) { (f(a.*(field.member)), ...); }, rec::record_desc<A>.fields);
  return GameEvent{std::in_place_index<I>, std::move(a)};
}

std::vector<GameEvent> every_kind(bool absent) {
  Filler f{.n = 0, .absent = absent};
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    // Pack expansion inside a braced list runs left to right, so kinds are made in index order and
    // the counter rises predictably.
    return std::vector<GameEvent>{generated<I>(f)...};
  }
  (std::make_index_sequence<std::variant_size_v<GameEvent>>{});
}

TEST(GameEvents, EveryKindRoundTripsThroughTextAndValue) {
  for (bool absent : {false, true}) {
    for (const GameEvent& e : every_kind(absent)) {
      SCOPED_TRACE(std::string(cmd::tag_of(e)) + (absent ? " without optionals" : ""));
      for (auto style : {rec::NumberStyle::saved, rec::NumberStyle::wire}) {
        std::string text;
        // Both number styles must read back equal, and writing again must reproduce the same text
        // exactly.
        cmd::write_event(text, e, style);
        const cmd::EventRead back = cmd::read_event(text);
        ASSERT_TRUE(back.event) << back.error << " in " << text;
        EXPECT_TRUE(*back.event == e) << text;
        std::string again;
        cmd::write_event(again, *back.event, style);
        EXPECT_EQ(again, text);
      }
      // The JSON value form must round trip as well.
      const cmd::EventRead from_value = cmd::read_event_value(cmd::to_value(e));
      ASSERT_TRUE(from_value.event) << from_value.error;
      EXPECT_TRUE(*from_value.event == e);
    }
  }
}

TEST(GameEvents, CopiesOwnTheirTextsAndLists) {
  std::optional<GameEvent> original =
      GameEvent{ev::Victory{.team = 1, .reason = "wonder", .winners = std::vector{1, 3}}};
  const GameEvent copy = *original;
  // Destroying the original must leave the copy's text and list intact.
  original.reset();
  EXPECT_EQ(std::get<ev::Victory>(copy).winners, (std::vector{1, 3}));
  EXPECT_EQ(std::get<ev::Victory>(copy).reason, "wonder");
}

// ---------------------------------------------------------------- emission helpers

TEST(EventHelpers, FlightAndFallTimes) {
  struct Flight {
    PK kind;
    double distance;
    double ticks;
  };
  // In these cases even a distance of 0 or NaN gives at least 1 tick, and arrows take longer than
  // bullets over the same distance.
  for (const Flight& f : std::vector<Flight>{{PK::arrow, 28, 20},
                                             {PK::bullet, 28, 6},
                                             {PK::arrow, 1.6, 1},
                                             {PK::depthCharge, 0, 1},
                                             {PK::shell, 11, 5},
                                             {PK::torpedo, std::numeric_limits<double>::quiet_NaN(), 1}}) {
    EXPECT_EQ(cmd::flight_ticks(f.kind, f.distance), f.ticks) << rec::name_of(f.kind) << " " << f.distance;
  }
  // Asking for the flight time of `none` raises Fatal.
  EXPECT_THROW(cmd::flight_ticks(PK::none, 5), data::util::Fatal);

  EXPECT_EQ(cmd::bomb_fall_ticks(6), 7);
  EXPECT_EQ(cmd::bomb_fall_ticks(0), 12);
  EXPECT_EQ(cmd::bomb_fall_ticks(-3), 12);  // below sea level counts as 0
  EXPECT_EQ(cmd::bomb_fall_ticks(40), 7);   // the fall is at least 2 high

  // Rounds to two decimal places.
  EXPECT_EQ(cmd::round2(10.006), 10.01);
  EXPECT_EQ(cmd::round2(3.14159), 3.14);
  EXPECT_EQ(cmd::round2(-0.125), -0.12);  // halves go up
}

TEST(EventHelpers, NoticeCooldownKeepsTheStampOfTheLastNoticeSent) {
  core::sim::player::Player p;
  EXPECT_TRUE(cmd::notice_due(p, "afford", 50, 100));
  // Twenty ticks after a sent notice is inside the cooldown of 50.
  EXPECT_FALSE(cmd::notice_due(p, "afford", 50, 120));
  EXPECT_TRUE(cmd::notice_due(p, "other", 50, 120));   // keys are independent
  // The refused call at 120 did not update the stamp, so 150 is measured from 100.
  EXPECT_TRUE(cmd::notice_due(p, "afford", 50, 150));  // exactly the cooldown after the first
  EXPECT_EQ(p.last_notice.at("afford"), 150);
  EXPECT_TRUE(cmd::notice_due(p, "first", 99999, -1));  // an unused key counts as tick -100000
  EXPECT_FALSE(cmd::notice_due(p, "first", 99999, 0));
  // A cooldown of 0 lets every call through, even at the same tick.
  EXPECT_TRUE(cmd::notice_due(p, "free", 0, 3));
  EXPECT_TRUE(cmd::notice_due(p, "free", 0, 3));
}

TEST(EventHelpers, AttackReportsAnnounceThenRepeatQuietly) {
  core::sim::player::Player p;  // both stamps start at -1000
  struct Step {
    double tick;
    bool reported;
    bool quiet;
  };
  // After the loud report at 0, a call 10 ticks later is dropped, one 20 later is a quiet repeat,
  // and one 19 after that is dropped. Another at 149 is quiet, and at 150 (150 after the first)
  // the report is loud again.
  for (const Step& s : std::vector<Step>{{0, true, false},
                                         {10, false, false},
                                         {20, true, true},
                                         {39, false, false},
                                         {149, true, true},
                                         {150, true, false}}) {
    const auto e = cmd::under_attack(p, 3, 4.5, 6.5, s.tick);
    ASSERT_EQ(e.has_value(), s.reported) << s.tick;
    if (!e) continue;
    EXPECT_EQ(e->quiet.has_value(), s.quiet) << s.tick;
    EXPECT_EQ(e->player, 3);
    EXPECT_EQ(e->x, 4.5);
  }
}

TEST(EventHelpers, RebelEventsAndVoices) {
  using K = core::sim::rebellion::RebelEventKind;
  // With no position given, x and z are written as 0. An empty detail and an unset `to` are left
  // out of the value.
  const ev::Rebel bare = cmd::rebel_event({.kind = K::crushed, .slot = 5, .parent = 1, .detail = ""});
  const json v = cmd::to_value(bare);
  EXPECT_EQ(keys_of(v), (std::vector<std::string>{"e", "kind", "parent", "slot", "x", "z"}));
  EXPECT_EQ(v["x"], 0.0);
  EXPECT_EQ(v["kind"], "crushed");

  // `unit_at` supplies the position, and detail and `to` are carried through.
  const ev::Rebel full = cmd::rebel_event({.kind = K::found,
                                           .slot = 5,
                                           .parent = 1,
                                           .unit_at = std::pair{3.5, 7.25},
                                           .detail = "Ostia",
                                           .to = 2});
  EXPECT_EQ(full.x, 3.5);
  EXPECT_EQ(full.z, 7.25);
  EXPECT_EQ(full.detail, "Ostia");
  EXPECT_EQ(full.to, 2);

  // Three equal inputs, even all zeros, give threat. The third and fourth cases differ only in
  // their second input, which changes the result from plain to appeal.
  EXPECT_EQ(cmd::say_voice(0.5, 0.5, 0.5), "threat");
  EXPECT_EQ(cmd::say_voice(0, 0, 0), "threat");
  EXPECT_EQ(cmd::say_voice(0.6, 0.5, 0.4), "appeal");
  EXPECT_EQ(cmd::say_voice(0.4, 0.3, 0.5), "plain");
  EXPECT_EQ(cmd::say_voice(0.5, 0.3, 0.5), "appeal");  // cunning must exceed honour
}

}  // namespace

}  // namespace events_test
