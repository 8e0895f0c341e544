// Engine API 4.4 stand-in: Engine, the running engine's singleton.
#pragma once

#include <godot_cpp/classes/main_loop.hpp>
#include <godot_cpp/classes/object.hpp>

namespace godot {

class Engine : public Object {
  GDCLASS(Engine, Object)

 public:
  static Engine* get_singleton();

  MainLoop* get_main_loop() const;
  // While false, every error print is kept as suppressed.
  void set_print_error_messages(bool p_enabled);
  bool is_printing_error_messages() const;
};

}  // namespace godot
