// Internally tagged variants, the styled JSON writer and names-only
// enumerations, on a small sample vocabulary.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/util/tagged_codec.hpp"

namespace tagged_test {

namespace tagged_sample {

namespace rec = data::util::record;

// With the names_only option the enumeration reads only a name, as a string or as a single-key map
// whose value is null; the tests below show numbers refused from text and from parsed values,
// while MessagePack still takes the position, so byte 0x02 reads as good.
enum class Level : std::uint8_t { info, warn, good };
constexpr auto enum_of(const Level*) {
  return rec::names("Level", rec::names_only, {"info", "warn", "good"});
}
// Without names_only a parsed value may give a position instead of a name: from_value reads 1 as
// Plain::b.
enum class Plain : std::uint8_t { a, b };
constexpr auto enum_of(const Plain*) { return rec::names("Plain", {"a", "b"}); }

namespace kind {
// In arrays a Shot has four elements. The two defaulted optionals may be left off the end, so
// ["shot",7,1] reads, but ["shot",7] does not. When writing, omit_absent drops an empty level or
// span.
struct Shot {
  std::uint32_t from = 0;
  double x = 0;
  std::optional<Level> level;
  std::optional<std::pair<double, double>> span;
  bool operator==(const Shot&) const = default;
};
constexpr auto record_of(const Shot*) {
  return rec::fields("Shot", rec::omit_absent, rec::field("from", &Shot::from), rec::field("x", &Shot::x),
                     rec::field("level", &Shot::level, rec::dflt),
                     rec::field("span", &Shot::span, rec::dflt));
}
// Because plain goes through NamesOnly, reading this field refuses integers even though Plain
// itself accepts a position.
struct Mark {
  Plain plain = Plain::a;           // names only through the field
  std::optional<std::string> note;  // always written, required in arrays
  bool operator==(const Mark&) const = default;
};
constexpr auto record_of(const Mark*) {
  return rec::fields("Mark", rec::field("plain", &Mark::plain, rec::via<rec::NamesOnly<Plain>>),
                     rec::field("note", &Mark::note));
}
// Quit has no fields, so it is written as the tag alone. Its object form ignores extra keys, but
// its array form must hold nothing after the tag.
struct Quit {
  bool operator==(const Quit&) const = default;
};
}  // namespace kind

using Note = std::variant<kind::Shot, kind::Mark, kind::Quit>;
using Order = std::variant<kind::Shot, kind::Quit>;
namespace kind {
// The tag key is "e". With index_tags an integer from 0 to 2 also picks a variant by position: 3
// is an out-of-range value, while -1 and null are the wrong type.
constexpr auto tagged_of(const Note*) {
  return rec::tagged("Note", "e", rec::index_tags, {"shot", "mark", "quit"});
}
// Without index_tags a numeric "c" is refused, as the last check of the reading test shows.
constexpr auto tagged_of(const Order*) { return rec::tagged("Order", "c", {"shot", "quit"}); }
}  // namespace kind

}  // namespace tagged_sample

namespace {

namespace rec = data::util::record;
using tagged_sample::Level;
using tagged_sample::Note;
using tagged_sample::Order;
using tagged_sample::Plain;
namespace kind = tagged_sample::kind;
using NoteCodec = rec::TaggedCodec<Note>;

// Writes into a fresh string so each expectation sees only this one value in the chosen number
// style.
std::string write(const Note& n, rec::NumberStyle s) {
  std::string o;
  NoteCodec::write_json(o, n, s);
  return o;
}

// The error text without the position the JSON reader appends.
template <class Read>
std::string error_of(Read&& read) {
  // Any exception other than DecodeError propagates and fails the test rather than being counted
  // as an outcome.
  try {
    read();
  } catch (const data::util::DecodeError& e) {
    std::string t = e.what();
    // Everything from " at line " on is dropped, so the expected texts do not depend on where in
    // the input the reader stopped.
    const auto at = t.find(" at line ");
    return at == std::string::npos ? t : t.substr(0, at);
  }
  return "reads";
}

// The codec fills n in place from the cursor at the document root; n starts as the first
// alternative, a Shot.
Note read_note(std::string_view text) {
  const auto doc = data::util::json::Doc::parse(text);
  data::util::json::Cursor c(doc);
  Note n;
  NoteCodec::read_json(c, n);
  return n;
}

TEST(Tagged, WritesTagFirstAndNumbersInTheirStyle) {
  // The saved style keeps ".0" on integral doubles (12.0), while the wire style drops it (12).
  const Note shot = kind::Shot{7, 12.0, Level::warn, std::pair{0.5, 3.0}};
  EXPECT_EQ(write(shot, rec::NumberStyle::saved),
            R"({"e":"shot","from":7,"x":12.0,"level":"warn","span":[0.5,3.0]})");
  EXPECT_EQ(write(shot, rec::NumberStyle::wire),
            R"({"e":"shot","from":7,"x":12,"level":"warn","span":[0.5,3]})");
  // A NaN x is written as null in both styles, yet reading "x":null fails with "expected f64", so
  // such a value does not read back.
  const Note bare = kind::Shot{1, std::numeric_limits<double>::quiet_NaN(), {}, {}};
  EXPECT_EQ(write(bare, rec::NumberStyle::saved), R"({"e":"shot","from":1,"x":null})");
  EXPECT_EQ(write(bare, rec::NumberStyle::wire), R"({"e":"shot","from":1,"x":null})");
  EXPECT_EQ(write(kind::Mark{Plain::b, {}}, rec::NumberStyle::saved),
            R"({"e":"mark","plain":"b","note":null})");
  EXPECT_EQ(write(kind::Quit{}, rec::NumberStyle::wire), R"({"e":"quit"})");
  // to_json prints 1e21 without a plus sign and 2 as 2.0, whereas the wire style below gives
  // 1e+21.
  EXPECT_EQ(rec::to_json(std::vector<double>{1e21, 2}), "[1e21,2.0]");
  std::string wire;
  rec::write_styled(wire, std::vector<std::optional<double>>{1e21, {}, -0.25}, rec::NumberStyle::wire);
  EXPECT_EQ(wire, "[1e+21,null,-0.25]");
}

TEST(Tagged, ValueHasSortedKeysWithTheTag) {
  // The tag sits among the keys in sorted order, first here only because "e" sorts before "from"
  // and "x"; absent optionals do not appear.
  EXPECT_EQ(NoteCodec::to_value(kind::Shot{7, 1.5, {}, {}}).dump(), R"({"e":"shot","from":7,"x":1.5})");
  EXPECT_EQ(NoteCodec::to_value(kind::Quit{}).dump(), R"({"e":"quit"})");
}

TEST(Tagged, ReadsObjectsAndArraysByTheirRules) {
  struct Case {
    const char* text;
    const char* outcome;  // "reads" or the error without its position
  };
  // Object keys may come in any order, with the tag last, and unknown keys are skipped even when
  // nested. A repeated key fails, whether it is the tag or a field.
  const Case cases[] = {
      {R"({"from":7,"x":1,"e":"shot"})", "reads"},
      {R"({"e":0,"from":7,"x":1,"extra":[{"a":[1]}]})", "reads"},
      {R"({"e":"quit","from":"anything"})", "reads"},
      {R"({"from":7,"x":1})", "missing field `e`"},
      {R"({"e":"shot","e":"shot","from":7,"x":1})", "duplicate field `e`"},
      {R"({"e":"Shot"})", "unknown variant `Shot`, expected one of `shot`, `mark`, `quit`"},
      {R"({"e":3})", "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {R"({"e":-1})", "invalid type: integer `-1`, expected variant identifier"},
      {R"({"e":null})", "invalid type: null, expected variant identifier"},
      {R"({"e":"shot","from":7})", "missing field `x`"},
      {R"({"e":"shot","from":7,"from":7,"x":1})", "duplicate field `from`"},
      {R"({"e":"shot","from":7,"x":1,"level":null})", "reads"},
      {R"({"e":"shot","from":7,"x":null})", "invalid type: null, expected f64"},
      {R"({"e":"mark","plain":"a"})", "reads"},
      {R"("shot")", "invalid type: string \"shot\", expected internally tagged enum Note"},
      {R"(["shot",7,1])", "reads"},
      {R"(["shot",7,1,null,[1,2]])", "reads"},
      {R"(["shot",7])", "invalid length 1, expected struct variant Note::Shot with 4 elements"},
      {R"(["shot",7,1,null,null,5])", "invalid length 5, expected 4 elements in sequence"},
      {R"(["mark","a"])", "invalid length 1, expected struct variant Note::Mark with 2 elements"},
      {R"(["mark","a",null])", "reads"},
      {R"(["quit"])", "reads"},
      {R"(["quit",1])", "invalid length 1, expected 0 elements in sequence"},
      {R"([])", "invalid length 0, expected a tag first"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(error_of([&] { read_note(k.text); }), k.outcome) << k.text;
  }
  // The integers in span are read into doubles, giving the pair (1.0, 2.0).
  EXPECT_EQ(read_note(R"({"x":1.5,"from":7,"e":"shot","span":[1,2]})"),
            Note(kind::Shot{7, 1.5, {}, std::pair{1.0, 2.0}}));
  // In the array form, plain may also be given as a single-key map.
  EXPECT_EQ(read_note(R"(["mark",{"b":null},"n"])"), Note(kind::Mark{Plain::b, "n"}));
  // Without the index option a numeric tag is no identifier.
  const auto doc = data::util::json::Doc::parse(R"({"c":0})");
  data::util::json::Cursor c(doc);
  Order o;
  EXPECT_EQ(error_of([&] { rec::TaggedCodec<Order>::read_json(c, o); }),
            "invalid type: integer `0`, expected variant identifier");
}

TEST(Tagged, NamesOnlyEnumerationsRefuseNumbersEverywhere) {
  struct Case {
    const char* json;
    const char* outcome;
  };
  const Case cases[] = {
      {R"("warn")", "reads"},
      {R"({"warn":null})", "reads"},
      {R"("Warn")", "unknown variant `Warn`, expected one of `info`, `warn`, `good`"},
      {"1", "invalid type: integer `1`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
      {"[]", "invalid type: sequence, expected string or map"},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"warn":null,"info":null})", "invalid value: map, expected map with a single key"},
      {R"({"warn":1})", "invalid type: integer `1`, expected unit variant"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(error_of([&] { rec::from_json<Level>(k.json); }), k.outcome) << k.json;
    // The text reader and the nlohmann value reader must produce the same error text for each
    // case.
    EXPECT_EQ(error_of([&] { rec::from_value<Level>(nlohmann::json::parse(k.json)); }), k.outcome) << k.json;
  }
  EXPECT_EQ(rec::from_value<Level>(nlohmann::json::parse(R"({"good":null})")), Level::good);
  // An enumeration without the option keeps taking a position from a parsed
  // value; a field may still ask for names only.
  EXPECT_EQ(rec::from_value<Plain>(nlohmann::json(1)), Plain::b);
  // A NamesOnly field rejects the position that a bare Plain accepts from a parsed value.
  EXPECT_EQ(
      error_of([&] { rec::from_value<kind::Mark>(nlohmann::json::parse(R"({"plain":1,"note":null})")); }),
      "invalid type: integer `1`, expected string or map");
  // MessagePack keeps positions.
  EXPECT_EQ(rec::from_msgpack<Level>(std::vector<std::uint8_t>{0x02}), Level::good);
}

}  // namespace

}  // namespace tagged_test
