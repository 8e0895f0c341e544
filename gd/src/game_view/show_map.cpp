// Showing a map: the shared per-tile textures, the terrain material and the
// terrain, the water, the sun and environment, a fresh model library and
// the forest. Everything that can fail is checked before the first node is
// added, so a display either replaces the old one whole or leaves the view
// as it was.

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include <godot_cpp/classes/directional_light3d.hpp>
#include <godot_cpp/classes/environment.hpp>
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/plane_mesh.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/classes/texture_layered.hpp>
#include <godot_cpp/classes/world3d.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

#include "gd/src/forest.hpp"
#include "gd/src/game_view/mod.hpp"
#include "gd/src/look.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/src/resources.hpp"
#include "gd/src/terrain.hpp"
#include "render/src/model_keys.hpp"
#include "render/src/terrain_field.hpp"

namespace gd::game_view {

namespace {

using resources::GROUND_ALBEDO;
using resources::GROUND_NORMAL;
using resources::NOISE;
using resources::TERRAIN_SHADER;
using resources::WATER_SHADER;
using resources::WAVES;
// Height of the water plane; the terrain shader is given the same value as water_y, so both agree
// on where the shore lies.
constexpr float WATER_Y = -0.1F;

// Printing is all this does; each caller still returns false itself, so the report and the failure
// stay two separate steps.
void report(const std::string& text) {
  godot::_err_print_error("GameView.show_map", __FILE__, __LINE__, text.c_str());
}

// The type name goes to the loader as a hint; the returned Ref can be null, and load_resources
// checks each one with is_valid.
template <class T>
godot::Ref<T> load_typed(const char* path, const char* type) {
  return godot::ResourceLoader::get_singleton()->load(path, type);
}

// Builds an image without mipmaps straight from raw bytes, so the byte count has to match width
// times height times the format's pixel size (one byte for R8, four for RGBA8).
godot::Ref<godot::ImageTexture> texture_from(std::int32_t w, std::int32_t h, godot::Image::Format format,
                                             const godot::PackedByteArray& bytes) {
  return godot::ImageTexture::create_from_image(godot::Image::create_from_data(w, h, false, format, bytes));
}

godot::PackedByteArray filled(std::size_t n, std::uint8_t value) {
  godot::PackedByteArray out;
  out.resize(static_cast<int64_t>(n));
  out.fill(value);
  return out;
}

// Renames a node of the old display so that the new one takes the plain
// name; it is freed once the new display stands.
void retire(std::uint64_t id, const char* name) {
  // The node is looked up by instance id, so an id of 0 or of a node already gone yields null and
  // is skipped. The rename keeps the new node from meeting a sibling with the same name, which
  // Godot would rename automatically.
  if (auto* node = godot::Object::cast_to<godot::Node>(godot::ObjectDB::get_instance(id)))
    node->set_name(godot::String(name) + "Old");
}
// queue_free defers the deletion to the end of the frame, so the old nodes stay valid until then.
void free_node(std::uint64_t id) {
  if (auto* node = godot::Object::cast_to<godot::Node>(godot::ObjectDB::get_instance(id))) node->queue_free();
}

// The shaders and textures a display needs, all loaded or none.
struct Loaded {
  godot::Ref<godot::Shader> terrain_shader, water_shader;
  godot::Ref<godot::TextureLayered> albedo, normal;
  godot::Ref<godot::Texture2D> noise, waves;
};

// The per-tile textures the terrain, water and forest share.
struct SharedTextures {
  godot::Ref<godot::ImageTexture> fog, terr, pal;
};

// Heights are stored per tile corner, so a 4 by 3 map needs 12 tiles and 5 × 4 = 20 heights. The
// empty map is rejected first.
bool map_fits(const data::map::terrain::GameMap& shown) {
  if (shown.w == 0 || shown.h == 0) {
    report("GameView: the map has no tiles");
    return false;
  }
  if (shown.tiles.size() != shown.w * shown.h || shown.heights.size() != (shown.w + 1) * (shown.h + 1)) {
    report("GameView: the map's tiles or heights do not match its size");
    return false;
  }
  return true;
}

// Every load is attempted before any check. When several are missing, only the first in the
// table's order is reported.
std::optional<Loaded> load_resources() {
  Loaded out;
  out.terrain_shader = load_shader(TERRAIN_SHADER);
  out.water_shader = load_shader(WATER_SHADER);
  out.albedo = load_typed<godot::TextureLayered>(GROUND_ALBEDO, "TextureLayered");
  out.normal = load_typed<godot::TextureLayered>(GROUND_NORMAL, "TextureLayered");
  out.noise = load_typed<godot::Texture2D>(NOISE, "Texture2D");
  out.waves = load_typed<godot::Texture2D>(WAVES, "Texture2D");
  const std::pair<const char*, bool> loads[] = {
      {TERRAIN_SHADER, out.terrain_shader.is_valid()},
      {WATER_SHADER, out.water_shader.is_valid()},
      {GROUND_ALBEDO, out.albedo.is_valid()},
      {GROUND_NORMAL, out.normal.is_valid()},
      {NOISE, out.noise.is_valid()},
      {WAVES, out.waves.is_valid()},
  };
  for (const auto& [path, ok] : loads)
    if (!ok) {
      report(std::string("GameView: cannot load ") + path);
      return std::nullopt;
    }
  return out;
}

SharedTextures shared_textures(const data::map::terrain::GameMap& shown,
                               std::span<const PlayerColour> colours) {
  const auto w = static_cast<std::int32_t>(shown.w), h = static_cast<std::int32_t>(shown.h);
  const std::size_t tiles = shown.w * shown.h;
  // One byte per tile in R8: fog starts at 255 on every tile and terr at 0.
  godot::PackedByteArray fog = filled(tiles, 255);
  SharedTextures out;
  out.fog = texture_from(w, h, godot::Image::FORMAT_R8, fog);
  out.terr = texture_from(w, h, godot::Image::FORMAT_R8, filled(tiles, 0));
  // 256 RGBA entries of 4 bytes each. Entry 0 stays all zero and player i goes to entry i + 1, so
  // at most 255 players fit; player 0, for example, fills bytes 4 to 7.
  godot::PackedByteArray palette = filled(1024, 0);
  for (std::size_t i = 0; i < colours.size() && i < 255; ++i) {
    const std::array<std::uint8_t, 3> rgb = render::ground::three_color_srgb_bytes(colours[i].text);
    std::uint8_t* p = palette.ptrw() + 4 * (i + 1);
    p[0] = rgb[0];
    p[1] = rgb[1];
    p[2] = rgb[2];
    // The alpha byte is 26, with its low bit set (27) when the player is on the viewer's team.
    p[3] = static_cast<std::uint8_t>(26 | (colours[i].same_team ? 1 : 0));
  }
  out.pal = texture_from(256, 1, godot::Image::FORMAT_RGBA8, palette);
  return out;
}

godot::Ref<godot::ShaderMaterial> terrain_material(const data::map::terrain::GameMap& shown,
                                                   const Loaded& loaded, const SharedTextures& shared) {
  // The fog, territory and palette textures bound here are the same objects the water and forest
  // receive, so all three read the same per-tile data.
  const float wf = static_cast<float>(shown.w), hf = static_cast<float>(shown.h);
  godot::Ref<godot::ShaderMaterial> material;
  material.instantiate();
  material->set_shader(loaded.terrain_shader);
  material->set_shader_parameter("fog_tex", shared.fog);
  material->set_shader_parameter("terr_tex", shared.terr);
  material->set_shader_parameter("terr_pal", shared.pal);
  material->set_shader_parameter("map_size", godot::Vector2(wf, hf));
  material->set_shader_parameter("ground_albedo", loaded.albedo);
  material->set_shader_parameter("ground_normal", loaded.normal);
  godot::PackedVector3Array ground;
  const auto add_ground = [&](std::string_view text) {
    const render::ground::Rgb c = render::ground::three_color(text);
    ground.push_back(
        godot::Vector3(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])));
  };
  // The ground palette holds the biome's tile colours in order, with the clearing colour appended
  // as the last entry; its length is therefore the tile-colour count plus one.
  for (std::string_view text : render::ground::tile_colors(shown.biome)) add_ground(text);
  add_ground(render::ground::clearing_color(shown.biome));
  material->set_shader_parameter("palette", ground);
  material->set_shader_parameter("water_y", WATER_Y);
  material->set_shader_parameter("noise_tex", loaded.noise);
  return material;
}

// The water plane, a little wider than the map, added under `parent`.
godot::MeshInstance3D* add_water(godot::Node& parent, const data::map::terrain::GameMap& shown,
                                 const Loaded& loaded, const SharedTextures& shared) {
  const auto w = static_cast<std::int32_t>(shown.w), h = static_cast<std::int32_t>(shown.h);
  const float wf = static_cast<float>(shown.w), hf = static_cast<float>(shown.h);
  const std::size_t tiles = shown.w * shown.h;
  // One depth byte per tile, derived from the corner heights. The memcpy below relies on the
  // vector holding exactly `tiles` bytes.
  std::vector<std::uint8_t> depth(tiles, 0);
  render::terrain_field::water_depth(shown.heights, shown.w, shown.h, depth);
  godot::PackedByteArray depth_bytes;
  depth_bytes.resize(static_cast<int64_t>(tiles));
  std::memcpy(depth_bytes.ptrw(), depth.data(), tiles);
  godot::Ref<godot::ShaderMaterial> water_material;
  water_material.instantiate();
  water_material->set_shader(loaded.water_shader);
  water_material->set_shader_parameter("depth_tex", texture_from(w, h, godot::Image::FORMAT_R8, depth_bytes));
  water_material->set_shader_parameter("fog_tex", shared.fog);
  water_material->set_shader_parameter("map_size", godot::Vector2(wf, hf));
  water_material->set_shader_parameter("waves", loaded.waves);
  water_material->set_shader_parameter("noise_tex", loaded.noise);
  godot::Ref<godot::PlaneMesh> plane;
  plane.instantiate();
  // The plane is 160 units wider on each axis, which leaves 80 beyond every edge. A PlaneMesh is
  // centred on its origin, so a 100 by 60 map gets a 260 by 220 plane spanning -80 to 180 in x and
  // -80 to 140 in z.
  plane->set_size(godot::Vector2(wf + 160.0F, hf + 160.0F));
  auto* water = memnew(godot::MeshInstance3D);
  water->set_name("Water");
  water->set_mesh(plane);
  water->set_material_override(water_material);
  water->set_position(godot::Vector3(wf * 0.5F, WATER_Y, hf * 0.5F));
  parent.add_child(water);
  return water;
}

// The instance id of the last child of `parent` named `name` (0: none).
std::uint64_t last_child_named(godot::Node& parent, const char* name) {
  // The search runs from the last child, so the most recently added child of that name is the one
  // found; 0 means no such child, and retire and free_node both skip 0.
  for (int32_t i = parent.get_child_count() - 1; i >= 0; --i)
    if (parent.get_child(i)->get_name() == godot::StringName(name))
      return parent.get_child(i)->get_instance_id();
  return 0;
}

// A fresh model library: the base packs, then the packs of the cultures in play.
godot::Ref<meshes::ModelLibrary> load_library(std::span<const std::string> nation_ids) {
  // Each pack is loaded under its own exclusive hold. When a hold is refused, that pack is skipped
  // with no error returned, and the library is still returned.
  godot::Ref<meshes::ModelLibrary> next_library;
  next_library.instantiate();
  const auto load = [&](const std::string& file) {
    lib::bind::Hold hold(*next_library.ptr(), lib::bind::Hold::Mode::exclusive, "GameView.show_map");
    if (hold.taken())
      next_library->load_pack(godot::String::utf8((resources::MODEL_PACK_DIR + file).c_str()));
  };
  for (const char* name : resources::BASE_PACKS) load(std::string(name) + ".bin");
  for (const std::string& file : render::model_keys::packs_for(nation_ids)) load(file);
  return next_library;
}

}  // namespace

godot::Ref<godot::Shader> load_shader(const char* path) { return load_typed<godot::Shader>(path, "Shader"); }

// The map is taken by value so that it can be moved into `map` once the display stands.
bool GameView::show_map(data::map::terrain::GameMap shown, std::span<const PlayerColour> colours,
                        std::span<const std::string> nation_ids) {
  // Everything that can fail, before anything changes.
  godot::Ref<godot::World3D> world3d = get_world_3d();
  // A world without a valid scenario fails here too, because the forest is created in that
  // scenario further down.
  if (world3d.is_null() || !world3d->get_scenario().is_valid()) {
    report("GameView: the view is not in a 3D world");
    return false;
  }
  if (!map_fits(shown)) return false;
  const std::optional<Loaded> loaded = load_resources();
  if (!loaded) return false;

  const SharedTextures shared = shared_textures(shown, colours);
  godot::Ref<godot::ShaderMaterial> material = terrain_material(shown, *loaded, shared);

  // The old display's nodes make way for the new ones.
  const std::uint64_t old_nodes[] = {terrain_node, water_node, sun, env_node};
  retire(terrain_node, "Terrain");
  retire(water_node, "Water");
  retire(sun, "Sun");
  retire(env_node, "Environment");

  // The terrain root is added to the tree before Terrain is constructed, because Terrain builds
  // under that root.
  auto* terrain_root = memnew(godot::Node3D);
  terrain_root->set_name("Terrain");
  add_child(terrain_root);
  auto next_terrain = std::make_unique<terrain::Terrain>(shown, terrain_root, material);
  godot::MeshInstance3D* water = add_water(*this, shown, *loaded, shared);

  // build hands back the sun node and the environment value kept in env. The environment node
  // itself is found by name, and the old one was renamed to EnvironmentOld so that this lookup
  // cannot return it.
  const auto [new_sun, new_env] = look::build(*this);
  sun = new_sun->get_instance_id();
  env = new_env;
  terrain_node = terrain_root->get_instance_id();
  water_node = water->get_instance_id();
  env_node = last_child_named(*this, "Environment");

  godot::Ref<meshes::ModelLibrary> next_library = load_library(nation_ids);
  // No forest when its shader is missing: the view then has none.
  std::unique_ptr<forest::Forest> next_forest =
      forest::Forest::create(shown, world3d->get_scenario(), shared.fog);

  // Store, then let the old display go.
  library = next_library;
  // Assigning the new library and forest releases the previous ones held by these fields.
  forest = std::move(next_forest);
  fog_tex = shared.fog;
  terr_tex = shared.terr;
  terr_pal = shared.pal;
  terrain = std::move(next_terrain);
  // This move has to follow every use of shown, since the terrain, water and forest were all built
  // from it above.
  map = std::move(shown);
  for (std::uint64_t id : old_nodes) free_node(id);
  // Runs once the new nodes exist, so the quality settings reach them rather than the retired
  // ones.
  apply_quality();
  return true;
}

}  // namespace gd::game_view
