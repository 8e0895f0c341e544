// The stand-in game project of `cv frames`. A real game project ships the
// shaders, textures, sounds and model packs the extension loads by path;
// none of them belong to this library, so the command writes placeholders
// of the right kinds: the engine layer takes any bytes for a texture or a
// sound, and a model pack holds a small box under each key the library may
// fall back to, so that every entity, tree and resource node has something
// to be drawn with.
//
// By design `cv frames` hosts the engine stand-in's own engine, not a real
// one.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/shader.hpp>

#include "assets/src/pack_writer.hpp"
#include "audio/src/bank.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/data/units.hpp"
#include "data/src/map/terrain.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/src/resources.hpp"
#include "gd/src/trees.hpp"
#include "render/src/library.hpp"
#include "render/src/model_keys.hpp"
#include "tools/cv/files.hpp"
#include "tools/cv/frames.hpp"

namespace tools::cv::frames {

namespace {

namespace terrain = data::map::terrain;
namespace keys = render::model_keys;

// Where an engine resource path lies in the project under `root`.
std::filesystem::path in_project(const std::filesystem::path& root, std::string_view res_path) {
  return root / res_path.substr(std::string_view("res://").size());
}
constexpr long long TREE_KINDS = 8;
// The tree scene's meshes per biome: kinds by detail level.
constexpr std::size_t SCENE_TREE_KINDS = 3;
constexpr std::uint8_t SCENE_TREE_LEVELS = 3;

// A library with nothing loaded that remembers the last key a rule asked
// for: with nothing to find, that is the rule's last resort.
class Asked final : public render::library::ModelLibrary {
 public:
  bool has(std::string_view key) const override {
    last = std::string(key);
    return false;
  }
  mutable std::string last;
};

// Every key the model rules end at for these nations, at every age.
std::set<std::string> fallback_keys(const std::vector<std::string>& nations) {
  std::set<std::string> out;
  Asked lib;
  std::vector<std::optional<std::string_view>> owners{std::nullopt};
  for (const std::string& n : nations) owners.emplace_back(n);
  for (const auto& [id, def] : data::data::units::UNIT_DEFS())
    for (double age = 1; age <= 8; ++age)
      for (const auto& nation : owners)
        for (const bool captive : {false, true})
          out.insert("unit:" +
                     keys::unit_model(lib, def, 1, {.age = age, .nation = nation, .captive = captive}));
  for (const auto& [id, def] : data::data::buildings::BUILDING_DEFS())
    for (double age = 1; age <= 8; ++age)
      for (std::uint32_t tier = 0; tier < 3; ++tier) {
        lib.last.clear();
        keys::building_model_as(lib, id, std::nullopt, keys::look_for(std::nullopt, age), tier);
        if (!lib.last.empty()) out.insert(lib.last);
      }
  std::vector<std::optional<std::string_view>> rares{std::nullopt};
  for (const auto& r : data::data::nations::RARE_RESOURCE_LIST()) rares.emplace_back(r.id);
  for (const terrain::NodeKind kind : terrain::ALL_NODE_KINDS)
    for (const bool at_sea : {false, true})
      for (const auto& rare : rares) {
        lib.last.clear();
        keys::node_model_key(lib, kind, rare, at_sea);
        if (!lib.last.empty()) out.insert(lib.last);
      }
  for (const terrain::Biome biome : {terrain::Biome::temperate, terrain::Biome::arid, terrain::Biome::tundra})
    for (long long kind = 0; kind < TREE_KINDS; ++kind)
      if (auto key = keys::tree_key_text(biome, kind)) out.insert(*key);
  return out;
}

// A unit box standing on the ground: eight corners, twelve triangles.
assets::pack_writer::Model box(std::string name) {
  assets::pack_writer::Model m;
  m.name = std::move(name);
  for (int i = 0; i < 8; ++i)
    m.q.push_back({static_cast<std::int16_t>(i & 1 ? 32767 : -32768),
                   static_cast<std::int16_t>(i & 2 ? 32767 : -32768),
                   static_cast<std::int16_t>(i & 4 ? 32767 : -32768)});
  m.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
               2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  m.min = {-0.5F, 0.0F, -0.5F};
  m.size = {1.0F, 1.0F, 1.0F};
  return m;
}

// The game's tree scene: a box for every kind and detail level of every
// biome, named as the forest looks them up.
godot::Node* tree_scene() {
  assets::packs::PackModel box_model;
  box_model.positions = {{-0.5F, 0, -0.5F}, {0.5F, 0, -0.5F}, {-0.5F, 2, 0.5F}, {0.5F, 2, 0.5F}};
  box_model.normals.assign(4, {0, 0, 1});
  box_model.colors.assign(4, {60, 120, 40, 255});
  box_model.material.assign(4, 0.0F);
  box_model.indices = {0, 1, 2, 2, 1, 3};
  auto* root = memnew(godot::Node3D);
  for (const terrain::Biome biome : {terrain::Biome::temperate, terrain::Biome::arid, terrain::Biome::tundra})
    for (std::size_t kind = 0; kind < SCENE_TREE_KINDS; ++kind)
      for (std::uint8_t level = 0; level < SCENE_TREE_LEVELS; ++level) {
        auto* node = memnew(godot::MeshInstance3D);
        const std::string name = std::string(terrain::as_str(biome)) + "_" + gd::trees::mesh_key(kind, level);
        node->set_name(godot::String::utf8(name.c_str()));
        node->set_mesh(gd::meshes::build_mesh(box_model));
        root->add_child(node);
      }
  return root;
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  write_file(path, bytes.data(), bytes.size());
}

void write_models(const std::filesystem::path& root, const std::vector<std::string>& nations) {
  // All boxes go into the first base pack; every other pack the view loads
  // holds one box of its own, so that each load succeeds.
  std::vector<std::string> files;
  for (const char* name : gd::resources::BASE_PACKS) files.push_back(std::string(name) + ".bin");
  for (const std::string& file : keys::packs_for(nations)) files.push_back(file);
  assets::pack_writer::Pack first;
  for (const std::string& key : fallback_keys(nations)) first.models.push_back(box(key));
  for (std::size_t i = 0; i < files.size(); ++i) {
    assets::pack_writer::Pack pack;
    if (i == 0)
      pack = first;
    else
      pack.models.push_back(box("placeholder:" + files[i]));
    write_bytes(in_project(root, gd::resources::MODEL_PACK_DIR) / files[i], assets::pack_writer::file(pack));
  }
}

}  // namespace

Project make_project(engine::testing::Host& host, const std::filesystem::path& root,
                     const std::vector<std::string>& nations) {
  Project p{root, {}};
  for (const std::string path : gd::resources::SHADERS) {
    godot::Ref<godot::Shader> s;
    s.instantiate();
    host.add_resource(path, s);
    const std::size_t slash = path.rfind('/') + 1;
    p.shaders[s->get_instance_id()] = path.substr(slash, path.rfind('.') - slash);
  }
  host.add_resource(gd::resources::TREE_SCENE, engine::testing::packed_scene(&tree_scene));
  const std::vector<std::uint8_t> placeholder{'c', 'v'};
  for (const char* file : gd::resources::FILES) write_bytes(in_project(root, file), placeholder);
  for (std::size_t s = 0; s < audio::bank::SOUND_COUNT; ++s) {
    const auto id = static_cast<audio::bank::SoundId>(s);
    const std::size_t count = std::max<std::size_t>(1, audio::bank::variants(id).size());
    for (unsigned v = 0; v < count; ++v) {
      const std::string path = audio::bank::file_path(id, v);
      write_bytes(in_project(root, path), placeholder);
    }
  }
  write_models(root, nations);
  host.set_res_root(root.string());
  return p;
}

}  // namespace tools::cv::frames
