// The text helpers against the browser's own results.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/src/js_text.hpp"

namespace js_text_test {
namespace {

namespace jt = client::js_text;

// Only the first character changes, and it takes its full upper-case mapping, so the result can be
// longer than the input: "ßx" becomes "SSx". Digits have no upper case and stay as they are.
// "istanbul" gets the plain I, so no Turkish rule applies. Empty input gives empty output.
TEST(JsText, UpperFirstUsesTheFullMapping) {
  struct Case {
    std::string_view in, out;
  };
  for (const Case& c : std::vector<Case>{{"", ""},
                                         {"élan", "Élan"},
                                         {"ßx", "SSx"},
                                         {"1st", "1st"},
                                         {"istanbul", "Istanbul"},
                                         {"\xF0\x90\x90\xA8x", "\xF0\x90\x90\x80x"}}) {
    EXPECT_EQ(jt::upper_first(c.in), c.out) << c.in;
  }
}

// Lengths count UTF-16 code units, not bytes or code points. A code point above U+FFFF is four
// UTF-8 bytes but two units, a surrogate pair. "h" plus a two-byte letter is three bytes but two
// units.
TEST(JsText, LengthsAndSlicesCountUtf16Units) {
  const std::string astral = "\xF0\x9F\x98\x80";  // U+1F600
  EXPECT_EQ(jt::utf16_len(astral), 2u);
  EXPECT_EQ(jt::utf16_len(""), 0u);
  EXPECT_EQ(jt::utf16_len("h\xC3\xA9"), 2u);
  struct Case {
    std::string text;
    std::size_t start;
    std::optional<std::size_t> end;
    std::string out;
  };
  // Start and end are UTF-16 indexes that clamp to the length. A start at or past the end gives
  // empty, and so does an end before the start. An edge that falls inside a surrogate pair drops
  // that half. In "a" + astral + "b" the units are a=0, the pair=1..2 and b=3, so [0, 2) keeps
  // only "a", while [1, 4) keeps the whole pair and "b".
  for (const Case& c : std::vector<Case>{{"abc", 1, std::nullopt, "bc"},
                                         {"abc", 1, 2, "b"},
                                         {"abc", 3, std::nullopt, ""},
                                         {"abc", 2, 1, ""},
                                         {"abc", 9, std::nullopt, ""},
                                         {astral + "ab", 1, std::nullopt, "ab"},
                                         {astral + "ab", 0, 1, ""},
                                         {astral + "ab", 0, 2, astral},
                                         {"a" + astral + "b", 0, 2, "a"},
                                         {"a" + astral + "b", 1, 4, astral + "b"}}) {
    EXPECT_EQ(jt::utf16_slice(c.text, c.start, c.end), c.out) << c.text << " " << c.start;
  }
}

// Exactly one trailing " (level)" is removed, together with its leading space, and only in lower
// case. So "(Hard)" and "Ann(hard)" stay, a doubled suffix loses only the last one, and a name
// that is nothing but the suffix becomes empty.
TEST(JsText, StripAiLevelTakesOneExactSuffix) {
  struct Case {
    std::string_view in, out;
  };
  for (const Case& c : std::vector<Case>{{"Player 2 (hard)", "Player 2"},
                                         {"Player 2 (Hard)", "Player 2 (Hard)"},
                                         {"Player 2 (easy) (hard)", "Player 2 (easy)"},
                                         {" (easy)", ""},
                                         {"Ann (moderate)", "Ann"},
                                         {"Ann (expert)", "Ann"},
                                         {"Ann(hard)", "Ann(hard)"},
                                         {"Ann", "Ann"}}) {
    EXPECT_EQ(jt::strip_ai_level(c.in), c.out) << c.in;
  }
}

// A comma goes before each three-digit group that ends a run of digits, except where that spot is
// an ASCII word boundary. Letters before the digits still get one ("xyz,123,456"), but a minus, a
// space or a non-ASCII letter does not. Digits after a point are grouped as a run of their own
// ("1,234.5,678").
TEST(JsText, GroupThousandsFollowsTheRegularExpression) {
  struct Case {
    std::string_view in, out;
  };
  for (const Case& c : std::vector<Case>{{"1234567", "1,234,567"},
                                         {"-1234", "-1,234"},
                                         {"123", "123"},
                                         {"1234.5678", "1,234.5,678"},
                                         {"xyz123456", "xyz,123,456"},
                                         {"12 345", "12 345"},
                                         {"", ""},
                                         {"1000000 people", "1,000,000 people"},
                                         {"\xC3\xA9"
                                          "1234",
                                          "\xC3\xA9"
                                          "1,234"}}) {
    EXPECT_EQ(jt::group_thousands(c.in), c.out) << c.in;
  }
}

TEST(JsText, TrimRemovesItsOwnSetAndReturnsAPartOfTheInput) {
  const std::string text =
      "\xC2\xA0\xE2\x80\x83\xE3\x80\x80\xEF\xBB\xBF\xC2\x85 a b \t\n\xC2\xA0\xEF\xBB\xBF";
  const std::string_view trimmed = jt::js_trim(text);
  EXPECT_EQ(trimmed, "a b");
  // These two bounds show the result is a view into text, so it is valid only while text is alive.
  EXPECT_GE(trimmed.data(), text.data());
  EXPECT_LE(trimmed.data() + trimmed.size(), text.data() + text.size());
  EXPECT_EQ(jt::js_trim("\xE2\x80\x8Bx\xE2\x80\x8B"), "\xE2\x80\x8Bx\xE2\x80\x8B");  // U+200B stays
  EXPECT_EQ(jt::js_trim("   "), "");
  EXPECT_EQ(jt::js_trim(""), "");
  // Tab, carriage return, the line and paragraph separators, the no-break and ideographic spaces
  // and the byte-order mark all count as space. The zero-width space, U+180E and backspace do not.
  for (char32_t c : {U'\t', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000', U'\u200A', U'\u2028',
                     U'\u2029', U'\u202F', U'\u205F', U'\u3000', U'\uFEFF'}) {
    EXPECT_TRUE(jt::js_space(c)) << static_cast<int>(c);
  }
  for (char32_t c : {U'a', U'\u200B', U'\u180E', U'\u0008'})
    EXPECT_FALSE(jt::js_space(c)) << static_cast<int>(c);
}

}  // namespace
}  // namespace js_text_test
