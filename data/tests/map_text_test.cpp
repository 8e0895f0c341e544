/*
 * Tests the text form of a map. serialize_map writes tiles as base64 of their codes and heights as
 * base64 of little-endian signed 16-bit steps of 1/256. deserialize_map refuses forms whose
 * lengths or sizes do not fit. The round trip keeps everything except the quantised heights. Other
 * tests pin the rounding and saturation of height steps, header-only forms, the refusal messages,
 * and the base64 encoder and lenient decoder on odd input.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "data/src/map/terrain.hpp"
#include "data/src/util/fatal.hpp"

namespace map_text_test {

namespace t = data::map::terrain;

namespace {

std::vector<std::uint8_t> bytes(std::initializer_list<int> v) {
  std::vector<std::uint8_t> out;
  // Each int is truncated to its low byte.
  for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

t::GameMap sample_map() {
  t::GameMap m;
  m.w = 3;
  m.h = 2;
  // Code 200 is outside the named codes and still round-trips as a plain byte.
  m.tiles = {0, 1, 2, 3, 7, 200};
  // 127.99609375 is 32767 / 256 and -128 is -32768 / 256, the two ends of the step range.
  m.heights = {0.f, 1.25f, -3.3f, 127.99609375f, 0.1f, -0.7f, 5.f, 6.f, 7.f, 8.f, 9.f, -128.f};
  m.nodes = {
      {.kind = t::NodeKind::rare, .rare = "gold", .rich = 2.0, .tx = 1, .tz = 0, .size = 2},
      {.kind = t::NodeKind::metal, .rare = std::nullopt, .rich = std::nullopt, .tx = 0, .tz = 0, .size = 3}};
  m.starts = {{1.5, 0.5}, {2.25, 1.75}};
  m.map_type = t::MapType::archipelago;
  m.biome = t::Biome::arid;
  m.sea_level = 0.5;
  return m;
}

// The single height step of a one-vertex map.
std::int16_t step_of(float v) {
  t::GameMap m;
  m.heights = {v};
  // A 0 x 0 map needs one vertex, so the text holds one two-byte step.
  const auto b = t::base64_to_bytes(t::serialize_map(m).heights);
  EXPECT_EQ(b.size(), 2u);
  // The two bytes are read little-endian and reinterpreted as signed.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | (b[1] << 8)));
}

}  // namespace

TEST(MapText, RoundTripKeepsAllButQuantisedHeights) {
  const t::GameMap m = sample_map();
  const t::SerializedMap form = t::serialize_map(m);
  EXPECT_EQ(t::base64_to_bytes(form.tiles), m.tiles);
  const t::GameMap back = t::deserialize_map(form);
  EXPECT_EQ(back.w, m.w);
  EXPECT_EQ(back.h, m.h);
  EXPECT_EQ(back.tiles, m.tiles);
  EXPECT_EQ(back.nodes, m.nodes);
  EXPECT_EQ(back.starts, m.starts);
  EXPECT_EQ(back.map_type, m.map_type);
  EXPECT_EQ(back.biome, m.biome);
  EXPECT_EQ(back.sea_level, m.sea_level);
  ASSERT_EQ(back.heights.size(), m.heights.size());
  for (std::size_t i = 0; i < m.heights.size(); ++i) {
    // Each height rounds half up to the nearest 1/256.
    EXPECT_EQ(back.heights[i], std::floor(m.heights[i] * 256.0 + 0.5) / 256.0) << i;
  }
  // The quantised map is a fixed point of the round trip.
  EXPECT_EQ(t::deserialize_map(t::serialize_map(back)), back);
}

TEST(MapText, HeightSteps) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float v;
    int step;
  };
  // A step is floor(v * 256 + 0.5), so halves round toward positive infinity: 0.5/256 gives 1,
  // -0.5/256 gives 0, and -2.5/256 gives -2. Values beyond the 16-bit range saturate, infinities
  // included, and NaN becomes 0.
  const Case cases[] = {
      {0.5f / 256, 1}, {-0.5f / 256, 0},   {2.5f / 256, 3},  {-2.5f / 256, -2}, {127.99609375f, 32767},
      {128.f, 32767},  {1000.f, 32767},    {-128.f, -32768}, {-200.f, -32768},  {inf, 32767},
      {-inf, -32768},  {std::nanf(""), 0}, {1.f, 256},       {-1.f / 256, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(step_of(c.v), c.step) << c.v;
}

TEST(MapText, EmptyTextsAreAHeaderOnly) {
  t::SerializedMap form;
  form.w = 96;
  form.h = 96;
  form.nodes = {
      {.kind = t::NodeKind::oil, .rare = std::nullopt, .rich = std::nullopt, .tx = 4, .tz = 5, .size = 2}};
  form.starts = {{10, 12}};
  form.map_type = t::MapType::lakes;
  form.biome = t::Biome::tundra;
  form.sea_level = -1;
  // Both texts empty is accepted as a header only. One empty text with the other filled is refused
  // in MalformedFormsAreRefused.
  const t::GameMap m = t::deserialize_map(form);
  EXPECT_TRUE(m.tiles.empty());
  EXPECT_TRUE(m.heights.empty());
  EXPECT_EQ(m.w, 96u);
  EXPECT_EQ(m.h, 96u);
  EXPECT_EQ(m.nodes, form.nodes);
  EXPECT_EQ(m.starts, form.starts);
  EXPECT_EQ(m.map_type, t::MapType::lakes);
  EXPECT_EQ(m.biome, t::Biome::tundra);
  EXPECT_EQ(m.sea_level, -1);
  // The lookups stay safe on such a map until its lists are filled.
  EXPECT_EQ(t::tile_at_f(m, 5, 5), std::nullopt);
  EXPECT_EQ(t::height_at(m, 5, 5), 0.0);

  t::GameMap none;
  // An empty map serialises to two empty texts.
  EXPECT_EQ(t::serialize_map(none).heights, "");
  EXPECT_EQ(t::serialize_map(none).tiles, "");
}

TEST(MapText, OddHeightByteIsIgnored) {
  t::SerializedMap form = t::serialize_map(sample_map());
  auto b = t::base64_to_bytes(form.heights);
  // The odd trailing byte is dropped, and the remaining 24 bytes give the 12 heights.
  b.push_back(0x7f);
  form.heights = t::bytes_to_base64(b);
  const t::GameMap m = t::deserialize_map(form);
  EXPECT_EQ(m.heights.size(), 12u);
}

TEST(MapText, MalformedFormsAreRefused) {
  const t::SerializedMap good = t::serialize_map(sample_map());
  struct Case {
    const char* what;
    t::SerializedMap form;
    const char* text;
  };
  std::vector<Case> cases;
  {
    t::SerializedMap f = good;
    f.tiles = t::bytes_to_base64(bytes({0, 1, 2, 3, 4}));
    // The tile text must hold exactly w * h codes, neither fewer nor more.
    cases.push_back({"short tiles", f, "map tiles hold 5 codes, a 3x2 map needs 6"});
  }
  {
    t::SerializedMap f = good;
    f.tiles = t::bytes_to_base64(bytes({0, 1, 2, 3, 4, 5, 6}));
    cases.push_back({"long tiles", f, "map tiles hold 7 codes, a 3x2 map needs 6"});
  }
  {
    t::SerializedMap f = good;
    f.heights = t::bytes_to_base64(bytes({1, 2, 3, 4}));
    // The heights must hold (w + 1) * (h + 1) = 12 values, and four bytes give only 2.
    cases.push_back({"short heights", f, "map heights hold 2 values, a 3x2 map needs 12"});
  }
  {
    t::SerializedMap f = good;
    f.heights = "";
    cases.push_back({"one text empty", f, "map heights hold 0 values, a 3x2 map needs 12"});
  }
  {
    t::SerializedMap f;
    f.w = 2161;
    f.h = 1;
    // A side over 2160 is refused even though the area, 2161, is small.
    cases.push_back({"side too long", f, "map size 2161x1 exceeds the largest map"});
  }
  {
    t::SerializedMap f;
    f.w = 1529;
    f.h = 1529;
    // Each side of 1529 is within 2160, but 1529 * 1529 = 2,337,841 exceeds both largest layouts:
    // 2160 * 1080 = 2,332,800 and 1528 * 1528 = 2,334,784.
    cases.push_back({"area too large", f, "map size 1529x1529 exceeds the largest map"});
  }
  {
    t::SerializedMap f;
    f.w = std::uint64_t{1} << 33;
    f.h = std::uint64_t{1} << 33;  // w * h would wrap to 0
    f.tiles = "";
    cases.push_back({"wrapping size", f, "exceeds the largest map"});
  }
  for (const Case& c : cases) {
    try {
      t::deserialize_map(c.form);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const data::util::Fatal& e) {
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << c.what << ": " << e.what();
    }
  }
  // The largest maps the game makes are accepted.
  for (auto [w, h] : {std::pair<std::uint64_t, std::uint64_t>{2160, 1080}, {1528, 1528}}) {
    t::GameMap m;
    m.w = w;
    m.h = h;
    // Tile code 3 and flat heights fill exactly w * h and (w + 1) * (h + 1) entries.
    m.tiles.assign(w * h, 3);
    m.heights.assign((w + 1) * (h + 1), 0.5f);
    const t::GameMap back = t::deserialize_map(t::serialize_map(m));
    EXPECT_EQ(back.tiles.size(), w * h);
    EXPECT_EQ(back.heights.size(), (w + 1) * (h + 1));
  }
}

TEST(MapText, Base64Encoding) {
  struct Case {
    std::vector<std::uint8_t> in;
    const char* text;
  };
  // The encoder uses the standard alphabet with '+' and '/' and pads with '='.
  const Case cases[] = {
      {{}, ""},
      {bytes({'f'}), "Zg=="},
      {bytes({'f', 'o'}), "Zm8="},
      {bytes({'f', 'o', 'o'}), "Zm9v"},
      {bytes({'f', 'o', 'o', 'b', 'a', 'r'}), "Zm9vYmFy"},
      {bytes({0xff, 0xfe, 0xfd, 0x00}), "//79AA=="},
      {bytes({0xfb, 0xef}), "++8="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t::bytes_to_base64(c.in), c.text);
    EXPECT_EQ(t::base64_to_bytes(c.text), c.in) << c.text;
  }
}

TEST(MapText, Base64LenientDecoding) {
  struct Case {
    std::string text;
    std::vector<std::uint8_t> out;
  };
  // The decoder reads whole groups of four and drops an incomplete tail. Any character outside the
  // alphabet, including '=' inside a group and bytes above 0x7f, counts as six zero bits. The
  // length is 3 per whole group, less at most two trailing '=', and never below 0. So "Zm9vYg="
  // gives 3 - 1, "====" gives 3 - 2 = 1 zero byte, and "=" and "Z==" give 0.
  const Case cases[] = {
      {"Zg", {}},                           // incomplete group ignored
      {"Zm9vYm", bytes({'f', 'o', 'o'})},   // six characters: the first group
      {"Z!9v", bytes({0x64, 0x0f, 0x6f})},  // "!" counts as six zero bits
      {"Z=9v", bytes({0x64, 0x0f, 0x6f})},  // "=" inside a group likewise
      {"Zm9vYg=", bytes({'f', 'o'})},       // 7 chars ending "=": L = 3 - 1
      {"Zm9vY==", bytes({'f'})},            // 7 chars ending "==": one byte
      {"=", {}},                            // would be a negative length
      {"Z==", {}},
      {"====", bytes({0})},
      {std::string("Z\x80"
                   "9v"),
       bytes({0x64, 0x0f, 0x6f})},  // high byte: zero bits
      {"Zm9vYmFy\n", bytes({'f', 'o', 'o', 'b', 'a', 'r'})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t::base64_to_bytes(c.text), c.out) << c.text;
    // base64_decoded_len must agree with the decoded size in every case.
    EXPECT_EQ(t::base64_decoded_len(c.text), c.out.size()) << c.text;
  }
}

}  // namespace map_text_test
