/*
 * Checks colour parsing and conversion in render::ground: parse_hex on # texts, the exact sRGB
 * byte round trip, the linear-light conversion behind three_color, each biome's tile palette, and
 * the shared 4097-entry table that maps linear values back to sRGB bytes, including its first use
 * from several threads at once.
 */
#include "render/src/ground.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "render/src/terrain_field.hpp"

namespace ground_test {

namespace ground = render::ground;
using ground::Biome;
using ground::Rgb;

TEST(ParseHex, AcceptedFormsAndRejections) {
  struct Case {
    const char* text;
    std::optional<Rgb> want;
  };
  // The text after # must be 3 or 6 characters long. A single leading plus counts toward that
  // length and is read as a sign, so "#+12345" reads as 012345 and "#+12" as 012, while a second
  // sign or a minus is rejected.
  const Case cases[] = {
      {"", std::nullopt},
      {"123456", std::nullopt},
      {"#", std::nullopt},
      {"#+", std::nullopt},
      {"#-", std::nullopt},
      {"#-12345", std::nullopt},
      {"#12", std::nullopt},
      {"#1234", std::nullopt},
      {"#12345", std::nullopt},
      {"#1234567", std::nullopt},
      {"#12345678", std::nullopt},
      {"#12345g", std::nullopt},
      {"#++1234", std::nullopt},
      {"#FfF", Rgb{1, 1, 1}},
      {"#08f", Rgb{0, 8 / 15.0, 1}},
      {"#1d4b73", Rgb{29 / 255.0, 75 / 255.0, 115 / 255.0}},
      {"#+12345", Rgb{1 / 255.0, 35 / 255.0, 69 / 255.0}},
      {"#+12", Rgb{0, 1 / 15.0, 2 / 15.0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ground::parse_hex(c.text), c.want) << '"' << c.text << '"';
  }
}

TEST(ThreeColor, ByteRoundTripIsExactForEveryByte) {
  for (int v = 0; v < 256; ++v) {
    // Every value appears once in each channel.
    const int r = v, g = 255 - v, b = (v * 7 + 3) % 256;
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02X%02x", r, g, b);
    const auto bytes = ground::three_color_srgb_bytes(text);
    ASSERT_EQ(bytes, (std::array<std::uint8_t, 3>{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)}))
        << text;
  }
  EXPECT_EQ(ground::three_color_srgb_bytes("#08f"), (std::array<std::uint8_t, 3>{0, 136, 255}));
  // A text that fails to parse gives white.
  EXPECT_EQ(ground::three_color_srgb_bytes("#08"), (std::array<std::uint8_t, 3>{255, 255, 255}));
  EXPECT_EQ(ground::three_color("bad"), (Rgb{1, 1, 1}));
  EXPECT_EQ(ground::three_color("#000000"), (Rgb{0, 0, 0}));
  // Linear light: mid grey is far darker than half.
  EXPECT_NEAR(ground::three_color("#808080")[0], 0.2158605, 1e-6);
}

TEST(TilePalette, TextsColoursAndBytesOfEveryBiome) {
  // The stored texts, one row per biome: codes 0..7, then cleared ground.
  const std::array<std::array<const char*, 9>, 3> want{{
      {"#1d4b73", "#2f6f93", "#d8c690", "#5f9440", "#8e7c4f", "#406c2c", "#7d766b", "#dde4e9", "#76653f"},
      {"#1d4b73", "#2f7a93", "#dcc38a", "#9aa35c", "#b9975d", "#6f7f3a", "#9a7e62", "#efe7d8", "#a48c58"},
      {"#1b4262", "#2c6680", "#b9b19a", "#728f69", "#8b8375", "#4a6a4c", "#7e7c7a", "#d3dce2", "#7a7663"},
  }};
  for (std::size_t b = 0; b < 3; ++b) {
    const auto biome = static_cast<Biome>(b);
    const auto& texts = ground::tile_colors(biome);
    const ground::TilePalette p = ground::tile_palette(biome);
    const auto bytes = ground::tile_colors_srgb(biome);
    for (std::size_t c = 0; c < 8; ++c) {
      EXPECT_EQ(texts[c], want[b][c]) << b << ' ' << c;
      ASSERT_TRUE(p.tiles[c].has_value());
      EXPECT_EQ(*p.tiles[c], ground::three_color(want[b][c]));
      const auto spelled = ground::parse_hex(want[b][c]).value();
      // The byte table matches each parsed value times 255, rounded.
      for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(bytes[c * 3 + k], std::lround(spelled[k] * 255));
    }
    EXPECT_EQ(ground::clearing_color(biome), want[b][8]);
    ASSERT_TRUE(p.cleared.has_value());
    EXPECT_EQ(*p.cleared, ground::three_color(want[b][8]));
    // Snow and rock reuse tile colours 7 and 6.
    EXPECT_EQ(p.snow, *p.tiles[7]);
    EXPECT_EQ(p.rock, *p.tiles[6]);
  }
  const auto t0 = ground::tile_colors_srgb(Biome::temperate);
  EXPECT_EQ((std::array<int, 6>{t0[0], t0[1], t0[2], t0[21], t0[22], t0[23]}),
            (std::array<int, 6>{29, 75, 115, 221, 228, 233}));
}

TEST(SrgbByte, TableEntriesAndLookup) {
  const auto& t = ground::SRGB_BYTE();
  // The table has 4097 entries indexed by the linear value × 4096, so index 1024 is 0.25 and index
  // 4096 is 1.
  EXPECT_EQ((std::array<int, 5>{t[0], t[13], t[1024], t[2048], t[4096]}),
            (std::array<int, 5>{0, 10, 137, 188, 255}));
  struct Case {
    double linear;
    int want;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Lookups round to the nearest index, so 12.6/4096 reads entry 13; NaN and negatives give 0, and
  // values over 1 give 255.
  const Case cases[] = {{nan, 0}, {-1, 0},           {0.25, 137},         {0.5, 188},
                        {2, 255}, {13 / 4096.0, 10}, {12.6 / 4096.0, 10}, {1e300, 255}};
  for (const Case& c : cases) EXPECT_EQ(ground::srgb_byte(c.linear), c.want) << c.linear;
}

// Eight threads that use the table first at the same moment: the process
// exits 0 when all of them saw one and the same, correct table.
[[noreturn]] void first_use_in_eight_threads() {
  // Each thread stores the address it got, and all of them must match.
  std::vector<const std::array<std::uint8_t, 4097>*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &ground::SRGB_BYTE(); });
  }
  for (auto& th : threads) th.join();
  bool same = true;
  for (const auto* s : seen) same = same && s == seen[0];
  // The exit status carries the verdict because the check runs in a child process.
  std::exit(same && (*seen[0])[2048] == 188 && (*seen[0])[4096] == 255 ? 0 : 1);
}

// The first use must happen in this test, so it runs in a fresh copy of the
// test program (the thread-safe death test style re-executes it).
TEST(SrgbByteDeathTest, ConcurrentFirstUseSeesOneTable) {
  // The threadsafe style re-runs the test program, so the table's first use happens in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(first_use_in_eight_threads(), ::testing::ExitedWithCode(0), "");
}

}  // namespace ground_test
