// The record codec on one small sample record: both forms, every reading
// rule and every error text.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/util/record.hpp"

namespace sample {

namespace rec = data::util::record;

enum class Shape : std::uint8_t { round, square, star };
constexpr auto enum_of(const Shape*) { return rec::names("Shape", {"round", "square", "star"}); }

struct Sample {
  std::uint32_t id = 0;
  std::string name;
  std::optional<double> weight;
  Shape shape = Shape::round;
  std::vector<std::int16_t> marks{7};
  bool operator==(const Sample&) const = default;
};

// The whole declaration: one line per field, as in a field table.
constexpr auto record_of(const Sample*) {
  return rec::fields("Sample",                                         //
                     rec::field("id", &Sample::id),                    // required
                     rec::field("name", &Sample::name),                // required
                     rec::field("weight", &Sample::weight),            // optional: missing is none
                     rec::field("shape", &Sample::shape, rec::dflt),   // missing keeps round
                     rec::field("marks", &Sample::marks, rec::dflt));  // missing keeps {7}
}

}  // namespace sample

namespace {

namespace rec = data::util::record;
namespace mp = data::util::msgpack;
using sample::Sample;
using sample::Shape;

using Bytes = std::vector<std::uint8_t>;

Bytes build(const std::function<void(mp::Writer&)>& f) {
  mp::Writer w;
  f(w);
  return w.take();
}

std::string hex(const Bytes& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (auto c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

const Sample FULL{5, "ab", 1.5, Shape::star, {-1, 300}};

TEST(Record, WritesMapAndArrayFormsByteForByte) {
  // 85 = map of 5; keys as fixstr; 1.5 as float 64; enum as its name.
  EXPECT_EQ(hex(rec::to_msgpack(FULL)),
            "85"
            "a26964"
            "05"
            "a46e616d65"
            "a26162"
            "a6776569676874"
            "cb3ff8000000000000"
            "a57368617065"
            "a473746172"
            "a56d61726b73"
            "92"
            "ff"
            "cd012c");
  EXPECT_EQ(hex(rec::to_msgpack(FULL, false)),
            "9505a26162cb3ff8000000000000a473746172"
            "92ffcd012c");
  Sample none{1, "", std::nullopt, Shape::round, {}};
  EXPECT_EQ(hex(rec::to_msgpack(none, false)), "9501a0c0a5726f756e6490");
}

struct MpCase {
  const char* what;
  Bytes in;
  std::string error;  // empty: reads to `want`
  Sample want{};
};

TEST(Record, ReadsMessagePackByEveryRule) {
  auto base = [](mp::Writer& w) {
    w.str("id");
    w.uint(5);
    w.str("name");
    w.str("ab");
  };
  const Sample min{5, "ab", std::nullopt, Shape::round, {7}};
  const std::vector<MpCase> cases = {
      {"map, keys shuffled", build([](mp::Writer& w) {
         w.map(5);
         w.str("marks");
         w.array(2);
         w.sint(-1);
         w.uint(300);
         w.str("shape");
         w.str("star");
         w.str("weight");
         w.f64(1.5);
         w.str("name");
         w.str("ab");
         w.str("id");
         w.uint(5);
       }),
       "", FULL},
      {"integer keys",
       build([](mp::Writer& w) {
         w.map(4);
         w.uint(1);
         w.str("ab");
         w.uint(0);
         w.uint(5);
         w.uint(3);
         w.uint(2);
         w.uint(2);
         w.f32(1.5f);
       }),
       "",
       {5, "ab", 1.5, Shape::star, {7}}},
      {"byte-string keys", build([](mp::Writer& w) {
         w.map(2);
         w.bin(mp::Bytes(reinterpret_cast<const std::uint8_t*>("name"), 4));
         w.str("ab");
         w.bin(mp::Bytes(reinterpret_cast<const std::uint8_t*>("id"), 2));
         w.uint(5);
       }),
       "", min},
      {"unknown keys skipped with their values", build([&](mp::Writer& w) {
         w.map(5);
         base(w);
         w.str("Name");
         w.map(1);
         w.str("x");
         w.array(2);
         w.nil();
         w.str("deep");
         w.uint(9);
         w.bin({});
         w.bin(mp::Bytes(reinterpret_cast<const std::uint8_t*>("\xff"), 1));
         w.f64(2);
       }),
       "", min},
      {"nil optional", build([&](mp::Writer& w) {
         w.map(3);
         base(w);
         w.str("weight");
         w.nil();
       }),
       "", min},
      {"integer into f64",
       build([&](mp::Writer& w) {
         w.map(3);
         base(w);
         w.str("weight");
         w.sint(-3);
       }),
       "",
       {5, "ab", -3.0, Shape::round, {7}}},
      {"duplicate", build([&](mp::Writer& w) {
         w.map(3);
         base(w);
         w.uint(1);
         w.str("c");
       }),
       "duplicate field `name`"},
      {"duplicate after nil", build([&](mp::Writer& w) {
         w.map(4);
         base(w);
         w.str("weight");
         w.nil();
         w.str("weight");
         w.f64(1);
       }),
       "duplicate field `weight`"},
      {"missing, first in order", build([](mp::Writer& w) {
         w.map(1);
         w.str("weight");
         w.f64(1);
       }),
       "missing field `id`"},
      {"key of another kind", build([](mp::Writer& w) {
         w.map(1);
         w.sint(-1);
         w.uint(1);
       }),
       "invalid type: integer `-1`, expected field identifier"},
      {"nil key", build([](mp::Writer& w) {
         w.map(1);
         w.nil();
         w.uint(1);
       }),
       "invalid type: unit value, expected field identifier"},
      {"full array", build([](mp::Writer& w) {
         w.array(5);
         w.uint(5);
         w.str("ab");
         w.f64(1.5);
         w.uint(2);
         w.array(2);
         w.sint(-1);
         w.uint(300);
       }),
       "", FULL},
      {"short array, defaults after", build([](mp::Writer& w) {
         w.array(3);
         w.uint(5);
         w.str("ab");
         w.nil();
       }),
       "", min},
      {"short array", build([](mp::Writer& w) {
         w.array(2);
         w.uint(5);
         w.str("ab");
       }),
       "invalid length 2, expected struct Sample with 5 elements"},
      {"long array", build([](mp::Writer& w) {
         w.array(6);
         w.uint(5);
         w.str("ab");
         w.nil();
         w.uint(0);
         w.array(0);
         w.nil();
       }),
       "array had incorrect length, expected 5"},
      {"not a record", build([](mp::Writer& w) { w.str("x"); }),
       "invalid type: string \"x\", expected struct Sample"},
      {"integer out of range", build([](mp::Writer& w) {
         w.array(2);
         w.sint(-2);
         w.str("ab");
       }),
       "invalid value: integer `-2`, expected u32"},
      {"float into integer", build([](mp::Writer& w) {
         w.array(2);
         w.f64(2.5);
         w.str("ab");
       }),
       "invalid type: floating point `2.5`, expected u32"},
      {"element out of range", build([](mp::Writer& w) {
         w.array(5);
         w.uint(5);
         w.str("ab");
         w.nil();
         w.uint(0);
         w.array(1);
         w.uint(40000);
       }),
       "invalid value: integer `40000`, expected i16"},
      {"enum by index",
       build([&](mp::Writer& w) {
         w.map(3);
         base(w);
         w.str("shape");
         w.uint(1);
       }),
       "",
       {5, "ab", std::nullopt, Shape::square, {7}}},
      {"enum by bytes",
       build([&](mp::Writer& w) {
         w.map(3);
         base(w);
         w.str("shape");
         w.bin(mp::Bytes(reinterpret_cast<const std::uint8_t*>("star"), 4));
       }),
       "",
       {5, "ab", std::nullopt, Shape::star, {7}}},
      {"enum as one-entry map",
       build([&](mp::Writer& w) {
         w.map(3);
         base(w);
         w.str("shape");
         w.map(1);
         w.str("square");
         w.nil();
       }),
       "",
       {5, "ab", std::nullopt, Shape::square, {7}}},
      {"enum bad index", build([&](mp::Writer& w) {
         w.map(3);
         base(w);
         w.str("shape");
         w.uint(3);
       }),
       "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {"enum unknown name", build([&](mp::Writer& w) {
         w.map(3);
         base(w);
         w.str("shape");
         w.str("Star");
       }),
       "unknown variant `Star`, expected one of `round`, `square`, `star`"},
      {"enum unknown bytes, replaced", build([&](mp::Writer& w) {
         w.map(3);
         base(w);
         w.str("shape");
         w.bin(mp::Bytes(reinterpret_cast<const std::uint8_t*>("s\xfft"), 3));
       }),
       "unknown variant `s\xEF\xBF\xBDt`, expected one of `round`, `square`, `star`"},
      {"enum signed index", build([&](mp::Writer& w) {
         w.map(3);
         base(w);
         w.str("shape");
         w.raw(Bytes{0xd0, 0x01});
       }),
       "invalid type: integer `1`, expected variant identifier"},
      {"enum map of two", build([&](mp::Writer& w) {
         w.map(3);
         base(w);
         w.str("shape");
         w.map(2);
         w.str("star");
         w.nil();
         w.str("round");
         w.nil();
       }),
       "array had incorrect length, expected 2"},
      {"truncated", Bytes{0x85, 0xa2, 0x69}, "unexpected end of input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.error.empty()) {
      EXPECT_EQ(rec::from_msgpack<Sample>(c.in), c.want);
    } else {
      try {
        rec::from_msgpack<Sample>(c.in);
        ADD_FAILURE() << "read succeeded";
      } catch (const data::util::DecodeError& e) {
        EXPECT_EQ(e.what(), c.error);
      }
    }
  }
}

}  // namespace
