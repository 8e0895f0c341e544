// Engine API 4.4 stand-in: DirectionalLight3D, stored as set.
#pragma once

#include <godot_cpp/classes/light3d.hpp>

namespace godot {

class DirectionalLight3D : public Light3D {
  GDCLASS(DirectionalLight3D, Light3D)

 public:
  enum ShadowMode { SHADOW_ORTHOGONAL = 0, SHADOW_PARALLEL_2_SPLITS = 1, SHADOW_PARALLEL_4_SPLITS = 2 };
  DirectionalLight3D() = default;

  void set_shadow_mode(ShadowMode p_value);
};

}  // namespace godot
