/*
 * Builds the view's lighting once and lets callers retune it later. build adds a shadowed sun and
 * a WorldEnvironment whose procedural sky feeds ambient light and reflections behind a black
 * background, with SSAO, glow, colour adjustment and fog. It returns the sun and the environment,
 * which apply_quality switches by preset name and fit_shadows rescales to the camera distance.
 */
#include "gd/src/look.hpp"

#include <algorithm>
#include <cmath>

#include <godot_cpp/classes/directional_light3d.hpp>
#include <godot_cpp/classes/environment.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/procedural_sky_material.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/classes/sky.hpp>
#include <godot_cpp/classes/world_environment.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/string.hpp>

namespace gd::look {

using godot::Color;
using godot::Environment;
using godot::Light3D;

namespace {

godot::DirectionalLight3D* add_sun(godot::Node3D& view) {
  auto* sun = memnew(godot::DirectionalLight3D);
  sun->set_name("Sun");
  view.add_child(sun);
  // A directional light only uses its direction: it shines from this point toward the origin,
  // mostly downward.
  sun->look_at_from_position(godot::Vector3(0.45F, 0.8F, 0.35F), godot::Vector3(0, 0, 0),
                             godot::Vector3(0, 1, 0), false);
  sun->set_param(Light3D::PARAM_ENERGY, 1.9F);
  sun->set_color(Color::html("#fff0d9"));
  sun->set_shadow(true);
  sun->set_param(Light3D::PARAM_SHADOW_BLUR, 1.5F);
  sun->set_param(Light3D::PARAM_SHADOW_NORMAL_BIAS, 1.2F);
  sun->set_param(Light3D::PARAM_SHADOW_BIAS, 0.04F);
  // Starts the range as for a camera 40 away, a target of 40 × 2.6 = 104.
  fit_shadows(*sun, 40.0F);
  return sun;
}

godot::Ref<godot::Sky> make_sky() {
  godot::Ref<godot::ProceduralSkyMaterial> sky_material;
  sky_material.instantiate();
  sky_material->set_sky_top_color(Color::html("#5f88c4"));
  sky_material->set_sky_horizon_color(Color::html("#c9d6e4"));
  sky_material->set_ground_horizon_color(Color::html("#8c7b5c"));
  sky_material->set_ground_bottom_color(Color::html("#4d412e"));
  sky_material->set_sun_angle_max(0.0F);
  sky_material->set_sky_energy_multiplier(0.55F);
  sky_material->set_ground_energy_multiplier(0.55F);
  godot::Ref<godot::Sky> sky;
  sky.instantiate();
  sky->set_material(sky_material);
  return sky;
}

godot::Ref<Environment> make_environment(const godot::Ref<godot::Sky>& sky) {
  godot::Ref<Environment> env;
  env.instantiate();
  // The background stays black; the sky set below only lights the scene through the ambient and
  // reflection sources.
  env->set_background(Environment::BG_COLOR);
  env->set_bg_color(Color(0, 0, 0, 1));
  env->set_sky(sky);
  env->set_ambient_source(Environment::AMBIENT_SOURCE_SKY);
  env->set_reflection_source(Environment::REFLECTION_SOURCE_SKY);
  env->set_tonemapper(Environment::TONE_MAPPER_AGX);
  env->set_tonemap_exposure(1.0F);
  env->set_ssao_enabled(true);
  env->set_ssao_radius(1.1F);
  env->set_ssao_intensity(1.6F);
  env->set_ssao_power(1.4F);
  env->set_glow_enabled(true);
  env->set_glow_intensity(0.55F);
  env->set_glow_bloom(0.02F);
  env->set_glow_hdr_bleed_threshold(1.15F);
  env->set_glow_blend_mode(Environment::GLOW_BLEND_MODE_SOFTLIGHT);
  env->set_adjustment_enabled(true);
  env->set_adjustment_saturation(1.18F);
  env->set_adjustment_contrast(1.08F);
  env->set_fog_enabled(true);
  env->set_fog_mode(Environment::FOG_MODE_EXPONENTIAL);
  env->set_fog_light_color(Color::html("#b8c8da"));
  env->set_fog_density(0.0011F);
  env->set_fog_aerial_perspective(0.35F);
  env->set_fog_sky_affect(0.0F);
  return env;
}

}  // namespace

// Sun first, then environment, so they sit under the view in that order; the WorldEnvironment
// keeps the same environment the caller gets back.
std::pair<godot::DirectionalLight3D*, godot::Ref<Environment>> build(godot::Node3D& view) {
  godot::DirectionalLight3D* sun = add_sun(view);
  const godot::Ref<Environment> env = make_environment(make_sky());
  auto* world_env = memnew(godot::WorldEnvironment);
  world_env->set_name("Environment");
  world_env->set_environment(env);
  view.add_child(world_env);
  return {sun, env};
}

void apply_quality(Environment& env, godot::DirectionalLight3D& sun, godot::ShaderMaterial* material,
                   std::string_view graphics, bool shadows) {
  // Presets: ultra has SSAO, glow and four shadow splits; high has glow and two splits; low and
  // any other name have neither, with two splits. Whether shadows are on comes from shadows alone.
  const bool ultra = graphics == "ultra";
  env.set_ssao_enabled(ultra);
  env.set_glow_enabled(ultra || graphics == "high");
  sun.set_shadow(shadows);
  sun.set_shadow_mode(ultra ? godot::DirectionalLight3D::SHADOW_PARALLEL_4_SPLITS
                            : godot::DirectionalLight3D::SHADOW_PARALLEL_2_SPLITS);
  // Only low turns the detail parameter off; with no material this step is skipped.
  if (material != nullptr) material->set_shader_parameter("detail", graphics == "low" ? 0.0F : 1.0F);
}

void fit_shadows(godot::DirectionalLight3D& sun, float distance) {
  // For example, distance 10 gives 26, raised to 45; 50 gives 130; 200 gives 520, capped at 320.
  const float target = std::min(std::max(distance * 2.6F, 45.0F), 320.0F);
  const float current = sun.get_param(Light3D::PARAM_SHADOW_MAX_DISTANCE);
  // Small camera moves leave the range alone: with a target of 130, a current range of 128 differs
  // by 2, under 6.5, so nothing is set.
  if (std::fabs(current - target) > 0.05F * target) sun.set_param(Light3D::PARAM_SHADOW_MAX_DISTANCE, target);
}

}  // namespace gd::look
