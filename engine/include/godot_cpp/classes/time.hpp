// Engine API 4.4 stand-in: Time, the engine's clock.
#pragma once

#include <cstdint>

#include <godot_cpp/classes/object.hpp>

namespace godot {

class Time : public Object {
  GDCLASS(Time, Object)

 public:
  static Time* get_singleton();

  // Microseconds since the engine started (the host's clock: it moves only
  // with the host's frames).
  uint64_t get_ticks_usec() const;
};

}  // namespace godot
