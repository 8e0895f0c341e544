// The record codec on one small sample record: both forms, every reading
// rule and every error text.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "data/tests/msgpack_bytes.hpp"

#include "data/src/util/record.hpp"

namespace record_test {

namespace sample {

namespace rec = data::util::record;

// Enumerators are read and written by name, and the index form reads their position in this list,
// so 1 is square.
enum class Shape : std::uint8_t { round, square, star };
constexpr auto enum_of(const Shape*) { return rec::names("Shape", {"round", "square", "star"}); }

struct Sample {
  std::uint32_t id = 0;
  std::string name;
  std::optional<double> weight;
  Shape shape = Shape::round;
  // Brace initialisation gives one element, 7, not seven zeros, and this is the value kept when
  // the field is missing.
  std::vector<std::int16_t> marks{7};
  bool operator==(const Sample&) const = default;
};

// The whole declaration: one line per field, as in a field table.
constexpr auto record_of(const Sample*) {
  // Field order fixes the positions in the array form and the integer keys accepted in the map
  // form: id 0, name 1, weight 2, shape 3, marks 4.
  return rec::fields("Sample",                                         //
                     rec::field("id", &Sample::id),                    // required
                     rec::field("name", &Sample::name),                // required
                     rec::field("weight", &Sample::weight),            // optional: missing is none
                     rec::field("shape", &Sample::shape, rec::dflt),   // missing keeps round
                     rec::field("marks", &Sample::marks, rec::dflt));  // missing keeps {7}
}

// An empty alternative, written as the bare variant name with no payload.
struct Idle {};
struct Move {
  double x = 0;
  double y = 0;
  bool operator==(const Move&) const = default;
};
constexpr auto record_of(const Move*) {
  return rec::fields("Move", rec::field("x", &Move::x), rec::field("y", &Move::y));
}
using Order = std::variant<Idle, Move, std::uint32_t>;
inline bool operator==(const Idle&, const Idle&) { return true; }
// Names go to the alternatives by index, so the std::uint32_t alternative is written and read as
// Hold.
constexpr auto variant_of(const Order*) { return rec::kinds("Order", {"Idle", "Move", "Hold"}); }

// A wrapper: written and read as its one member, also as a variant's payload.
struct Tag {
  std::string text;
  bool operator==(const Tag&) const = default;
};
// Tag takes the form of its text member alone.
constexpr auto newtype_of(const Tag*) { return rec::newtype(&Tag::text); }
struct Plain {};
inline bool operator==(const Plain&, const Plain&) { return true; }
using Label = std::variant<Plain, Tag>;
constexpr auto variant_of(const Label*) { return rec::kinds("Label", {"Plain", "Tag"}); }

// A defaulted field ahead of a required one.
struct Gap {
  std::optional<std::uint8_t> tag;
  std::uint8_t b = 0;
  bool operator==(const Gap&) const = default;
};
constexpr auto record_of(const Gap*) {
  // tag is defaulted and comes first, b is required and second; the bin tests use this to show
  // which position a short-array error reports.
  return rec::fields("Gap", rec::field("tag", &Gap::tag, rec::dflt), rec::field("b", &Gap::b));
}

}  // namespace sample

namespace {

namespace rec = data::util::record;
namespace mp = data::util::msgpack;
using sample::Sample;
using sample::Shape;

using testing_bytes::Bytes;

using testing_bytes::build;
using testing_bytes::hex;

// Every field differs from its default, so each one shows in both forms.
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
  // Passing false selects the array form: the same values in field order, with no keys.
  EXPECT_EQ(hex(rec::to_msgpack(FULL, false)),
            "9505a26162cb3ff8000000000000a473746172"
            "92ffcd012c");
  // An empty name, absent weight and empty marks show how each empty value is written in the array
  // form.
  Sample none{1, "", std::nullopt, Shape::round, {}};
  EXPECT_EQ(hex(rec::to_msgpack(none, false)), "9501a0c0a5726f756e6490");
}

// One MessagePack input, paired with either the exact error text or the record it must read to.
struct MpCase {
  const char* what;
  Bytes in;
  std::string error;  // empty: reads to `want`
  Sample want{};
};

TEST(Record, ReadsMessagePackByEveryRule) {
  // Writes two key-value pairs, id 5 and name ab, so a map header counts them: map(3) is these two
  // plus one more.
  auto base = [](mp::Writer& w) {
    w.str("id");
    w.uint(5);
    w.str("name");
    w.str("ab");
  };
  // What the two required fields alone read to: no weight, shape round and marks {7}, from the
  // defaults.
  const Sample min{5, "ab", std::nullopt, Shape::round, {7}};
  const std::vector<MpCase> cases = {
      {"map, keys shuffled", build([](mp::Writer& w) {
         // Keys in reverse declaration order still land on their fields.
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
         // Integer keys are field positions. 1 is name, 0 is id, 3 is shape with index 2 read as
         // star, and 2 is weight, where a 32-bit float widens to 1.5. marks keeps its default.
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
         // Keys given as binary strings are matched like text keys.
         w.bin(mp::Bytes(reinterpret_cast<const std::uint8_t*>("name"), 4));
         w.str("ab");
         w.bin(mp::Bytes(reinterpret_cast<const std::uint8_t*>("id"), 2));
         w.uint(5);
       }),
       "", min},
      {"unknown keys skipped with their values", build([&](mp::Writer& w) {
         // Five entries: id and name, then Name (its case differs, so it is unknown) holding a
         // nested map and array, then integer key 9 beyond the fields, then a non-text byte key.
         // All three unknown entries are skipped together with their values.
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
         // A nil for an optional field reads as none.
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
         // An integer is accepted for a double field and converted, -3 to -3.0.
         w.sint(-3);
       }),
       "",
       {5, "ab", -3.0, Shape::round, {7}}},
      {"duplicate", build([&](mp::Writer& w) {
         w.map(3);
         base(w);
         // Integer key 1 is name, which base has already set, so the duplicate is reported under
         // the field's name.
         w.uint(1);
         w.str("c");
       }),
       "duplicate field `name`"},
      {"duplicate after nil", build([&](mp::Writer& w) {
         w.map(4);
         base(w);
         // A nil still marks the field as seen, so a second weight is a duplicate.
         w.str("weight");
         w.nil();
         w.str("weight");
         w.f64(1);
       }),
       "duplicate field `weight`"},
      {"missing, first in order", build([](mp::Writer& w) {
         // With both id and name missing, the first in declaration order is reported.
         w.map(1);
         w.str("weight");
         w.f64(1);
       }),
       "missing field `id`"},
      {"key of another kind", build([](mp::Writer& w) {
         w.map(1);
         // A negative integer key is an error, while a positive key past the fields, such as 9
         // above, is skipped.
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
         // The array form reads shape by index, and 2 gives star.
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
         // Three elements cover id, name and weight; shape and marks are declared with dflt and
         // take their defaults.
         w.array(3);
         w.uint(5);
         w.str("ab");
         w.nil();
       }),
       "", min},
      {"short array", build([](mp::Writer& w) {
         // Two elements stop before weight, which has no default in the array form. The read fails
         // even though the map form treats a missing weight as none.
         w.array(2);
         w.uint(5);
         w.str("ab");
       }),
       "invalid length 2, expected struct Sample with 5 elements"},
      {"long array", build([](mp::Writer& w) {
         // Six elements for five fields fail with a length error worded differently from the short
         // case.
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
         // -2 does not fit the unsigned id field, and the error names the target as u32.
         w.array(2);
         w.sint(-2);
         w.str("ab");
       }),
       "invalid value: integer `-2`, expected u32"},
      {"float into integer", build([](mp::Writer& w) {
         w.array(2);
         // A float is refused for an integer field rather than truncated.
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
         // 40000 exceeds the i16 maximum of 32767, so this element of marks fails.
         w.uint(40000);
       }),
       "invalid value: integer `40000`, expected i16"},
      {"enum by index",
       build([&](mp::Writer& w) {
         w.map(3);
         base(w);
         w.str("shape");
         // An unsigned index picks the enumerator by position: 1 is square.
         w.uint(1);
       }),
       "",
       {5, "ab", std::nullopt, Shape::square, {7}}},
      {"enum by bytes",
       build([&](mp::Writer& w) {
         w.map(3);
         base(w);
         w.str("shape");
         // Binary bytes that spell an enumerator read like its text name.
         w.bin(mp::Bytes(reinterpret_cast<const std::uint8_t*>("star"), 4));
       }),
       "",
       {5, "ab", std::nullopt, Shape::star, {7}}},
      {"enum as one-entry map",
       build([&](mp::Writer& w) {
         w.map(3);
         base(w);
         w.str("shape");
         // A one-entry map from an enumerator name to nil also reads as that enumerator.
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
         // 3 is past the last index, 2.
         w.uint(3);
       }),
       "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {"enum unknown name", build([&](mp::Writer& w) {
         w.map(3);
         base(w);
         w.str("shape");
         // Names match case-sensitively, so Star is unknown.
         w.str("Star");
       }),
       "unknown variant `Star`, expected one of `round`, `square`, `star`"},
      {"enum unknown bytes, replaced", build([&](mp::Writer& w) {
         w.map(3);
         base(w);
         w.str("shape");
         // Bytes that are not valid UTF-8 appear in the error with the bad byte replaced.
         w.bin(mp::Bytes(reinterpret_cast<const std::uint8_t*>("s\xfft"), 3));
       }),
       "unknown variant `s\xEF\xBF\xBDt`, expected one of `round`, `square`, `star`"},
      {"enum signed index", build([&](mp::Writer& w) {
         w.map(3);
         base(w);
         w.str("shape");
         // Written raw so that the 1 is in a signed encoding. That encoding is refused as an
         // index, though an unsigned 1 would pick square.
         w.raw(Bytes{0xd0, 0x01});
       }),
       "invalid type: integer `1`, expected variant identifier"},
      {"enum map of two", build([&](mp::Writer& w) {
         w.map(3);
         base(w);
         w.str("shape");
         // A map with two entries is not accepted as an enumerator and fails with a length error.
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
    // An empty error string means the bytes must read to want. Otherwise reading must throw
    // DecodeError with exactly that text.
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

struct JsonCase {
  const char* what;
  const char* in;
  std::string error;  // empty: reads to `want`
  Sample want{};
};

// The same reading rules applied to JSON text; each error ends with the line and column where
// reading stopped.
TEST(Record, ReadsJsonByEveryRule) {
  const Sample min{5, "ab", std::nullopt, Shape::round, {7}};
  const std::vector<JsonCase> cases = {
      {"object, keys shuffled", R"({"marks":[-1,300],"shape":"star","weight":1.5,"name":"ab","id":5})", "",
       FULL},
      {"unknown key skipped", R"({"id":5,"Name":{"x":[1,{"id":2}]},"name":"ab"})", "", min},
      {"null optional", R"({"id":5,"name":"ab","weight":null})", "", min},
      {"integer into f64", R"({"id":5,"name":"ab","weight":2})", "", {5, "ab", 2.0, Shape::round, {7}}},
      {"duplicate", R"({"id":5,"id":5,"name":"ab"})", "duplicate field `id` at line 1 column 12"},
      {"duplicate after null", R"({"weight":null,"weight":1})",
       "duplicate field `weight` at line 1 column 23"},
      {"missing, first in order", "{\"weight\":1,\n\"name\":\"x\"}",
       "missing field `id` at line 2 column 11"},
      {"array", R"([5,"ab",1.5,"star",[-1,300]])", "", FULL},
      {"short array, defaults after", R"([5,"ab",null])", "", min},
      {"short array", R"([5,"ab"])",
       "invalid length 2, expected struct Sample with 5 elements at line 1 column 8"},
      {"long array", R"([5,"ab",null,"round",[],1])", "trailing characters at line 1 column 25"},
      {"not a record", R"("x")", "invalid type: string \"x\", expected struct Sample at line 1 column 3"},
      {"null for text", R"({"id":5,"name":null})",
       "invalid type: null, expected a string at line 1 column 19"},
      {"float into integer", R"({"id":5.0})",
       "invalid type: floating point `5.0`, expected u32 at line 1 column 9"},
      {"integer out of range", R"({"id":-5})",
       "invalid value: integer `-5`, expected u32 at line 1 column 8"},
      {"enum as one-entry object",
       R"({"id":5,"name":"ab","shape":{"square":null}})",
       "",
       {5, "ab", std::nullopt, Shape::square, {7}}},
      {"enum unknown", R"({"shape":"Star"})",
       "unknown variant `Star`, expected one of `round`, `square`, `star` at line 1 column 15"},
      {"enum index refused", R"({"shape":1})",
       "invalid type: integer `1`, expected enum Shape at line 1 column 10"},
      {"enum object of two", R"({"shape":{"star":null,"round":null}})",
       "invalid value: map, expected map with a single key at line 1 column 35"},
      {"malformed", R"({"id":5,)",
       "syntax error while parsing object key - unexpected end of input; expected string "
       "literal at line 1 column 8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.error.empty()) {
      EXPECT_EQ(rec::from_json<Sample>(c.in), c.want);
    } else {
      try {
        rec::from_json<Sample>(c.in);
        ADD_FAILURE() << "read succeeded";
      } catch (const data::util::DecodeError& e) {
        EXPECT_EQ(e.what(), c.error);
      }
    }
  }
}

TEST(Record, WritesJsonTextAndValue) {
  // to_json writes keys in declaration order and an absent optional as null, escaping the quote
  // inside name.
  EXPECT_EQ(rec::to_json(FULL), R"({"id":5,"name":"ab","weight":1.5,"shape":"star","marks":[-1,300]})");
  Sample s{1, "q\"", std::nullopt, Shape::round, {}};
  EXPECT_EQ(rec::to_json(s), R"({"id":1,"name":"q\"","weight":null,"shape":"round","marks":[]})");
  // The value for the interface scripts keeps its keys sorted.
  EXPECT_EQ(rec::to_value(FULL).dump(),
            R"({"id":5,"marks":[-1,300],"name":"ab","shape":"star","weight":1.5})");
  // A NaN weight becomes null in the value tree.
  s.weight = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(rec::to_value(s)["weight"], nullptr);
  // Writing FULL to JSON and reading it back returns FULL unchanged.
  EXPECT_EQ(rec::from_json<Sample>(rec::to_json(FULL)), FULL);
}

struct Sparse {
  double a = 0;
  std::optional<bool> b;
  std::optional<double> c;
};
// With omit_absent, JSON text and the value tree leave absent optionals out. Doubles are written
// with a decimal point, so 42 becomes 42.0.
constexpr auto record_of(const Sparse*) {
  return rec::fields("Sparse", rec::omit_absent, rec::field("a", &Sparse::a), rec::field("b", &Sparse::b),
                     rec::field("c", &Sparse::c));
}

TEST(Record, OmitsAbsentKeysWhenDeclaredSo) {
  EXPECT_EQ(rec::to_json(Sparse{42, std::nullopt, 0.25}), R"({"a":42.0,"c":0.25})");
  EXPECT_EQ(rec::to_value(Sparse{1, false, std::nullopt}).dump(), R"({"a":1.0,"b":false})");
  // MessagePack always writes every field.
  EXPECT_EQ(rec::to_msgpack(Sparse{}).size(), 1u + 2 + 9 + 2 + 1 + 2 + 1);
}

TEST(Record, ReadsBufferedContent) {
  // A part of a larger message, parsed once and read from the tree.
  const auto doc = data::util::json::Doc::parse(R"({"kind":"x","body":{"id":5,"name":"ab"}})");
  data::util::json::Cursor c(doc);
  // Reading starts inside the outer object. The first key, kind, is read and its value skipped,
  // which leaves the cursor on body's value for from_json.
  c.enter_object("a map");
  c.key();
  c.skip();
  EXPECT_EQ(c.key(), "body");
  EXPECT_EQ(rec::from_json<Sample>(c).id, 5u);
  // From a generic tree: no positions in the texts.
  const auto gen = data::util::json::Doc::from_value(nlohmann::json::parse(R"({"id":5})"));
  data::util::json::Cursor g(gen);
  try {
    rec::from_json<Sample>(g);
    ADD_FAILURE();
  } catch (const data::util::DecodeError& e) {
    EXPECT_STREQ(e.what(), "missing field `name`");
  }
}

TEST(Record, TaggedVariants) {
  using sample::Order;
  // The three values cover every alternative: empty, record payload and integer payload.
  const Order idle = sample::Idle{}, move = sample::Move{1, 2}, hold = std::uint32_t{7};
  // An empty alternative is its bare name. The others are a one-entry map from name to payload.
  EXPECT_EQ(hex(rec::to_msgpack(idle)), "a449646c65");
  EXPECT_EQ(hex(rec::to_msgpack(move)), "81a44d6f766582a178cb3ff0000000000000a179cb4000000000000000");
  EXPECT_EQ(hex(rec::to_msgpack(hold)), "81a4486f6c6407");
  EXPECT_EQ(rec::to_json(move), R"({"Move":{"x":1.0,"y":2.0}})");
  EXPECT_EQ(rec::to_json(idle), R"("Idle")");
  EXPECT_EQ(rec::to_value(hold).dump(), R"({"Hold":7})");
  // Each alternative survives a round trip through both forms.
  for (const Order& o : {idle, move, hold}) {
    EXPECT_EQ(rec::from_msgpack<Order>(rec::to_msgpack(o)), o);
    EXPECT_EQ(rec::from_json<Order>(rec::to_json(o)), o);
  }
  struct Case {
    const char* what;
    Bytes in;
    std::string error;
  };
  // The failure cases are: a bare name for an alternative that carries data, an unknown name,
  // index 3 past the three alternatives, a two-entry map, a payload too short for Move, and an
  // array where a name or map belongs.
  const std::vector<Case> cases = {
      {"by index", build([](mp::Writer& w) {
         w.map(1);
         // Integer key 2 selects the third alternative, so this reads as Hold with 7.
         w.uint(2);
         w.uint(7);
       }),
       ""},
      {"bare name of a variant with data", build([](mp::Writer& w) { w.str("Move"); }),
       "invalid type: unit variant, expected struct variant Order::Move"},
      {"unknown", build([](mp::Writer& w) {
         w.map(1);
         w.str("Run");
         w.nil();
       }),
       "unknown variant `Run`, expected one of `Idle`, `Move`, `Hold`"},
      {"bad index", build([](mp::Writer& w) {
         w.map(1);
         w.uint(3);
         w.nil();
       }),
       "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {"two entries", build([](mp::Writer& w) {
         w.map(2);
         w.str("Idle");
         w.nil();
         w.str("Idle");
         w.nil();
       }),
       "array had incorrect length, expected 2"},
      {"payload fails", build([](mp::Writer& w) {
         w.map(1);
         w.str("Move");
         w.array(1);
         w.f64(1);
       }),
       "invalid length 1, expected struct Move with 2 elements"},
      {"array", build([](mp::Writer& w) { w.array(0); }), "invalid type: sequence, expected enum Order"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.error.empty()) {
      // The one success case must equal hold.
      EXPECT_EQ(rec::from_msgpack<Order>(c.in), hold);
      continue;
    }
    try {
      rec::from_msgpack<Order>(c.in);
      ADD_FAILURE() << "read succeeded";
    } catch (const data::util::DecodeError& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
}

TEST(Record, WrappersTakeTheFormOfTheirMember) {
  using sample::Label;
  using sample::Tag;
  // The wrapper is written as its string and nothing more.
  EXPECT_EQ(hex(rec::to_msgpack(Tag{"ab"})), "a26162");
  EXPECT_EQ(rec::to_json(Tag{"ab"}), R"("ab")");
  EXPECT_EQ(rec::from_json<Tag>(R"("cd")"), Tag{"cd"});
  const Label tagged = Tag{"x"};
  // Inside a variant the wrapper is the payload of a one-entry map, from Tag to its text.
  EXPECT_EQ(hex(rec::to_msgpack(tagged)), "81a3546167a178");
  EXPECT_EQ(rec::to_json(tagged), R"({"Tag":"x"})");
  EXPECT_EQ(rec::to_value(tagged).dump(), R"({"Tag":"x"})");
  EXPECT_EQ(rec::from_msgpack<Label>(rec::to_msgpack(tagged)), tagged);
  EXPECT_EQ(rec::from_json<Label>(rec::to_json(tagged)), tagged);
  try {
    // A bare name cannot stand for the Tag alternative, because that alternative carries data.
    rec::from_json<Label>(R"("Tag")");
    ADD_FAILURE() << "read succeeded";
  } catch (const data::util::DecodeError& e) {
    EXPECT_STREQ(e.what(), "invalid type: unit variant, expected newtype variant at line 1 column 5");
  }
}

// The decoder's failure text, or "" when the bytes read as T.
template <class T>
std::string mp_error(const Bytes& b) {
  // Any DecodeError comes back as its text and success as an empty string, so callers compare
  // against the exact message.
  try {
    rec::from_msgpack<T>(b);
  } catch (const data::util::DecodeError& e) {
    return e.what();
  }
  return "";
}

// A bin where a record or a sequence is expected is the array of its bytes;
// records and tuples ignore the bytes past their last element.
TEST(Record, ReadsBinAsArrayOfItsBytes) {
  // Wraps the given bytes as a single MessagePack bin value.
  auto bin = [](Bytes b) { return build([&](mp::Writer& w) { w.bin(b); }); };
  using sample::Gap;
  using Pair = std::pair<double, double>;
  // Bytes 1 and 2 fill tag and b in order, and the third is ignored.
  EXPECT_EQ(rec::from_msgpack<Gap>(bin({1, 2, 3})), (Gap{1, 2}));
  // A vector takes every byte, each converted to its element type.
  EXPECT_EQ(rec::from_msgpack<std::vector<std::uint16_t>>(bin({1, 2, 255})),
            (std::vector<std::uint16_t>{1, 2, 255}));
  EXPECT_EQ(rec::from_msgpack<Pair>(bin({3, 4, 9})), (Pair{3, 4}));
  // The second byte lands on name and fails, being an integer where a string is expected.
  EXPECT_EQ(mp_error<Sample>(bin({5, 97})), "invalid type: integer `97`, expected a string");
  EXPECT_EQ(mp_error<Sample>(bin({5})), "invalid length 1, expected struct Sample with 5 elements");
  EXPECT_EQ(mp_error<Pair>(bin({3})), "invalid length 1, expected a tuple of size 2");
  // A short array names the first missing field that is not defaulted.
  EXPECT_EQ(mp_error<Gap>(bin({})), "invalid length 1, expected struct Gap with 2 elements");
  // For Gap, tag at position 0 is defaulted and b at position 1 is required. An empty array
  // therefore reports length 1, the position of b, not 0, and JSON reports the same with its
  // position.
  try {
    rec::from_json<Gap>("[]");
    ADD_FAILURE();
  } catch (const data::util::DecodeError& e) {
    EXPECT_EQ(std::string(e.what()),
              "invalid length 1, expected struct Gap with 2 elements at line 1 column 2");
  }
}

}  // namespace

}  // namespace record_test
