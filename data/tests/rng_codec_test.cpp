// Saved form of the generator: exact bytes and every refusal.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/tests/msgpack_bytes.hpp"

#include "data/src/util/record.hpp"
#include "data/src/util/rng_codec.hpp"

namespace rng_codec_test {

namespace {

namespace rec = data::util::record;
namespace mp = data::util::msgpack;
using data::util::rng::Rng;
using testing_bytes::Bytes;

// Each case gives a state and its exact bytes in both forms. The named form is a one-entry map
// keyed "s", and the positional form is a one-element array. The state takes the smallest msgpack
// integer that holds it: fixint up to 127, then uint8, uint16 and uint32. Seed 0 is stored as
// 2654435769 (0x9e3779b9), because the constructor replaces a zero seed.
TEST(RngCodec, WritesShortestStateInMapAndArrayForms) {
  struct Case {
    std::uint32_t state;
    Bytes map, array;
  };
  const std::vector<Case> cases = {
      {5, {0x81, 0xa1, 0x73, 0x05}, {0x91, 0x05}},
      {127, {0x81, 0xa1, 0x73, 0x7f}, {0x91, 0x7f}},
      {200, {0x81, 0xa1, 0x73, 0xcc, 0xc8}, {0x91, 0xcc, 0xc8}},
      {65535, {0x81, 0xa1, 0x73, 0xcd, 0xff, 0xff}, {0x91, 0xcd, 0xff, 0xff}},
      {0, {0x81, 0xa1, 0x73, 0xce, 0x9e, 0x37, 0x79, 0xb9}, {0x91, 0xce, 0x9e, 0x37, 0x79, 0xb9}},
  };
  // Each form must be written exactly as listed and read back to an equal generator, so the reader
  // accepts both the map and the array form.
  for (const auto& c : cases) {
    Rng g(c.state);
    EXPECT_EQ(rec::to_msgpack(g), c.map) << c.state;
    EXPECT_EQ(rec::to_msgpack(g, false), c.array) << c.state;
    EXPECT_EQ(rec::from_msgpack<Rng>(c.map), g);
    EXPECT_EQ(rec::from_msgpack<Rng>(c.array), g);
  }
}

// The saved form keeps the current state, not the seed, so the copy continues from the second draw
// onward.
TEST(RngCodec, RestoresTheSequenceOfDraws) {
  Rng g(42);
  g.next();
  Rng back = rec::from_msgpack<Rng>(rec::to_msgpack(g));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(back.next(), g.next());
}

using testing_bytes::build;

// Readable inputs must give state 9. Every other input must throw DecodeError with exactly the
// message listed.
TEST(RngCodec, ReadsAndRefuses) {
  struct Case {
    const char* what;
    Bytes in;
    std::string error;  // empty: reads state 9
  };
  const std::vector<Case> cases = {
      {"extra text key", build([](mp::Writer& w) {
         // An unknown text key is skipped together with its value, here an empty array.
         w.map(2);
         w.str("t");
         w.array(0);
         w.str("s");
         w.uint(9);
       }),
       ""},
      {"index key, extra index key", build([](mp::Writer& w) {
         // Integer keys are read as field positions. Key 0 names s, and key 1, past the last
         // field, is skipped along with its nil value.
         w.map(2);
         w.uint(0);
         w.uint(9);
         w.uint(1);
         w.nil();
       }),
       ""},
      {"state in a wide form", build([](mp::Writer& w) {
         // 0xcf is the msgpack uint64 marker; a value that fits in 32 bits is accepted even in
         // that wider encoding.
         w.map(1);
         w.str("s");
         w.raw(Bytes{0xcf, 0, 0, 0, 0, 0, 0, 0, 9});
       }),
       ""},
      {"without s", build([](mp::Writer& w) {
         w.map(1);
         // Key matching is case-sensitive, so "S" is skipped as unknown and s is then reported
         // missing.
         w.str("S");
         w.uint(9);
       }),
       "missing field `s`"},
      {"s twice", build([](mp::Writer& w) {
         w.map(2);
         w.str("s");
         w.uint(9);
         // Key 0 and key "s" name the same field, so having both counts as a duplicate.
         w.uint(0);
         w.uint(9);
       }),
       "duplicate field `s`"},
      {"negative key", build([](mp::Writer& w) {
         w.map(1);
         // A negative integer is not a field position and is refused by type, like the float,
         // boolean, array and map keys below.
         w.sint(-1);
         w.uint(9);
       }),
       "invalid type: integer `-1`, expected field identifier"},
      {"float key", build([](mp::Writer& w) {
         w.map(1);
         w.f64(0);
         w.uint(9);
       }),
       "invalid type: floating point `0.0`, expected field identifier"},
      {"flag key", build([](mp::Writer& w) {
         w.map(1);
         w.boolean(true);
         w.uint(9);
       }),
       "invalid type: boolean `true`, expected field identifier"},
      {"array key", build([](mp::Writer& w) {
         w.map(1);
         w.array(0);
         w.uint(9);
       }),
       "invalid type: sequence, expected field identifier"},
      {"map key", build([](mp::Writer& w) {
         w.map(1);
         w.map(0);
         w.uint(9);
       }),
       "invalid type: map, expected field identifier"},
      {"empty array", build([](mp::Writer& w) { w.array(0); }),
       "invalid length 0, expected struct Rng with 1 element"},
      {"long array", build([](mp::Writer& w) {
         // A short array fails on its length before any element is read. A long one fails with a
         // different message after the single element.
         w.array(2);
         w.uint(9);
         w.uint(9);
       }),
       "array had incorrect length, expected 1"},
      {"state too large", build([](mp::Writer& w) {
         w.map(1);
         w.str("s");
         // 2^32, one past the largest u32, is refused as an invalid value rather than wrapped.
         w.uint(4294967296);
       }),
       "invalid value: integer `4294967296`, expected u32"},
      {"negative state", build([](mp::Writer& w) {
         w.array(1);
         w.sint(-1);
       }),
       "invalid value: integer `-1`, expected u32"},
      {"float state", build([](mp::Writer& w) {
         w.array(1);
         w.f64(9);
       }),
       "invalid type: floating point `9.0`, expected u32"},
      {"text", build([](mp::Writer& w) { w.str("s"); }), "invalid type: string \"s\", expected struct Rng"},
      {"nil", build([](mp::Writer& w) { w.nil(); }), "invalid type: unit value, expected struct Rng"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.error.empty()) {
      // Successful reads are checked only through the state field.
      EXPECT_EQ(rec::from_msgpack<Rng>(c.in).s, 9u);
      continue;
    }
    try {
      rec::from_msgpack<Rng>(c.in);
      // ADD_FAILURE marks an error case that read without throwing. An exception of any other type
      // escapes and fails the test.
      ADD_FAILURE() << "read succeeded";
    } catch (const data::util::DecodeError& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
}

}  // namespace

}  // namespace rng_codec_test
