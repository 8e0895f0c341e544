// Strict JSON: what the parser keeps and refuses, and the writers' texts.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/util/json.hpp"
#include "data/src/util/record.hpp"

namespace json_test {

namespace {

namespace json = data::util::json;
namespace rec = data::util::record;

// Returns the DecodeError text, or "" when the parse succeeds, so "" means the input was accepted.
std::string error_of(std::string_view text) {
  try {
    json::Doc::parse(text);
  } catch (const data::util::DecodeError& e) {
    return e.what();
  }
  return "";
}

TEST(JsonParse, KeepsDuplicatesIntegersAndPositions) {
  // Nodes come in document order, with keys as nodes of their own: the object, then key/value
  // pairs, the array and its two numbers — 9 in all.
  const auto d = json::Doc::parse("{\"a\":1,\n \"a\":-2, \"b\":[1.0, 18446744073709551615]}");
  const auto& n = d.nodes();
  ASSERT_EQ(n.size(), 9u);
  // The count is 3 because the duplicate key is kept as a member.
  EXPECT_EQ(n[0].count(), 3u);
  EXPECT_EQ(d.text(n[1]), "a");
  EXPECT_EQ(d.text(n[3]), "a");  // the duplicate stays for the reader to judge
  EXPECT_EQ(n[2].type, json::Type::uint);
  EXPECT_EQ(n[4].type, json::Type::sint);
  EXPECT_EQ(n[7].type, json::Type::f64);
  EXPECT_EQ(n[8].u(), UINT64_MAX);
  EXPECT_EQ(d.where(n[3].end), " at line 2 column 4");
  // A map keeps the last of two equal keys; a record refuses them.
  EXPECT_EQ((rec::from_json<std::map<std::string, int>>(R"({"a":1,"a":2})").at("a")), 2);
}

TEST(JsonParse, Refuses) {
  struct Case {
    std::string in, want;
  };
  const std::vector<Case> cases = {
      {"[1] x", "trailing characters at line 1 column 4"},
      {"[1]\n\n 2", "trailing characters at line 3 column 1"},
      {"",
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"
       " at line 1 column 0"},
      {"{\"a\":1,}",
       "syntax error while parsing object key - unexpected '}'; expected string literal"
       " at line 1 column 8"},
      {"[NaN]", "syntax error while parsing value - invalid literal; last read: '[N' at line 1 column 2"},
      {"\"a\xff\"",
       "syntax error while parsing value - invalid string: ill-formed UTF-8 byte; last read:"
       " '\"a\xff' at line 1 column 3"},
      {"[1] // c", "trailing characters at line 1 column 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.in), c.want) << c.in;
  // 127 nested arrays parse. The 128th '[' passes the limit and is reported at its own column.
  EXPECT_EQ(error_of(std::string(127, '[') + std::string(127, ']')), "");
  EXPECT_EQ(error_of(std::string(128, '[') + std::string(128, ']')),
            "recursion limit exceeded at line 1 column 128");
}

TEST(JsonWrite, NumbersAndTexts) {
  struct Case {
    double v;
    const char* want;
  };
  // Integral values keep ".0"; an exponent (no '+', no padding) is used from 1e16 up and below
  // 1e-5; non-finite values become null.
  const std::vector<Case> cases = {
      {42, "42.0"},
      {0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e17, "1.5e17"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {-2.5e-7, "-2.5e-7"},
      {123.456, "123.456"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    std::string out;
    json::write_f64(out, c.v);
    EXPECT_EQ(out, c.want);
    // Only finite values read back, since null is not a number.
    if (std::isfinite(c.v)) {
      EXPECT_EQ(rec::from_json<double>(out), c.v) << out;
    }
  }
  std::string f;
  // The float's own shortest digits are used, not those of the double nearest 0.1f.
  json::write_f32(f, 0.1f);
  EXPECT_EQ(f, "0.1");
  std::string s;
  json::write_str(s, "a\"\\\n\x01/\xc3\xa9");
  EXPECT_EQ(s, R"("a\"\\\n\u0001/)"
               "\xc3\xa9\"");
}

}  // namespace

}  // namespace json_test
