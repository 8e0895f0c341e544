// Engine API 4.4 stand-in: OS, here only the names of key codes.
#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

class OS : public Object {
  GDCLASS(OS, Object)

 public:
  static OS* get_singleton();

  // The key's name ("A", "Escape", "Kp Add"), after "Shift+", "Ctrl+",
  // "Alt+" and "Meta+" for the modifier masks in p_code; the empty text for
  // a code without a name.
  String get_keycode_string(Key p_code) const;
};

}  // namespace godot
