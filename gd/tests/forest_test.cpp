#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/classes/world3d.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

#include "core/src/net/client_world.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/forest.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/src/scatter.hpp"
#include "gd/src/trees.hpp"
#include "render/src/scatter.hpp"

using namespace godot;
using core::net::client_world::ClientWorld;
using core::net::client_world::CNode;
using data::map::terrain::Biome;
using data::map::terrain::GameMap;
using gd::forest::Forest;
using gd::scatter::NodeLayer;
using gd::trees::TreeMeshes;
namespace et = engine::testing;
namespace fs = std::filesystem;

namespace {

// One upward-facing triangle at height lift with one colour on material 0; add_tree_models gives
// each tree kind a different lift.
assets::packs::PackModel lifted_triangle(float lift) {
  assets::packs::PackModel m;
  m.positions = {{0, lift, 0}, {1, lift, 0}, {0, lift, 1}};
  m.normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
  m.colors = {{90, 120, 40, 255}, {90, 120, 40, 255}, {90, 120, 40, 255}};
  m.material = {0, 0, 0};
  m.indices = {0, 1, 2};
  return m;
}

// One triangle surface per name; an empty name leaves its surface without a material, and any
// other name gets a ShaderMaterial of that name for the tree loader to sort by.
Ref<ArrayMesh> plain_mesh(const std::vector<String>& materials) {
  Ref<ArrayMesh> mesh;
  mesh.instantiate();
  for (const String& name : materials) {
    Array a;
    a.resize(Mesh::ARRAY_MAX);
    a[Mesh::ARRAY_VERTEX] = PackedVector3Array{Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)};
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, a);
    if (!name.is_empty()) {
      Ref<ShaderMaterial> m;
      m.instantiate();
      m->set_name(name);
      mesh->surface_set_material(mesh->get_surface_count() - 1, m);
    }
  }
  return mesh;
}

MeshInstance3D* mesh_node(const char* name, const Ref<ArrayMesh>& mesh) {
  auto* n = memnew(MeshInstance3D);
  n->set_name(name);
  n->set_mesh(mesh);
  return n;
}

// Every tile is kind 5, and the (w+1) x (h+1) corner heights cycle from 0.2 to 0.36 by index, so
// the ground is not flat.
GameMap forest_map(std::uint64_t w, std::uint64_t h, Biome biome = Biome::temperate) {
  GameMap m;
  m.w = w;
  m.h = h;
  m.biome = biome;
  m.tiles.assign(w * h, 5);
  m.heights.resize((w + 1) * (h + 1));
  for (std::size_t i = 0; i < m.heights.size(); ++i) m.heights[i] = 0.2F + 0.01F * float(i % 17);
  return m;
}

}  // namespace

// The engine project's resources as the layers load them: placeholder
// files under a "res://" root of the test's own.
struct Layers : ::testing::Test {
  // Records engine calls, resources and messages; every assertion reads results back from it.
  et::Host host;
  fs::path dir;
  Ref<gd::meshes::ModelLibrary> lib;
  Ref<ImageTexture> fog;
  // Taken from a probe node added to the host's tree, so layer instances land in a real world.
  RID scenario;

  Layers() {
    gd::lib::bind::register_class<gd::meshes::ModelLibrary>();
    // The process id keeps runs that happen at the same time out of each other's folders.
    dir = fs::temp_directory_path() / ("forest_test_" + std::to_string(::getpid()));
    fs::create_directories(dir / "shaders");
    fs::create_directories(dir / "assets/trees");
    for (const char* f :
         {"shaders/model_static.gdshader", "shaders/tree_bark.gdshader", "shaders/tree_leaves.gdshader",
          "assets/trees/bark.jpg", "assets/trees/bark_normal.png", "assets/trees/foliage.png"})
      std::ofstream(dir / f) << "placeholder\n";
    // The placeholders must exist before any layer loads its shaders or textures; tests remove one
    // to make a load fail.
    host.set_res_root(dir.string());
    lib.instantiate();
    fog.instantiate();
    Node3D* probe = memnew(Node3D);
    host.tree()->get_root()->add_child(probe);
    scenario = probe->get_world_3d()->get_scenario();
  }
  ~Layers() override {
    // The library is released before the folder its resources came from is deleted.
    lib.unref();
    fs::remove_all(dir);
  }
  void add_model(const std::string& key, float lift = 0) { lib->insert_model(key, lifted_triangle(lift)); }
  void add_tree_models(const char* biome) {
    for (int k = 0; k < 3; ++k) add_model(std::string("tree:") + biome + ":" + std::to_string(k), float(k));
  }
  // Counts host messages whose origin is the model library, the errors the load failures below
  // report.
  std::size_t library_errors() const { return host.count(et::Origin::library); }
  // Counts calls of one RenderingServer method recorded after mark.
  std::size_t since(uint64_t mark, const char* method) {
    return host.recorder().since(mark, "RenderingServer", method).size();
  }
  const PackedFloat32Array& buffer(const RID& mm) { return host.recorder().multimesh(mm)->buffer; }
  // The 16-float rows of a multimesh buffer.
  std::multiset<std::vector<float>> rows(const RID& mm) {
    std::multiset<std::vector<float>> out;
    const PackedFloat32Array& b = buffer(mm);
    // A trailing part-row shorter than 16 floats is skipped; the multiset keeps repeated rows and
    // ignores their order.
    for (int64_t i = 0; i + 16 <= b.size(); i += 16)
      out.insert(std::vector<float>(b.ptr() + i, b.ptr() + i + 16));
    return out;
  }
  // Each pair's instance was freed, and before its multimesh.
  static bool instance_first(const std::vector<et::Call>& frees, const RID& instance, const RID& multimesh) {
    // Gives the index of the first free of r, or frees.size() when r was never freed.
    const auto at = [&](const RID& r) {
      for (std::size_t i = 0; i < frees.size(); ++i)
        if (frees[i].target == uint64_t(r.get_id())) return i;
      return frees.size();
    };
    // False when either RID is missing from frees or the multimesh was freed first.
    return at(instance) < at(multimesh) && at(multimesh) < frees.size();
  }
};

// ---------------------------------------------------------------- tree meshes

namespace {

// A scene holding two temperate kinds that load, and nodes that must not load: a wrong name,
// another biome and a node with no mesh.
Ref<PackedScene> tree_scene() {
  return et::packed_scene([] {
    auto* root = memnew(Node3D);
    root->set_name("trees");
    auto* group = memnew(Node3D);
    group->set_name("group");
    root->add_child(group);
    // Visited last child first: the first "temperate_0_lod0" comes last and wins.
    group->add_child(mesh_node("temperate_0_lod0", plain_mesh({"leaves_oak", "Leaves", ""})));
    group->add_child(mesh_node("temperate_0_lod0", plain_mesh({"bark"})));
    // On the root rather than in the group: nodes are found at any depth, and kind 1 exists only
    // at level 2.
    root->add_child(mesh_node("temperate_1_lod2", plain_mesh({"leavesy"})));
    // No underscore after the biome name, so it is not read as a tree.
    root->add_child(mesh_node("temperate0_lod1", plain_mesh({"bark"})));
    root->add_child(mesh_node("tundra_2_lod0", plain_mesh({"bark"})));
    // A MeshInstance3D with no ArrayMesh is skipped, so kind 2 has no mesh.
    auto* not_array = memnew(MeshInstance3D);
    not_array->set_name("temperate_2_lod0");
    root->add_child(not_array);
    return root;
  });
}

}  // namespace

TEST_F(Layers, TreeMeshesComeFromTheBiomesNodesWithTheGamesMaterials) {
  host.add_resource(gd::trees::TREE_SCENE, tree_scene());
  // Besides the biome, load takes the fog texture and the map's width and depth, which end up as
  // map_size.
  std::optional<TreeMeshes> t = TreeMeshes::load(Biome::temperate, fog, 64, 48);
  ASSERT_TRUE(t.has_value());
  std::vector<std::string> keys;
  for (const auto& [k, m] : t->meshes) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"0_lod0", "1_lod2"}));
  ArrayMesh* oak = t->mesh(0, 0);
  ASSERT_NE(oak, nullptr);
  ASSERT_EQ(oak->get_surface_count(), 3);
  // Surfaces named from lower-case leaves get the shared leaves material; Leaves with a capital
  // and the unnamed surface get bark.
  EXPECT_EQ(oak->surface_get_material(0).ptr(), t->leaves.ptr());
  EXPECT_EQ(oak->surface_get_material(1).ptr(), t->bark.ptr());
  EXPECT_EQ(oak->surface_get_material(2).ptr(), t->bark.ptr());
  EXPECT_EQ(t->mesh(1, 2)->surface_get_material(0).ptr(), t->leaves.ptr());
  EXPECT_EQ(t->mesh(1, 0), nullptr);
  EXPECT_EQ(t->mesh(2, 0), nullptr);

  const PackedVector3Array tint = t->leaves->get_shader_parameter("species_tint");
  // Eight tint slots: the first is a species colour and the last two are plain white.
  ASSERT_EQ(tint.size(), 8);
  EXPECT_EQ(tint[0], Vector3(0.5F, 0.68F, 0.36F));
  EXPECT_EQ(tint[6], Vector3(1, 1, 1));
  EXPECT_EQ(tint[7], Vector3(1, 1, 1));
  EXPECT_EQ(t->leaves->get_shader_parameter("snow"), Variant(0.0F));
  for (const auto& m : {t->bark, t->leaves}) {
    EXPECT_EQ(m->get_shader_parameter("map_size"), Variant(Vector2(64, 48)));
    EXPECT_EQ(m->get_shader_parameter("fog_tex"), Variant(fog));
  }
  EXPECT_TRUE(t->bark->get_shader_parameter("bark_normal").get_type() == Variant::OBJECT);

  std::optional<TreeMeshes> tundra = TreeMeshes::load(Biome::tundra, fog, 64, 48);
  ASSERT_TRUE(tundra.has_value());
  EXPECT_EQ(tundra->leaves->get_shader_parameter("snow"), Variant(1.0F));
  // The scene has no arid nodes, so there is nothing to load.
  EXPECT_FALSE(TreeMeshes::load(Biome::arid, fog, 64, 48).has_value());
  EXPECT_EQ(library_errors(), 0u);
}

TEST_F(Layers, TreeMeshesAreMissingWithoutTheSceneOrTheirShader) {
  EXPECT_FALSE(TreeMeshes::load(Biome::temperate, fog, 8, 8).has_value());
  EXPECT_EQ(library_errors(), 0u);  // a missing scene is the fallback, not a fault
  host.add_resource(gd::trees::TREE_SCENE, tree_scene());
  fs::remove(dir / "shaders/tree_bark.gdshader");
  const std::size_t alive = host.alive().size();
  EXPECT_FALSE(TreeMeshes::load(Biome::temperate, fog, 8, 8).has_value());
  // Unlike a missing scene, a missing shader counts as one library error.
  EXPECT_EQ(library_errors(), 1u);
  EXPECT_NE(host.messages().back().text.find("res://shaders/tree_bark.gdshader"), std::string::npos);
  EXPECT_EQ(host.alive().size(), alive) << "the scene's nodes were not freed";
}

// ---------------------------------------------------------------- forest

TEST_F(Layers, ForestCellsAreBuiltFourAtATimeUnderTheView) {
  // Three tree models, tree:temperate:0 to 2, so each built cell makes three multimeshes.
  add_tree_models("temperate");
  // 33 wide: a second column of cells one tile wide.
  const GameMap narrow = forest_map(33, 20);
  // Cells are 32 tiles a side, so 33 x 20 gives two columns and one row.
  auto f = Forest::create(narrow, scenario, fog);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->cells_x(), 2u);
  EXPECT_EQ(f->cells_y(), 1u);
  f->update(narrow, lib.ptr(), 0, 0, 33, 20, 16, 50, 10);
  ASSERT_TRUE(f->cell(1, 0).built);
  ASSERT_FALSE(f->cell(1, 0).meshes.empty());
  for (const auto& m : f->cell(1, 0).meshes)
    for (const auto& row : rows(m.multimesh)) {
      // Element 3 of a row is its x translation, so every tree of cell (1, 0) stands in tile
      // column 32.
      EXPECT_GE(row[3], 32.0F);
      EXPECT_LT(row[3], 33.0F);
      EXPECT_EQ(std::vector<float>(row.begin() + 12, row.end()), std::vector<float>(4, 1.0F));
    }

  // 2 x 4 cells: a view left of the map builds column 0; the whole map then
  // takes two calls of four, rows first.
  const GameMap tall = forest_map(64, 128);
  auto g = Forest::create(tall, scenario, fog);
  // A view lying left of the map still builds the whole near column 0 and nothing of column 1.
  g->update(tall, lib.ptr(), -300, 0, -200, 128, 0, 50, 0);
  for (std::size_t cy = 0; cy < 4; ++cy) EXPECT_TRUE(g->cell(0, cy).built && !g->cell(1, cy).built) << cy;
  auto h = Forest::create(tall, scenario, fog);
  uint64_t mark = host.recorder().mark();
  h->update(tall, lib.ptr(), 0, 0, 64, 128, 0, 50, 0);
  // Four cells times three tree kinds makes 12 multimeshes per call.
  EXPECT_EQ(since(mark, "multimesh_create"), 4u * 3u);
  // Rows first: after the first call both columns of rows 0 and 1 are built, and row 2 is not.
  EXPECT_TRUE(h->cell(1, 1).built && !h->cell(0, 2).built);
  mark = host.recorder().mark();
  h->update(tall, lib.ptr(), 0, 0, 64, 128, 0, 50, 0);
  EXPECT_EQ(since(mark, "multimesh_create"), 4u * 3u);
  mark = host.recorder().mark();
  h->update(tall, lib.ptr(), 0, 0, 64, 128, 0, 50, 0);
  // Every cell is built, so a further update creates nothing.
  EXPECT_EQ(since(mark, "multimesh_create"), 0u);
}

TEST_F(Layers, ForestDetailFollowsTheCameraDistance) {
  add_tree_models("temperate");
  const GameMap map = forest_map(32, 32);
  auto f = Forest::create(map, scenario, fog);
  // The eighth argument is the camera height; 69.9 builds the cell at the level the first case has
  // to leave.
  f->update(map, lib.ptr(), 0, 0, 32, 32, 16, 69.9F, 16);
  ASSERT_EQ(f->cell(0, 0).meshes.size(), 3u);
  struct Case {
    float height;
    std::uint8_t level;
    int64_t shadows;
  };
  // Each case must change the level, since each expects three set_mesh calls: 70 gives level 1
  // with shadows, 130 level 2 without, 10 back to level 0.
  for (const Case& c : {Case{70, 1, RenderingServer::SHADOW_CASTING_SETTING_ON},
                        Case{130, 2, RenderingServer::SHADOW_CASTING_SETTING_OFF},
                        Case{10, 0, RenderingServer::SHADOW_CASTING_SETTING_ON}}) {
    const uint64_t mark = host.recorder().mark();
    f->update(map, lib.ptr(), 0, 0, 32, 32, 16, c.height, 16);
    EXPECT_EQ(since(mark, "multimesh_set_mesh"), 3u) << c.height;
    for (const auto& m : f->cell(0, 0).meshes) {
      EXPECT_EQ(m.lod, c.level);
      // Each multimesh shows the library mesh for its kind's tree_key at the chosen level.
      EXPECT_EQ(host.recorder().multimesh(m.multimesh)->mesh,
                lib->mesh_lod(f->tree_key(m.kind), c.level)->get_rid());
      EXPECT_EQ(host.recorder().instance(m.instance)->cast_shadows, c.shadows);
    }
  }
  // Unchanged level: no engine call.
  const uint64_t mark = host.recorder().mark();
  // Height 10 again leaves the level at 0, so no mesh or shadow call is made.
  f->update(map, lib.ptr(), 0, 0, 32, 32, 16, 10, 16);
  EXPECT_EQ(since(mark, "multimesh_set_mesh") + since(mark, "instance_geometry_set_cast_shadows_setting"),
            0u);
}

TEST_F(Layers, FelledForestLeavesTheOtherTreesWhereTheyStood) {
  add_tree_models("temperate");
  const GameMap map = forest_map(32, 32);
  auto f = Forest::create(map, scenario, fog);
  f->update(map, lib.ptr(), 0, 0, 32, 32, 0, 300, 0);
  std::multiset<std::vector<float>> before;
  for (const auto& m : f->cell(0, 0).meshes)
    for (const auto& r : rows(m.multimesh)) before.insert(r);

  const std::vector<gd::forest::CellMesh> old_meshes = f->cell(0, 0).meshes;
  ClientWorld world;
  world.map = map;
  world.cleared.assign(32 * 31, 0);  // shorter than the map: the last row counts as cleared
  // Tile (7, 5): row 5, column 7 of the 32-wide map.
  const std::size_t felled = 5 * 32 + 7;
  world.cleared[felled] = 1;
  const uint64_t mark = host.recorder().mark();
  // The list holds the felled tile twice and an index past the map, yet the cell is rebuilt only
  // once.
  const std::vector<std::size_t> changed{felled, 31 * 32 + 3, felled, 99999};
  f->tiles_changed(world, map, lib.ptr(), changed);
  // The forest now holds the world's cleared flags, with the missing last row read as cleared.
  EXPECT_EQ(f->cleared()[felled], 1);
  EXPECT_EQ(f->cleared()[31 * 32 + 3], 1);
  EXPECT_EQ(since(mark, "multimesh_create"), 3u);  // the cell rebuilt once

  std::multiset<std::vector<float>> after;
  for (const auto& m : f->cell(0, 0).meshes)
    for (const auto& r : rows(m.multimesh)) after.insert(r);
  std::size_t gone = 0;
  for (std::size_t t : {felled, std::size_t{31 * 32 + 3}})
    gone += render::scatter::trees_on(std::int32_t(t % 32), std::int32_t(t / 32), 3).size();
  EXPECT_EQ(after.size() + gone, before.size());
  // Remaining trees keep their exact rows: felling moves nothing, it only removes.
  EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(), after.end()));
  for (const auto& r : after) {
    // Elements 3 and 11 are the row's x and z translation.
    const bool in_felled = r[3] >= 7 && r[3] < 8 && r[11] >= 5 && r[11] < 6;
    EXPECT_FALSE(in_felled);
  }
  // The old instances went before their multimeshes.
  const auto frees = host.recorder().since(mark, "RenderingServer", "free_rid");
  // Three instances and three multimeshes, one pair per tree kind.
  EXPECT_EQ(frees.size(), 6u);
  for (const auto& m : old_meshes) EXPECT_TRUE(instance_first(frees, m.instance, m.multimesh));
  EXPECT_TRUE(host.recorder().dangling().empty());
}

TEST_F(Layers, ForestMaterialsAndDrop) {
  add_tree_models("temperate");
  const GameMap map = forest_map(32, 32);
  {
    auto f = Forest::create(map, scenario, fog);
    f->update(map, lib.ptr(), 0, 0, 32, 32, 0, 300, 0);
    // With no tree scene the library's models are used under the forest's own material override.
    ASSERT_FALSE(f->tree_meshes().has_value());
    for (const auto& m : f->cell(0, 0).meshes)
      EXPECT_EQ(host.recorder().instance(m.instance)->material_override, f->material()->get_rid());
    const std::vector<gd::forest::CellMesh> meshes = f->cell(0, 0).meshes;
    uint64_t mark = host.recorder().mark();
    // Dropping the forest frees all its RIDs, each instance before its multimesh.
    f.reset();
    const auto frees = host.recorder().since(mark, "RenderingServer", "free_rid");
    EXPECT_EQ(frees.size(), 6u);
    for (const auto& m : meshes) EXPECT_TRUE(instance_first(frees, m.instance, m.multimesh));
    EXPECT_TRUE(host.recorder().live(et::RidKind::multimesh).empty());
    EXPECT_TRUE(host.recorder().live(et::RidKind::instance).empty());
  }
  // With the scene's meshes: its own materials, no override.
  host.add_resource(gd::trees::TREE_SCENE, et::packed_scene([] {
                      auto* root = memnew(Node3D);
                      for (const char* n : {"temperate_0_lod0", "temperate_1_lod0", "temperate_2_lod0"})
                        root->add_child(mesh_node(n, plain_mesh({"leaves"})));
                      return root;
                    }));
  auto f = Forest::create(map, scenario, fog);
  ASSERT_TRUE(f->tree_meshes().has_value());
  const uint64_t mark = host.recorder().mark();
  f->update(map, lib.ptr(), 0, 0, 32, 32, 0, 300, 0);
  EXPECT_EQ(f->cell(0, 0).meshes.size(), 3u);
  // Scene meshes bring their own materials, so no override is set.
  EXPECT_EQ(since(mark, "instance_geometry_set_material_override"), 0u);
  // Far away: level 2 is missing from the scene; the mesh stays, the level is kept.
  for (const auto& m : f->cell(0, 0).meshes) {
    // Height 300 asks for level 2; the scene lacks it, so the level is recorded but the level 0
    // mesh is drawn.
    EXPECT_EQ(m.lod, 2);
    EXPECT_EQ(host.recorder().multimesh(m.multimesh)->mesh, f->tree_meshes()->mesh(m.kind, 0)->get_rid());
  }

  f.reset();  // nothing holds the shader now, so it is read again
  fs::remove(dir / "shaders/model_static.gdshader");
  const std::size_t errors = library_errors();
  // Without model_static.gdshader the forest cannot be made at all and one more library error is
  // reported.
  EXPECT_EQ(Forest::create(map, scenario, fog), nullptr);
  EXPECT_EQ(library_errors(), errors + 1);
}

// ---------------------------------------------------------------- resource nodes

namespace {

// The node's centre is its corner tile plus half its size: a size 1 node at tile 10 centres on
// 10.5.
CNode node(std::uint32_t id, data::map::terrain::NodeKind kind, std::int32_t tx, std::int32_t tz,
           double size = 2, std::optional<std::string_view> rare = std::nullopt) {
  return CNode{.id = id,
               .kind = std::uint8_t(kind),
               .tx = tx,
               .tz = tz,
               .size = size,
               .x = tx + size / 2,
               .z = tz + size / 2,
               .rare = rare};
}

void put(ClientWorld& w, const CNode& n) {
  w.nodes.insert_or_assign(n.id, n);
  // Every edit of the node table in these tests goes through put, which bumps nodes_version with
  // it.
  ++w.nodes_version;
}

}  // namespace

TEST_F(Layers, NodesAreDrawnByKeyAtTheirHeightsWithPickEntries) {
  using K = data::map::terrain::NodeKind;
  ClientWorld world;
  world.map = forest_map(64, 64);
  std::fill(world.map.tiles.begin(), world.map.tiles.end(), 2);
  // The tile under node 1 becomes kind 1, where oil is drawn with the sea model at height -0.1.
  world.map.tiles[10 * 64 + 10] = 1;
  // node:rare: is the generic rare model used when no key names the rare kind.
  for (const char* k : {"node:oil:sea", "node:oil", "node:metal", "node:rare:"}) add_model(k);
  put(world, node(1, K::oil, 10, 10, 1));
  put(world, node(2, K::oil, 20, 10, 1));
  put(world, node(3, K::rare, 4, 4, 2, "jade"));
  put(world, node(4, K::fish, 6, 20, 1));  // no fish model: a pick entry only
  // Ruins appear neither in any cell's list nor among the pick entries.
  put(world, node(5, K::ruins, 8, 8));
  put(world, node(6, K::metal, 200, -50));  // off the map: last column, row 0, read as land
  NodeLayer layer(world, scenario, fog);
  // Cells are built and pick entries listed for the given rectangle.
  layer.update(world, lib.ptr(), {0, 0, 64, 64});

  std::vector<std::uint32_t> ids;
  for (const auto& c : layer.cells())
    for (std::uint32_t id : c.ids) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3, 4, 6}));
  // Node 6, clamped to the last column, lands in cell 1.
  EXPECT_EQ(layer.cells()[1].ids, (std::vector<std::uint32_t>{6}));

  ASSERT_EQ(layer.visible.size(), 4u);  // node 6 lies beyond the pick rectangle
  const gd::entities::Entry& fish = layer.visible[3];
  EXPECT_EQ(fish.id, 4u);
  // Pick entries sit 0.3 above the height the node is drawn at, so sea oil and fish both give -0.1
  // + 0.3.
  EXPECT_DOUBLE_EQ(fish.y, -0.1 + 0.3);
  EXPECT_DOUBLE_EQ(fish.radius, 0.6);
  EXPECT_EQ(fish.min_scale, 1.0);
  EXPECT_EQ(fish.owner, -1);
  EXPECT_EQ(fish.kind, 2);
  EXPECT_DOUBLE_EQ(layer.visible[0].y, -0.1 + 0.3);
  EXPECT_DOUBLE_EQ(layer.visible[1].y, data::map::terrain::height_at(world.map, 20.5, 10.5) + 0.02 + 0.3);

  // One multimesh per key: sea oil at -0.1, land oil, the generic rare.
  std::map<RID, float> heights;
  const gd::scatter::Cell& cell = layer.cells()[0];
  ASSERT_EQ(cell.meshes.size(), 3u);
  std::set<RID> meshes;
  for (const auto& m : cell.meshes) {
    const auto* mm = host.recorder().multimesh(m.multimesh);
    ASSERT_EQ(mm->instances, 1);
    meshes.insert(mm->mesh);
    // Element 7 of the single row is its y translation.
    heights[mm->mesh] = mm->buffer[7];
    EXPECT_EQ(host.recorder().instance(m.instance)->material_override, layer.material()->get_rid());
    EXPECT_EQ(host.recorder().instance(m.instance)->cast_shadows, RenderingServer::SHADOW_CASTING_SETTING_ON);
  }
  // Node 3's jade has no model key of its own, so it shares the generic node:rare: mesh.
  EXPECT_EQ(meshes, (std::set<RID>{lib->mesh_lod("node:oil:sea", 0)->get_rid(),
                                   lib->mesh_lod("node:oil", 0)->get_rid(),
                                   lib->mesh_lod("node:rare:", 0)->get_rid()}));
  EXPECT_EQ(heights[lib->mesh_lod("node:oil:sea", 0)->get_rid()], -0.1F);
  EXPECT_EQ(heights[lib->mesh_lod("node:oil", 0)->get_rid()],
            float(data::map::terrain::height_at(world.map, 20.5, 10.5) + 0.02));
}

TEST_F(Layers, StumpsStandOnFelledGroundThatIsNotForestAgain) {
  ClientWorld world;
  world.map = forest_map(32, 32);
  world.cleared.assign(32 * 32, 0);
  // Tile 0: felled and now land, so stumps.
  world.map.tiles[0] = 3;
  world.cleared[0] = 1;  // felled, now land: stumps
  // Tile 1 is felled but still forest, so no stumps.
  world.cleared[1] = 1;  // felled, forest again: none
  // Tile 2: felled and land again, stumps like tile 0.
  world.map.tiles[2] = 3;
  world.cleared[2] = 1;
  for (int k = 0; k < 3; ++k) add_model("stump:temperate:" + std::to_string(k));
  NodeLayer layer(world, scenario, fog);
  layer.update(world, lib.ptr(), {0, 0, 32, 32});
  std::size_t drawn = 0;
  for (const auto& m : layer.cells()[0].meshes) {
    for (int64_t i = 0; i < buffer(m.multimesh).size(); i += 16) {
      const float x = buffer(m.multimesh)[i + 3], z = buffer(m.multimesh)[i + 11];
      // Every stump stands in row 0 of tile 0 or tile 2, never on tile 1.
      EXPECT_TRUE(z < 1 && (x < 1 || (x >= 2 && x < 3))) << x << "," << z;
      ++drawn;
    }
  }
  // Each stump replaces one scattered tree of its tile, so the count matches trees_on for tiles 0
  // and 2.
  EXPECT_EQ(drawn, render::scatter::trees_on(0, 0, 3).size() + render::scatter::trees_on(2, 0, 3).size());

  // Without the stump models nothing is drawn; refresh marks the cell.
  Ref<gd::meshes::ModelLibrary> bare;
  bare.instantiate();
  // Tile 5 marks cell 0 for a rebuild; the index past the map is ignored.
  const std::vector<std::size_t> changed{5, 32 * 32 + 1};
  layer.refresh(world, changed);
  EXPECT_FALSE(layer.cells()[0].built);
  // A library without stump models still builds the cell, just with nothing in it.
  layer.update(world, bare.ptr(), {0, 0, 32, 32});
  EXPECT_TRUE(layer.cells()[0].built);
  EXPECT_TRUE(layer.cells()[0].meshes.empty());
}

TEST_F(Layers, NodeCellsBuildFourAFrameAndRebuildOnlyWhenTheirListChanges) {
  using K = data::map::terrain::NodeKind;
  ClientWorld world;
  // 96 tiles over 32-tile cells gives a 3 x 3 grid.
  world.map = forest_map(96, 96);  // 3 x 3 cells
  std::fill(world.map.tiles.begin(), world.map.tiles.end(), 2);
  add_model("node:metal");
  std::uint32_t id = 1;
  for (int cz = 0; cz < 3; ++cz)
    for (int cx = 0; cx < 3; ++cx) put(world, node(id++, K::metal, cx * 32 + 10, cz * 32 + 10));
  NodeLayer layer(world, scenario, fog);

  std::vector<std::size_t> picks;
  for (int i = 0; i < 3; ++i) {
    layer.update(world, lib.ptr(), {0, 0, 96, 96});
    picks.push_back(layer.visible.size());
  }
  // Four cells are built per update and pick entries come only from built cells: 4, then 8, then
  // all 9.
  EXPECT_EQ(picks, (std::vector<std::size_t>{4, 8, 9}));
  for (const auto& c : layer.cells()) EXPECT_TRUE(c.built);

  // Pick culling: 4 units round the view, bounds included (node 1 at 11, 11).
  layer.update(world, lib.ptr(), {15, 15, 20, 20});
  ASSERT_EQ(layer.visible.size(), 1u);
  EXPECT_EQ(layer.visible[0].id, 1u);
  // Node 1's centre 11 is exactly 4 below 15; moving the view edge to 15.01 drops it.
  layer.update(world, lib.ptr(), {15.01, 15, 20, 20});
  EXPECT_TRUE(layer.visible.empty());

  // Node 1 moves into cell (1, 0): both cells rebuild, nothing else.
  put(world, node(1, K::metal, 40, 10));
  // refresh with an empty tile list still lets the changed node table move node 1 between cells.
  layer.refresh(world, {});
  uint64_t mark = host.recorder().mark();
  layer.update(world, lib.ptr(), {0, 0, 96, 96});
  EXPECT_EQ(since(mark, "multimesh_create"), 1u);  // cell (0, 0) now has no node left
  // Cell 1's list now holds the moved node 1 beside its own node 2.
  EXPECT_EQ(layer.cells()[1].ids, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_TRUE(layer.cells()[0].meshes.empty());
  // A change that keeps every id list draws nothing new.
  CNode n = world.nodes.at(5u);
  n.size = 3;
  put(world, n);
  // The size change keeps every cell's id list, so no cell is rebuilt.
  layer.refresh(world, {});
  mark = host.recorder().mark();
  layer.update(world, lib.ptr(), {0, 0, 96, 96});
  EXPECT_EQ(since(mark, "multimesh_create"), 0u);

  // Dropping the layer frees every instance before its multimesh.
  std::vector<gd::scatter::CellMesh> meshes;
  for (const auto& c : layer.cells()) meshes.insert(meshes.end(), c.meshes.begin(), c.meshes.end());
  // Nine cells minus the now empty cell (0, 0) leaves eight meshes.
  ASSERT_EQ(meshes.size(), 8u);
  auto owned = std::make_unique<NodeLayer>(world, scenario, fog);
  owned->update(world, lib.ptr(), {0, 0, 96, 96});
  meshes.clear();
  for (const auto& c : owned->cells()) meshes.insert(meshes.end(), c.meshes.begin(), c.meshes.end());
  ASSERT_EQ(meshes.size(), 3u);  // the first four cells, cell (0, 0) empty
  mark = host.recorder().mark();
  owned.reset();
  const auto frees = host.recorder().since(mark, "RenderingServer", "free_rid");
  // Three instances and three multimeshes from the three non-empty cells.
  EXPECT_EQ(frees.size(), 6u);
  for (const auto& m : meshes) EXPECT_TRUE(instance_first(frees, m.instance, m.multimesh));
}

TEST_F(Layers, ANodeLayerWithoutItsShaderStillBuildsAndPicks) {
  using K = data::map::terrain::NodeKind;
  // Removed before the layer is made, so the layer's material load fails.
  fs::remove(dir / "shaders/model_static.gdshader");
  ClientWorld world;
  world.map = forest_map(32, 32);
  std::fill(world.map.tiles.begin(), world.map.tiles.end(), 2);
  add_model("node:metal");
  put(world, node(1, K::metal, 5, 5));
  NodeLayer layer(world, scenario, fog);
  EXPECT_EQ(library_errors(), 1u);
  // The layer keeps a material with no shader instead of failing, so building and picking go on.
  EXPECT_TRUE(layer.material()->get_shader().is_null());
  layer.update(world, lib.ptr(), {0, 0, 32, 32});
  EXPECT_EQ(layer.cells()[0].meshes.size(), 1u);
  ASSERT_EQ(layer.visible.size(), 1u);
  EXPECT_EQ(layer.visible[0].id, 1u);
}
