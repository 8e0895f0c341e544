// What a hostile or broken game server can send the client: territory runs
// that reach far beyond the map, and texts that do not read whose reader
// errors quote huge values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/src/net/server_connection.hpp"
#include "core/src/net/client_world.hpp"
#include "core/src/net/protocol.hpp"
#include "core/src/sim/vision.hpp"
#include "core/tests/client_world_fixture.hpp"

namespace {

namespace protocol = core::net::protocol;
namespace vision = core::sim::vision;

constexpr std::size_t SIDE = 96;
constexpr std::int64_t TILES = SIDE * SIDE;

struct TerritoryCase {
  const char* name;
  std::string runs;         // the "terr" list of the snapshot
  std::int64_t first, end;  // the tiles the viewer's byte holds afterwards
};

std::string repeated(std::string_view triple, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += (i ? "," : "") + std::string(triple);
  return out;
}

TEST(HostileInput, TerritoryRunsAreClippedToTheMap) {
  const std::vector<TerritoryCase> cases = {
      {"the whole length of a run", "0,2147483647,1", 0, TILES},
      {"ten such runs", repeated("0,2147483647,1", 10), 0, TILES},
      {"a start past the end", "9216,5,1,20000,2147483647,1", 0, 0},
      {"a negative start", "-100,150,1", 0, 0},  // the territory layer skips it; the walk clips it
      {"a negative start and a huge length", "-2147483648,2147483647,1", 0, 0},
      {"a run into the last row", "9200,2147483647,1", 9200, TILES},
      {"a run inside the map", "10,20,1", 10, 30},
  };
  const std::string row(SIDE, '.');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = client_world_fixture::world(std::vector<std::string_view>(SIDE, row));
    auto read = protocol::read_json<protocol::Snapshot>(R"({"tick":2,"terr":[)" + c.runs + "]}");
    ASSERT_TRUE(read.value) << read.error;
    w.apply(std::move(*read.value), 0);
    for (std::int64_t i = 0; i < TILES; ++i)
      ASSERT_EQ(w.territory[static_cast<std::size_t>(i)], i >= c.first && i < c.end ? 1 : 0) << "tile " << i;

    // The vision update's walk over the received runs: at most the map per
    // run, and exactly the tiles the clipped runs hold.
    vision::VisionGrid grid(SIDE, SIDE, false);
    const std::uint64_t walked = vision::explore_runs(
        w.territory_runs, w.territory, [&](std::int32_t) -> vision::VisionGrid* { return &grid; });
    const std::size_t runs = w.territory_runs.size() / 3;
    EXPECT_LE(walked, runs * static_cast<std::uint64_t>(TILES));
    const auto explored = static_cast<std::int64_t>(std::count(grid.data.begin(), grid.data.end(), 1));
    EXPECT_EQ(explored, c.end - c.first);

    w.update_vision();
    for (std::int64_t i = 0; i < TILES; ++i)
      ASSERT_EQ(w.vision.data[static_cast<std::size_t>(i)] != 0, i >= c.first && i < c.end) << "tile " << i;
  }
}

struct DroppedCase {
  const char* name;
  std::string text;   // the message the server sent
  const char* error;  // what the notice must name
};

TEST(HostileInput, ADroppedTextGivesOneShortLine) {
  const std::string big(1 << 20, 'k');
  const std::vector<DroppedCase> cases = {
      {"a 64 KiB channel name",
       R"({"t":"chat","from":"a","text":"b","channel":")" + std::string(1 << 16, 'c') + "\"}",
       "unknown variant `cccccccccccccccccccccccccccccccc...`"},
      {"a channel name with control bytes", R"({"t":"chat","from":"a","text":"b","channel":"\u0001\n"})",
       "unknown variant `\\x01\\x0a`"},
      {"a 1 MiB string where a number belongs", R"({"t":"pong","time":")" + big + "\"}",
       "invalid type: string \"...\""},
      {"a 1 MiB string left open", R"({"t":"chat","from":")" + big, "missing closing quote"},
      {"a 1 MiB number", R"({"t":"pong","time":)" + std::string(1 << 20, '9') + "}", "number out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = protocol::read_server_msg(c.text);
    ASSERT_FALSE(read.value);
    const std::string line = client::net::server_connection::dropped_notice(read.error, c.text.size());
    EXPECT_LE(line.size(), 200u) << line;
    EXPECT_NE(line.find(c.error), std::string::npos) << line;
    EXPECT_NE(line.find(std::to_string(c.text.size()) + " bytes"), std::string::npos) << line;
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char ch) { return ch >= 0x20 && ch < 0x7f; }))
        << line;
  }
}

}  // namespace
