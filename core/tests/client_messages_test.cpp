// The messages a client sends: one golden text per kind, JavaScript number
// text through the protocol's name, and the refusal of a text that is not
// UTF-8.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/src/net/protocol.hpp"
#include "core/src/sim/commands.hpp"
#include "data/src/util/fatal.hpp"

namespace client_messages_test {

namespace {

namespace protocol = core::net::protocol;
namespace msg = protocol::msg;
namespace stat = protocol::stat;
namespace cmd = core::sim::commands::cmd;
using core::sim::game::VictorySettings;
using protocol::ClientMsg;

// Each row pairs a double with the text js_number must give, following JavaScript's
// number-to-string rule: integers have no decimal point, negative zero prints as "0", the shortest
// digits that read back to the same double are used (so 0.1 + 0.2 shows 17 of them), and plain
// notation holds from 1e-6 up to just under 1e21, with exponent form and a signed exponent outside
// that range.
TEST(JsNumber, TheProtocolNameIsTheOneImplementation) {
  // These two serve both the table and the Ping messages below, so one value checks the bare
  // formatter and the message writer.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The anonymous struct keeps each row's value and expected text side by side, so adding a case
  // is one line.
  const struct {
    double x;
    const char* text;
  } cases[] = {{0.0, "0"},
               {-0.0, "0"},
               {1, "1"},
               {100, "100"},
               {1.5, "1.5"},
               {-2.5, "-2.5"},
               {0.1 + 0.2, "0.30000000000000004"},
               {9007199254740992.0, "9007199254740992"},
               {1.2345678901234568e20, "123456789012345680000"},
               {1e21, "1e+21"},
               {1.2e21, "1.2e+21"},
               {0.000001, "0.000001"},
               {1.5e-6, "0.0000015"},
               {1e-7, "1e-7"},
               {-1e-7, "-1e-7"},
               {std::numeric_limits<double>::denorm_min(), "5e-324"},
               {1e100, "1e+100"},
               {nan, "NaN"},
               {inf, "Infinity"},
               {-inf, "-Infinity"}};
  // The expected text is streamed as the failure note, so a failing row names itself in the test
  // output.
  for (const auto& c : cases) EXPECT_EQ(protocol::js_number(c.x), c.text) << c.text;
  // Inside a message a number that is not finite is null.
  EXPECT_EQ(protocol::to_json(msg::Ping{.time = nan}), R"({"t":"ping","time":null})");
  // The sign does not survive either: negative infinity also becomes null, not "-Infinity".
  EXPECT_EQ(protocol::to_json(msg::Ping{.time = -inf}), R"({"t":"ping","time":null})");
  // 1e21 is finite, so it keeps js_number's exponent form inside the JSON instead of becoming
  // null; this ties the message writer to the same formatter as the table above.
  EXPECT_EQ(protocol::to_json(msg::Ping{.time = 1e21}), R"({"t":"ping","time":1e+21})");
}

// Each case is a message and the exact bytes to_json must write: key order, camelCase key names,
// and fields holding nullopt or an empty optional left out, except where a golden text shows null.
TEST(ClientMessages, OneGoldenTextPerKind) {
  // Only four settings are set, and the golden text has exactly those four keys, so settings left
  // unset are not written; the empty patch under updateSettings writes "{}".
  protocol::RoomSettingsPatch settings;
  settings.map_type = data::map::terrain::MapType::lakes;
  settings.start_age = 3;
  settings.victory = VictorySettings{};
  settings.game_speed = 1.5;
  // The text of a default VictorySettings, built once and spliced into the createRoom golden text
  // by string concatenation.
  const std::string victory =
      R"({"conquest":true,"territory":true,"wonder":true,"capitalFall":false,"capitalSuddenDeath":false})";
  // A move command with a fractional z, to check that numbers nested inside cmd use the same
  // number text.
  cmd::Move move;
  move.ids = {7, 8};
  move.x = 12;
  move.z = 3.25;
  // ClientMsg holds any kind of client message, so one table covers them all and the loop below
  // needs no per-kind code.
  const struct {
    ClientMsg message;
    std::string text;
  } cases[] = {
      {msg::Hello{.name = "Ann", .version = 21, .token = std::nullopt},
       R"({"t":"hello","name":"Ann","version":21})"},
      {msg::Hello{.name = "Ann", .version = 21, .token = "k1"},
       R"({"t":"hello","name":"Ann","version":21,"token":"k1"})"},
      {msg::ListRooms{}, R"({"t":"listRooms"})"},
      {msg::CreateRoom{.name = "R", .settings = std::nullopt}, R"({"t":"createRoom","name":"R"})"},
      {msg::CreateRoom{.name = "R", .settings = settings},
       R"({"t":"createRoom","name":"R","settings":{"mapType":"lakes","startAge":3,"victory":)" + victory +
           R"(,"gameSpeed":1.5}})"},
      {msg::JoinRoom{.room_id = "r-9"}, R"({"t":"joinRoom","roomId":"r-9"})"},
      {msg::LeaveRoom{}, R"({"t":"leaveRoom"})"},
      {msg::UpdateSlot{.slot = -1, .patch = {}}, R"({"t":"updateSlot","slot":-1,"patch":{}})"},
      {msg::UpdateSlot{.slot = 2,
                       .patch = {.nation = "greeks",
                                 .color = "#fff",
                                 .team = 3,
                                 .ai = core::sim::player::AiLevel::hard,
                                 .kind = protocol::SlotKind::ai}},
       R"({"t":"updateSlot","slot":2,"patch":{"nation":"greeks","color":"#fff","team":3,"ai":"hard","kind":"ai"}})"},
      {msg::UpdateSettings{.settings = {}}, R"({"t":"updateSettings","settings":{}})"},
      {msg::Ready{.ready = true}, R"({"t":"ready","ready":true})"},
      {msg::Start{}, R"({"t":"start"})"},
      {msg::Chat{.text = "hi", .channel = std::nullopt, .to = std::nullopt}, R"({"t":"chat","text":"hi"})"},
      {msg::Chat{.text = "psst \"you\"\n\x01", .channel = protocol::ChatChannel::whisper, .to = 4},
       R"({"t":"chat","text":"psst \"you\"\n\u0001","channel":"whisper","to":4})"},
      {msg::Cmd{.cmd = move}, R"({"t":"cmd","cmd":{"c":"move","ids":[7,8],"x":12,"z":3.25}})"},
      {msg::Resync{}, R"({"t":"resync"})"},
      {msg::Ping{.time = 1234.5}, R"({"t":"ping","time":1234.5})"},
      {msg::Stat{
           .ev =
               stat::SkirmishStart{.client_id = "c",
                                   .settings = {.map_type = "lakes",
                                                .map_size = "tiny",
                                                .start_age = 1,
                                                .resources = "high",
                                                .reveal = "normal",
                                                .game_speed = 2,
                                                .seed = 99},
                                   .players = {{.name = "Ann", .nation = "greeks", .team = 0, .ai = {}},
                                               {.name = "Bot", .nation = "celts", .team = 1, .ai = "hard"}}}},
       R"({"t":"stat","ev":{"kind":"skirmishStart","clientId":"c","settings":{"mapType":"lakes","mapSize":"tiny",)"
       R"("startAge":1,"resources":"high","reveal":"normal","gameSpeed":2,"seed":99},"players":[)"
       R"({"name":"Ann","nation":"greeks","team":0,"ai":null},{"name":"Bot","nation":"celts","team":1,"ai":"hard"}]}})"},
      {msg::Stat{.ev = stat::SkirmishEnd{.client_id = "c",
                                         .id = 5,
                                         .status = protocol::StatStatus::abandoned,
                                         .reason = "quit",
                                         .ticks = 300,
                                         .winner_team = {},
                                         .winners = {}}},
       R"({"t":"stat","ev":{"kind":"skirmishEnd","clientId":"c","id":5,"status":"abandoned","reason":"quit","ticks":300}})"},
      {msg::Stat{.ev = stat::SkirmishEnd{.client_id = "c",
                                         .id = 5,
                                         .status = protocol::StatStatus::completed,
                                         .reason = "conquest",
                                         .ticks = 300,
                                         .winner_team = 1,
                                         .winners = std::vector<std::int32_t>{1, 3}}},
       R"({"t":"stat","ev":{"kind":"skirmishEnd","clientId":"c","id":5,"status":"completed","reason":"conquest",)"
       R"("ticks":300,"winnerTeam":1,"winners":[1,3]}})"},
      {msg::Stat{.ev = stat::Perf{.client_id = "c",
                                  .version = "1.2",
                                  .os = "linux",
                                  .gpu = "g",
                                  .gpu_kind = "discrete",
                                  .cpu_threads = 8,
                                  .ram_gb = 15.5,
                                  .screen = "1920x1080",
                                  .render_scale = 0.75,
                                  .graphics = "high",
                                  .shadows = true,
                                  .map_size = "small",
                                  .players = 4,
                                  .minutes = 12,
                                  .fps_avg = 59.9,
                                  .fps_low = 30}},
       R"({"t":"stat","ev":{"kind":"perf","clientId":"c","version":"1.2","os":"linux","gpu":"g","gpuKind":"discrete",)"
       R"("cpuThreads":8,"ramGb":15.5,"screen":"1920x1080","renderScale":0.75,"graphics":"high","shadows":true,)"
       R"("mapSize":"small","players":4,"minutes":12,"fpsAvg":59.9,"fpsLow":30}})"},
  };
  // The comparison is on the whole string, so a change in key order or spacing fails as surely as
  // a wrong value.
  for (const auto& c : cases) EXPECT_EQ(protocol::to_json(c.message), c.text);
}

// to_json refuses chat text that is not valid UTF-8 by throwing data::util::Fatal rather than
// writing it, while valid multi-byte text passes through.
TEST(ClientMessages, ATextThatIsNotUtf8IsABrokenInvariant) {
  // Each string is malformed in a different way; none must be written.
  for (const std::string bad : {"\xFF", "a\xC3", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80"}) {
    try {
      // The result is dropped: only whether the call throws matters here.
      protocol::to_json(msg::Chat{.text = bad, .channel = std::nullopt, .to = std::nullopt});
      // Reached only when to_json returned, which is the failure this test guards against.
      ADD_FAILURE() << "written";
    } catch (const data::util::Fatal& e) {
      // The message is compared exactly, so rewording it in the writer breaks this test.
      EXPECT_STREQ(e.what(), "JSON is UTF-8");
    }
  }
  EXPECT_EQ(protocol::to_json(msg::Chat{.text = "\xC3\xA9\xF0\x9F\x98\x80", .channel = {}, .to = {}}),
            "{\"t\":\"chat\",\"text\":\"\xC3\xA9\xF0\x9F\x98\x80\"}");
}

}  // namespace

}  // namespace client_messages_test
