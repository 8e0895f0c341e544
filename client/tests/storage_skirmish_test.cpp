// The skirmish save: its file image, its round trip over a real saved state,
// and damaged or foreign files refused with their reason and left in place.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "client/src/net/storage.hpp"
#include "client/tests/storage_fixture.hpp"
#include "core/src/state/mod.hpp"
#include "core/tests/state_fixture.hpp"

namespace storage_skirmish_test {
namespace {

namespace sto = client::net::storage;
using Bytes = std::vector<std::uint8_t>;
using storage_fixture::TempDir;

// A save of a real two-seat match, made once.
const sto::SkirmishSave& real_save() {
  // Built once on first use and shared by the tests. Seat 1 is played by "you" and its nation is
  // changed to "greeks".
  static const sto::SkirmishSave save = [] {
    auto settings = state_fixture::settings(2, 11);
    settings.players[1].nation = "greeks";
    const auto match = state_fixture::make(settings);
    const core::state::RawState raw = core::state::capture(match);
    return sto::SkirmishSave{.settings = settings,
                             .you = 1,
                             .speed = 1.5,
                             .stats_id = 42.0,
                             .tick = raw.tick,
                             .state = raw.pack_level(3)};
  }();
  return save;
}

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The file image of a header text and a state.
Bytes image(const std::string& header, const Bytes& state) {
  // The image is 8 magic bytes, then the header length in 4 bytes lowest first, then the header
  // text, then the state. A 300-byte header, for example, gives the length bytes 0x2C, 0x01, 0, 0.
  Bytes out = bytes_of("CVSKIRM\x1A");
  const auto n = static_cast<std::uint32_t>(header.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), state.begin(), state.end());
  return out;
}

// Gives "(read)" on success, otherwise the reason text.
std::string reason(const Bytes& b) {
  auto r = sto::SkirmishSave::read(b);
  return r.value ? "(read)" : r.error;
}

TEST(SkirmishSave, FileImageBeginsWithMagicAndLittleEndianHeaderLengthAndRoundTrips) {
  const sto::SkirmishSave& s = real_save();
  const Bytes b = s.to_bytes();
  ASSERT_GT(b.size(), 12u);
  EXPECT_EQ(text_of(Bytes(b.begin(), b.begin() + 8)), std::string("CVSKIRM\x1A"));
  // Byte 11 is widened before the shift by 24, so a high bit there cannot overflow int.
  const std::uint32_t n = b[8] | (b[9] << 8) | (b[10] << 16) | (static_cast<std::uint32_t>(b[11]) << 24);
  // Nothing may follow the state.
  EXPECT_EQ(b.size(), 12 + n + s.state.size());
  const std::string header = text_of(Bytes(b.begin() + 12, b.begin() + 12 + n));
  // The header keys come in a fixed order with settings last, and statsId is written as 42.0.
  EXPECT_EQ(header.rfind(R"({"v":2,"you":1,"speed":1.5,"statsId":42.0,"tick":)", 0), 0u) << header;
  EXPECT_NE(header.find(R"(,"settings":{)"), std::string::npos);
  EXPECT_EQ(Bytes(b.begin() + 12 + n, b.end()), s.state);

  const auto back = sto::SkirmishSave::from_bytes(b);
  ASSERT_TRUE(back.has_value()) << reason(b);
  EXPECT_EQ(*back, s);
  // Encoding the decoded save again must give the same bytes.
  EXPECT_EQ(back->to_bytes(), b);

  // Without a usage-report id the key is left out, and it reads back absent.
  sto::SkirmishSave plain = s;
  plain.stats_id.reset();
  const Bytes pb = plain.to_bytes();
  EXPECT_EQ(text_of(pb).find("statsId"), std::string::npos);
  EXPECT_EQ(sto::SkirmishSave::from_bytes(pb), plain);
}

TEST(SkirmishSave, HeadersThatRead) {
  const sto::SkirmishSave& s = real_save();
  const Bytes b = s.to_bytes();
  const std::uint32_t n = b[8] | (b[9] << 8) | (b[10] << 16) | (static_cast<std::uint32_t>(b[11]) << 24);
  const std::string header = text_of(Bytes(b.begin() + 12, b.begin() + 12 + n));
  // Skipping the 11 characters of "settings": and then the header's closing brace leaves just the
  // settings object.
  const std::string settings = header.substr(header.find(R"("settings":)") + 11);
  ASSERT_EQ(settings.back(), '}');
  const std::string body = settings.substr(0, settings.size() - 1);
  struct Case {
    std::string header;
    std::optional<double> stats_id;
  };
  // Each of these headers reads: version 1, a version given as a string together with reordered
  // and extra keys, and version 99. A null statsId reads as absent, and an integer 7 reads as 7.0.
  const Case cases[] = {
      {R"({"v":1,"you":1,"speed":1.5,"tick":0,"settings":)" + body + "}", std::nullopt},
      {R"({"settings":)" + body + R"(,"tick":0,"statsId":null,"speed":1.5,"you":1,"v":"two","extra":[]})",
       std::nullopt},
      {R"({"v":99,"you":1,"speed":1.5,"statsId":7,"tick":0,"settings":)" + body + "}", 7.0},
  };
  for (const Case& c : cases) {
    auto r = sto::SkirmishSave::read(image(c.header, s.state));
    ASSERT_TRUE(r.value) << c.header << ": " << r.error;
    const auto& got = *r.value;
    EXPECT_EQ(got.stats_id, c.stats_id);
    EXPECT_EQ(got.you, 1);
    EXPECT_EQ(got.settings, s.settings);
  }
}

TEST(SkirmishSave, DamagedOrForeignBytesAreRefusedWithTheirReason) {
  const sto::SkirmishSave& s = real_save();
  const Bytes good = s.to_bytes();
  const std::size_t state_at = good.size() - s.state.size();
  Bytes flipped = good;
  flipped[state_at + 2] ^= 0x20;  // inside the container's magic
  Bytes long_n = good;
  // A length of 0xFFFFFFFF is reported in decimal along with the file's size.
  long_n[8] = long_n[9] = long_n[10] = long_n[11] = 0xFF;
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  struct Case {
    Bytes bytes;
    std::string reason;  // the text, or its beginning
  };
  // Too few bytes for the magic plus length, or the wrong magic, give "not a skirmish save".
  // Header and state failures each give their own prefix.
  const Case cases[] = {
      {{}, "not a skirmish save"},
      {png, "not a skirmish save"},
      {bytes_of("CVSKIRM\x1A\x00\x00\x00"), "not a skirmish save"},
      {image("", {}), "the header does not read: "},
      {long_n, "the header length 4294967295 runs past the end of the file (" + std::to_string(good.size()) +
                   " bytes)"},
      {image("{\"v\":2}", {}), "the header does not read: missing field `you`"},
      {image("[1,2]", s.state), "the header does not read: "},
      {image(R"({"v":2,"you":1,"speed":"fast","tick":0,"settings":{}})", s.state),
       "the header does not read: "},
      {flipped, "the saved state does not read: "},
      {Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(state_at)),
       "the saved state does not read: "},
  };
  for (const Case& c : cases) {
    const std::string got = reason(c.bytes);
    EXPECT_EQ(got.rfind(c.reason, 0), 0u) << got << "\nexpected: " << c.reason;
    EXPECT_FALSE(sto::SkirmishSave::from_bytes(c.bytes).has_value());
  }
  // Cut at every length up to 64 bytes, and at a few later points.
  std::vector<std::size_t> cuts;
  // Every cut must be refused, so no prefix of a good file can pass as a save.
  for (std::size_t i = 0; i <= 64; ++i) cuts.push_back(i);
  for (const std::size_t at : {state_at - 1, state_at + 1, state_at + 20, good.size() / 2})
    cuts.push_back(at);
  for (const std::size_t cut : cuts) {
    const Bytes b(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(sto::SkirmishSave::from_bytes(b).has_value()) << "cut at " << cut;
  }
}

TEST(SkirmishSave, StorageRefusesAndKeepsDamagedFilesAndSavesReplaceTheOldForm) {
  const sto::SkirmishSave& s = real_save();
  const Bytes good = s.to_bytes();
  sto::SkirmishSave foreign = s;
  foreign.settings.players[0].nation = "atlantis";
  Bytes n_past = good;
  // A top byte of 0x7F makes the header length about two billion, far past the end of the file.
  n_past[11] = 0x7F;
  struct Case {
    Bytes bytes;
    std::string error;
  };
  const Case cases[] = {
      {{}, "skirmish.v2.bin: not a skirmish save"},
      {Bytes(good.begin(), good.begin() + 40), "skirmish.v2.bin: the header length"},
      {n_past, "skirmish.v2.bin: the header length"},
      {foreign.to_bytes(), "skirmish.v2.bin: names a nation this game does not know: atlantis"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const sto::Storage st(dir.path());
    dir.put("skirmish.v2.bin", text_of(c.bytes));
    const auto r = st.load_skirmish_report();
    EXPECT_FALSE(r.save.has_value());
    ASSERT_TRUE(r.error.has_value());
    // Each error starts with the file name, and the damaged file is left exactly as it was.
    EXPECT_EQ(r.error->rfind(c.error, 0), 0u) << *r.error;
    EXPECT_FALSE(st.load_skirmish().has_value());
    EXPECT_EQ(dir.get("skirmish.v2.bin"), text_of(c.bytes)) << "the file was changed";
  }

  TempDir dir;
  const sto::Storage st(dir.path());
  // A missing file gives no error.
  EXPECT_FALSE(st.load_skirmish_report().error.has_value());  // no file: nothing to say
  dir.put("skirmish.v1.json", "{}");
  // Saving also removes the older "skirmish.v1.json", and saving nothing removes both files.
  st.save_skirmish(s);
  EXPECT_FALSE(dir.exists("skirmish.v1.json"));
  EXPECT_EQ(dir.get("skirmish.v2.bin"), text_of(good));
  EXPECT_EQ(st.load_skirmish(), s);
  dir.put("skirmish.v1.json", "{}");
  st.save_skirmish(std::nullopt);
  EXPECT_FALSE(dir.exists("skirmish.v1.json"));
  EXPECT_FALSE(dir.exists("skirmish.v2.bin"));
  EXPECT_TRUE(dir.leftovers().empty());
}

}  // namespace
}  // namespace storage_skirmish_test
