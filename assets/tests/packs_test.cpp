/*
 * Checks the pack reader by writing packs with the pack writer and parsing them back. Well-formed
 * packs must round-trip positions, normals, colours, materials, rigs and bones, with positions
 * within one quantisation step. The writer's settings for cutting the body, overriding counts and
 * lengths, padding, or replacing a model's raw JSON entry produce damaged packs. Their refusal
 * texts are compared exactly, and the texts name the byte end the reader needed and the length it
 * had. The caps on the inflated body and on the reservation taken from the size word are tested
 * through `PackLimits` and `detail::inflate_body`.
 */
#include "assets/src/packs.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/src/pack_writer.hpp"

namespace packs_test {

namespace pk = assets::packs;
namespace pw = assets::pack_writer;

namespace {

// Serialises the whole file, magic and size word included, so every test goes through
// decompression.
pk::ParseResult parse(const pw::Pack& p, const pk::PackLimits& limits = {}) {
  const std::vector<std::uint8_t> bytes = pw::file(p);
  return pk::parse_pack(bytes, limits);
}

// A parsed pack maps to a text that no expected error matches, so a wrong acceptance shows up as a
// failed string comparison.
std::string error_of(const pk::ParseResult& r) {
  if (const auto* e = std::get_if<std::string>(&r)) return *e;
  return "(parsed)";
}

std::vector<pk::NamedModel> models_of(const pk::ParseResult& r) {
  if (const auto* e = std::get_if<std::string>(&r)) {
    ADD_FAILURE() << "refused: " << *e;
    return {};
  }
  return std::get<std::vector<pk::NamedModel>>(r);
}

// One model of one pack, read back.
pk::PackModel only(const pw::Pack& p) {
  const auto ms = models_of(parse(p));
  if (ms.size() != 1) {
    ADD_FAILURE() << "expected one model, got " << ms.size();
    return {};
  }
  return ms[0].second;
}

// The extremes -32768 and 32767 of each quantised axis decode to min and min + size, so this
// triangle spans the model's box on x and y.
pw::Model triangle(std::string name = "m") {
  pw::Model m;
  m.name = std::move(name);
  m.q = {{-32768, 0, 0}, {32767, 0, 0}, {0, 32767, 0}};
  m.indices = {0, 1, 2};
  return m;
}

// Version 3 by default, so a bone table is read as a version-3 table unless a test asks for an
// older version.
pw::Pack pack_of(std::vector<pw::Model> models, std::uint32_t v = 3) {
  pw::Pack p;
  p.v = v;
  p.models = std::move(models);
  return p;
}

}  // namespace

TEST(PackReader, RefusesWhatIsNotAPack) {
  const std::vector<std::vector<std::uint8_t>> inputs = {
      {},
      {'C', 'V', 'M', '2', 0, 0, 0},          // seven bytes, right magic
      {'C', 'V', 'M', '1', 0, 0, 0, 0},       // wrong magic
      {'c', 'v', 'm', '2', 1, 2, 3, 4, 5, 6}  // case matters
  };
  // Every input fails with the same text, including the empty one and the seven bytes that hold
  // the magic but only part of the size word.
  for (const auto& in : inputs) EXPECT_EQ(error_of(pk::parse_pack(in)), "not a model pack") << in.size();
}

TEST(PackReader, ReadsBackThreeModels) {
  pw::Model a = pw::strip("soldier", 6, true);
  a.smoke = {0.5F, 1.25F, -2};
  a.weapon = "musket";
  // Colour index 1 picks palette row {40, 50, 60, 1, 1}, and weight 51 is 0.2 of 255, so the
  // material becomes 2 + 4 + 0.2 from the two flags and the weight.
  a.colors.assign(a.q.size(), 1);
  a.weights.assign(a.q.size(), 51);
  a.min = {-1.5F, 0.25F, -3};
  a.size = {3, 2.5F, 6};
  pw::Model b = triangle("rock");
  // Index 0 picks row {10, 20, 30}, which has no flags.
  b.colors = {0, 0, 0};
  pw::Model c = pw::strip("cart", 4, false);
  c.off = 4000;  // anywhere in the model data
  pw::Pack p = pack_of({a, b, c});
  p.palette = {{10, 20, 30}, {40, 50, 60, 1, 1}};
  const auto ms = models_of(parse(p));
  ASSERT_EQ(ms.size(), 3U);
  EXPECT_EQ(ms[0].first, "soldier");
  EXPECT_EQ(ms[1].first, "rock");
  EXPECT_EQ(ms[2].first, "cart");

  const pw::Model* written[] = {&a, &b, &c};
  for (std::size_t k = 0; k < 3; ++k) {
    const pw::Model& w = *written[k];
    const pk::PackModel& m = ms[k].second;
    SCOPED_TRACE(w.name);
    ASSERT_EQ(m.positions.size(), w.q.size());
    for (std::size_t i = 0; i < w.q.size(); ++i) {
      for (int ax = 0; ax < 3; ++ax) {
        // Quantised value q maps linearly from -32768..32767 onto min..min + size; the decoded
        // value may be off by one step, size / 65535.
        const double exact = (w.q[i][ax] + 32768.0) / 65535.0 * w.size[ax] + w.min[ax];
        EXPECT_NEAR(m.positions[i][ax], exact, w.size[ax] / 65535.0) << i << " " << ax;
      }
    }
    EXPECT_EQ(m.indices, w.indices);
    EXPECT_EQ(m.min, w.min);
    EXPECT_EQ(m.size, w.size);
    EXPECT_EQ(m.smoke, w.smoke);
    EXPECT_EQ(m.weapon, w.weapon);
    EXPECT_FALSE(m.legacy);
  }
  const pk::PackModel& sol = ms[0].second;
  EXPECT_TRUE(sol.rigged);
  EXPECT_EQ(sol.colors[0], (std::array<std::uint8_t, 4>{40, 50, 60, 255}));
  EXPECT_FLOAT_EQ(sol.material[0], 2.0F + 4.0F + 0.2F);
  EXPECT_EQ(sol.vertex_rigs, std::vector<std::uint16_t>(a.rig_index.begin(), a.rig_index.end()));
  EXPECT_EQ(sol.rigs, (std::vector<pk::Rig>{{0, 0}, {1, 3}}));
  EXPECT_EQ(sol.bones,
            (std::vector<pk::Bone>{{{0, 0.5F, 0}, -1, {1, 0, 0}, 0}, {{0, 1, 0}, 0, {2, 0, 0}, 0}}));
  EXPECT_EQ(ms[1].second.colors[2], (std::array<std::uint8_t, 4>{10, 20, 30, 255}));
  EXPECT_FALSE(ms[1].second.rigged);
  EXPECT_TRUE(ms[1].second.vertex_rigs.empty());
}

TEST(PackReader, BlockWalkEndsAtTheData) {
  const pw::Pack whole = pack_of({pw::strip("a", 3, true)});  // an odd index count: 18 bytes, unpadded
  const std::size_t n = pw::body(whole).size();
  ASSERT_EQ(models_of(parse(whole)).size(), 1U);
  pw::Pack shorter = whole;
  // Cutting one byte leaves the last index short, so the error names the end the model needs, n,
  // and the data's length, n - 1.
  shorter.cut = n - 1;
  EXPECT_EQ(error_of(parse(shorter)),
            "model runs past the pack (" + std::to_string(n) + " > " + std::to_string(n - 1) + ")");

  // Counts near 2^64 fail as running past, never wrapping to a small end.
  pw::Model huge = triangle();
  // The model's end would exceed 2^64; it saturates at 2^64 - 1, which is how the expected text
  // begins.
  huge.nv_as = 0xFFFFFFFFFFFFFFF0ULL;
  const std::string wrapped = "model runs past the pack (18446744073709551615 > ";
  EXPECT_EQ(error_of(parse(pack_of({huge}))).rfind(wrapped, 0), 0U);
  pw::Model many = triangle();
  // Doubled for 16-bit indices, this count would wrap to 2; the end saturates instead.
  many.ni_as = 0x8000000000000001ULL;
  EXPECT_EQ(error_of(parse(pack_of({many}))).rfind(wrapped, 0), 0U);
  pw::Model far = triangle();
  far.off = 1000;
  pw::Pack p = pack_of({far});
  // With the blocks placed at offset 1000, a body two bytes short must still be caught for this
  // model.
  p.cut = pw::body(pack_of({far})).size() - 2;
  EXPECT_NE(error_of(parse(p)).find("model runs past the pack"), std::string::npos);
}

TEST(PackReader, APaddedBlockNeedsItsPaddingToo) {
  // One rigged vertex: five blocks of 6, 2, 1, 1 and 1 bytes, each padded to
  // a multiple of 4, then three 16-bit indices, unpadded; the model's data
  // starts at B and ends at B + 30.
  pw::Model m;
  m.name = "one";
  m.q = {{1, 2, 3}};
  m.rigs = {{1, 0}};
  m.rig_index = {1};
  m.indices = {0, 0, 0};
  const pw::Pack whole = pack_of({m});
  // B, the start of this model's data, is the body length less the model's 30 bytes.
  const std::size_t b = pw::body(whole).size() - 30;
  ASSERT_EQ(models_of(parse(whole)).size(), 1U);
  struct Case {
    std::size_t cut;   // the data's length, past B
    std::size_t need;  // the end the error names, past B
  };
  // A cut inside a padded block still asks for that block's padded end. The 6 position bytes are
  // padded to 8, so cuts at 1 and 7 both need 8. The index block has no padding, so a cut at 29
  // needs exactly 30.
  const Case cases[] = {
      {1, 8},    // one byte into the positions
      {7, 8},    // in the positions' padding
      {8, 12},   // the normals missing
      {11, 12},  //
      {15, 16},  // the palette indices' padding
      {19, 20},  // the weights'
      {23, 24},  // the rig indices'
      {29, 30},  // one byte short of the last index: no padding after it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut);
    pw::Pack p = whole;
    p.cut = b + c.cut;
    EXPECT_EQ(error_of(parse(p)), "model runs past the pack (" + std::to_string(b + c.need) + " > " +
                                      std::to_string(b + c.cut) + ")");
  }
}

TEST(PackReader, IndexWidthFollowsTheVertexCount) {
  // 65535 and 65536 vertices fall on either side of the largest 16-bit value. The indices n - 1
  // and n - 2 sit at the top of each range, so a wrong index width would misread them.
  for (const std::size_t n : {65535U, 65536U}) {
    pw::Model m;
    m.name = "big";
    m.q.assign(n, {0, 0, 0});
    m.indices = {static_cast<std::uint32_t>(n - 1), 1, static_cast<std::uint32_t>(n - 2)};
    pw::Pack p = pack_of({m});
    EXPECT_EQ(only(p).indices, m.indices) << n;
    // The reader's index block ends where the body does: one byte less and
    // it names the body's whole length as the end it needs.
    const std::size_t len = pw::body(p).size();
    p.cut = len - 1;
    EXPECT_EQ(error_of(parse(p)),
              "model runs past the pack (" + std::to_string(len) + " > " + std::to_string(len - 1) + ")");
  }
}

TEST(PackReader, DecodesPositionsNormalsColoursAndMaterial) {
  pw::Model m;
  m.name = "v";
  m.q = {{-32768, -32768, -32768}, {32767, 32767, 32767}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  m.min = {-4.5F, 1, 7};
  m.size = {9, 0.5F, 2};
  // Two bytes per normal: -128 first means no normal, (0, 0) decodes to +z, (127, 0) to +x, (-127,
  // -127) to -z, (0, -127) to -y, and (64, 64) to some unit vector.
  m.normals = {{-128, 77}, {0, 0}, {127, 0}, {-127, -127}, {0, -127}, {64, 64}};
  m.colors = {0, 1, 2, 200, 0, 0};
  m.weights = {0, 255, 51, 102, 0, 0};
  m.indices = {0, 1, 2};
  pw::Pack p = pack_of({m});
  // Row 0 is clamped to 0..255 with its fraction dropped (300 → 255, -5 → 0, 12.7 → 12). Row 2 has
  // a half flag, a whole flag and an extra number that adds nothing.
  p.palette = {{300, -5, 12.7}, {1, 2, 3, 1}, {4, 5, 6, 0.5, 1, 99}};
  const pk::PackModel d = only(p);
  ASSERT_EQ(d.positions.size(), 6U);
  EXPECT_EQ(d.positions[0], m.min);
  for (int a = 0; a < 3; ++a) EXPECT_EQ(d.positions[1][a], m.min[a] + m.size[a]);

  const std::array<float, 3> normals[] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {0, -1, 0}};
  for (std::size_t i = 0; i < 5; ++i) {
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(d.normals[i][a], normals[i][a], 1e-6) << i;
  }
  const auto& n5 = d.normals[5];
  EXPECT_NEAR(n5[0] * n5[0] + n5[1] * n5[1] + n5[2] * n5[2], 1.0, 1e-6);

  EXPECT_EQ(d.colors[0], (std::array<std::uint8_t, 4>{255, 0, 12, 255}));
  EXPECT_EQ(d.colors[1], (std::array<std::uint8_t, 4>{1, 2, 3, 255}));
  EXPECT_EQ(d.colors[3], (std::array<std::uint8_t, 4>{255, 0, 255, 255}));  // past the palette
  EXPECT_FLOAT_EQ(d.material[0], 0.0F);
  // Row 1's first flag adds 2 and weight 255 adds 1.
  EXPECT_FLOAT_EQ(d.material[1], 2.0F + 1.0F);
  // Row 2: 0.5 × 2 + 1 × 4 + 51 / 255.
  EXPECT_FLOAT_EQ(d.material[2], 1.0F + 4.0F + 0.2F);
  EXPECT_FLOAT_EQ(d.material[3], 0.4F);  // past the palette: the weight alone
}

TEST(PackReader, TrimsThePaddingOfTheJsonBlock) {
  for (const std::string& pad :
       {std::string("   "), std::string(3, '\0'), std::string(" \0 \0", 4), std::string("\n\n ")}) {
    pw::Pack p = pack_of({triangle()});
    p.pad = pad;
    EXPECT_EQ(models_of(parse(p)).size(), 1U);
  }
  // Trimming stops at the newline, so the NUL before it stays.
  EXPECT_EQ(pk::detail::trim_json(std::string_view("{} \0\n \0", 7)), std::string_view("{} \0\n", 5));
}

TEST(PackReader, RefusesHeadersThatDoNotMatchTheRecords) {
  struct Case {
    const char* what;
    std::string entry;
    std::string error;
  };
  // The required fields after nv and ni, so each case changes one thing.
  const std::string rest = R"("off":0,"min":[0,0,0],"size":[1,1,1],"rigs":[])";
  const Case cases[] = {
      {"repeated key", R"({"nv":3,"nv":3,"ni":3,)" + rest + "}", "duplicate field `nv` at line 1 column"},
      {"missing nv", R"({"ni":3,)" + rest + "}", "missing field `nv` at line 1 column"},
      {"min of two", R"({"nv":3,"ni":3,"off":0,"min":[0,0],"size":[1,1,1],"rigs":[]})",
       "invalid length 2, expected a tuple of size 3 at line 1 column"},
      {"bones row of seven", R"({"nv":3,"ni":3,)" + rest + R"(,"bones":[[1,0,0,0,0,0,0]]})",
       "invalid length 7, expected a tuple of size 8 at line 1 column"},
      {"negative count", R"({"nv":-3,"ni":3,)" + rest + "}",
       "invalid value: integer `-3`, expected u64 at line 1 column"},
  };
  for (const Case& c : cases) {
    pw::Model m = triangle();
    m.entry_json = c.entry;
    // Errors carry a position after their text, so only the prefix is compared.
    EXPECT_EQ(error_of(parse(pack_of({m}))).substr(0, c.error.size()), c.error) << c.what;
  }
  // Unknown keys are skipped, at every level.
  pw::Model m = triangle();
  m.entry_json = R"({"nv":3,"ni":3,"future":[1,{"x":2}],)" + rest + "}";
  EXPECT_EQ(models_of(parse(pack_of({m}))).size(), 1U);
}

TEST(PackReader, RepeatedModelNameKeepsFirstPlaceAndLastEntry) {
  pw::Model first = triangle("a");
  pw::Model other = triangle("b");
  pw::Model again = pw::strip("a", 2, false);
  const auto ms = models_of(parse(pack_of({first, other, again})));
  ASSERT_EQ(ms.size(), 2U);
  EXPECT_EQ(ms[0].first, "a");
  // The entry read for "a" is the strip written last, yet it keeps the first place, ahead of "b".
  EXPECT_EQ(ms[0].second.indices, again.indices);
  EXPECT_EQ(ms[1].first, "b");
}

TEST(PackReader, EffectiveVersionAndUnriggedModels) {
  // A bone table makes a version-2 model a version-3 one.
  pw::Model m = pw::strip("s", 2, true);
  // Version 2 with a bone table reads as version 3: not legacy, with bones taken from the table.
  const pk::PackModel v2 = only(pack_of({m}, 2));
  EXPECT_FALSE(v2.legacy);
  EXPECT_EQ(v2.bones.size(), 2U);

  // No rigs: no rig data at all, whatever the bone table says.
  pw::Model bare = triangle();
  bare.bones = std::vector<std::array<float, 8>>{{1, 0, 0, 0, 0, 0, 0, 0}};
  const pk::PackModel b = only(pack_of({bare}, 2));
  EXPECT_FALSE(b.rigged);
  EXPECT_FALSE(b.legacy);
  EXPECT_TRUE(b.vertex_rigs.empty());
  EXPECT_TRUE(b.rigs.empty());
  EXPECT_TRUE(b.bones.empty());
  // Version 2 without a bone table is legacy.
  EXPECT_TRUE(only(pack_of({triangle()}, 2)).legacy);
}

TEST(PackReader, Version3BonesAndRigsAreClamped) {
  pw::Model m = triangle();
  // Rig rows are [bone, flags], with the bone 1-based and a missing number counted as 0. The bone
  // is clamped to the int16 range and then reduced by one, so 70000 → 32767 → 32766 and 0.9
  // truncates to 0 → -1. Flags clamp to 0..255.
  m.rigs = {{}, {70000, 300}, {-1e9F, -4}, {0.9F, 255.9F}};
  m.rig_index = {1, 2, 3};
  // Bone rows hold three codes, a tag, a position and a 1-based parent, each clamped and
  // truncated.
  m.bones = std::vector<std::array<float, 8>>{{-40000, 1e9F, 5.9F, 300, 1, 2, 3, -40000},
                                              {0.5F, 0, 0, -2, 0, 0, 0, 0.5F}};
  const pk::PackModel d = only(pack_of({m}));
  EXPECT_EQ(d.rigs, (std::vector<pk::Rig>{{-1, 0}, {32766, 255}, {-32768, 0}, {-1, 255}}));
  ASSERT_EQ(d.bones.size(), 2U);
  EXPECT_EQ(d.bones[0].codes, (std::array<std::int16_t, 3>{-32768, 32767, 5}));
  EXPECT_EQ(d.bones[0].tag, 255);
  EXPECT_EQ(d.bones[0].parent, -32768);  // -32768 - 1 clamped, not wrapped
  EXPECT_EQ(d.bones[0].pos, (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(d.bones[1].codes, (std::array<std::int16_t, 3>{0, 0, 0}));
  EXPECT_EQ(d.bones[1].tag, 0);
  EXPECT_EQ(d.bones[1].parent, -1);
}

TEST(PackReader, LegacyRowsBuildSharedBones) {
  pw::Model m = triangle();
  // Each legacy row holds an inner code with flag bits from bit 6 upward, the inner bone's
  // position, then an outer code and its position. An outer code that is seen again reuses its
  // bone.
  m.rigs = {
      {5 + (3 << 6), 0.1F, 0.2F, 0.3F, 40, 1, 2, 3},  // inner 5 under outer 40
      {7, 0.4F, 0.5F, 0.6F, 40, 1, 2, 3},             // the same outer 40
      {0, 0, 0, 0, 11, 4, 4, 4},                      // outer alone
      {20 + (0xFF << 6) + (1 << 14), 0, 0, 0, 0},     // inner alone; flag bits 6 to 13 only
      {23, 0, 0, 0, 27, 5, 5, 5},
      {31, 0, 0, 0, 0},
  };
  m.rig_index = {1, 2, 3};
  const pk::PackModel d = only(pack_of({m}, 2));
  ASSERT_TRUE(d.legacy);
  struct B {
    std::array<std::int16_t, 3> codes;
    std::uint8_t tag;
    std::int16_t parent;
  };
  // Bones in the order they were made.
  const B bones[] = {{{0, 0, 40}, 0, -1}, {{5, 0, 0}, 0, 0},   {{7, 0, 0}, 0, 0},  {{0, 11, 0}, 0, -1},
                     {{20, 0, 0}, 1, -1}, {{0, 0, 27}, 0, -1}, {{23, 0, 0}, 2, 5}, {{31, 0, 0}, 0, -1}};
  // Outer bones are made before the inner bones they parent, and a row whose inner code is 0 makes
  // only its outer bone.
  ASSERT_EQ(d.bones.size(), std::size(bones));
  for (std::size_t i = 0; i < std::size(bones); ++i) {
    EXPECT_EQ(d.bones[i].codes, bones[i].codes) << i;
    EXPECT_EQ(d.bones[i].tag, bones[i].tag) << i;
    EXPECT_EQ(d.bones[i].parent, bones[i].parent) << i;
  }
  EXPECT_EQ(d.bones[0].pos, (std::array<float, 3>{1, 2, 3}));
  // Each rig points to its row's inner bone, or to the outer bone when there is no inner one, and
  // takes the row's flags: 3, then 255 from bits 6 to 13.
  EXPECT_EQ(d.rigs, (std::vector<pk::Rig>{{1, 3}, {2, 0}, {3, 0}, {4, 255}, {6, 0}, {7, 0}}));
}

TEST(PackReader, LegacySideFixFollowsTheVertices) {
  // A code-40 outer bone at x = 0 (the box's middle); vertices at x -1, 0, +1.
  for (const bool more_plus : {true, false}) {
    pw::Model m;
    m.name = "arm";
    m.min = {-1, -1, -1};
    m.size = {2, 2, 2};
    // x = +1 for vertices 0 and 1, and -1 for vertices 2 and 3.
    m.q = {{32767, 0, 0}, {32767, 0, 0}, {-32768, 0, 0}, {-32768, 0, 0}};
    m.indices = {0, 1, 2};
    m.rigs = {{0, 0, 0, 0, 40, 0, 0, 0}};
    // With vertex 3 unrigged, the rig covers two vertices on +x and one on -x, and the code turns
    // negative. With all four rigged it is a tie and stays 40.
    m.rig_index = {1, 1, 1, more_plus ? std::uint8_t{0} : std::uint8_t{1}};
    const pk::PackModel d = only(pack_of({m}, 1));
    ASSERT_EQ(d.bones.size(), 1U);
    EXPECT_EQ(d.bones[0].codes[2], more_plus ? -40 : 40);
  }
}

TEST(PackModel, RigAndSlotsUsed) {
  pk::PackModel m;
  m.vertex_rigs = {0, 1, 2, 3};
  m.rigs = {{4, 1}, {-1, 2}};
  // Vertex rig 0 means none and k picks rigs[k - 1]. Rig number 3 names no rig and vertex 4 is
  // past the list, so both give nothing.
  EXPECT_EQ(m.rig(0), std::nullopt);
  EXPECT_EQ(m.rig(1), (pk::Rig{4, 1}));
  EXPECT_EQ(m.rig(2), (pk::Rig{-1, 2}));
  EXPECT_EQ(m.rig(3), std::nullopt);  // past the rigs
  EXPECT_EQ(m.rig(4), std::nullopt);  // past the vertices
  m.bones = {{{}, -1, {-32768, 63, -5}, 0}, {{}, -1, {64, 0, 1}, 0}};
  std::array<bool, 64> want{};
  // Codes -32768 and 64 lie outside 1..63 and 0 is unused, so only 63, 5 (from -5) and 1 are
  // flagged.
  want[63] = want[5] = want[1] = true;
  EXPECT_EQ(m.slots_used(), want);
}

TEST(PackReader, RefusesHostileInput) {
  struct Case {
    const char* what;
    pw::Pack pack;
    std::string error;
  };
  pw::Model bad_index = triangle("hull");
  // Index 3 equals the vertex count, one too many.
  bad_index.indices = {0, 1, 3};
  pw::Pack long_j = pack_of({triangle()});
  // A JSON length beyond the body.
  long_j.json_len = 100000;
  pw::Pack short_palette = pack_of({triangle()});
  // Row 1 has only two numbers.
  short_palette.palette = {{1, 2, 3}, {1, 2}};
  pw::Model short_row = triangle("arm");
  // Row 0 has outer code 0 and needs only five numbers. Row 1 names outer code 7, so it also needs
  // that bone's position, eight numbers in all.
  short_row.rigs = {{1, 0, 0, 0, 0}, {1, 0, 0, 0, 7, 1, 1}};
  pw::Model too_short = triangle("leg");
  too_short.rigs = {{1, 0, 0, 0}};
  pw::Pack three_bytes;
  three_bytes.header_json = "";
  // A body cut to three bytes.
  three_bytes.cut = 3;
  const std::size_t long_j_len = pw::body(long_j).size();
  const Case cases[] = {
      {"index at the vertex count", pack_of({bad_index}),
       "model hull: index 3 is not below its vertex count 3"},
      {"J past the data", long_j,
       "header length 100000 runs past the pack (" + std::to_string(long_j_len) + " bytes)"},
      {"short palette row", short_palette, "palette row 1 has fewer than 3 numbers"},
      {"legacy row short of its outer bone", pack_of({short_row}, 2), "model arm: rig row 1 is too short"},
      {"legacy row of four", pack_of({too_short}, 2), "model leg: rig row 0 is too short"},
      {"short pack", three_bytes, "short pack"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(parse(c.pack)), c.error) << c.what;

  // A damaged stream gives the decompressor's text; a cut one a text of ours.
  std::vector<std::uint8_t> bytes = pw::file(pack_of({triangle()}));
  std::vector<std::uint8_t> damaged = bytes;
  // Byte 8 is the first byte of the zlib stream, after the magic and size word; flipping it breaks
  // the stream's header check.
  damaged[8] ^= 0xFF;
  EXPECT_EQ(error_of(pk::parse_pack(damaged)), "incorrect header check");
  // Dropping the last six bytes ends the stream early, which the reader reports in its own words.
  bytes.resize(bytes.size() - 6);
  EXPECT_EQ(error_of(pk::parse_pack(bytes)), "unexpected end of the compressed body");
}

TEST(PackReader, BodySizeIsCapped) {
  pw::Model big = pw::strip("big", 2000, true);
  const pw::Pack p = pack_of({big});
  const std::size_t n = pw::body(p).size();
  // The cap is inclusive: a body of exactly n bytes passes, and n - 1 fails.
  EXPECT_EQ(models_of(parse(p, {.max_body = n})).size(), 1U);
  EXPECT_EQ(error_of(parse(p, {.max_body = n - 1})),
            "model pack body larger than " + std::to_string(n - 1) + " bytes");

  // A size word of 4 GiB reserves no more than the reservation cap.
  const std::vector<std::uint8_t> file = pw::wrap(pw::body(p), 0xFFFFFFFFU);
  // Skips the 8-byte magic and size word to pass just the stream.
  const auto body = pk::detail::inflate_body(std::span(file).subspan(8), 0xFFFFFFFFU, {});
  ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(body));
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(body).size(), n);
  // Capacity bounds what was reserved, even after the output grew in chunks.
  EXPECT_LE(std::get<std::vector<std::uint8_t>>(body).capacity(), std::size_t{64} << 20);
  EXPECT_EQ(models_of(pk::parse_pack(file)).size(), 1U);
}

}  // namespace packs_test
