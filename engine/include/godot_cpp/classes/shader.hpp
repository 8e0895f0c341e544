// Engine API 4.4 stand-in: Shader, its code kept as text (nothing compiles).
#pragma once

#include <godot_cpp/classes/resource.hpp>

namespace godot {

class Shader : public Resource {
  GDCLASS(Shader, Resource)

 public:
  Shader();

  void set_code(const String& p_code) { code_ = p_code; }
  String get_code() const { return code_; }

 private:
  String code_;
};

}  // namespace godot
