// Engine API 4.4 stand-in: Material.
#pragma once

#include <cstdint>

#include <godot_cpp/classes/resource.hpp>

namespace godot {

class Material : public Resource {
  GDCLASS(Material, Resource)

 public:
  static constexpr int32_t RENDER_PRIORITY_MAX = 127;
  static constexpr int32_t RENDER_PRIORITY_MIN = -128;

  Material();

  // Outside -128..127: an error print, the value kept.
  void set_render_priority(int32_t p_priority);
  int32_t get_render_priority() const { return render_priority_; }

 private:
  int32_t render_priority_ = 0;
};

}  // namespace godot
