// The packed map: the worked bytes, packing then unpacking every kind of map
// back to the same text form, random small grids, and malformed input.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/src/net/mapcodec.hpp"
#include "core/src/net/protocol.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/map/mapgen.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/rng.hpp"
#include "data/tests/sanitized.hpp"

namespace mapcodec_test {

namespace {

namespace t = data::map::terrain;
namespace mc = core::net::mapcodec;
namespace protocol = core::net::protocol;

// A map of the given tiles and height steps (value / 256), w x h tiles.
t::GameMap grid(std::uint64_t w, std::uint64_t h, std::vector<std::uint8_t> tiles,
                const std::vector<int>& steps) {
  t::GameMap m;
  m.w = w;
  m.h = h;
  m.tiles = std::move(tiles);
  for (const int s : steps) m.heights.push_back(static_cast<float>(s) / 256.0f);
  return m;
}

std::vector<std::uint8_t> bytes_of(const std::string& b64) { return t::base64_to_bytes(b64); }

mc::PackedMap packed(std::uint64_t w, std::uint64_t h, const std::vector<std::uint8_t>& runs,
                     const std::vector<std::uint8_t>& steps) {
  mc::PackedMap p;
  p.w = w;
  p.h = h;
  p.tile_runs = t::bytes_to_base64(runs);
  p.height_steps = t::bytes_to_base64(steps);
  return p;
}

// The steps of a map's heights, as the text form holds them.
std::vector<int> steps_of(const t::GameMap& m) {
  std::vector<int> out;
  for (const float v : m.heights) out.push_back(static_cast<int>(v * 256.0f));
  return out;
}

const std::vector<int> WORKED_STEPS = {0, 256, 512, 512, 128, 128, -64, 0, 128, 300, 300, 40};

TEST(PackedMap, WorkedExamplePacksToItsBytesAndBack) {
  const t::GameMap m = grid(3, 2, {0, 0, 3, 3, 3, 3}, WORKED_STEPS);
  const mc::PackedMap p = mc::pack_map(t::serialize_map(m));
  EXPECT_EQ(p.tile_runs, "gASDCA==");
  EXPECT_EQ(p.height_steps, "AIAEgAQAgAIA/wKAAQDYAgCHBA==");
  const t::GameMap back = mc::unpack_map(p);
  EXPECT_EQ(back.tiles, m.tiles);
  EXPECT_EQ(steps_of(back), WORKED_STEPS);
}

TEST(PackedMap, RunAndStepLengths) {
  // One run over a whole 96 x 96 map of code 0: 256 x 9216.
  const t::GameMap flat = grid(96, 96, std::vector<std::uint8_t>(96 * 96, 0), std::vector<int>(97 * 97, 0));
  EXPECT_EQ(bytes_of(mc::pack_map(t::serialize_map(flat)).tile_runs),
            (std::vector<std::uint8_t>{0x80, 0x80, 0x90, 0x01}));
  // -32768 after 32767: difference -65535, zigzag 131069, three bytes.
  const t::GameMap steep = grid(1, 0, {}, {32767, -32768});
  const std::vector<std::uint8_t> b = bytes_of(mc::pack_map(t::serialize_map(steep)).height_steps);
  EXPECT_EQ(b, (std::vector<std::uint8_t>{0xFE, 0xFF, 0x03, 0xFD, 0xFF, 0x07}));
  EXPECT_EQ(steps_of(mc::unpack_map(mc::pack_map(t::serialize_map(steep)))),
            (std::vector<int>{32767, -32768}));
  // Runs continue across row ends: 5 5 | 5 7 is one run of three.
  const t::GameMap rows = grid(2, 2, {5, 5, 5, 7}, std::vector<int>(9, 0));
  EXPECT_EQ(bytes_of(mc::pack_map(t::serialize_map(rows)).tile_runs),
            (std::vector<std::uint8_t>{0x85, 0x06, 0x87, 0x02}));
}

// Every kind of map crosses as its text form: packing and unpacking gives
// back exactly that form.
TEST(PackedMap, EveryMapTypeComesBackAsItsTextForm) {
  struct Case {
    t::MapType type;
    t::MapSize size;
  };
  std::vector<Case> cases;
  for (const t::MapType type : {t::MapType::continental, t::MapType::lakes, t::MapType::highlands,
                                t::MapType::mediterranean, t::MapType::world, t::MapType::archipelago}) {
    cases.push_back({type, t::MapSize::tiny});
    cases.push_back({type, t::MapSize::small});
  }
  // Generating these takes most of a minute under the sanitizers, where the
  // smaller maps run the same packing code.
  if (!sanitized::SANITIZED) {
    cases.push_back({t::MapType::continental, t::MapSize::gigantic});  // the 1528 square map
    cases.push_back({t::MapType::world, t::MapSize::gigantic});
  }
  for (const Case& c : cases) {
    data::map::mapgen::MapGenOptions o;
    o.map_type = c.type;
    o.size = c.size;
    o.seed = 77;
    o.players = 2;
    o.rares = data::data::nations::rare_resource_ids();
    const t::SerializedMap form = t::serialize_map(data::map::mapgen::generate_map(o));
    const mc::PackedMap p = mc::pack_map(form);
    EXPECT_EQ(t::serialize_map(mc::unpack_map(p)), form) << t::as_str(c.type) << " " << t::as_str(c.size);
    if (c.size == t::MapSize::gigantic) {
      // Packing is worth it: far smaller than the text form.
      EXPECT_LT(p.tile_runs.size() + p.height_steps.size(), (form.tiles.size() + form.heights.size()) / 2);
    }
  }
}

TEST(PackedMap, RandomSmallGridsComeBackExactly) {
  data::util::rng::Rng rng(4242);
  for (int round = 0; round < 200; ++round) {
    const auto w = static_cast<std::uint64_t>(rng.next() * 41);
    const auto h = static_cast<std::uint64_t>(rng.next() * 41);
    std::vector<std::uint8_t> tiles(w * h);
    for (std::size_t i = 0; i < tiles.size();) {  // runs long and short
      const auto code = static_cast<std::uint8_t>(rng.next() * 256);
      std::size_t len = 1 + static_cast<std::size_t>(rng.next() * (rng.next() < 0.5 ? 3 : 300));
      for (; len > 0 && i < tiles.size(); --len) tiles[i++] = code;
    }
    std::vector<int> steps((w + 1) * (h + 1));
    for (int& s : steps)
      s = rng.next() < 0.3 ? static_cast<int>(rng.next() * 65536) - 32768
                           : static_cast<int>(rng.next() * 128) - 64;
    const t::GameMap m = grid(w, h, tiles, steps);
    const t::GameMap back = mc::unpack_map(mc::pack_map(t::serialize_map(m)));
    ASSERT_EQ(back.tiles, tiles) << w << " x " << h;
    ASSERT_EQ(steps_of(back), steps) << w << " x " << h;
  }
}

TEST(PackedMap, MalformedRunsAndStepsNeverFail) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> runs;
    std::vector<std::uint8_t> steps;
    std::vector<std::uint8_t> tiles;
    std::vector<int> heights;
  };
  const std::vector<Case> cases = {
      {"runs short of the grid leave code 0", {0x83, 0x04}, {}, {3, 3, 0, 0, 0, 0}, std::vector<int>(12, 0)},
      {"runs past the end are cut",
       {0x83, 0x04, 0x85, 0x7E},
       {},
       {3, 3, 5, 5, 5, 5},
       std::vector<int>(12, 0)},
      {"a length-0 run writes nothing", {0x09, 0x83, 0x04}, {}, {3, 3, 0, 0, 0, 0}, std::vector<int>(12, 0)},
      {"a dangling integer ends the tiles",
       {0x83, 0x04, 0x85},
       {},
       {3, 3, 0, 0, 0, 0},
       std::vector<int>(12, 0)},
      {"empty texts give zeros", {}, {}, std::vector<std::uint8_t>(6, 0), std::vector<int>(12, 0)},
      {"a dangling step keeps 0 and ends the heights",
       {},
       {0x04, 0x02, 0x80},
       std::vector<std::uint8_t>(6, 0),
       {2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"steps beyond the grid are ignored",
       {},
       std::vector<std::uint8_t>(20, 0x02),
       std::vector<std::uint8_t>(6, 0),
       {1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    const t::GameMap m = mc::unpack_map(packed(3, 2, c.runs, c.steps));
    EXPECT_EQ(m.tiles, c.tiles) << c.what;
    EXPECT_EQ(steps_of(m), c.heights) << c.what;
  }
  // Twenty continuation bytes make a value far beyond any grid: a run that
  // fills the rest (cut at the end), and a step that wraps, without
  // undefined behaviour.
  std::vector<std::uint8_t> huge(20, 0xFF);
  huge.push_back(0x01);
  const t::GameMap m = mc::unpack_map(packed(3, 2, huge, huge));
  EXPECT_EQ(m.tiles.size(), 6u);
  EXPECT_EQ(m.heights.size(), 12u);
  std::vector<std::uint8_t> zeros(300, 0x80);  // 0 x 128^k past a double's range
  zeros.push_back(0x01);
  EXPECT_EQ(mc::unpack_map(packed(3, 2, zeros, zeros)).tiles.size(), 6u);
  // Text outside the alphabet and outside 7-bit ASCII reads as zero bits.
  mc::PackedMap odd = packed(3, 2, {}, {});
  odd.tile_runs = "\xC3\xA9\xFF\x80gASD";
  odd.height_steps = "\xE2\x82\xAC=";
  EXPECT_EQ(mc::unpack_map(odd).tiles.size(), 6u);
}

TEST(PackedMap, SizesBeyondTheLargestMapAreRefused) {
  for (const auto& [w, h] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
           {2161, 1}, {1, 2161}, {2000, 2000}, {~0ULL, ~0ULL}}) {
    const std::string text = "packed map too large: " + std::to_string(w) + " x " + std::to_string(h);
    try {
      mc::unpack_map(packed(w, h, {}, {}));
      ADD_FAILURE() << text;
    } catch (const data::util::Fatal& e) {
      EXPECT_EQ(std::string(e.what()), text);
    }
    const std::string json = R"({"w":)" + std::to_string(w) + R"(,"h":)" + std::to_string(h) +
                             R"(,"nodes":[],"starts":[],"type":"lakes","biome":"arid","seaLevel":0,)"
                             R"("tileRuns":"","heightSteps":""})";
    const auto read = protocol::read_json<mc::PackedMap>(json);
    EXPECT_FALSE(read.value);
    EXPECT_EQ(read.error.rfind(text, 0), 0u) << read.error;
  }
  EXPECT_EQ(mc::unpack_map(packed(2160, 1080, {}, {})).tiles.size(), 2160u * 1080u);
}

TEST(PackedMap, JsonRoundTripAndRequiredKeys) {
  mc::PackedMap p = mc::pack_map(t::serialize_map(grid(3, 2, {0, 0, 3, 3, 3, 3}, WORKED_STEPS)));
  p.nodes.push_back(
      {.kind = t::NodeKind::rare, .rare = "silk", .rich = std::nullopt, .tx = 1, .tz = 2, .size = 3});
  p.starts.push_back({.x = 1.5, .z = 2});
  p.sea_level = 0.25;
  std::string text;
  data::util::record::Codec<mc::PackedMap>::write_json(text, p);
  const auto back = protocol::read_json<mc::PackedMap>(text);
  ASSERT_TRUE(back.value) << back.error;
  EXPECT_EQ(*back.value, p);
  const auto missing = protocol::read_json<mc::PackedMap>(R"({"w":1,"h":1})");
  EXPECT_EQ(missing.error.rfind("missing field `nodes`", 0), 0u) << missing.error;
}

}  // namespace

}  // namespace mapcodec_test
