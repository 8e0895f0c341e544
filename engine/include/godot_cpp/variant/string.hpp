// Engine API 4.4 stand-in: String, a sequence of Unicode code points.
#pragma once

#include <cstdint>
#include <string>

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/variant/char_string.hpp>

namespace engine {
struct ValueAccess;  // the stand-in's own reach into the values
}  // namespace engine

namespace godot {

class StringName;

class String {
 public:
  String() = default;
  // Reads Latin-1, one character per byte, as the bindings' constructor
  // does: UTF-8 text must come in through utf8().
  String(const char* p_latin1);
  String(const char32_t* p_utf32);
  String(const StringName& p_name);

  static String utf8(const char* p_utf8, int p_len = -1);
  // Replaces the contents; each invalid sequence becomes U+FFFD (one error
  // print for the whole text) and the result is ERR_INVALID_DATA.
  Error parse_utf8(const char* p_utf8, int p_len = -1);
  CharString utf8() const;
  CharString ascii() const;

  static String num(double p_num, int p_decimals = -1);
  static String num_int64(int64_t p_num, int p_base = 10, bool p_capitalize_hex = false);
  static String chr(char32_t p_char);

  // The number the text starts with, as the engine reads it: to_int keeps
  // the digits (a '-' before the first non-zero digit negates), skips any
  // other character and stops at the first '.' ("x1y2z3" is 123, "-1.2.3"
  // is -1), saturating with an error print beyond 64 bits; to_float reads
  // the longest leading decimal number with an optional exponent and stops
  // at the first character that cannot extend it ("12ab3" is 12, "1e3" is
  // 1000, "1.2.3" is 1.2).
  int64_t to_int() const;
  double to_float() const;

  int64_t length() const { return static_cast<int64_t>(chars_.size()); }
  bool is_empty() const { return chars_.empty(); }
  uint32_t hash() const;

  const char32_t* ptr() const { return chars_.c_str(); }
  char32_t operator[](int64_t i) const { return i >= 0 && i < length() ? chars_[i] : 0; }

  String operator+(const String& o) const;
  String operator+(const StringName& o) const;
  // Not const, as in the bindings: a const String plus a C string is
  // ambiguous there (it converts to String and to StringName alike).
  String operator+(const char* o) { return *this + String(o); }
  String& operator+=(const String& o) {
    chars_ += o.chars_;
    return *this;
  }
  String& operator+=(const char* o) { return *this += String(o); }
  String& operator+=(char32_t c) {
    chars_ += c;
    return *this;
  }

  bool operator==(const String& o) const { return chars_ == o.chars_; }
  bool operator!=(const String& o) const { return chars_ != o.chars_; }
  bool operator==(const char* o) const { return *this == String(o); }
  bool operator!=(const char* o) const { return !(*this == o); }
  bool operator<(const String& o) const { return chars_ < o.chars_; }
  bool operator<=(const String& o) const { return chars_ <= o.chars_; }
  bool operator>(const String& o) const { return chars_ > o.chars_; }
  bool operator>=(const String& o) const { return chars_ >= o.chars_; }

 private:
  friend struct ::engine::ValueAccess;

  std::u32string chars_;
};

String operator+(const char* a, const String& b);

}  // namespace godot
