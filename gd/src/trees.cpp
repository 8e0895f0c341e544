/*
 * Builds the forest's tree meshes for one biome out of a packed tree scene. load instantiates the
 * scene, makes one bark and one leaf shader material with their textures and shared parameters,
 * then walks the instantiated nodes and keeps every MeshInstance3D whose name starts with the
 * biome prefix. Each surface of a kept mesh is given the leaf material when its old material's
 * name starts with "leaves", and the bark material otherwise. The mesh is then stored under its
 * node name minus the prefix, so mesh finds it only when that remainder has the
 * "<kind>_lod<level>" form that mesh_key builds. The instantiated scene is freed on each return
 * path taken after instantiation.
 */
#include "gd/src/trees.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/vector2.hpp>

namespace gd::trees {

namespace {

// Goes through the UTF-8 bytes so that the prefix tests below can run on std::string_view.
std::string text_of(const godot::String& s) { return std::string(s.utf8().get_data()); }

// A resource the forest cannot be drawn without: null, with an error print
// naming the path, when it does not load.
template <class T>
godot::Ref<T> load_needed(const char* p_path, const char* p_type) {
  godot::Ref<T> r = godot::ResourceLoader::get_singleton()->load(p_path, p_type);
  // The error is reported under the name "TreeMeshes::load" whichever helper asked, and the null
  // reference is still returned so the caller decides what to do.
  if (r.is_null())
    godot::_err_print_error("TreeMeshes::load", __FILE__, __LINE__,
                            (std::string("cannot load ") + p_path).c_str());
  return r;
}

// Returns an empty reference when the shader does not load, so load's is_valid check stops before
// any texture is set.
godot::Ref<godot::ShaderMaterial> material_with(const char* p_shader) {
  godot::Ref<godot::Shader> shader = load_needed<godot::Shader>(p_shader, "Shader");
  if (shader.is_null()) return {};
  godot::Ref<godot::ShaderMaterial> m;
  m.instantiate();
  m->set_shader(shader);
  return m;
}

// Returns false when the texture does not load, leaving the parameter unset.
bool set_texture(const godot::Ref<godot::ShaderMaterial>& m, const char* p_param, const char* p_path) {
  godot::Ref<godot::Texture2D> tex = load_needed<godot::Texture2D>(p_path, "Texture2D");
  if (tex.is_null()) return false;
  m->set_shader_parameter(p_param, tex);
  return true;
}

}  // namespace

// The key must equal a scene node's name after the biome prefix is removed, e.g. kind 0 at level 2
// needs a node named "<biome>_0_lod2".
std::string mesh_key(std::size_t kind, std::uint8_t level) {
  return std::to_string(kind) + "_lod" + std::to_string(level);
}

// These are defaulted here, where the Godot classes are complete, rather than in the header, which
// only forward-declares them.
TreeMeshes::TreeMeshes() = default;
TreeMeshes::~TreeMeshes() = default;
TreeMeshes::TreeMeshes(TreeMeshes&&) noexcept = default;
TreeMeshes& TreeMeshes::operator=(TreeMeshes&&) noexcept = default;

std::optional<TreeMeshes> TreeMeshes::load(data::map::terrain::Biome biome, const godot::Variant& fog_tex,
                                           float width, float height) {
  godot::Ref<godot::PackedScene> scene =
      godot::ResourceLoader::get_singleton()->load(TREE_SCENE, "PackedScene");
  // A missing scene or a failed instantiation gives none without an error print, unlike a missing
  // shader or texture.
  if (scene.is_null()) return std::nullopt;
  godot::Node* root = scene->instantiate();
  if (root == nullptr) return std::nullopt;

  TreeMeshes out;
  // For example, a node named "<biome>_2_lod1" is later stored as "2_lod1".
  const std::string prefix = std::string(data::map::terrain::as_str(biome)) + "_";
  out.bark = material_with(BARK_SHADER);
  // The && chain loads each texture only when every earlier step succeeded, so loading stops at
  // the first failure.
  bool ok = out.bark.is_valid() && set_texture(out.bark, "bark", BARK_TEXTURE) &&
            set_texture(out.bark, "bark_normal", BARK_NORMAL);
  if (ok) {
    out.leaves = material_with(LEAVES_SHADER);
    ok = out.leaves.is_valid() && set_texture(out.leaves, "foliage", FOLIAGE_TEXTURE);
  }
  // The instantiated scene is freed here because this early return would otherwise leak it.
  if (!ok) {
    godot::memdelete(root);
    return std::nullopt;
  }
  godot::PackedVector3Array tint;
  // The eight rows become eight Vector3 values in the same order, so a species index selects its
  // tint in the shader.
  for (const auto& t : SPECIES_TINT) tint.push_back(godot::Vector3(t[0], t[1], t[2]));
  out.leaves->set_shader_parameter("species_tint", tint);
  // Snow is switched fully on only for the tundra biome.
  out.leaves->set_shader_parameter("snow", biome == data::map::terrain::Biome::tundra ? 1.0F : 0.0F);
  for (const auto* m : {&out.bark, &out.leaves}) {
    (*m)->set_shader_parameter("fog_tex", fog_tex);
    (*m)->set_shader_parameter("map_size", godot::Vector2(width, height));
  }

  // Depth first with an explicit stack (a deep scene cannot exhaust the
  // call stack); the last child is visited first.
  std::vector<godot::Node*> stack{root};
  while (!stack.empty()) {
    godot::Node* node = stack.back();
    stack.pop_back();
    // Children are pushed before the node is tested, so the subtrees of skipped nodes are still
    // searched. Pushing in index order makes the last child pop first.
    for (int32_t i = 0; i < node->get_child_count(); ++i) stack.push_back(node->get_child(i));
    auto* inst = godot::Object::cast_to<godot::MeshInstance3D>(node);
    if (inst == nullptr) continue;
    const std::string name = text_of(godot::String(node->get_name()));
    // The prefix match is case-sensitive.
    if (!std::string_view(name).starts_with(prefix)) continue;
    godot::Ref<godot::ArrayMesh> mesh = inst->get_mesh();
    // Only meshes that come through as ArrayMesh are kept.
    if (mesh.is_null()) continue;
    for (int32_t s = 0; s < mesh->get_surface_count(); ++s) {
      godot::Ref<godot::Material> current = mesh->surface_get_material(s);
      const std::string material = current.is_valid() ? text_of(current->get_name()) : std::string();
      // A surface with no material, or one with an unnamed material, gets bark.
      mesh->surface_set_material(s, std::string_view(material).starts_with("leaves") ? out.leaves : out.bark);
    }
    // When two nodes reduce to the same key, the one visited later replaces the earlier one.
    out.meshes.insert_or_assign(name.substr(prefix.size()), mesh);
  }
  // The kept meshes stay alive after the nodes are freed because out.meshes holds references to
  // them.
  godot::memdelete(root);
  // Materials built with no matching mesh still give none.
  if (out.meshes.empty()) return std::nullopt;
  return out;
}

godot::ArrayMesh* TreeMeshes::mesh(std::size_t kind, std::uint8_t level) const {
  const auto it = meshes.find(mesh_key(kind, level));
  // The pointer belongs to the map's reference and stays valid only while this TreeMeshes keeps
  // that entry.
  return it == meshes.end() ? nullptr : it->second.ptr();
}

}  // namespace gd::trees
