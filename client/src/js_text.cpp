/*
 * Browser-matching text helpers over UTF-8. Each function walks the text with `for_each_char`,
 * which hands over every decoded character with its byte offset and byte length. Trimming keeps
 * byte offsets so it can return a view of the input. Slicing counts UTF-16 units as it walks.
 * Grouping decodes all characters first and precomputes digit runs. Upper-casing passes only the
 * first character through ICU and copies the rest unchanged.
 */
#include "client/src/js_text.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "data/src/util/text.hpp"

namespace client::js_text {

namespace text = data::util::text;

bool js_space(char32_t c) {
  // JavaScript's own set plus U+0085, which the interface trims as well.
  return c == 0x85 || text::js_is_space(c);
}

std::string_view js_trim(std::string_view s) {
  std::size_t first = s.size();
  std::size_t last = 0;  // one past the last kept byte
  text::for_each_char(s, [&](char32_t c, std::size_t at, std::size_t len) {
    if (js_space(c)) return;
    // `first` is set only by the first kept character, while each later one moves `last`: " a b "
    // gives first 1 and last 4, so the result is "a b".
    if (first == s.size()) first = at;
    last = at + len;
  });
  // Empty or all spaces: an empty view at the end of the input.
  if (first == s.size()) return s.substr(s.size());
  return s.substr(first, last - first);
}

std::size_t utf16_len(std::string_view s) { return text::utf16_len(s); }

std::string utf16_slice(std::string_view s, std::size_t start, std::optional<std::size_t> end) {
  const std::size_t stop = end.value_or(std::numeric_limits<std::size_t>::max());
  std::string out;
  std::size_t p = 0;
  bool done = false;
  text::for_each_char(s, [&](char32_t c, std::size_t, std::size_t) {
    if (done) return;
    // [p, q) is the character's span in UTF-16 units, and a character is kept only when start <= p
    // and q <= stop. With "a😀b", start 2 and end 4, the emoji spans 1 to 3 and is left out, while
    // "b" spans 3 to 4 and is kept.
    const std::size_t q = p + (c >= 0x10000 ? 2 : 1);
    if (p >= start && q <= stop) text::append_utf8(out, c);
    // The walk cannot be broken off, so once the end position is reached every later character is
    // skipped.
    if (q >= stop) done = true;
    p = q;
  });
  return out;
}

std::string strip_ai_level(std::string_view name) {
  static constexpr std::array<std::string_view, 4> SUFFIXES{" (easy)", " (moderate)", " (hard)", " (expert)"};
  for (const std::string_view suffix : SUFFIXES) {
    // Only the first matching suffix is removed: "Bot (easy) (hard)" gives "Bot (easy)".
    if (name.ends_with(suffix)) return std::string(name.substr(0, name.size() - suffix.size()));
  }
  return std::string(name);
}

std::string upper_first(std::string_view s) {
  if (s.empty()) return {};
  std::size_t len = 0;
  const char32_t first = text::decode_at(s, 0, len);
  icu::UnicodeString u(static_cast<UChar32>(first));
  u.toUpper(icu::Locale::getRoot());  // the root locale: no Turkish dotted I
  std::string out;
  u.toUTF8String(out);
  // The bytes after the first character are copied as they are.
  out.append(s.substr(len));
  return out;
}

namespace {

bool js_text_word_char(char32_t c) {
  // ASCII only, as JavaScript's \w is without the u flag.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool js_text_digit(char32_t c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string group_thousands(std::string_view s) {
  std::vector<char32_t> chars;
  chars.reserve(s.size());
  text::for_each_char(s, [&](char32_t c, std::size_t, std::size_t) { chars.push_back(c); });
  // digits_from[i]: the length of the run of digits starting at i.
  std::vector<std::size_t> digits_from(chars.size() + 1, 0);
  // Filled right to left so that each entry can extend the run that follows it.
  for (std::size_t i = chars.size(); i-- > 0;)
    digits_from[i] = js_text_digit(chars[i]) ? digits_from[i + 1] + 1 : 0;
  std::string out;
  out.reserve(s.size() + s.size() / 3);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (i > 0) {
      // This mirrors the regex's \B: a comma goes only where both sides are word characters or
      // both are not. In "1234567" the run from index 1 is 6 and from index 4 is 3, giving
      // "1,234,567". In "-123" the run at index 1 is 3, but '-' and '1' differ, so no comma is
      // added.
      const bool boundary = js_text_word_char(chars[i - 1]) != js_text_word_char(chars[i]);
      const std::size_t run = digits_from[i];
      if (!boundary && run > 0 && run % 3 == 0) out.push_back(',');
    }
    text::append_utf8(out, chars[i]);
  }
  return out;
}

}  // namespace client::js_text
