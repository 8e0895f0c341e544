// Match settings: the record's JSON forms from every source, the seats, the
// victory rules and world options, the resolution rule and the local start.

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/src/sim/game_settings_json.hpp"
#include "core/src/sim/player.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/record.hpp"

namespace settings_test {

namespace {

namespace game = core::sim::game;
namespace player = core::sim::player;
using game::GameSettings;

// The three sources every reader serves.
enum class Src { text, bytes, buffered };

// Each source goes through its own reader. The buffered case falls out of the switch and hands a
// parsed nlohmann value to settings_from_value. Failures from that path carry no line and column,
// because the position is lost once the text is parsed. Only text that nlohmann accepts as JSON is
// fed to the buffered path here. A parse error from nlohmann is its own exception type, not a
// DecodeError.
GameSettings read(const std::string& text, Src src) {
  switch (src) {
    case Src::text:
      return game::settings_from_text(text);
    case Src::bytes:
      // The span views the string's own storage as unsigned bytes, so it is valid only while
      // `text` is alive, which covers this call.
      return game::settings_from_bytes(
          std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    case Src::buffered:
      break;
  }
  // When a key repeats in the text, nlohmann keeps the last value, so a duplicate key never
  // reaches the buffered reader as a duplicate.
  return game::settings_from_value(nlohmann::json::parse(text));
}

// The reader's failure text, or "" when it reads.
std::string error_of(const std::string& text, Src src) {
  // Only DecodeError is caught. Any other exception escapes and fails the calling test rather than
  // turning into an expected message.
  try {
    read(text, src);
  } catch (const data::util::DecodeError& e) {
    // The message is returned whole, so callers compare the exact wording, including any trailing
    // position.
    return e.what();
  }
  return "";
}

// The four required keys and nothing else. The integer seed 7 comes back from the writer as 7.0,
// because the seed is held as a double.
const char* MIN = R"({"seed":7,"mapType":"lakes","mapSize":"small","players":[]})";

// Every key, in the writer's order and form.
const char* FULL =
    R"({"seed":42.5,"mapType":"world","mapSize":"huge",)"
    R"("players":[{"name":"Ann","nation":"rome","color":"#2f6fdf","team":1,"ai":null},)"
    R"({"name":"Bo \"B\"","nation":"nowhere","team":-2,"ai":"expert"}],)"
    R"("startAge":3.0,"resources":"high","reveal":"explored","pace":"epic",)"
    R"("victory":{"territory":false,"capitalFall":true},"startAtWar":true,"everyoneMet":false,)"
    R"("randomStarts":true,"scenario":{"resources":[{"owner":1,"set":{"food":100.0,"oil":0.5}},{"set":{}}],)"
    R"("techs":[{"owner":0,"ids":["age_2","nothing"]}],"relations":[{"a":0,"b":1,"rel":"war"}],)"
    R"("buildings":[{"id":"silo","type":"missile_silo","owner":1,)"
    R"("at":{"near":"coast","of":1,"dx":2.0,"dz":-1.5},"built":false,"ammo":["missile","nuke"]}],)"
    R"("units":[{"id":"jets","type":"fighter","exact":true,"owner":1,"at":{"x":10.0,"z":20.0},)"
    R"("count":2.5,"base":"silo"}],"orders":[{"who":"jets","do":"defend"},)"
    R"({"who":["a"],"do":"attackMove","at":{"near":"capital"},"face":1.5,"target":"silo"}],)"
    R"("camera":{"near":"water","dx":3.0},"settleTicks":20.0},)"
    R"("depletion":"moderate","distribution":"clustered","rebellions":"fierce","tactics":false})";

// Each of the three sources must give the same record. Comparing it with a default-built record
// that has only the three scalars copied proves the reader left every optional unset, so it
// supplied no defaults.
TEST(Settings, MinimalReadsWithEveryOptionAbsentAndWritesBack) {
  for (Src src : {Src::text, Src::bytes, Src::buffered}) {
    const GameSettings s = read(MIN, src);
    EXPECT_EQ(s.seed, 7.0);
    EXPECT_EQ(s.map_type, data::map::terrain::MapType::lakes);
    EXPECT_EQ(s.map_size, data::map::terrain::MapSize::small);
    // A default-constructed record; `players` stays empty, as in MIN.
    GameSettings bare;
    bare.seed = 7;
    bare.map_type = s.map_type;
    bare.map_size = s.map_size;
    EXPECT_EQ(s, bare) << "an optional key was filled in";
    // The text writer keeps the declaration order seed, mapType, mapSize, players and omits every
    // absent option.
    EXPECT_EQ(game::settings_to_text(s), R"({"seed":7.0,"mapType":"lakes","mapSize":"small","players":[]})");
  }
  // The in-memory value keeps its keys sorted.
  EXPECT_EQ(game::settings_to_value(read(MIN, Src::text)).dump(),
            R"({"mapSize":"small","mapType":"lakes","players":[],"seed":7.0})");
}

// FULL is written exactly as the writer would write it. Reading it and writing it back must
// reproduce every byte: key order, the absent colour left out while a null "ai" is kept, the
// escaped quotes in "Bo \"B\"", and numbers such as 42.5 and 3.0.
TEST(Settings, EveryKeyRoundTripsByteForByte) {
  const GameSettings s = read(FULL, Src::text);
  EXPECT_EQ(game::settings_to_text(s), FULL);
  EXPECT_EQ(read(FULL, Src::bytes), s);
  EXPECT_EQ(read(FULL, Src::buffered), s);
  // The value form carries the same keys and reads back to the same record.
  EXPECT_EQ(game::settings_from_value(game::settings_to_value(s)), s);
  // write_settings appends to the string it is given rather than replacing it, so the leading "x"
  // must survive.
  std::string appended = "x";
  game::write_settings(appended, s);
  EXPECT_EQ(appended, std::string("x") + FULL);

  // This stops the test if the optional chain is empty, since FULL sets both a scenario and its
  // buildings.
  ASSERT_TRUE(s.scenario && s.scenario->buildings);
  EXPECT_EQ(s.players.at(1).name, "Bo \"B\"");
  // The second seat in FULL has no "color" key, so it stays unset, while the first seat's
  // "#2f6fdf" is kept.
  EXPECT_FALSE(s.players.at(1).color.has_value());
  EXPECT_EQ(s.players.at(1).ai, player::AiLevel::expert);
  EXPECT_EQ(s.victory->capital_fall, true);
  // FULL's victory object names only territory and capitalFall, so conquest stays unset rather
  // than taking a default.
  EXPECT_FALSE(s.victory->conquest.has_value());
}

// One bad input with its exact expected messages. Text and bytes share one message, which carries
// a position. Buffered content gets the same wording without one.
struct Bad {
  std::string text;
  std::string from_text;      // exact failure from text and bytes; "" reads
  std::string from_buffered;  // exact failure from buffered content; "" reads
};

// Positions point at the character where the reader stopped. For "{" + L + "}", L is 35 characters
// long, so the whole text is 37 and column 37 is the closing brace, where `seed` is found missing.
// Keys are case-sensitive: "Seed" is skipped as unknown. The array form holds at most 17 elements,
// so an 18th is "trailing characters" from text but a length error from a parsed value.
TEST(Settings, ReadFailures) {
  // L supplies both enum keys with valid names.
  const std::string L = R"("mapType":"lakes","mapSize":"small")";
  const std::vector<Bad> cases = {
      {"{" + L + "}", "missing field `seed` at line 1 column 37", "missing field `seed`"},
      {R"({"seed":1,)" + L + "}", "missing field `players` at line 1 column 46", "missing field `players`"},
      {R"({"Seed":1,)" + L + R"(,"players":[]})", "missing field `seed` at line 1 column 59",
       "missing field `seed`"},
      {R"({"seed":1,"mapType":"Lakes","mapSize":"small","players":[]})",
       "unknown variant `Lakes`, expected one of `continental`, `lakes`, `highlands`, `mediterranean`, "
       "`world`, `archipelago` at line 1 column 27",
       "unknown variant `Lakes`, expected one of `continental`, `lakes`, `highlands`, `mediterranean`, "
       "`world`, `archipelago`"},
      {R"({"seed":1,"mapType":null,"mapSize":"small","players":[]})",
       "invalid type: null, expected enum MapType at line 1 column 24",
       "invalid type: null, expected enum MapType"},
      // A parsed value cannot hold a key twice: its last value is what buffered content sees.
      {R"({"seed":1,"seed":1,)" + L + R"(,"players":[]})", "duplicate field `seed` at line 1 column 16", ""},
      {R"({"seed":1,"seed":null,)" + L + R"(,"players":[]})", "duplicate field `seed` at line 1 column 16",
       "invalid type: null, expected f64"},
      {R"([1,"world","tiny"])",
       "invalid length 3, expected struct GameSettings with 17 elements at line 1 column 18",
       "invalid length 3, expected struct GameSettings with 17 elements"},
      {R"([1,"world","tiny",[],null,null,null,null,null,null,null,null,null,null,null,null,null,null])",
       "trailing characters at line 1 column 90", "invalid length 18, expected fewer elements in array"},
      {"5", "invalid type: integer `5`, expected struct GameSettings at line 1 column 1",
       "invalid type: integer `5`, expected struct GameSettings"},
      {R"({"seed":"1",)" + L + R"(,"players":[]})",
       "invalid type: string \"1\", expected f64 at line 1 column 11",
       "invalid type: string \"1\", expected f64"},
      {R"({"seed":1,)" + L + R"(,"players":[],"tactics":1})",
       "invalid type: integer `1`, expected a boolean at line 1 column 70",
       "invalid type: integer `1`, expected a boolean"},
      // Readable forms.
      {R"({"seed":1,)" + L + R"(,"players":[],"startAge":null,"future":{"x":[1,{}]}})", "", ""},
      {R"([1,"world","tiny",[]])", "", ""},
      {R"([1,"world","tiny",[],null,null,null,null,null,null,null,null,null,null,null,null,true])", "", ""},
  };
  // Every case is run through all three readers; text and bytes must agree word for word.
  for (const Bad& c : cases) {
    EXPECT_EQ(error_of(c.text, Src::text), c.from_text) << c.text;
    EXPECT_EQ(error_of(c.text, Src::bytes), c.from_text) << c.text;
    EXPECT_EQ(error_of(c.text, Src::buffered), c.from_buffered) << c.text;
  }
}

// A seed that is not finite would be written as null and never read back;
// the reader refuses it.
TEST(Settings, NonFiniteSeedIsRefused) {
  // 1e400 overflows a double to infinity. The reader stops at column 13, the end of the number in
  // `{"seed":1e400`.
  const std::string text = R"({"seed":1e400,"mapType":"lakes","mapSize":"small","players":[]})";
  EXPECT_THAT(error_of(text, Src::text), ::testing::EndsWith("at line 1 column 13"));
  EXPECT_THAT(error_of(text, Src::bytes), ::testing::EndsWith("at line 1 column 13"));
  // A value built in memory can hold one; it is refused the same way.
  for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
    // A value built in memory skips the text parser, so the non-finite seed reaches
    // settings_from_value directly.
    nlohmann::json v = nlohmann::json::parse(MIN);
    v["seed"] = bad;
    try {
      game::settings_from_value(v);
      // The read must throw; reaching this line means the bad seed was accepted.
      ADD_FAILURE() << bad;
    } catch (const data::util::DecodeError& e) {
      // Without text there is no position, so the message has no " at line" suffix.
      EXPECT_EQ(std::string(e.what()), "number out of range");
    }
  }
}

// In the array form, elements are read by position. They are seed, mapType, mapSize and players,
// then the options. A shorter array and a null element both leave an option absent.
TEST(Settings, ArrayFormLeavesTrailingOptionsAbsent) {
  const GameSettings s = read(R"([1,"world","tiny",[]])", Src::text);
  EXPECT_EQ(s.map_type, data::map::terrain::MapType::world);
  EXPECT_FALSE(s.start_age || s.resources || s.victory || s.scenario || s.tactics);
  const GameSettings t = read(
      R"([1,"world","tiny",[],null,null,null,null,null,null,null,null,null,null,null,null,true])", Src::text);
  EXPECT_EQ(t.tactics, true);
  EXPECT_FALSE(t.start_age.has_value());
}

// ---------------------------------------------------------------- seats

std::string settings_with(const std::string& keys) {
  // Callers pass the extra keys with their own leading comma, and they land after the empty
  // players list.
  return R"({"seed":1.0,"mapType":"lakes","mapSize":"small","players":[])" + keys + "}";
}

// The seat texts are spliced between the brackets as given, so a seat may be written as an object
// or an array.
std::string with_players(const std::string& players) {
  return R"({"seed":1.0,"mapType":"lakes","mapSize":"small","players":[)" + players + "]}";
}

// Seat objects and arrays mix in one list. The array order is name, nation, color, team, ai, and a
// four-element array leaves ai unset. "ai" also accepts the map form {"hard":null}. The writer
// always turns seats into objects, keeps an empty colour string but omits an unset one, and writes
// "ai" as null when it is unset.
TEST(Settings, SeatsWriteColourOnlyWhenPresentAndLevelAlways) {
  const GameSettings s = read(with_players(R"({"name":"a","nation":"n","team":3},{"name":"b","nation":"n",)"
                                           R"("color":"","team":-1,"ai":{"hard":null}},)"
                                           R"(["c","m",null,1],["d","m","#fff",2,"easy"])"),
                              Src::text);
  ASSERT_EQ(s.players.size(), 4u);
  EXPECT_FALSE(s.players[0].color.has_value());
  EXPECT_FALSE(s.players[0].ai.has_value());
  // An empty colour string is a present value, distinct from an absent key.
  EXPECT_EQ(s.players[1].color, "");
  EXPECT_EQ(s.players[1].ai, player::AiLevel::hard);
  // ["c","m",null,1]: the null colour stays unset and team comes from the fourth element.
  EXPECT_EQ(s.players[2].team, 1);
  EXPECT_EQ(game::settings_to_text(s),
            with_players(R"({"name":"a","nation":"n","team":3,"ai":null},)"
                         R"({"name":"b","nation":"n","color":"","team":-1,"ai":"hard"},)"
                         R"({"name":"c","nation":"m","team":1,"ai":null},)"
                         R"({"name":"d","nation":"m","color":"#fff","team":2,"ai":"easy"})"));
  // The value form sorts the keys and keeps "ai" as null.
  EXPECT_EQ(game::settings_to_value(s)["players"][0].dump(),
            R"({"ai":null,"name":"a","nation":"n","team":3})");
}

// Team must be a whole number within the i32 range. 2.0 is refused as a float, and 2147483648 is
// one past the largest i32. Seat objects reject repeated keys, and the AI level accepts only its
// four lower-case names.
TEST(Settings, SeatReadFailures) {
  // Errors through the enclosing settings; the texts end with a position.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"name":"a","nation":"n"})", "missing field `team`"},
      {R"({"name":"a","nation":"n","team":2.0})", "invalid type: floating point `2.0`, expected i32"},
      {R"({"name":"a","nation":"n","team":2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"name":"a","nation":"n","team":"1"})", "invalid type: string \"1\", expected i32"},
      {R"({"name":"a","name":"b","nation":"n","team":1})", "duplicate field `name`"},
      {R"({"name":"a","nation":"n","team":1,"ai":"Hard"})",
       "unknown variant `Hard`, expected one of `easy`, `moderate`, `hard`, `expert`"},
      {R"({"name":"a","nation":"n","team":1,"ai":{"hard":1}})",
       "invalid type: integer `1`, expected unit variant"},
      {R"({"name":"a","nation":"n","team":1,"ai":{"hard":null,"easy":null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"name":"a","nation":"n","team":1,"ai":true})",
       "invalid type: boolean `true`, expected string or map"},
      {R"(["n","x",1])", "invalid type: integer `1`, expected a string"},
      {R"(["n","x"])", "invalid length 3, expected struct PlayerSetup with 5 elements"},
      {R"(["n"])", "invalid length 1, expected struct PlayerSetup with 5 elements"},
      {R"(["n","x",null,1,null,null])", "trailing characters"},
      {R"("n")", "invalid type: string \"n\", expected struct PlayerSetup"},
  };
  for (const auto& [seat, error] : cases) {
    EXPECT_THAT(error_of(with_players(seat), Src::text), ::testing::StartsWith(error + " at line 1")) << seat;
  }
  // -2147483649 is one below the smallest i32; from buffered content the same refusal comes
  // without a position.
  EXPECT_EQ(error_of(with_players(R"({"name":"a","nation":"n","team":-2147483649})"), Src::buffered),
            "invalid value: integer `-2147483649`, expected i32");
}

// The enumerations of seats, world options and scenarios are names only: from
// buffered content too they refuse a position, and there {name: {}} stands for
// {name: null}. The pace keeps the common rule.
TEST(Settings, EnumerationsByNameOnlyAlsoFromBufferedContent) {
  // Each case closes this seat with its own "ai" value and the closing brace.
  const std::string human = R"({"name":"a","nation":"n","team":1,"ai":)";
  struct Case {
    std::string text;
    std::string from_text;      // start of the failure; "" reads
    std::string from_buffered;  // the failure; "" reads
  };
  const std::vector<Case> cases = {
      {with_players(human + "2}"), "invalid type: integer `2`, expected string or map",
       "invalid type: integer `2`, expected string or map"},
      {with_players(human + R"({"hard":{}}})"), "invalid type: map, expected unit variant", ""},
      {with_players(human + R"({"hard":{"x":null}}})"), "invalid type: map, expected unit variant",
       "invalid type: map, expected unit variant"},
      {with_players(human + "{}}"), "invalid value: map, expected map with a single key",
       "invalid value: map, expected map with a single key"},
      {settings_with(R"(,"reveal":0)"), "invalid type: integer `0`, expected string or map",
       "invalid type: integer `0`, expected string or map"},
      {settings_with(R"(,"rebellions":{"fierce":{}})"), "invalid type: map, expected unit variant", ""},
      {settings_with(R"(,"depletion":1)"), "invalid type: integer `1`, expected string or map",
       "invalid type: integer `1`, expected string or map"},
      {settings_with(R"(,"scenario":{"relations":[{"a":0,"b":1,"rel":1}]})"),
       "invalid type: integer `1`, expected string or map",
       "invalid type: integer `1`, expected string or map"},
      {settings_with(R"(,"scenario":{"camera":{"near":2}})"),
       "data did not match any variant of untagged enum Site",
       "data did not match any variant of untagged enum Site"},
      {settings_with(R"(,"scenario":{"orders":[{"who":"a","do":{"explore":{}}}]})"),
       "invalid type: map, expected unit variant", ""},
      {settings_with(R"(,"scenario":{"orders":[{"who":"a","do":7}]})"),
       "invalid type: integer `7`, expected string or map",
       "invalid type: integer `7`, expected string or map"},
      // Pace and starting resources may come by position from buffered content.
      {settings_with(R"(,"pace":1,"resources":2)"), "invalid type: integer `1`, expected enum Pace", ""},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(error_of(c.text, Src::text), ::testing::StartsWith(c.from_text)) << c.text;
    // This ties success to the expectation, because StartsWith("") would also match a real
    // failure.
    EXPECT_EQ(c.from_text.empty(), error_of(c.text, Src::text).empty()) << c.text;
    EXPECT_EQ(error_of(c.text, Src::buffered), c.from_buffered) << c.text;
  }
  // {"hard":{}} is refused from text but read from buffered content as the plain name "hard".
  const GameSettings s = read(with_players(human + R"({"hard":{}}})"), Src::buffered);
  EXPECT_EQ(s.players.at(0).ai, player::AiLevel::hard);
  // From buffered content, pace 1 resolves to standard and resources 2 to max by position; the
  // text reader refuses integers for pace.
  const GameSettings p = read(settings_with(R"(,"pace":1,"resources":2)"), Src::buffered);
  EXPECT_EQ(p.pace, data::data::ages::Pace::standard);
  EXPECT_EQ(p.resources, data::data::resources::StartingResources::max);
}

TEST(Settings, PlayerMadeFromASeat) {
  // The pointer from find_nation is dereferenced unchecked, so the test needs a nation named
  // "chinese".
  const data::data::nations::NationDef& nation = *data::data::nations::find_nation("chinese");
  const player::PlayerSetup seat{
      .name = "Ana", .nation = "chinese", .color = "", .team = 2, .ai = player::AiLevel::hard};
  // The setup carries an empty colour while a colour is also passed in; the comparison below shows
  // this setup yields the same player as a bare Seat.
  const player::Player p = player::Player::create(3, seat, nation, "#2f6fdf", 2);
  // Player::create also takes a Seat holding only name, team and ai. Equality means that, with
  // these arguments, the setup's nation and colour fields do not change the player.
  EXPECT_EQ(p, player::Player::create(3, player::Seat{.name = "Ana", .team = 2, .ai = player::AiLevel::hard},
                                      nation, "#2f6fdf", 2));
  EXPECT_EQ(p.name, "Ana");
  EXPECT_EQ(p.team, 2);
  EXPECT_EQ(p.ai, player::AiLevel::hard);
  EXPECT_EQ(p.age_pace, 2);
}

// ---------------------------------------------------------------- victory rules and world options

TEST(Settings, VictoryResolvesUnsetSwitchesToDefaults) {
  // The defaults, in field order conquest, territory, wonder, capitalFall, capitalSuddenDeath: the
  // first three on and the last two off.
  const game::VictorySettings defaults{true, true, true, false, false};
  // A missing key, an empty object, null and an empty positional array each set no switch, so each
  // resolves to the defaults.
  for (const char* victory : {"", R"(,"victory":{})", R"(,"victory":null)", R"(,"victory":[])"}) {
    EXPECT_EQ(game::resolve_victory(read(settings_with(victory), Src::text).victory), defaults) << victory;
  }
  game::VictoryOverrides only_death;
  only_death.capital_sudden_death = true;
  // Only the switch that was set changes; the other four keep their defaults.
  EXPECT_EQ(game::resolve_victory(only_death), (game::VictorySettings{true, true, true, false, true}));
  // Explicit false values override even the switches whose default is true.
  const game::VictoryOverrides all_off{false, false, false, false, false};
  EXPECT_EQ(game::resolve_victory(all_off), (game::VictorySettings{false, false, false, false, false}));

  // An unset reveal mode resolves to normal and unset rebellions to on; a set value passes through
  // unchanged.
  EXPECT_EQ(game::resolve_reveal(std::nullopt), game::RevealMode::normal);
  EXPECT_EQ(game::resolve_reveal(game::RevealMode::revealed), game::RevealMode::revealed);
  EXPECT_EQ(game::resolve_rebellions(std::nullopt), game::Rebellions::on);
  EXPECT_EQ(game::resolve_rebellions(game::Rebellions::off), game::Rebellions::off);

  // resolve gathers the per-option rules. Reveal is left unset here, so it falls back to normal,
  // while the explicit fierce rebellions are kept.
  GameSettings s;
  s.rebellions = game::Rebellions::fierce;
  s.victory = only_death;
  const game::ResolvedSettings r = game::resolve(s);
  EXPECT_EQ(r.victory, game::resolve_victory(only_death));
  EXPECT_EQ(r.reveal, game::RevealMode::normal);
  EXPECT_EQ(r.rebellions, game::Rebellions::fierce);
}

// VictoryOverrides writes only the switches that are set, so an empty record writes "{}".
// VictorySettings writes all five in field order, and its value form sorts them. A positional
// array fills overrides from conquest onward. VictorySettings requires all five switches and
// refuses a null.
TEST(Settings, VictoryForms) {
  namespace rec = data::util::record;
  game::VictoryOverrides wonder;
  wonder.wonder = true;
  EXPECT_EQ(rec::to_json(wonder), R"({"wonder":true})");
  EXPECT_EQ(rec::to_json(game::VictoryOverrides{}), "{}");
  EXPECT_EQ(rec::to_value(wonder).dump(), R"({"wonder":true})");
  game::VictoryOverrides conquest_only;
  conquest_only.conquest = true;
  EXPECT_EQ(rec::from_json<game::VictoryOverrides>("[true,null]"), conquest_only);
  // Keys are case-sensitive, so "Wonder" is skipped as an unknown key, like "x", and does not
  // clear the wonder switch.
  EXPECT_EQ(rec::from_json<game::VictoryOverrides>(R"({"wonder":true,"Wonder":false,"x":[{}]})"), wonder);

  const game::VictorySettings v{true, false, true, true, false};
  EXPECT_EQ(
      rec::to_json(v),
      R"({"conquest":true,"territory":false,"wonder":true,"capitalFall":true,"capitalSuddenDeath":false})");
  EXPECT_EQ(
      rec::to_value(v).dump(),
      R"({"capitalFall":true,"capitalSuddenDeath":false,"conquest":true,"territory":false,"wonder":true})");
  EXPECT_EQ(rec::from_json<game::VictorySettings>(rec::to_json(v)), v);
  EXPECT_EQ(rec::from_json<game::VictorySettings>("[true,false,true,true,false]"), v);

  // Overrides hold five switches, so a sixth null is trailing. Column 30 is the end of that sixth
  // "null" in the text.
  const std::vector<std::pair<std::string, std::string>> overrides_bad = {
      {R"({"wonder":1})", "invalid type: integer `1`, expected a boolean at line 1 column 11"},
      {R"({"wonder":true,"wonder":true})", "duplicate field `wonder` at line 1 column 23"},
      {"[null,null,null,null,null,null]", "trailing characters at line 1 column 30"},
      {R"("wonder")", "invalid type: string \"wonder\", expected struct VictoryOverrides at line 1 column 8"},
  };
  for (const auto& [text, error] : overrides_bad) {
    // The inner handler checks the message and rethrows, so EXPECT_THROW still sees a DecodeError.
    // If nothing is thrown, EXPECT_THROW fails.
    EXPECT_THROW(
        try { rec::from_json<game::VictoryOverrides>(text); } catch (const data::util::DecodeError& e) {
          EXPECT_EQ(std::string(e.what()), error);
          throw;
        },
        data::util::DecodeError)
        << text;
  }
  // VictorySettings has no optional switches: a short array, a missing key and a null all fail.
  const std::vector<std::pair<std::string, std::string>> settings_bad = {
      {"[true,true,true,false]",
       "invalid length 4, expected struct VictorySettings with 5 elements at line 1 column 22"},
      {R"({"conquest":true,"territory":true,"wonder":true,"capitalFall":false})",
       "missing field `capitalSuddenDeath` at line 1 column 68"},
      {R"({"conquest":null,"territory":true,"wonder":true,"capitalFall":false,"capitalSuddenDeath":false})",
       "invalid type: null, expected a boolean at line 1 column 16"},
  };
  for (const auto& [text, error] : settings_bad) {
    EXPECT_THROW(
        try { rec::from_json<game::VictorySettings>(text); } catch (const data::util::DecodeError& e) {
          EXPECT_EQ(std::string(e.what()), error);
          throw;
        },
        data::util::DecodeError)
        << text;
  }
}

// World options accept a name or the {name: null} map form. The writer emits plain names in its
// own order, reveal, pace, depletion, rebellions, whatever order the input used.
TEST(Settings, WorldOptionsByName) {
  const GameSettings s = read(
      settings_with(
          R"(,"reveal":{"revealed":null},"rebellions":"off","depletion":{"fast":null},"pace":"marathon")"),
      Src::text);
  EXPECT_EQ(s.reveal, game::RevealMode::revealed);
  EXPECT_EQ(s.rebellions, game::Rebellions::off);
  EXPECT_EQ(s.depletion, core::sim::depletion::Depletion::fast);
  EXPECT_EQ(game::settings_to_text(s),
            settings_with(R"(,"reveal":"revealed","pace":"marathon","depletion":"fast","rebellions":"off")"));
  EXPECT_THAT(
      error_of(settings_with(R"(,"reveal":"Revealed")"), Src::text),
      ::testing::StartsWith("unknown variant `Revealed`, expected one of `normal`, `explored`, `revealed`"));
  // Buffered content still checks names against the variant list; only positions are refused
  // there.
  EXPECT_THAT(
      error_of(settings_with(R"(,"depletion":"slow")"), Src::buffered),
      ::testing::StartsWith("unknown variant `slow`, expected one of `off`, `gradual`, `moderate`, `fast`"));
}

// ---------------------------------------------------------------- local start

TEST(Settings, LocalStartTurnsTacticsOnUnlessTheTextSaysOtherwise) {
  // The local start fills an absent "tactics" with true; an explicit false below is kept.
  const game::LocalSettings absent = game::read_local_settings(settings_with(""));
  ASSERT_TRUE(absent.settings);
  EXPECT_TRUE(absent.error.empty());
  EXPECT_EQ(absent.settings->tactics, true);
  const game::LocalSettings off = game::read_local_settings(settings_with(R"(,"tactics":false)"));
  ASSERT_TRUE(off.settings);
  EXPECT_EQ(off.settings->tactics, false);
  // Only the local start does this; the plain reader keeps "tactics" absent.
  EXPECT_FALSE(read(settings_with(""), Src::text).tactics.has_value());

  // Unfinished JSON produces no settings and a message that starts with the fixed prefix and goes
  // on with the reader's text.
  const game::LocalSettings bad = game::read_local_settings(R"({"seed":1,)");
  EXPECT_FALSE(bad.settings);
  EXPECT_THAT(bad.error, ::testing::StartsWith("bad settings: "));
  EXPECT_GT(bad.error.size(), std::string("bad settings: ").size());
  const game::LocalSettings missing = game::read_local_settings(R"({"seed":1})");
  // `{"seed":1}` is ten characters long, so the missing `mapType` is reported at column 10, the
  // closing brace.
  EXPECT_EQ(missing.error, "bad settings: missing field `mapType` at line 1 column 10");
}

}  // namespace

}  // namespace settings_test
