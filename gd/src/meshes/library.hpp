#pragma once
// The engine-visible store of loaded models. Scripts and the game view load
// model packs into it by resource path; the drawing layers read models by
// key and get engine meshes, reduced meshes and bone textures, each built
// once on first request and then only looked up.
//
// Two classes carry the short name ModelLibrary: this engine class and the
// engine-free interface `render::library::ModelLibrary` it implements, so
// headers always qualify them.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/variant/aabb.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>

#include "assets/src/packs.hpp"
#include "gd/src/lib/bind.hpp"
#include "render/src/library.hpp"

namespace gd::meshes {

// A new single-surface engine mesh of a model, its custom channels carrying
// each vertex's bone, that bone's rest position and code, and its material.
godot::Ref<godot::ArrayMesh> build_mesh(const assets::packs::PackModel& p_model);

// The simplification settings of a level of detail (1 or more).
struct LodSettings {
  float ratio;
  float target_error;
};
LodSettings lod_settings(std::uint8_t p_level);

class ModelLibrary : public lib::bind::ScriptClass<ModelLibrary, godot::RefCounted>,
                     public render::library::ModelLibrary {
  GDCLASS(ModelLibrary, RefCounted)

 public:
  static const lib::bind::ClassDecl& declaration();

  // --- Script methods.
  // The number of models in the pack, or -1 (with one error print) when the
  // file cannot be read or decoded; then nothing changes.
  int32_t load_pack(const godot::String& path);
  godot::PackedStringArray keys() const;
  bool has(const godot::String& key) const;
  bool is_rigged(const godot::String& key) const;
  godot::AABB bounds(const godot::String& key) const;
  godot::Ref<godot::ArrayMesh> mesh(const godot::String& key);

  // --- For the drawing layers.
  bool has(std::string_view key) const override;
  // Adds a model built in code. A key already present keeps its model; a
  // malformed model (an index past the vertices, a per-vertex list of
  // another length) is refused with an error print. True when stored.
  bool insert_model(const std::string& key, assets::packs::PackModel model);
  const assets::packs::PackModel* model(std::string_view key) const;
  godot::Ref<godot::ArrayMesh> mesh_for(std::string_view key);
  // Level 0 is the full mesh (the same object as mesh_for).
  godot::Ref<godot::ArrayMesh> mesh_lod(std::string_view key, std::uint8_t level);
  godot::Ref<godot::ImageTexture> bone_tex(std::string_view key);
  // 1.0 for an unknown key or a legacy model, else 0.0.
  double legacy_spine(std::string_view key) const;

  // For tests: how many entries each cache holds.
  size_t cached_meshes() const { return meshes_.size(); }
  size_t cached_lods() const { return lods_.size(); }
  size_t cached_bone_textures() const { return bone_textures_.size(); }

 private:
  // Every key ever added, in order of first addition, is in `keys_`; the
  // caches only hold keys of `models_`.
  std::map<std::string, assets::packs::PackModel, std::less<>> models_;
  std::map<std::string, godot::Ref<godot::ArrayMesh>, std::less<>> meshes_;
  std::map<std::pair<std::string, std::uint8_t>, godot::Ref<godot::ArrayMesh>> lods_;
  std::vector<std::string> keys_;
  std::map<std::string, godot::Ref<godot::ImageTexture>, std::less<>> bone_textures_;

  void drop_cached(const std::string& key);
};

}  // namespace gd::meshes
