// The lobby's room records, the room list and the chat records as a client
// reads them, and the JSON values it hands to the engine side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/src/net/protocol.hpp"

namespace lobby_records_test {

namespace {

namespace protocol = core::net::protocol;

// The five victory flags, reused whole inside SETTINGS and on their own as a patch value.
const std::string VICTORY =
    R"({"conquest":true,"territory":false,"wonder":true,"capitalFall":false,"capitalSuddenDeath":true})";
// All thirteen settings keys. startAge is written as the integer 2 and gameSpeed as 1.5.
const std::string SETTINGS =
    R"({"mapType":"lakes","mapSize":"small","randomStarts":true,"startAge":2,"resources":"high",)"
    R"("depletion":"gradual","distribution":"pockets","rebellions":"on","reveal":"explored","pace":"epic",)"
    R"("victory":)" +
    VICTORY + R"(,"maxPlayers":6,"gameSpeed":1.5})";
// A human slot with a client id and no ai key.
const std::string SLOT =
    R"({"index":1,"kind":"human","clientId":"c1","name":"Ann","nation":"greeks","color":"#f00","team":2,"ready":true})";

// The status is spliced in as raw JSON, so a test can pass a malformed one, such as a map.
std::string room(const std::string& settings, const std::string& slot,
                 const std::string& status = "\"lobby\"") {
  return R"({"id":"r1","name":"Room","hostId":"c1","settings":)" + settings + R"(,"slots":[)" + slot +
         R"(],"status":)" + status + "}";
}

// `text` with the first occurrence of `from` replaced.
std::string with(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  // Failing here when from is absent keeps a mistyped fixture from silently leaving the text
  // unchanged.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(RoomState, ReadsAndRefusesAsAWhole) {
  // startAge read from the integer 2 compares equal to 2.0, and a slot with no ai key reads with
  // ai empty.
  const auto ok = protocol::read_json<protocol::RoomState>(room(SETTINGS, SLOT));
  ASSERT_TRUE(ok.value) << ok.error;
  EXPECT_EQ(ok.value->settings.start_age, 2.0);
  EXPECT_EQ(ok.value->settings.map_type, data::map::terrain::MapType::lakes);
  EXPECT_TRUE(ok.value->settings.victory.capital_sudden_death);
  ASSERT_EQ(ok.value->slots.size(), 1u);
  EXPECT_EQ(ok.value->slots[0].client_id, "c1");
  EXPECT_FALSE(ok.value->slots[0].ai);
  // Keys in any order, unknown keys skipped, null for an optional.
  const auto shuffled = protocol::read_json<protocol::RoomState>(
      R"({"status":"playing","extra":[1,{}],"slots":[{"ready":false,"team":0,"color":"c","nation":"n","name":"x",)"
      R"("kind":"ai","index":0,"ai":"expert","clientId":null}],"settings":)" +
      SETTINGS + R"(,"hostId":"h","name":"N","id":"i"})");
  ASSERT_TRUE(shuffled.value) << shuffled.error;
  EXPECT_EQ(shuffled.value->status, protocol::RoomStatus::playing);
  EXPECT_EQ(shuffled.value->slots[0].ai, core::sim::player::AiLevel::expert);
  EXPECT_FALSE(shuffled.value->slots[0].client_id);

  // Each bad text changes one thing in a good room. A team of 1.0 is refused as well as 1.5,
  // variant names must match case exactly, a repeated key is refused, and a status must be a
  // string. Errors are compared by prefix through rfind at 0, so more text may follow.
  const struct {
    std::string text;
    std::string error;
  } bad[] = {
      {room(SETTINGS, with(SLOT, R"("team":2)", R"("team":1.0)")),
       "invalid type: floating point `1.0`, expected i32"},
      {room(SETTINGS, with(SLOT, R"("team":2)", R"("team":1.5)")),
       "invalid type: floating point `1.5`, expected i32"},
      {room(SETTINGS, with(SLOT, R"(,"ready":true)", "")), "missing field `ready`"},
      {room(SETTINGS, SLOT, "\"Lobby\""),
       "unknown variant `Lobby`, expected one of `lobby`, `playing`, `ended`"},
      {room(SETTINGS, with(SLOT, R"("kind":"human")", R"("kind":"robot")")),
       "unknown variant `robot`, expected one of `open`, `closed`, `human`, `ai`"},
      {room(SETTINGS, with(SLOT, R"("name":"Ann")", R"("name":"Ann","name":"Bob")")),
       "duplicate field `name`"},
      {room(with(SETTINGS, R"("capitalFall":false,)", ""), SLOT), "missing field `capitalFall`"},
      {room(SETTINGS, SLOT, R"({"lobby":null})"), "invalid type: map, expected enum RoomStatus"},
      {room(with(SETTINGS, R"("pace":"epic")", R"("pace":2)"), SLOT),
       "invalid type: integer `2`, expected enum Pace"},
  };
  for (const auto& b : bad) {
    const auto read = protocol::read_json<protocol::RoomState>(b.text);
    EXPECT_FALSE(read.value) << b.text;
    EXPECT_EQ(read.error.rfind(b.error, 0), 0u) << read.error;
  }
  // Each of the thirteen settings keys is required.
  for (const std::string key :
       {"mapType", "mapSize", "randomStarts", "startAge", "resources", "depletion", "distribution",
        "rebellions", "reveal", "pace", "victory", "maxPlayers", "gameSpeed"}) {
    // ordered_json keeps SETTINGS in its written order when dumped, so erasing one key changes
    // nothing else.
    nlohmann::ordered_json s = nlohmann::ordered_json::parse(SETTINGS);
    s.erase(key);
    const auto read = protocol::read_json<protocol::RoomSettings>(s.dump());
    EXPECT_EQ(read.error.rfind("missing field `" + key + "`", 0), 0u) << read.error;
  }
}

TEST(RoomState, EngineValuesHoldSortedKeysAndLeaveOutNone) {
  const auto read = protocol::read_json<protocol::RoomState>(room(SETTINGS, SLOT));
  ASSERT_TRUE(read.value);
  protocol::SlotState slot = read.value->slots[0];
  // to_value writes keys in sorted order and leaves out empty optionals: clientId disappears once
  // it is reset, and ai appears once it is set.
  EXPECT_EQ(
      protocol::to_value(slot).dump(),
      R"({"clientId":"c1","color":"#f00","index":1,"kind":"human","name":"Ann","nation":"greeks","ready":true,"team":2})");
  slot.client_id.reset();
  slot.ai = core::sim::player::AiLevel::easy;
  EXPECT_EQ(
      protocol::to_value(slot).dump(),
      R"({"ai":"easy","color":"#f00","index":1,"kind":"human","name":"Ann","nation":"greeks","ready":true,"team":2})");
  const nlohmann::json s = protocol::to_value(read.value->settings);
  // startAge comes back as a float even though it was read from the integer 2.
  EXPECT_TRUE(s["startAge"].is_number_float());
  std::vector<std::string> keys;
  for (const auto& [k, _] : s.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"depletion", "distribution", "gameSpeed", "mapSize", "mapType",
                                            "maxPlayers", "pace", "randomStarts", "rebellions", "resources",
                                            "reveal", "startAge", "victory"}));
  // The written form reads back equal.
  const auto back = protocol::read_json<protocol::RoomState>(protocol::write_json(*read.value));
  ASSERT_TRUE(back.value) << back.error;
  EXPECT_EQ(*back.value, *read.value);
}

// Every patch field is optional, but a present one is read as strictly as in a full record: team
// 2.0 is refused, and kind is accepted only by name. A null ai reads as an empty patch, and the
// unknown other key is skipped.
TEST(Patches, ReadFromEngineValues) {
  const struct {
    nlohmann::json value;
    std::optional<protocol::SlotPatch> patch;
  } slots[] = {
      {{{"team", 3}}, protocol::SlotPatch{.nation = {}, .color = {}, .team = 3, .ai = {}, .kind = {}}},
      {{{"ai", nullptr}}, protocol::SlotPatch{}},
      {{{"kind", "closed"}, {"other", 1}},
       protocol::SlotPatch{
           .nation = {}, .color = {}, .team = {}, .ai = {}, .kind = protocol::SlotKind::closed}},
      {{{"team", 1.5}}, std::nullopt},
      {{{"team", 2.0}}, std::nullopt},
      {{{"kind", "Open"}}, std::nullopt},
      {{{"kind", 2}}, std::nullopt},  // a name, never a position
      {{{"ai", {{"easy", nullptr}}}}, std::nullopt},
  };
  for (const auto& c : slots) {
    const auto read = protocol::read_value<protocol::SlotPatch>(c.value);
    EXPECT_EQ(read.value, c.patch) << c.value.dump() << " " << read.error;
  }
  nlohmann::json victory = nlohmann::json::parse(VICTORY);
  // start_age reads from the integer 2, and a key left out, such as mapType, stays empty.
  const auto whole =
      protocol::read_value<protocol::RoomSettingsPatch>({{"victory", victory}, {"startAge", 2}});
  ASSERT_TRUE(whole.value) << whole.error;
  EXPECT_EQ(whole.value->start_age, 2.0);
  EXPECT_FALSE(whole.value->map_type);
  // A victory value in a patch must still be whole, so without wonder the patch is refused.
  victory.erase("wonder");
  const auto partial = protocol::read_value<protocol::RoomSettingsPatch>({{"victory", victory}});
  EXPECT_EQ(partial.error.rfind("missing field `wonder`", 0), 0u) << partial.error;
}

TEST(RoomList, ReadsStrictlyAndSortsItsValues) {
  const std::string summary =
      R"({"status":"playing","slots":[{"team":1,"out":true,"nation":"celts","name":"Bot","kind":"ai","color":"c","ai":"hard"},)"
      R"({"kind":"open","name":"","nation":"","color":"","team":0}],"settings":)" +
      SETTINGS +
      R"(,"players":3,"paused":false,"name":"R","maxPlayers":4.0,"mapType":"world","id":"r","host":"H"})";
  // players and maxPlayers are read as f64, maxPlayers even from 4.0, and elapsed, absent here,
  // stays empty.
  const auto list = protocol::read_json<std::vector<protocol::RoomSummary>>("[" + summary + "]");
  ASSERT_TRUE(list.value) << list.error;
  const protocol::RoomSummary& s = list.value->at(0);
  EXPECT_EQ(s.players, 3.0);
  EXPECT_EQ(s.max_players, 4.0);
  EXPECT_EQ(s.paused, false);
  EXPECT_FALSE(s.elapsed);
  // The engine value sorts keys at every level and leaves out what is absent, so the open slot has
  // neither ai nor out.
  nlohmann::json v = protocol::to_value(s);
  std::vector<std::string> keys;
  for (const auto& [k, _] : v.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"host", "id", "mapType", "maxPlayers", "name", "paused",
                                            "players", "settings", "slots", "status"}));
  keys.clear();
  for (const auto& [k, _] : v["slots"][0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"ai", "color", "kind", "name", "nation", "out", "team"}));
  EXPECT_EQ(v["slots"][1].dump(), R"({"color":"","kind":"open","name":"","nation":"","team":0})");
  const auto back =
      protocol::read_json<std::vector<protocol::RoomSummary>>(protocol::write_json(*list.value));
  ASSERT_TRUE(back.value) << back.error;
  EXPECT_EQ(*back.value, *list.value);

  // A summary slot refuses kind closed, which a room slot accepts, and players given as a string
  // is refused.
  const struct {
    std::string text;
    std::string error;
  } bad[] = {
      {with(summary, R"("team":1,)", R"("team":1.5,)"), "invalid type: floating point `1.5`, expected i32"},
      {with(summary, R"("kind":"ai")", R"("kind":"closed")"), "unknown variant `closed`, expected one of"},
      {with(summary, R"({"kind":"open","name":"",)", R"({"kind":"open",)"), "missing field `name`"},
      {with(summary, R"("players":3)", R"("players":"3")"), "invalid type: string \"3\", expected f64"},
  };
  for (const auto& b : bad) {
    const auto read = protocol::read_json<std::vector<protocol::RoomSummary>>("[" + b.text + "]");
    EXPECT_FALSE(read.value);
    EXPECT_EQ(read.error.rfind(b.error, 0), 0u) << read.error;
  }
}

TEST(Chat, RecordsAndEvents) {
  // The e tag may come first or last, and a null channel equals an absent one.
  const auto first = protocol::read_json<protocol::ChatEvent>(R"({"e":"chat","from":"Ann","text":"hi"})");
  const auto last =
      protocol::read_json<protocol::ChatEvent>(R"({"from":"Ann","text":"hi","channel":null,"e":"chat"})");
  ASSERT_TRUE(first.value) << first.error;
  ASSERT_TRUE(last.value) << last.error;
  EXPECT_EQ(*first.value, *last.value);
  const auto& line = std::get<protocol::chat::Chat>(*first.value);
  EXPECT_FALSE(line.color);
  EXPECT_FALSE(line.channel);
  const protocol::ChatEvent full = protocol::chat::Chat{
      .from = "A", .text = "t", .color = "#0f0", .channel = protocol::ChatChannel::allies};
  // write_json keeps the record's field order with e first, while to_value sorts the keys.
  EXPECT_EQ(protocol::write_json(full),
            R"({"e":"chat","from":"A","text":"t","color":"#0f0","channel":"allies"})");
  EXPECT_EQ(protocol::to_value(full).dump(),
            R"({"channel":"allies","color":"#0f0","e":"chat","from":"A","text":"t"})");

  // The channel name must match exactly, the e tag is required and may not repeat, and an array is
  // refused outright.
  const struct {
    std::string text;
    std::string error;
  } bad[] = {
      {R"({"e":"chat","from":"A","text":"t","channel":"All"})", "unknown variant `All`"},
      {R"({"from":"A","text":"t"})", "missing field `e`"},
      {R"({"e":"chat","text":"t"})", "missing field `from`"},
      {R"({"e":"chat","e":"chat","from":"A","text":"t"})", "duplicate field `e`"},
      {R"(["chat","A","t"])", "invalid type: sequence, expected internally tagged enum ChatEvent"},
  };
  for (const auto& b : bad) {
    const auto read = protocol::read_json<protocol::ChatEvent>(b.text);
    EXPECT_FALSE(read.value);
    EXPECT_EQ(read.error.rfind(b.error, 0), 0u) << read.error;
  }
  // A whisper requires toName as well as from and to, which may come in any order.
  EXPECT_EQ(
      protocol::read_json<protocol::Whisper>(R"({"from":1,"to":2})").error.rfind("missing field `toName`", 0),
      0u);
  EXPECT_TRUE(protocol::read_json<protocol::Whisper>(R"({"toName":"B","to":2,"from":1})").value);
  EXPECT_TRUE(protocol::read_json<protocol::ChatChannel>(R"("whisper")").value);
}

TEST(ClientEvents, ChatLinesAreTheSecondForm) {
  // An age record reads as a game event and a chat line as a ChatEvent. A chat line lacking from
  // fits neither alternative.
  const auto game = protocol::read_client_event(R"({"e":"age","player":0,"age":2})");
  const auto chat = protocol::read_client_event(R"({"text":"hi","from":"Ann","e":"chat"})");
  ASSERT_TRUE(chat.event) << chat.error;
  EXPECT_TRUE(std::holds_alternative<protocol::ChatEvent>(*chat.event));
  ASSERT_TRUE(game.event) << game.error;
  EXPECT_TRUE(std::holds_alternative<core::sim::commands::GameEvent>(*game.event));
  const auto neither = protocol::read_client_event(R"({"e":"chat","text":"hi"})");
  EXPECT_EQ(neither.error.rfind("data did not match any variant of untagged enum ClientEvent", 0), 0u);
  std::string text;
  // Writing the chat event back puts e first and leaves out the empty color and channel.
  data::util::record::Codec<protocol::ClientEvent>::write_json(text, *chat.event);
  EXPECT_EQ(text, R"({"e":"chat","from":"Ann","text":"hi"})");
}

}  // namespace

}  // namespace lobby_records_test
