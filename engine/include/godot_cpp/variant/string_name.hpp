// Engine API 4.4 stand-in: StringName, a name compared by its text.
#pragma once

#include <godot_cpp/variant/string.hpp>

namespace godot {

class StringName {
 public:
  StringName() = default;
  // Latin-1, as the bindings' constructor from a literal.
  StringName(const char* p_latin1) : text_(p_latin1) {}
  StringName(const String& p_text) : text_(p_text) {}

  bool is_empty() const { return text_.is_empty(); }
  uint32_t hash() const { return text_.hash(); }
  CharString utf8() const { return text_.utf8(); }
  const String& _text() const { return text_; }

  bool operator==(const StringName& o) const { return text_ == o.text_; }
  bool operator!=(const StringName& o) const { return text_ != o.text_; }
  bool operator==(const String& o) const { return text_ == o; }
  bool operator!=(const String& o) const { return text_ != o; }
  bool operator==(const char* o) const { return text_ == String(o); }
  bool operator!=(const char* o) const { return text_ != String(o); }
  bool operator<(const StringName& o) const { return text_ < o.text_; }

 private:
  String text_;
};

}  // namespace godot
