// The saved-state container: header, frame and body, capture and restore.

#include <gtest/gtest.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/src/state/mod.hpp"
#include "core/tests/state_fixture.hpp"
#include "data/src/util/msgpack.hpp"

namespace state_container_test {

namespace {

namespace st = core::state;
using state_fixture::body_of;
using state_fixture::error_text;
using Bytes = std::vector<std::uint8_t>;

// Writes the raw bytes of `v` at offset `at`, in host byte order. Callers patch header fields this
// way after packing.
template <class T>
void put(Bytes& b, std::size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof(T));
}

// A container around `body`, whatever the header then says.
Bytes container(const Bytes& body, double tick = 0) {
  st::RawState raw;
  raw.label = "0.1.0";
  raw.tick = tick;
  raw.body = body;
  // `body_len` is set from the body so that the packed header and frame agree, unless a test
  // overwrites it afterwards.
  raw.body_len = body.size();
  return raw.pack_level(3);
}

// A body map with the given entries, each key followed by raw value bytes.
Bytes body_map(const std::vector<std::pair<std::string, Bytes>>& entries) {
  // Keys are written in the given order. Each value is pre-encoded msgpack, so a test can place
  // any bytes under a key.
  data::util::msgpack::Writer w;
  w.map(entries.size());
  for (const auto& [k, v] : entries) {
    w.str(k);
    w.raw(v);
  }
  return w.take();
}

// The raw bytes of one value of a body map.
Bytes value_of(const Bytes& body, std::string_view key) {
  data::util::msgpack::Reader r(body);
  const std::size_t n = r.enter_map("a map");
  for (std::size_t i = 0; i < n; ++i) {
    const std::string k(r.str());
    // The position is taken before `skip`, so `from` up to the position after the skip spans the
    // value's whole encoding, nested parts included.
    const std::size_t from = r.pos();
    r.skip();
    if (k == key)
      return Bytes(body.begin() + static_cast<std::ptrdiff_t>(from),
                   body.begin() + static_cast<std::ptrdiff_t>(r.pos()));
  }
  // A missing key marks the test failed but still returns an empty value, so the caller keeps
  // running.
  ADD_FAILURE() << "no " << key;
  return {};
}

TEST(StateContainer, HeaderIsThirtyNineBytesBeforeTheFrame) {
  // 0x80 is an empty msgpack map, giving a one-byte body and so `body_len` 1.
  const Bytes bytes = container({0x80}, 300);
  const std::uint8_t want[39] = {'C', 'V', 'S', 'T', 'A', 'T', 'E',  0x1A, 1,    0, 0,   0,   17,  0,   0,
                                 0,   0,   0,   0,   0,   0,   0xC0, 0x72, 0x40,  // 300.0
                                 1,   0,   0,   0,   0,   0,   0,    0,    5,    0, '0', '.', '1', '.', '0'};
  // This is asserted before slicing, so a short output cannot be read past its end.
  ASSERT_GT(bytes.size(), 39u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 39), Bytes(want, want + 39));
  // The frame follows at once: the zstd magic.
  EXPECT_EQ(Bytes(bytes.begin() + 39, bytes.begin() + 43), (Bytes{0x28, 0xB5, 0x2F, 0xFD}));

  // `read_header` returns either the header or an error. `error_text` gives that error's message,
  // or empty for a header.
  const auto header = st::read_header(bytes);
  ASSERT_TRUE(std::holds_alternative<st::StateHeader>(header)) << error_text(header);
  const st::StateHeader& h = std::get<st::StateHeader>(header);
  EXPECT_EQ(h.label, "0.1.0");
  EXPECT_EQ(h.tick, 300.0);
  EXPECT_EQ(h.body_len, 1u);
  EXPECT_EQ(h.format, 1u);
  EXPECT_EQ(h.version, 17u);
  // 39 is the 34 fixed bytes plus the 5-byte label "0.1.0". The label's length sits at offset 32,
  // as the cut-label case below relies on.
  EXPECT_EQ(h.size, 39u);
}

TEST(StateContainer, ReadHeaderChecksInOrder) {
  const Bytes good = container({0x80});
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;  // "" when the header reads
  };
  // Offset 8 holds the format and offset 12 the state version, both as 32-bit values.
  Bytes other = good;
  other[0] = 'X';
  Bytes newer = good;
  put<std::uint32_t>(newer, 8, 2);
  Bytes old = good;
  put<std::uint32_t>(old, 8, 0);
  Bytes other_version = good;
  put<std::uint32_t>(other_version, 12, 9999);
  // The first 34 bytes are the fixed header. The label length is raised to 10 with only 5 label
  // bytes following, so the label runs past the end.
  Bytes short_label(good.begin(), good.begin() + 34);
  put<std::uint16_t>(short_label, 32, 10);
  short_label.insert(short_label.end(), {'a', 'b', 'c', 'd', 'e'});
  // Seven bytes are too short for the magic, so they read as no save at all. Thirty-three bytes
  // have the magic but not the whole fixed header, so they are cut short.
  const Case cases[] = {
      {"seven bytes", Bytes(good.begin(), good.begin() + 7), "not a saved game"},
      {"other bytes", other, "not a saved game"},
      {"33 bytes", Bytes(good.begin(), good.begin() + 33), "the saved game is cut short"},
      {"label cut", short_label, "the saved game is cut short"},
      {"format 2", newer, "saved by a newer version of the game (format 2)"},
      {"format 0", old, ""},
      {"other version", other_version, "the saved game is damaged: state version 9999, this build reads 17"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_text(st::read_header(c.bytes)), c.error) << c.name;
}

TEST(StateContainer, LabelWithInvalidUtf8ReadsWithReplacements) {
  Bytes bytes = container({0x80});
  // The label starts at offset 34, so byte 35 is its second character. Invalid UTF-8 is replaced
  // with U+FFFD rather than refused.
  bytes[35] = 0xFF;  // "0\xFF1.0"
  const auto header = st::read_header(bytes);
  ASSERT_TRUE(std::holds_alternative<st::StateHeader>(header));
  EXPECT_EQ(std::get<st::StateHeader>(header).label,
            "0\xEF\xBF\xBD"
            "1.0");
}

TEST(StateContainer, DamagedFramesAndLengths) {
  const Bytes body = body_of(state_fixture::make(state_fixture::settings()));
  const Bytes good = container(body);
  Bytes bad_sum = good;
  bad_sum.back() ^= 0x55;  // the content checksum closes the frame
  Bytes at_bound = good;
  // 2^34 is the largest length the format allows but is over the 1 GiB cap. One more is refused by
  // the format's own bound first, with a different text.
  put<std::uint64_t>(at_bound, 24, std::uint64_t{1} << 34);
  Bytes past_bound = good;
  put<std::uint64_t>(past_bound, 24, (std::uint64_t{1} << 34) + 1);
  Bytes longer = good;
  // A declared length one short makes the frame inflate past it. One over makes the frame end
  // first. Both give the cut-short text.
  put<std::uint64_t>(longer, 24, body.size() - 1);
  Bytes shorter = good;
  put<std::uint64_t>(shorter, 24, body.size() + 1);
  const std::string damaged = "the saved game is damaged: ";
  const std::string cut = "the saved game is cut short";
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  const Case cases[] = {
      {"checksum", bad_sum, damaged + ZSTD_getErrorString(ZSTD_error_checksum_wrong)},
      // Passes the bound of the format, not the bound of a plausible save.
      {"length 2^34", at_bound, damaged + "implausible length (over 1 GiB)"},
      {"length 2^34 + 1", past_bound, damaged + "impossible length"},
      {"frame longer than the length", longer, cut},
      {"frame shorter than the length", shorter, cut},
      {"frame cut off", Bytes(good.begin(), good.end() - 20), cut},
      {"no frame", Bytes(good.begin(), good.begin() + 39), cut},
      {"garbage frame",
       [&] {
         // The header is kept, and 64 bytes of 0xAB stand where the frame should be. Without the
         // zstd magic, the frame type is unknown.
         Bytes b(good.begin(), good.begin() + 39);
         b.insert(b.end(), 64, 0xAB);
         return b;
       }(),
       damaged + ZSTD_getErrorString(ZSTD_error_prefix_unknown)},
  };
  for (const Case& c : cases) EXPECT_EQ(error_text(st::restore(c.bytes)), c.error) << c.name;
  // The unaltered container restores, so the refusals above come from each change alone.
  EXPECT_EQ(error_text(st::restore(good)), "");
}

// Single flipped bits in the header's version and tick: the save is refused,
// not loaded as another version or at another tick.
TEST(StateContainer, HeaderThatDisagreesWithTheBodyIsDamaged) {
  auto match = state_fixture::make(state_fixture::settings());
  match.game.tick = 300;
  // The tick is set before capture, so the header's tick and the game's tick agree at 300.
  const Bytes good = st::capture(match).pack_level(3);
  ASSERT_EQ(error_text(st::restore(good)), "");
  const std::string damaged = "the saved game is damaged: ";
  const std::string tick = damaged + "the header's tick differs from the game's";
  struct Flip {
    std::size_t byte;
    std::uint8_t mask;
    std::string error;
  };
  // Bytes 12 to 15 are the version in little-endian order. 17 ^ 1 is 16, bit 8 adds 256 to give
  // 273, and bit 31 adds 2147483648. Bytes 16 to 23 are the tick, and even the smallest mantissa
  // change is refused, so the header's tick is compared exactly with the game's.
  const Flip flips[] = {
      {12, 0x01, damaged + "state version 16, this build reads 17"},
      {13, 0x01, damaged + "state version 273, this build reads 17"},
      {15, 0x80, damaged + "state version 2147483665, this build reads 17"},
      {16, 0x01, tick},  // the lowest bit of the mantissa
      {20, 0x10, tick},
      {23, 0x80, tick},  // the sign: -300
      {23, 0x40, tick},  // the exponent
  };
  for (const Flip& f : flips) {
    Bytes bytes = good;
    bytes.at(f.byte) ^= f.mask;
    EXPECT_EQ(error_text(st::restore(bytes)), f.error) << "byte " << f.byte << " mask " << int{f.mask};
  }
}

TEST(StateContainer, BodyWithoutGameIsUnreadableAndOnlyGameTakesDefaults) {
  const auto match = state_fixture::make(state_fixture::settings());
  const Bytes body = body_of(match);
  const Bytes game = value_of(body, "game");

  // Other top-level fields are present, but without `game` the body is still refused.
  const Bytes no_game = body_map({{"ais", {0x90}}, {"snapshot_every", {0xCB, 0x40, 0, 0, 0, 0, 0, 0, 0}}});
  EXPECT_EQ(error_text(st::decode(no_game)), "the saved game could not be read: missing field `game`");

  // Only `game` is given. Every other field of the match takes its default.
  auto restored = st::decode(body_map({{"game", game}}));
  ASSERT_TRUE(std::holds_alternative<core::match_::match::Match>(restored)) << error_text(restored);
  const auto& m = std::get<core::match_::match::Match>(restored);
  EXPECT_TRUE(m.ai->ais.ais.empty());
  EXPECT_TRUE(m.ai->ais.ai_born.empty());
  EXPECT_EQ(m.snapshot_every, 1.0);
  EXPECT_FALSE(m.scenario_camera.has_value());
  EXPECT_TRUE(m.views.empty());
  EXPECT_EQ(m.game.hooks.size(), 1u);  // the computer players' turn
  // The game re-encodes to exactly the bytes it was read from.
  EXPECT_EQ(value_of(body_of(m), "game"), game);
}

TEST(StateContainer, DeferredBlobIsSplicedInAsBin32) {
  st::RawState raw;
  raw.label = "0.1.0";
  raw.body.resize(5000);
  for (std::size_t i = 0; i < raw.body.size(); ++i) raw.body[i] = static_cast<std::uint8_t>(i * 7);
  // C4 00 is an empty bin8 placeholder at the blob's offset. Packing replaces those two bytes with
  // a bin32 header and the blob.
  raw.body[1000] = 0xC4;
  raw.body[1001] = 0x00;
  Bytes blob(70000);
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<std::uint8_t>(i % 251);
  raw.blobs.emplace_back(1000, blob);
  // Each blob adds 3 bytes to the body length: the 2-byte placeholder gives way to a 5-byte
  // header. So 5000 - 2 + 5 + 70000 = 75003.
  raw.body_len = 5000 + 70003;

  const Bytes bytes = raw.pack_level(3);
  Bytes want(raw.body.begin(), raw.body.begin() + 1000);
  // 0xC6 marks bin32, followed by 70000 as a big-endian length: 0x00011170.
  want.insert(want.end(), {0xC6, 0x00, 0x01, 0x11, 0x70});
  want.insert(want.end(), blob.begin(), blob.end());
  want.insert(want.end(), raw.body.begin() + 1002, raw.body.end());
  ASSERT_EQ(want.size(), 75003u);
  // The 16 spare bytes let a slightly longer output show up as a mismatch rather than a
  // decompression error.
  Bytes out(want.size() + 16);
  // The frame begins right after the 39-byte header, since the label is 5 bytes.
  const std::size_t n = ZSTD_decompress(out.data(), out.size(), bytes.data() + 39, bytes.size() - 39);
  ASSERT_FALSE(ZSTD_isError(n)) << ZSTD_getErrorName(n);
  out.resize(n);
  EXPECT_EQ(out, want);
}

TEST(StateContainer, CaptureDefersLargeBlobsAndCountsThemInTheLength) {
  auto s = state_fixture::settings();
  s.map_size = data::map::terrain::MapSize::small;
  const auto match = state_fixture::make(s);
  const st::RawState raw = st::capture(match);
  // A small map's heights (161 x 161 floats) are over the inline limit.
  ASSERT_FALSE(raw.blobs.empty());
  // The final length is the body plus, for each blob, its size and the 3 bytes its header adds
  // over the placeholder.
  std::uint64_t len = raw.body.size();
  std::size_t last = 0;
  for (const auto& [offset, bytes] : raw.blobs) {
    // Placeholders come in order, each starting at or after the end of the one before.
    EXPECT_GE(offset, last);
    EXPECT_EQ(raw.body.at(offset), 0xC4);
    EXPECT_EQ(raw.body.at(offset + 1), 0x00);
    // Every deferred blob is too large for bin16's 65535-byte limit.
    EXPECT_GT(bytes.size(), 65535u);
    len += bytes.size() + 3;
    last = offset + 2;
  }
  EXPECT_EQ(raw.body_len, len);
  EXPECT_EQ(raw.tick, match.game.tick);
  EXPECT_EQ(raw.label, "0.1.0");
  // Splicing the blobs in gives exactly the length the header declares.
  EXPECT_EQ(state_fixture::final_body(raw).size(), raw.body_len);
}

TEST(StateContainer, RestoreThenCaptureGivesTheSameBody) {
  auto match = state_fixture::make(state_fixture::settings(3));
  // Forty steps move the state away from the start before the round trip.
  for (int t = 0; t < 40; ++t) match.game.step();
  const Bytes body = body_of(match);
  auto restored = st::restore(st::capture(match).pack_level(3));
  ASSERT_TRUE(std::holds_alternative<core::match_::match::Match>(restored)) << error_text(restored);
  EXPECT_EQ(body_of(std::get<core::match_::match::Match>(restored)), body);
}

TEST(StateContainer, CaptureIntoOldBuffersEqualsAFreshCapture) {
  // One buffer set carried through matches that grow and shrink: larger and
  // smaller maps (every grid longer or shorter than its buffer), more and
  // fewer seats (fog grids), a map whose grids are all inline, a match that
  // has run on (longer lists).
  using data::map::terrain::MapSize;
  struct Case {
    MapSize size;
    std::size_t seats;
    int ticks;
  };
  const Case cases[] = {{MapSize::small, 2, 0}, {MapSize::medium, 3, 0}, {MapSize::small, 4, 0},
                        {MapSize::tiny, 2, 0},  {MapSize::small, 3, 30}, {MapSize::small, 2, 0}};
  std::vector<core::match_::match::Match> matches;
  for (const Case& c : cases) {
    auto s = state_fixture::settings(c.seats);
    s.map_size = c.size;
    matches.push_back(state_fixture::make(s));
    for (int t = 0; t < c.ticks; ++t) matches.back().game.step();
  }

  // One buffer set is captured into for every match in turn. Each result must equal a fresh
  // capture, field by field, whatever the buffer held before.
  st::RawState reused;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    st::capture_into(matches[i], reused);
    const st::RawState fresh = st::capture(matches[i]);
    EXPECT_EQ(reused.body, fresh.body) << "match " << i;
    EXPECT_EQ(reused.blobs, fresh.blobs) << "match " << i;
    EXPECT_EQ(reused.body_len, fresh.body_len) << "match " << i;
    EXPECT_EQ(reused.tick, fresh.tick) << "match " << i;
    EXPECT_EQ(reused.label, fresh.label) << "match " << i;
  }
  // Captured again, the match's grids go into the storage they had.
  std::vector<const std::uint8_t*> had;
  // The addresses of the blob storage from the last capture.
  for (const auto& blob : reused.blobs) had.push_back(blob.second.data());
  ASSERT_FALSE(had.empty());
  // Capturing the same match again must put each blob into one of those old buffers, not into new
  // storage.
  st::capture_into(matches.back(), reused);
  ASSERT_EQ(reused.blobs.size(), had.size());
  for (const auto& blob : reused.blobs) {
    EXPECT_NE(std::find(had.begin(), had.end(), blob.second.data()), had.end());
  }
}

}  // namespace

}  // namespace state_container_test
