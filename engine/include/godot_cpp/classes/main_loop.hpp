// Engine API 4.4 stand-in: MainLoop, the base of the engine's main loop.
#pragma once

#include <godot_cpp/classes/object.hpp>

namespace godot {

class MainLoop : public Object {
  GDCLASS(MainLoop, Object)

 public:
  MainLoop() = default;
};

}  // namespace godot
