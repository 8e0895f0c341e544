// Engine API 4.4 stand-in: Window, the tree's root viewport.
#pragma once

#include <godot_cpp/classes/viewport.hpp>

namespace godot {

class Window : public Viewport {
  GDCLASS(Window, Viewport)

 public:
  Window() = default;
};

}  // namespace godot
