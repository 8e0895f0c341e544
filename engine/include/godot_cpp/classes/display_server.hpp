// Engine API 4.4 stand-in: DisplayServer, here its name and the window mode.
#pragma once

#include <cstdint>

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

class DisplayServer : public Object {
  GDCLASS(DisplayServer, Object)

 public:
  enum WindowMode {
    WINDOW_MODE_WINDOWED = 0,
    WINDOW_MODE_MINIMIZED = 1,
    WINDOW_MODE_MAXIMIZED = 2,
    WINDOW_MODE_FULLSCREEN = 3,
    WINDOW_MODE_EXCLUSIVE_FULLSCREEN = 4,
  };
  static constexpr int32_t MAIN_WINDOW_ID = 0;

  static DisplayServer* get_singleton();

  // "headless" (as the engine reports without a display) unless the host
  // sets another.
  String get_name() const;
  // Windowed unless the host sets minimized.
  WindowMode window_get_mode(int32_t p_window_id = MAIN_WINDOW_ID) const;
};

}  // namespace godot
