#pragma once
// The tree meshes of the forest: three detail levels per tree kind, taken
// from the game's tree scene for one biome and dressed with the game's own
// bark and leaf materials. Without the scene (or without a mesh for the
// biome in it) there are none, and the forest falls back to the model
// library's tree models.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <godot_cpp/classes/ref.hpp>

#include "data/src/map/terrain.hpp"
#include "gd/src/resources.hpp"

namespace godot {
class ArrayMesh;
class ShaderMaterial;
class Variant;
}  // namespace godot

namespace gd::trees {

// The eight leaf colour factors by species, the last two white.
inline constexpr float SPECIES_TINT[8][3] = {{0.5F, 0.68F, 0.36F}, {0.78F, 0.9F, 0.5F},  {0.8F, 0.95F, 0.9F},
                                             {0.9F, 0.95F, 0.7F},  {0.75F, 0.78F, 0.5F}, {0.75F, 0.9F, 0.9F},
                                             {1.0F, 1.0F, 1.0F},   {1.0F, 1.0F, 1.0F}};

inline constexpr const char* TREE_SCENE = resources::TREE_SCENE;
inline constexpr const char* BARK_SHADER = resources::BARK_SHADER;
inline constexpr const char* BARK_TEXTURE = resources::BARK_TEXTURE;
inline constexpr const char* BARK_NORMAL = resources::BARK_NORMAL;
inline constexpr const char* LEAVES_SHADER = resources::LEAVES_SHADER;
inline constexpr const char* FOLIAGE_TEXTURE = resources::FOLIAGE_TEXTURE;

// "2_lod1" for kind 2 at level 1.
std::string mesh_key(std::size_t kind, std::uint8_t level);

struct TreeMeshes {
  std::map<std::string, godot::Ref<godot::ArrayMesh>> meshes;
  godot::Ref<godot::ShaderMaterial> bark;
  godot::Ref<godot::ShaderMaterial> leaves;

  TreeMeshes();
  ~TreeMeshes();
  TreeMeshes(TreeMeshes&&) noexcept;
  TreeMeshes& operator=(TreeMeshes&&) noexcept;

  // None when the scene is missing, gives no nodes or holds no mesh for the
  // biome, and when a shader or texture cannot be loaded (that one with an
  // error print naming the path).
  static std::optional<TreeMeshes> load(data::map::terrain::Biome biome, const godot::Variant& fog_tex,
                                        float width, float height);

  // The mesh of a kind at a level, null when the scene had none.
  godot::ArrayMesh* mesh(std::size_t kind, std::uint8_t level) const;
};

}  // namespace gd::trees
