/*
 * Implements String over a buffer of UTF-32 code points, converting at its edges. C strings are
 * read as Latin-1 bytes, UTF-8 goes through decode_utf8 and encode_utf8, and numbers go through
 * formatting and hand-written parsers. Bad input is repaired rather than rejected: invalid UTF-8
 * decodes to U+FFFD, code points UTF-8 cannot encode are written as U+FFFD, and ascii() writes
 * non-ASCII as '?'.
 */
#include <godot_cpp/variant/string.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include <godot_cpp/variant/string_name.hpp>

#include "engine/src/host/host.hpp"

namespace godot {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes p_len bytes (or up to the terminator when p_len < 0). Each invalid
// sequence (a stray or overlong byte, a cut-off sequence, a surrogate or a
// code point beyond U+10FFFF) becomes one U+FFFD, and decoding resumes at
// the first byte that did not fit.
bool decode_utf8(const char* p_utf8, int64_t p_len, std::u32string& r_out) {
  r_out.clear();
  // A null pointer yields an empty text and counts as valid.
  if (p_utf8 == nullptr) return true;
  const auto* s = reinterpret_cast<const unsigned char*>(p_utf8);
  const size_t n = p_len < 0 ? std::char_traits<char>::length(p_utf8) : static_cast<size_t>(p_len);
  bool valid = true;
  size_t i = 0;
  while (i < n) {
    unsigned char b = s[i];
    if (b < 0x80) {
      r_out += char32_t(b);
      ++i;
      continue;
    }
    int extra = 0;
    char32_t cp = 0;
    // Narrowing the second byte's range rejects overlong forms (after E0 or F0), surrogates (after
    // ED) and code points beyond U+10FFFF (after F4). Continuation bytes, C0, C1 and F5 to FF fall
    // to the stray-byte branch.
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      r_out += REPLACEMENT;
      valid = false;
      ++i;
      continue;
    }
    size_t j = i + 1;
    int k = 0;
    for (; k < extra && j < n; ++k, ++j) {
      unsigned char c = s[j];
      unsigned char min = k == 0 ? lo : 0x80, max = k == 0 ? hi : 0xBF;
      if (c < min || c > max) break;
      cp = (cp << 6) | (c & 0x3F);
    }
    // The failing byte is not consumed: for E2 82 41, E2 82 yield one U+FFFD and 41 is read again
    // as 'A'. A sequence cut off at the end consumes the rest of the input.
    if (k < extra) {
      r_out += REPLACEMENT;
      valid = false;
      i = j;
      continue;
    }
    r_out += cp;
    i = j;
  }
  return valid;
}

void encode_utf8(char32_t c, std::string& out) {
  // Code points that have no UTF-8 form are written as U+FFFD.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = REPLACEMENT;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace

String::String(const char* p_latin1) {
  if (p_latin1 == nullptr) return;
  // Each byte becomes the code point of the same value, so bytes above 0x7F are taken as Latin-1,
  // not UTF-8.
  for (const char* p = p_latin1; *p != 0; ++p) chars_ += char32_t(static_cast<unsigned char>(*p));
}

String::String(const char32_t* p_utf32) {
  if (p_utf32 != nullptr) chars_ = p_utf32;
}

String::String(const StringName& p_name) : String(p_name.text_) {}

String String::utf8(const char* p_utf8, int p_len) {
  String s;
  s.parse_utf8(p_utf8, p_len);
  return s;
}

Error String::parse_utf8(const char* p_utf8, int p_len) {
  // chars_ holds the decoded text even on failure, with U+FFFD in place of each bad sequence. Only
  // the return value and the report tell the two cases apart.
  if (decode_utf8(p_utf8, p_len, chars_)) return OK;
  engine::host::engine_error("parse_utf8", "Unicode parsing error: invalid UTF-8 replaced by U+FFFD.");
  return ERR_INVALID_DATA;
}

CharString String::utf8() const {
  std::string out;
  // One byte per code point is a lower bound on the encoded size.
  out.reserve(chars_.size());
  for (char32_t c : chars_) encode_utf8(c, out);
  return CharString(std::move(out));
}

CharString String::ascii() const {
  std::string out;
  for (char32_t c : chars_) out += c < 0x80 ? char(c) : '?';
  return CharString(std::move(out));
}

String String::num(double p_num, int p_decimals) {
  if (std::isnan(p_num)) return "nan";
  if (std::isinf(p_num)) return p_num < 0 ? "-inf" : "inf";
  if (p_decimals < 0) {
    // Fourteen significant digits, as the engine's default.
    double a = std::fabs(p_num);
    // The decimals fill fourteen significant digits. 123.456 has 3 integer digits, so it gets 11
    // decimals, and trimming trailing zeros gives 123.456. Values below 1 count as one digit, so
    // they get 13 decimals.
    int before = a < 1 ? 1 : int(std::floor(std::log10(a))) + 1;
    p_decimals = std::clamp(14 - before, 0, 16);
  }
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", std::min(p_decimals, 16), p_num);
  std::string s = buf;
  // Zeros are stripped only after a point, so 100 keeps its zeros and 2.50 becomes 2.5.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return String(s.c_str());
}

String String::num_int64(int64_t p_num, int p_base, bool p_capitalize_hex) {
  if (p_base < 2 || p_base > 36) p_base = 10;
  // Negating in unsigned arithmetic keeps INT64_MIN representable. Digits come out least
  // significant first: -255 in base 16 gives ff, then the minus sign, and reversing gives -ff.
  uint64_t v = p_num < 0 ? uint64_t(0) - uint64_t(p_num) : uint64_t(p_num);
  std::string digits;
  do {
    int d = int(v % uint64_t(p_base));
    digits += char(d < 10 ? '0' + d : (p_capitalize_hex ? 'A' : 'a') + d - 10);
    v /= uint64_t(p_base);
  } while (v != 0);
  if (p_num < 0) digits += '-';
  return String(std::string(digits.rbegin(), digits.rend()).c_str());
}

String String::chr(char32_t p_char) {
  String s;
  s.chars_ += p_char;
  return s;
}

uint32_t String::hash() const {
  // FNV-1a over each code point's 32-bit value: xor it in, then multiply.
  uint32_t h = 2166136261u;
  for (char32_t c : chars_) {
    h ^= uint32_t(c);
    h *= 16777619u;
  }
  return h;
}

String String::operator+(const String& o) const {
  String s = *this;
  s.chars_ += o.chars_;
  return s;
}

String String::operator+(const StringName& o) const { return *this + String(o); }

String operator+(const char* a, const String& b) { return String(a) + b; }

int64_t String::to_int() const {
  int64_t value = 0;
  int64_t sign = 1;
  for (char32_t c : chars_) {
    if (c == U'.') break;
    // A minus flips the sign only before any nonzero digit. Other non-digits are skipped, and the
    // first point ends the number: '-12.7' gives -12 and 'a1b2' gives 12.
    if (c == U'-' && value == 0) {
      sign = -sign;
      continue;
    }
    if (c < U'0' || c > U'9') continue;
    const int64_t digit = int64_t(c - U'0');
    // Stops before value * 10 + digit would pass INT64_MAX, returning the limit for the sign seen
    // so far.
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) {
      engine::host::engine_error("String::to_int", "Cannot represent " + engine::host::utf8(*this) +
                                                       " as a 64-bit signed integer, since the value is " +
                                                       (sign > 0 ? "too large." : "too small."));
      return sign > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    value = value * 10 + digit;
  }
  return value * sign;
}

double String::to_float() const {
  // The leading number: blanks, a sign, digits with at most one point, then
  // an exponent only when digits follow it.
  std::string text;
  size_t i = 0;
  auto at = [&](size_t k) { return k < chars_.size() ? chars_[k] : U'\0'; };
  auto digit = [](char32_t c) { return c >= U'0' && c <= U'9'; };
  while (at(i) == U' ' || at(i) == U'\t' || at(i) == U'\n' || at(i) == U'\r') ++i;
  if (at(i) == U'+' || at(i) == U'-') text += char(chars_[i++]);
  bool point = false, digits = false;
  for (; digit(at(i)) || (at(i) == U'.' && !point); ++i) {
    point = point || at(i) == U'.';
    digits = digits || digit(at(i));
    text += char(chars_[i]);
  }
  // With no digit at all, as in '.' or '-', the result is 0.
  if (!digits) return 0.0;
  // An exponent is taken only when digits follow it: '  -3.5e2x' reads -3.5e2 = -350, while '1e'
  // and '1e+' both read 1.
  if (at(i) == U'e' || at(i) == U'E') {
    size_t k = i + 1;
    std::string exponent = "e";
    if (at(k) == U'+' || at(k) == U'-') exponent += char(chars_[k++]);
    if (digit(at(k))) {
      for (; digit(at(k)); ++k) exponent += char(chars_[k]);
      text += exponent;
    }
  }
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace godot
