#pragma once
// Text measuring and cleaning with JavaScript's rules. Names typed by players
// are limited and compared the way the browser client does it: lengths count
// UTF-16 units, "white space" is JavaScript's set of white-space and line
// terminator characters, and lower-casing is the full Unicode mapping (not
// only ASCII, and not locale-dependent).
//
// Texts are UTF-8. A byte sequence that is not valid UTF-8 is read as U+FFFD
// per offending byte, so every result here is valid UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace data::util::text {

// Calls f(code_point, byte_offset, byte_length) for each character of s.
template <class F>
void for_each_char(std::string_view s, F&& f);

// Decodes one character at s[i]; sets `len` to the bytes it took (at least 1).
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len);

// Appends the UTF-8 form of `c`.
void append_utf8(std::string& out, char32_t c);

// Number of UTF-16 units of s.
std::size_t utf16_len(std::string_view s);

// JavaScript's white space and line terminators.
bool js_is_space(char32_t c);

// s without leading and trailing `js_is_space` characters.
std::string js_trim(std::string_view s);

// Drops characters below U+0020 and U+007F, turns every run of white space
// into one space and trims the ends.
std::string js_clean(std::string_view s);

// The longest prefix of whole characters of s that is at most `max` UTF-16
// units long. A character outside the Basic Multilingual Plane is never split.
std::string js_slice_utf16(std::string_view s, std::size_t max);

// Full Unicode lower-case mapping, independent of the machine's locale.
std::string to_lower(std::string_view s);

template <class F>
void for_each_char(std::string_view s, F&& f) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t len = 0;
    char32_t c = decode_at(s, i, len);
    f(c, i, len);
    i += len;
  }
}

}  // namespace data::util::text
