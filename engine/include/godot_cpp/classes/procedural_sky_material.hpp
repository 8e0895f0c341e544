// Engine API 4.4 stand-in: ProceduralSkyMaterial, stored as set.
#pragma once

#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/dictionary.hpp>

namespace godot {

class ProceduralSkyMaterial : public Material {
  GDCLASS(ProceduralSkyMaterial, Material)

 public:
  ProceduralSkyMaterial() = default;

  void set_sky_top_color(const Color& p_value);
  void set_sky_horizon_color(const Color& p_value);
  void set_ground_horizon_color(const Color& p_value);
  void set_ground_bottom_color(const Color& p_value);
  void set_sun_angle_max(float p_value);
  void set_sky_energy_multiplier(float p_value);
  void set_ground_energy_multiplier(float p_value);

 private:
  // What the setters stored, by property name: the recorder's and the
  // tests' view of the object (through the engine's access struct).
  Dictionary values_;
};

}  // namespace godot
