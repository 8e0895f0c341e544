// Engine API 4.4 stand-in: Light3D, stored as set.
#pragma once

#include <godot_cpp/classes/visual_instance3d.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/dictionary.hpp>

namespace godot {

class Light3D : public VisualInstance3D {
  GDCLASS(Light3D, VisualInstance3D)

 public:
  enum Param {
    PARAM_ENERGY = 0,
    PARAM_INDIRECT_ENERGY = 1,
    PARAM_VOLUMETRIC_FOG_ENERGY = 2,
    PARAM_SPECULAR = 3,
    PARAM_RANGE = 4,
    PARAM_SIZE = 5,
    PARAM_ATTENUATION = 6,
    PARAM_SPOT_ANGLE = 7,
    PARAM_SPOT_ATTENUATION = 8,
    PARAM_SHADOW_MAX_DISTANCE = 9,
    PARAM_SHADOW_SPLIT_1_OFFSET = 10,
    PARAM_SHADOW_SPLIT_2_OFFSET = 11,
    PARAM_SHADOW_SPLIT_3_OFFSET = 12,
    PARAM_SHADOW_FADE_START = 13,
    PARAM_SHADOW_NORMAL_BIAS = 14,
    PARAM_SHADOW_BIAS = 15,
    PARAM_SHADOW_PANCAKE_SIZE = 16,
    PARAM_SHADOW_OPACITY = 17,
    PARAM_SHADOW_BLUR = 18,
    PARAM_TRANSMITTANCE_BIAS = 19,
    PARAM_INTENSITY = 20,
    PARAM_MAX = 21,
  };
  Light3D() = default;

  void set_color(const Color& p_value);
  void set_shadow(bool p_value);

  void set_param(Param p_param, float p_value);
  // The value set, else the class's default.
  float get_param(Param p_param) const;

 private:
  // The defaults of the parameters, the class's own (a DirectionalLight3D
  // has some of its own). Not virtual: no subclass can change them.
  float default_param(Param p_param) const;

  // What the setters stored, by property name: the recorder's and the
  // tests' view of the object (through the engine's access struct).
  Dictionary values_;
};

}  // namespace godot
