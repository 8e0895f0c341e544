/*
 * Gives the scene resource and light classes setters that keep each assigned value in the object's
 * own values_ map under the property's name, then report the call to the host through host::record
 * with the class name, method name, instance id and arguments. Enum arguments are widened to
 * int64_t both when stored and when reported. Light3D parameters work differently. set_param files
 * each value under a key built from the parameter's index, and get_param reads that key back.
 * default_param supplies the value for a key never set, and it checks DirectionalLight3D's own
 * defaults first when the object is one.
 */
#include <godot_cpp/classes/directional_light3d.hpp>
#include <godot_cpp/classes/environment.hpp>
#include <godot_cpp/classes/light3d.hpp>
#include <godot_cpp/classes/plane_mesh.hpp>
#include <godot_cpp/classes/primitive_mesh.hpp>
#include <godot_cpp/classes/procedural_sky_material.hpp>
#include <godot_cpp/classes/sky.hpp>
#include <godot_cpp/classes/world_environment.hpp>
#include <optional>
#include <string>

#include "engine/src/host/access.hpp"
#include "engine/src/host/scene.hpp"

namespace godot {

namespace host = engine::host;

void Environment::set_background(BGMode p_value) {
  // The enum is widened to int64_t, so the stored value and the recorded argument are the same
  // integer.
  values_["background"] = int64_t(p_value);
  host::record("Environment", "set_background", get_instance_id(), {int64_t(p_value)});
}

void Environment::set_bg_color(const Color& p_value) {
  // A later call replaces the entry under the same key, so only the latest color is kept, while
  // every call is still recorded.
  values_["bg_color"] = Variant(p_value);
  host::record("Environment", "set_bg_color", get_instance_id(), {Variant(p_value)});
}

// A null Ref is stored and recorded like any other value; nothing here rejects it.
void Environment::set_sky(const Ref<Sky>& p_value) {
  values_["sky"] = Variant(p_value);
  host::record("Environment", "set_sky", get_instance_id(), {Variant(p_value)});
}

void Environment::set_ambient_source(AmbientSource p_value) {
  values_["ambient_source"] = int64_t(p_value);
  host::record("Environment", "set_ambient_source", get_instance_id(), {int64_t(p_value)});
}

void Environment::set_reflection_source(ReflectionSource p_value) {
  values_["reflection_source"] = int64_t(p_value);
  host::record("Environment", "set_reflection_source", get_instance_id(), {int64_t(p_value)});
}

void Environment::set_tonemapper(ToneMapper p_value) {
  values_["tonemapper"] = int64_t(p_value);
  host::record("Environment", "set_tonemapper", get_instance_id(), {int64_t(p_value)});
}

// The float is kept as given with no range applied, so a zero or negative exposure is stored and
// recorded unchanged.
void Environment::set_tonemap_exposure(float p_value) {
  values_["tonemap_exposure"] = Variant(p_value);
  host::record("Environment", "set_tonemap_exposure", get_instance_id(), {Variant(p_value)});
}

void Environment::set_ssao_enabled(bool p_value) {
  values_["ssao_enabled"] = Variant(p_value);
  host::record("Environment", "set_ssao_enabled", get_instance_id(), {Variant(p_value)});
}

void Environment::set_ssao_radius(float p_value) {
  values_["ssao_radius"] = Variant(p_value);
  host::record("Environment", "set_ssao_radius", get_instance_id(), {Variant(p_value)});
}

void Environment::set_ssao_intensity(float p_value) {
  values_["ssao_intensity"] = Variant(p_value);
  host::record("Environment", "set_ssao_intensity", get_instance_id(), {Variant(p_value)});
}

void Environment::set_ssao_power(float p_value) {
  values_["ssao_power"] = Variant(p_value);
  host::record("Environment", "set_ssao_power", get_instance_id(), {Variant(p_value)});
}

void Environment::set_glow_enabled(bool p_value) {
  values_["glow_enabled"] = Variant(p_value);
  host::record("Environment", "set_glow_enabled", get_instance_id(), {Variant(p_value)});
}

void Environment::set_glow_intensity(float p_value) {
  values_["glow_intensity"] = Variant(p_value);
  host::record("Environment", "set_glow_intensity", get_instance_id(), {Variant(p_value)});
}

void Environment::set_glow_bloom(float p_value) {
  values_["glow_bloom"] = Variant(p_value);
  host::record("Environment", "set_glow_bloom", get_instance_id(), {Variant(p_value)});
}

void Environment::set_glow_hdr_bleed_threshold(float p_value) {
  values_["glow_hdr_bleed_threshold"] = Variant(p_value);
  host::record("Environment", "set_glow_hdr_bleed_threshold", get_instance_id(), {Variant(p_value)});
}

void Environment::set_glow_blend_mode(GlowBlendMode p_value) {
  values_["glow_blend_mode"] = int64_t(p_value);
  host::record("Environment", "set_glow_blend_mode", get_instance_id(), {int64_t(p_value)});
}

void Environment::set_adjustment_enabled(bool p_value) {
  values_["adjustment_enabled"] = Variant(p_value);
  host::record("Environment", "set_adjustment_enabled", get_instance_id(), {Variant(p_value)});
}

void Environment::set_adjustment_saturation(float p_value) {
  values_["adjustment_saturation"] = Variant(p_value);
  host::record("Environment", "set_adjustment_saturation", get_instance_id(), {Variant(p_value)});
}

void Environment::set_adjustment_contrast(float p_value) {
  values_["adjustment_contrast"] = Variant(p_value);
  host::record("Environment", "set_adjustment_contrast", get_instance_id(), {Variant(p_value)});
}

void Environment::set_fog_enabled(bool p_value) {
  values_["fog_enabled"] = Variant(p_value);
  host::record("Environment", "set_fog_enabled", get_instance_id(), {Variant(p_value)});
}

void Environment::set_fog_mode(FogMode p_value) {
  values_["fog_mode"] = int64_t(p_value);
  host::record("Environment", "set_fog_mode", get_instance_id(), {int64_t(p_value)});
}

void Environment::set_fog_light_color(const Color& p_value) {
  values_["fog_light_color"] = Variant(p_value);
  host::record("Environment", "set_fog_light_color", get_instance_id(), {Variant(p_value)});
}

void Environment::set_fog_density(float p_value) {
  values_["fog_density"] = Variant(p_value);
  host::record("Environment", "set_fog_density", get_instance_id(), {Variant(p_value)});
}

void Environment::set_fog_aerial_perspective(float p_value) {
  values_["fog_aerial_perspective"] = Variant(p_value);
  host::record("Environment", "set_fog_aerial_perspective", get_instance_id(), {Variant(p_value)});
}

void Environment::set_fog_sky_affect(float p_value) {
  values_["fog_sky_affect"] = Variant(p_value);
  host::record("Environment", "set_fog_sky_affect", get_instance_id(), {Variant(p_value)});
}

void Sky::set_material(const Ref<Material>& p_value) {
  values_["material"] = Variant(p_value);
  host::record("Sky", "set_material", get_instance_id(), {Variant(p_value)});
}

void ProceduralSkyMaterial::set_sky_top_color(const Color& p_value) {
  values_["sky_top_color"] = Variant(p_value);
  host::record("ProceduralSkyMaterial", "set_sky_top_color", get_instance_id(), {Variant(p_value)});
}

void ProceduralSkyMaterial::set_sky_horizon_color(const Color& p_value) {
  values_["sky_horizon_color"] = Variant(p_value);
  host::record("ProceduralSkyMaterial", "set_sky_horizon_color", get_instance_id(), {Variant(p_value)});
}

void ProceduralSkyMaterial::set_ground_horizon_color(const Color& p_value) {
  values_["ground_horizon_color"] = Variant(p_value);
  host::record("ProceduralSkyMaterial", "set_ground_horizon_color", get_instance_id(), {Variant(p_value)});
}

void ProceduralSkyMaterial::set_ground_bottom_color(const Color& p_value) {
  values_["ground_bottom_color"] = Variant(p_value);
  host::record("ProceduralSkyMaterial", "set_ground_bottom_color", get_instance_id(), {Variant(p_value)});
}

void ProceduralSkyMaterial::set_sun_angle_max(float p_value) {
  values_["sun_angle_max"] = Variant(p_value);
  host::record("ProceduralSkyMaterial", "set_sun_angle_max", get_instance_id(), {Variant(p_value)});
}

void ProceduralSkyMaterial::set_sky_energy_multiplier(float p_value) {
  values_["sky_energy_multiplier"] = Variant(p_value);
  host::record("ProceduralSkyMaterial", "set_sky_energy_multiplier", get_instance_id(), {Variant(p_value)});
}

void ProceduralSkyMaterial::set_ground_energy_multiplier(float p_value) {
  values_["ground_energy_multiplier"] = Variant(p_value);
  host::record("ProceduralSkyMaterial", "set_ground_energy_multiplier", get_instance_id(),
               {Variant(p_value)});
}

void WorldEnvironment::set_environment(const Ref<Environment>& p_value) {
  values_["environment"] = Variant(p_value);
  host::record("WorldEnvironment", "set_environment", get_instance_id(), {Variant(p_value)});
}

void PlaneMesh::set_size(const Vector2& p_value) {
  // The size is stored as given, with no check for zero or negative extents.
  values_["size"] = Variant(p_value);
  host::record("PlaneMesh", "set_size", get_instance_id(), {Variant(p_value)});
}

void Light3D::set_color(const Color& p_value) {
  // Declared on the base Light3D, so a DirectionalLight3D stores its color under the same "color"
  // key.
  values_["color"] = Variant(p_value);
  host::record("Light3D", "set_color", get_instance_id(), {Variant(p_value)});
}

void Light3D::set_shadow(bool p_value) {
  values_["shadow"] = Variant(p_value);
  host::record("Light3D", "set_shadow", get_instance_id(), {Variant(p_value)});
}

void DirectionalLight3D::set_shadow_mode(ShadowMode p_value) {
  // Writes the mode into the map that host::Access::values returns for this light, as an int64_t
  // like the other enum setters.
  host::Access::values(*this)["shadow_mode"] = int64_t(p_value);
  host::record("DirectionalLight3D", "set_shadow_mode", get_instance_id(), {int64_t(p_value)});
}

namespace {
// The reference's DirectionalLight3D property defaults, where they differ
// from Light3D's.
std::optional<float> directional_default(Light3D::Param p_param) {
  // Any parameter not listed gives an empty optional, which tells default_param to fall through to
  // the Light3D table.
  switch (p_param) {
    case Light3D::PARAM_SHADOW_MAX_DISTANCE:
      return 100.0f;
    case Light3D::PARAM_SHADOW_SPLIT_1_OFFSET:
      return 0.1f;
    case Light3D::PARAM_SHADOW_SPLIT_2_OFFSET:
      return 0.2f;
    case Light3D::PARAM_SHADOW_SPLIT_3_OFFSET:
      return 0.5f;
    case Light3D::PARAM_SHADOW_FADE_START:
      return 0.8f;
    case Light3D::PARAM_SHADOW_NORMAL_BIAS:
      return 1.0f;
    case Light3D::PARAM_SHADOW_PANCAKE_SIZE:
      return 20.0f;
    case Light3D::PARAM_INTENSITY:
      return 100000.0f;
    default:
      return std::nullopt;
  }
}

// Builds the map key from the enum's integer value, so a parameter whose value is 3 is stored
// under "param_3". set_param and get_param both go through this, so their keys agree.
std::string param_key(Light3D::Param p_param) { return "param_" + std::to_string(int(p_param)); }
}  // namespace

void Light3D::set_param(Param p_param, float p_value) {
  // Recorded before the bounds check, so an out-of-range index still reaches the host's record
  // even though nothing is stored.
  host::record("Light3D", "set_param", get_instance_id(), {int64_t(p_param), p_value});
  // Accepts PARAM_ENERGY up to but not including PARAM_MAX. Anything else reports an engine error
  // and leaves the map untouched.
  if (p_param < PARAM_ENERGY || p_param >= PARAM_MAX) {
    host::engine_error("set_param", "Index p_param = " + std::to_string(int(p_param)) + " is out of bounds.");
    return;
  }
  // Any earlier value for this parameter is replaced.
  values_[String(param_key(p_param).c_str())] = p_value;
}

float Light3D::get_param(Param p_param) const {
  const String key(param_key(p_param).c_str());
  // A stored value is read back through double before narrowing to float. A missing key falls to
  // default_param, and that includes the key for an index set_param refused.
  return values_.has(key) ? float(double(values_[key])) : default_param(p_param);
}

float Light3D::default_param(Param p_param) const {
  // Directional lights check their own table first. For example, PARAM_INTENSITY yields 100000 on
  // a DirectionalLight3D but 1000 on any other light, and PARAM_SHADOW_NORMAL_BIAS yields 1.0
  // versus 2.0.
  if (Object::cast_to<DirectionalLight3D>(this) != nullptr)
    if (const std::optional<float> own = directional_default(p_param)) return *own;
  // The reference's Light3D property defaults.
  switch (p_param) {
    case PARAM_ENERGY:
    case PARAM_INDIRECT_ENERGY:
    case PARAM_VOLUMETRIC_FOG_ENERGY:
    case PARAM_ATTENUATION:
    case PARAM_SPOT_ATTENUATION:
    case PARAM_SHADOW_OPACITY:
    case PARAM_SHADOW_BLUR:
      return 1.0f;
    case PARAM_SPECULAR:
      return 0.5f;
    case PARAM_RANGE:
      return 5.0f;
    case PARAM_SPOT_ANGLE:
      return 45.0f;
    case PARAM_SHADOW_NORMAL_BIAS:
      return 2.0f;
    case PARAM_SHADOW_BIAS:
      return 0.1f;
    case PARAM_TRANSMITTANCE_BIAS:
      return 0.05f;
    case PARAM_INTENSITY:
      return 1000.0f;
    // Parameters in neither table, and indices outside the enum, default to zero.
    default:
      return 0.0f;
  }
}

}  // namespace godot
