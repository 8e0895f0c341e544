#include "data/src/util/text.hpp"

#include <cstdint>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace data::util::text {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_cont(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  len = 1;
  if (b0 < 0x80) return b0;
  std::size_t need;
  char32_t c;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, c = b0 & 0x07, min = 0x10000;
  } else {
    return REPLACEMENT;
  }
  if (i + need >= s.size()) return REPLACEMENT;  // cut short
  for (std::size_t k = 1; k <= need; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (!is_cont(b)) return REPLACEMENT;
    c = (c << 6) | (b & 0x3F);
  }
  // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not
  // characters.
  if (c < min || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return REPLACEMENT;
  len = need + 1;
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::size_t utf16_len(std::string_view s) {
  std::size_t n = 0;
  for_each_char(s, [&](char32_t c, std::size_t, std::size_t) { n += c >= 0x10000 ? 2 : 1; });
  return n;
}

bool js_is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

std::string js_trim(std::string_view s) {
  // Re-encoding (rather than cutting bytes) keeps the result valid UTF-8
  // even where s is not.
  std::string out;
  out.reserve(s.size());
  std::size_t keep = 0;  // length of out up to its last non-space character
  bool started = false;
  for_each_char(s, [&](char32_t c, std::size_t, std::size_t) {
    const bool space = js_is_space(c);
    if (!started && space) return;
    started = true;
    append_utf8(out, c);
    if (!space) keep = out.size();
  });
  out.resize(keep);
  return out;
}

std::string js_clean(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool last_space = false;
  for_each_char(s, [&](char32_t c, std::size_t, std::size_t) {
    if (c < 0x20 || c == 0x7F) return;  // dropped; leaves the flag as it was
    if (js_is_space(c)) {
      if (!last_space) out.push_back(' ');
      last_space = true;
      return;
    }
    append_utf8(out, c);
    last_space = false;
  });
  return js_trim(out);
}

std::string js_slice_utf16(std::string_view s, std::size_t max) {
  std::string out;
  std::size_t units = 0;
  bool full = false;
  for_each_char(s, [&](char32_t c, std::size_t, std::size_t) {
    if (full) return;
    const std::size_t w = c >= 0x10000 ? 2 : 1;
    if (units + w > max) {
      full = true;
      return;
    }
    units += w;
    append_utf8(out, c);
  });
  return out;
}

std::string to_lower(std::string_view s) {
  // The root locale: the result must not depend on the machine's settings
  // (a Turkish default locale would map I to dotless i).
  // ICU measures in 32-bit lengths; no name comes near that.
  if (s.size() > static_cast<std::size_t>(INT32_MAX)) s = s.substr(0, INT32_MAX);
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace data::util::text
