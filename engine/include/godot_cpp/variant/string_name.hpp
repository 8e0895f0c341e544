// Engine API 4.4 stand-in: StringName, a name compared by its text. Its
// text is read through String; a C string compares with it only once made
// a StringName (or a String).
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

  bool operator==(const StringName& o) const { return text_ == o.text_; }
  bool operator!=(const StringName& o) const { return text_ != o.text_; }
  bool operator==(const String& o) const { return text_ == o; }
  bool operator!=(const String& o) const { return text_ != o; }
  bool operator<(const StringName& o) const { return text_ < o.text_; }

 private:
  friend class String;  // its constructor from a StringName reads the text

  String text_;
};

}  // namespace godot
