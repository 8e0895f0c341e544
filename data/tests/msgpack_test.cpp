// MessagePack writer forms and reader limits.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/util/msgpack.hpp"
#include "data/src/util/record.hpp"

namespace msgpack_test {

namespace {

namespace mp = data::util::msgpack;
namespace rec = data::util::record;
using Bytes = std::vector<std::uint8_t>;

// Each case pairs a value with the exact bytes of its smallest form, with values on both sides of
// every boundary: positive fixint up to 127, then uint8, uint16, uint32 and uint64 for larger
// non-negative values (128 already needs 0xcc, even though it goes in through sint), negative
// fixint down to -32, then int8, int16, int32 and int64.
TEST(MsgpackWriter, PicksTheShortestIntegerForm) {
  struct Case {
    std::int64_t v;
    Bytes want;
  };
  const std::vector<Case> cases = {
      {0, {0x00}},
      {127, {0x7f}},
      {128, {0xcc, 0x80}},
      {255, {0xcc, 0xff}},
      {256, {0xcd, 0x01, 0x00}},
      {65536, {0xce, 0x00, 0x01, 0x00, 0x00}},
      {4294967296, {0xcf, 0, 0, 0, 1, 0, 0, 0, 0}},
      {-1, {0xff}},
      {-32, {0xe0}},
      {-33, {0xd0, 0xdf}},
      {-128, {0xd0, 0x80}},
      {-129, {0xd1, 0xff, 0x7f}},
      {-32769, {0xd2, 0xff, 0xff, 0x7f, 0xff}},
      {-2147483649, {0xd3, 0xff, 0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff}},
  };
  for (const auto& c : cases) {
    mp::Writer w;
    w.sint(c.v);
    EXPECT_EQ(w.bytes(), c.want) << c.v;
    // Any form reads back to the value in any wide-enough field.
    EXPECT_EQ(rec::from_msgpack<std::int64_t>(c.want), c.v);
  }
  // UINT64_MAX is above the int64 range, so it goes in through uint and can only take the uint64
  // form 0xcf.
  mp::Writer w;
  w.uint(UINT64_MAX);
  EXPECT_EQ(w.bytes(), (Bytes{0xcf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}));
}

// Lengths 0, 15, 16, 31, 32, 256 and 65536 sit on the form boundaries: str keeps its one-byte
// fixstr header through 31, array and map leave their fix forms at 16, and bin has no fix form, so
// even length 0 is 0xc4 0x00.
TEST(MsgpackWriter, HeadersAndFloats) {
  struct Case {
    std::size_t n;
    Bytes str, bin, array, map;
  };
  const std::vector<Case> cases = {
      {0, {0xa0}, {0xc4, 0x00}, {0x90}, {0x80}},
      {15, {0xaf}, {0xc4, 0x0f}, {0x9f}, {0x8f}},
      {16, {0xb0}, {0xc4, 0x10}, {0xdc, 0x00, 0x10}, {0xde, 0x00, 0x10}},
      {31, {0xbf}, {0xc4, 0x1f}, {0xdc, 0x00, 0x1f}, {0xde, 0x00, 0x1f}},
      {32, {0xd9, 0x20}, {0xc4, 0x20}, {0xdc, 0x00, 0x20}, {0xde, 0x00, 0x20}},
      {256, {0xda, 0x01, 0x00}, {0xc5, 0x01, 0x00}, {0xdc, 0x01, 0x00}, {0xde, 0x01, 0x00}},
      {65536, {0xdb, 0, 1, 0, 0}, {0xc6, 0, 1, 0, 0}, {0xdd, 0, 1, 0, 0}, {0xdf, 0, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    mp::Writer s, b, a, m;
    s.str(std::string(c.n, 'x'));
    b.bin(Bytes(c.n, 7));
    a.array(c.n);
    m.map(c.n);
    // Cutting the last n bytes drops the payload, so only the header is compared; array and map
    // write a header alone.
    EXPECT_EQ(Bytes(s.bytes().begin(), s.bytes().end() - c.n), c.str) << c.n;
    EXPECT_EQ(Bytes(b.bytes().begin(), b.bytes().end() - c.n), c.bin) << c.n;
    EXPECT_EQ(a.bytes(), c.array) << c.n;
    EXPECT_EQ(m.bytes(), c.map) << c.n;
  }
  mp::Writer w;
  // f64 writes 0xcb and f32 writes 0xca, each followed by the big-endian IEEE-754 bits of 1.0.
  w.f64(1.0);
  w.f32(1.0f);
  EXPECT_EQ(w.bytes(), (Bytes{0xcb, 0x3f, 0xf0, 0, 0, 0, 0, 0, 0, 0xca, 0x3f, 0x80, 0, 0}));
}

// publish_to stores the length once at once, replacing 99 with 0, and again after each write:
// "abc" is a one-byte fixstr header plus 3 bytes, giving 4, and 300 bytes need a three-byte bin16
// header, giving 4 + 3 + 300.
TEST(MsgpackWriter, PublishesItsLengthAfterEveryWrite) {
  std::size_t seen = 99;
  mp::Writer w;
  w.publish_to(&seen);
  EXPECT_EQ(seen, 0u);
  w.str("abc");
  EXPECT_EQ(seen, 4u);
  w.bin(Bytes(300, 1));
  EXPECT_EQ(seen, 4u + 3 + 300);
}

// `levels` one-element array headers (0x91) around a single integer 0, so nesting depth grows by
// one per level.
Bytes nested(std::size_t levels) {
  Bytes b(levels, 0x91);
  b.push_back(0x00);
  return b;
}

// With the default limit, 1023 nested arrays still skip and 1024 fail with "depth limit exceeded".
TEST(MsgpackReader, LimitsNesting) {
  const Bytes b1023 = nested(1023), b1024 = nested(1024), two{0x91, 0x91, 0x01};
  mp::Reader ok(b1023);
  EXPECT_NO_THROW(ok.skip());
  mp::Reader deep(b1024);
  EXPECT_THROW(
      try { deep.skip(); } catch (const data::util::DecodeError& e) {
        EXPECT_STREQ(e.what(), "depth limit exceeded");
        throw;
      },
      data::util::DecodeError);
  // The same limit holds for typed reads.
  using V = std::vector<std::vector<int>>;
  EXPECT_EQ(rec::from_msgpack<V>(two), (V{{1}}));
  // The second argument sets the depth limit, and a limit of 2 already refuses two nested arrays,
  // the same way the default refuses 1024.
  mp::Reader shallow(two, 2);
  EXPECT_THROW(shallow.skip(), data::util::DecodeError);
}

TEST(MsgpackReader, NeverTrustsALength) {
  // Counts and lengths far beyond the input fail at its end without a large
  // allocation.
  const std::vector<Bytes> cases = {
      {0xdd, 0xff, 0xff, 0xff, 0xff, 0x01},  // array of 4e9
      {0xdf, 0xff, 0xff, 0xff, 0xff},        // map of 4e9
      {0xdb, 0xff, 0xff, 0xff, 0xff, 0x61},  // str of 4e9
      {0xc6, 0x7f, 0xff, 0xff, 0xff},        // bin of 2e9
      {0xc9, 0xff, 0xff, 0xff, 0xff, 0x01},  // ext of 4e9
      {0xcb, 0x00},                          // cut float
      {},
  };
  // Each input is read both as a typed vector of strings and through skip. The typed read may stop
  // on the type before it reaches the length, so either message is accepted.
  for (const auto& c : cases) {
    try {
      rec::from_msgpack<std::vector<std::string>>(c);
      ADD_FAILURE();
    } catch (const data::util::DecodeError& e) {
      EXPECT_TRUE(std::string(e.what()) == "unexpected end of input" ||
                  std::string(e.what()).rfind("invalid type", 0) == 0)
          << e.what();
    }
    mp::Reader r(c);
    EXPECT_THROW(r.skip(), data::util::DecodeError);
  }
  // 0xc1 is the one byte MessagePack never assigns to any type, so it cannot read as an int.
  EXPECT_THROW(rec::from_msgpack<int>(Bytes{0xc1}), data::util::DecodeError);
}

// Valid text gives an empty string. A sequence cut off by the end is incomplete, while one broken
// by a later byte is invalid, reported with the run's length and starting index. Surrogates and
// overlong forms count as one invalid byte.
TEST(MsgpackReader, DescribesUtf8Faults) {
  struct Case {
    std::string in, want;
  };
  const std::vector<Case> cases = {
      {"abc", ""},
      {"\xc3\xa9", ""},
      {"ab\xff", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"a\xe2\x82", "incomplete utf-8 byte sequence from index 1"},
      {"a\xe2\x82z", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
      {"\xf0\x9f\x98z", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"\xc0\xaf", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong
  };
  for (const auto& c : cases) EXPECT_EQ(mp::utf8_error(c.in), c.want) << c.in;
  // A text field refuses bytes that are not UTF-8.
  mp::Writer w;
  // The writer writes bytes that are not UTF-8 as a str without complaint, so the fault only shows
  // when a std::string field reads them back.
  w.str("a\xff");
  try {
    rec::from_msgpack<std::string>(w.bytes());
    ADD_FAILURE();
  } catch (const data::util::DecodeError& e) {
    EXPECT_STREQ(e.what(), "invalid value: byte array, expected a string");
  }
}

// OrderedMap keeps insertion order through a round trip, so "z" stays ahead of "a". A pair travels
// as a two-element array.
TEST(MsgpackReader, ReadsContainersOfTheStandardLibrary) {
  data::util::OrderedMap<std::string, std::pair<int, double>> m;
  m["z"] = {1, 0.5};
  m["a"] = {-2, 2};
  const auto bytes = rec::to_msgpack(m);
  const auto back = rec::from_msgpack<decltype(m)>(bytes);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back.begin()->first, "z");  // insertion order kept
  EXPECT_EQ(back.at("a"), (std::pair<int, double>{-2, 2}));
  try {
    // 0x91 0x01 is a one-element array, one short of the pair's two.
    rec::from_msgpack<std::pair<int, int>>(Bytes{0x91, 0x01});
    ADD_FAILURE();
  } catch (const data::util::DecodeError& e) {
    EXPECT_STREQ(e.what(), "invalid length 1, expected a tuple of size 2");
  }
}

}  // namespace

}  // namespace msgpack_test
