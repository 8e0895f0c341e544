// What the stand-in keeps of its resources and nodes beyond the bindings'
// interface: the values their setters stored, a stream's content, a scene's
// builder, a resource's server handle and a light's defaults. The recorder
// and the tests read them through engine::host::Access; a line of an
// extension must not reach them. Each case reaches one as the stand-in holds
// it and must be refused for access, so that making it public (or, for the
// handle and the defaults, protected) fails its case. The file as it stands
// uses only the bindings' interface.
//
// clang-format off
// refuse light_values godot::Light3D::values_..?.? is private within this context|'values_' is a private member of 'godot::Light3D'
// refuse environment_values godot::Environment::values_..?.? is private within this context|'values_' is a private member of 'godot::Environment'
// refuse sky_values godot::Sky::values_..?.? is private within this context|'values_' is a private member of 'godot::Sky'
// refuse sky_material_values godot::ProceduralSkyMaterial::values_..?.? is private within this context|'values_' is a private member of 'godot::ProceduralSkyMaterial'
// refuse world_environment_values godot::WorldEnvironment::values_..?.? is private within this context|'values_' is a private member of 'godot::WorldEnvironment'
// refuse plane_mesh_values godot::PlaneMesh::values_..?.? is private within this context|'values_' is a private member of 'godot::PlaneMesh'
// refuse audio_effect_values godot::AudioEffect::values_..?.? is private within this context|'values_' is a private member of 'godot::AudioEffect'
// refuse stream_frames godot::AudioStream::frames_..?.? is private within this context|'frames_' is a private member of 'godot::AudioStream'
// refuse stream_rate godot::AudioStream::rate_..?.? is private within this context|'rate_' is a private member of 'godot::AudioStream'
// refuse scene_factory godot::PackedScene::factory_..?.? is private within this context|'factory_' is a private member of 'godot::PackedScene'
// refuse resource_own_rid godot::Resource::own_rid\(int\)..?.? is private within this context|'own_rid' is a private member of 'godot::Resource'
// refuse light_default_param godot::Light3D::default_param\([^)]*\) const..?.? is private within this context|'default_param' is a private member of 'godot::Light3D'
// clang-format on

#include <godot_cpp/classes/audio_effect_filter.hpp>
#include <godot_cpp/classes/audio_stream_wav.hpp>
#include <godot_cpp/classes/directional_light3d.hpp>
#include <godot_cpp/classes/environment.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/plane_mesh.hpp>
#include <godot_cpp/classes/procedural_sky_material.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/classes/sky.hpp>
#include <godot_cpp/classes/world_environment.hpp>

namespace {

using namespace godot;

// The classes whose setters the stand-in keeps as set: set through their
// setters, never read back through the stored values.
[[maybe_unused]] void settings(DirectionalLight3D* p_light, const Ref<Environment>& p_environment,
                               const Ref<Sky>& p_sky, const Ref<ProceduralSkyMaterial>& p_material,
                               WorldEnvironment* p_world, const Ref<PlaneMesh>& p_plane,
                               const Ref<AudioEffectFilter>& p_filter) {
  p_light->set_param(Light3D::PARAM_ENERGY, 2.0f);
  p_light->set_shadow_mode(DirectionalLight3D::SHADOW_ORTHOGONAL);
  p_environment->set_sky(p_sky);
  p_sky->set_material(p_material);
  p_material->set_sky_top_color(Color(0, 0, 1));
  p_world->set_environment(p_environment);
  p_plane->set_size(Vector2(2, 2));
  p_filter->set_cutoff(2000.0f);
#if defined(REFUSE_light_values)
  (void)p_light->values_;
#elif defined(REFUSE_environment_values)
  (void)p_environment->values_;
#elif defined(REFUSE_sky_values)
  (void)p_sky->values_;
#elif defined(REFUSE_sky_material_values)
  (void)p_material->values_;
#elif defined(REFUSE_world_environment_values)
  (void)p_world->values_;
#elif defined(REFUSE_plane_mesh_values)
  (void)p_plane->values_;
#elif defined(REFUSE_audio_effect_values)
  (void)p_filter->values_;
#endif
}

// A stream plays what its data holds; a scene builds what it was saved with.
[[maybe_unused]] double content(const Ref<AudioStreamWAV>& p_stream, const Ref<PackedScene>& p_scene) {
  p_stream->set_mix_rate(8000);
#if defined(REFUSE_stream_frames)
  (void)p_stream->frames_;
#elif defined(REFUSE_stream_rate)
  (void)p_stream->rate_;
#elif defined(REFUSE_scene_factory)
  (void)p_scene->factory_;
#endif
  memdelete(p_scene->instantiate());
  return p_stream->get_length();
}

// An extension's own resource and light: they derive from the engine's, and
// still reach nothing of what the engine does as it makes them.
class Asset : public Resource {
  GDCLASS(Asset, Resource)

 public:
#ifdef REFUSE_resource_own_rid
  Asset() { own_rid(0); }
#else
  Asset() { set_name("asset"); }
#endif

 protected:
  static void _bind_methods() {}
};

class Sun : public DirectionalLight3D {
  GDCLASS(Sun, DirectionalLight3D)

 public:
  float energy() const {
#ifdef REFUSE_light_default_param
    return default_param(PARAM_ENERGY);
#else
    return get_param(PARAM_ENERGY);
#endif
  }

 protected:
  static void _bind_methods() {}
};

[[maybe_unused]] float made() {
  Ref<Asset> asset;
  asset.instantiate();
  Sun* sun = memnew(Sun);
  const float energy = sun->energy() + float(asset->get_rid().get_id());
  memdelete(sun);
  return energy;
}

}  // namespace
