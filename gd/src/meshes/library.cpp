/*
 * Keeps decoded models by key and hands them to scripts and to the drawing layers. load_pack reads
 * a file through the engine and decodes it with parse_pack. It merges each named model into
 * models_: a new key is appended to keys_, and an existing key first has its cached meshes,
 * reduced meshes and bone textures dropped and then takes the new model. insert_model adds a
 * code-built model only under a fresh key, and only after malformed finds nothing wrong. Lookups
 * go through model, which gives null for an unknown key; the script wrappers first convert engine
 * strings to UTF-8.
 */
#include "gd/src/meshes/library.hpp"

#include <span>
#include <variant>

#include <godot_cpp/classes/file_access.hpp>
#include <godot_cpp/core/error_macros.hpp>

namespace gd::meshes {

namespace {

using assets::packs::PackModel;

// std::string built from a char pointer stops at the first NUL, so an engine string with an
// embedded NUL is cut there.
std::string text_of(const godot::String& p_string) {
  godot::CharString utf8 = p_string.utf8();
  return std::string(utf8.get_data());
}

// The file and line printed are this helper's own, so the function name passed in is what tells
// callers apart.
void report(const char* p_function, const std::string& p_text) {
  godot::_err_print_error(p_function, __FILE__, __LINE__, p_text.c_str());
}

// Why a model built in code cannot be drawn, or empty.
std::string malformed(const PackModel& p_model) {
  // Every per-vertex list needs exactly one entry per position; only vertex_rigs may also be
  // empty. Checks run in order and the first failure is the one reported.
  const size_t n = p_model.positions.size();
  if (p_model.normals.size() != n) return "normals do not match the positions";
  if (p_model.colors.size() != n) return "colors do not match the positions";
  if (p_model.material.size() != n) return "material does not match the positions";
  if (!p_model.vertex_rigs.empty() && p_model.vertex_rigs.size() != n) {
    return "vertex rigs do not match the positions";
  }
  // With 3 positions, an index value of 3 stored at slot 5 gives "index 5 is 3, past the 3
  // vertices".
  for (size_t i = 0; i < p_model.indices.size(); ++i) {
    if (p_model.indices[i] >= n) {
      return "index " + std::to_string(i) + " is " + std::to_string(p_model.indices[i]) + ", past the " +
             std::to_string(n) + " vertices";
    }
  }
  // An empty text means the model is well formed.
  return {};
}

}  // namespace

// Built once on first call. The ScriptHas cast picks the engine-string overload, since a bare
// &ModelLibrary::has would name two overloads.
const lib::bind::ClassDecl& ModelLibrary::declaration() {
  using lib::bind::method;
  using ScriptHas = bool (ModelLibrary::*)(const godot::String&) const;
  static const lib::bind::ClassDecl decl{
      .name = "ModelLibrary",
      .base = "RefCounted",
      .methods =
          {
              {.fn = method<&ModelLibrary::load_pack>(), .args = {"path"}},
              {.fn = method<&ModelLibrary::keys>()},
              {.fn = method<static_cast<ScriptHas>(&ModelLibrary::has)>(), .args = {"key"}},
              {.fn = method<&ModelLibrary::is_rigged>(), .args = {"key"}},
              {.fn = method<&ModelLibrary::bounds>(), .args = {"key"}},
              {.fn = method<&ModelLibrary::mesh>(), .args = {"key"}},
          },
  };
  return decl;
}

// On a decode error nothing in the library changes. A name repeated within one pack is stored
// twice, the later model winning, but both count in the returned number.
int32_t ModelLibrary::load_pack(const godot::String& path) {
  const godot::PackedByteArray bytes = godot::FileAccess::get_file_as_bytes(path);
  const std::span<const std::uint8_t> view(bytes.ptr(), static_cast<size_t>(bytes.size()));
  assets::packs::ParseResult parsed = assets::packs::parse_pack(view);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    report("ModelLibrary.load_pack", "model pack " + text_of(path) + ": " + *error);
    return -1;
  }
  auto& models = std::get<std::vector<assets::packs::NamedModel>>(parsed);
  for (auto& [name, model] : models) {
    // Runs for new keys too, where it erases nothing; for a replaced key no mesh built from the
    // old model can survive.
    drop_cached(name);
    auto it = models_.find(name);
    if (it == models_.end()) {
      keys_.push_back(name);
      models_.emplace(name, std::move(model));
    } else {
      it->second = std::move(model);
    }
  }
  return static_cast<int32_t>(models.size());
}

// All three caches are keyed by the model key; lods_ keys sort by key then level, so one key's
// levels are contiguous and the range below covers every level a uint8_t can hold.
void ModelLibrary::drop_cached(const std::string& key) {
  meshes_.erase(key);
  bone_textures_.erase(key);
  // Every level, not only the two the view asks for today: a level kept
  // here would go on serving the replaced model.
  lods_.erase(lods_.lower_bound({key, 0}), lods_.upper_bound({key, 255}));
}

// Order comes from keys_, so it is first-addition order rather than the map's sorted order; a
// replaced model keeps its place.
godot::PackedStringArray ModelLibrary::keys() const {
  godot::PackedStringArray out;
  for (const std::string& k : keys_)
    out.push_back(godot::String::utf8(k.c_str(), static_cast<int>(k.size())));
  return out;
}

// The temporary from text_of lives to the end of the full expression, so the view stays valid for
// the lookup; std::less<> lets find take a string_view without building a key string.
bool ModelLibrary::has(const godot::String& key) const { return has(std::string_view(text_of(key))); }

bool ModelLibrary::has(std::string_view key) const { return models_.find(key) != models_.end(); }

bool ModelLibrary::is_rigged(const godot::String& key) const {
  const PackModel* m = model(text_of(key));
  return m != nullptr && m->rigged;
}

// An unknown key gives a default AABB; otherwise the box is built from the min corner and size.
godot::AABB ModelLibrary::bounds(const godot::String& key) const {
  const PackModel* m = model(text_of(key));
  if (m == nullptr) return godot::AABB();
  return godot::AABB(godot::Vector3(m->min[0], m->min[1], m->min[2]),
                     godot::Vector3(m->size[0], m->size[1], m->size[2]));
}

godot::Ref<godot::ArrayMesh> ModelLibrary::mesh(const godot::String& key) { return mesh_for(text_of(key)); }

// The key check runs first, so a duplicate key is refused silently, without the malformed check or
// a print. Only fresh keys reach keys_, so this path adds no duplicates there.
bool ModelLibrary::insert_model(const std::string& key, PackModel model) {
  if (has(std::string_view(key))) return false;
  if (std::string why = malformed(model); !why.empty()) {
    report("ModelLibrary.insert_model", "model " + key + ": " + why);
    return false;
  }
  keys_.push_back(key);
  models_.emplace(key, std::move(model));
  return true;
}

// The pointer addresses the map node; a later load_pack of the same key overwrites the model it
// points at.
const PackModel* ModelLibrary::model(std::string_view key) const {
  auto it = models_.find(key);
  return it == models_.end() ? nullptr : &it->second;
}

double ModelLibrary::legacy_spine(std::string_view key) const {
  const PackModel* m = model(key);
  return (m == nullptr || m->legacy) ? 1.0 : 0.0;
}

}  // namespace gd::meshes
