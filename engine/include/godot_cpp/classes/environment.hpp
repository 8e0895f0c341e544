// Engine API 4.4 stand-in: Environment: the settings of a world's look, stored as set.
#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/classes/sky.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/dictionary.hpp>

namespace godot {

// Holds the settings for how a world looks: background and its colour, sky, ambient and reflection
// sources, tone mapping and exposure, SSAO, glow, colour adjustment and fog. The setters keep each
// value in values_ under its property name, and the recorder and tests read that dictionary
// through the engine's access struct; no getter is offered. The enums carry fixed numeric values,
// so a stored mode can be checked by its number.
class Environment : public Resource {
  GDCLASS(Environment, Resource)

 public:
  enum BGMode {
    BG_CLEAR_COLOR = 0,
    BG_COLOR = 1,
    BG_SKY = 2,
    BG_CANVAS = 3,
    BG_KEEP = 4,
    BG_CAMERA_FEED = 5,
    BG_MAX = 6
  };
  enum AmbientSource {
    AMBIENT_SOURCE_BG = 0,
    AMBIENT_SOURCE_DISABLED = 1,
    AMBIENT_SOURCE_COLOR = 2,
    AMBIENT_SOURCE_SKY = 3
  };
  enum ReflectionSource {
    REFLECTION_SOURCE_BG = 0,
    REFLECTION_SOURCE_DISABLED = 1,
    REFLECTION_SOURCE_SKY = 2
  };
  enum ToneMapper {
    TONE_MAPPER_LINEAR = 0,
    TONE_MAPPER_REINHARDT = 1,
    TONE_MAPPER_FILMIC = 2,
    TONE_MAPPER_ACES = 3,
    TONE_MAPPER_AGX = 4
  };
  enum GlowBlendMode {
    GLOW_BLEND_MODE_ADDITIVE = 0,
    GLOW_BLEND_MODE_SCREEN = 1,
    GLOW_BLEND_MODE_SOFTLIGHT = 2,
    GLOW_BLEND_MODE_REPLACE = 3,
    GLOW_BLEND_MODE_MIX = 4
  };
  enum FogMode { FOG_MODE_EXPONENTIAL = 0, FOG_MODE_DEPTH = 1 };
  Environment() = default;

  void set_background(BGMode p_value);
  void set_bg_color(const Color& p_value);
  void set_sky(const Ref<Sky>& p_value);
  void set_ambient_source(AmbientSource p_value);
  void set_reflection_source(ReflectionSource p_value);
  void set_tonemapper(ToneMapper p_value);
  void set_tonemap_exposure(float p_value);
  void set_ssao_enabled(bool p_value);
  void set_ssao_radius(float p_value);
  void set_ssao_intensity(float p_value);
  void set_ssao_power(float p_value);
  void set_glow_enabled(bool p_value);
  void set_glow_intensity(float p_value);
  void set_glow_bloom(float p_value);
  void set_glow_hdr_bleed_threshold(float p_value);
  void set_glow_blend_mode(GlowBlendMode p_value);
  void set_adjustment_enabled(bool p_value);
  void set_adjustment_saturation(float p_value);
  void set_adjustment_contrast(float p_value);
  void set_fog_enabled(bool p_value);
  void set_fog_mode(FogMode p_value);
  void set_fog_light_color(const Color& p_value);
  void set_fog_density(float p_value);
  void set_fog_aerial_perspective(float p_value);
  void set_fog_sky_affect(float p_value);

 private:
  // What the setters stored, by property name: the recorder's and the
  // tests' view of the object (through the engine's access struct).
  Dictionary values_;
};

}  // namespace godot
