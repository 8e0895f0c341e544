// The border layer against the recording stand-in: which owners it rebuilds
// and when, the materials and colours of their instances, the pooled
// outlines, a missing shader and the drop.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/classes/world3d.hpp>
#include <godot_cpp/variant/color.hpp>

#include "core/src/net/client_world.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/borders/borders.hpp"
#include "gd/src/entities/mod.hpp"
#include "gd/tests/stage_fixture.hpp"

namespace borders_layer_test {

using namespace godot;
namespace et = engine::testing;
namespace cw = core::net::client_world;
using gd::borders::BorderLayer;

// Each test owns one host; by default an empty Shader is registered under
// gd::borders::BORDER_SHADER so the layer's constructor finds one, while Fixture(false) leaves it
// out so the layer must work without it.
struct Fixture {
  et::Host host;
  explicit Fixture(bool with_shader = true) {
    if (!with_shader) return;
    Ref<Shader> shader;
    shader.instantiate();
    host.add_resource(gd::borders::BORDER_SHADER, shader);
  }
};

// Land everywhere (height 1); `players` players, all of team 0.
cw::ClientWorld world(std::uint64_t w, std::uint64_t h, std::size_t players) {
  // Heights sit on the (w + 1) by (h + 1) corner grid, and every tile starts at territory 0, which
  // the tests below treat as land owned by nobody.
  cw::ClientWorld c;
  c.map.w = w;
  c.map.h = h;
  c.map.tiles.assign(w * h, 2);
  c.map.heights.assign((w + 1) * (h + 1), 1.0F);
  c.territory.assign(w * h, 0);
  c.players.resize(players);
  for (std::size_t i = 0; i < players; ++i) c.players[i].info.color = "#4080c0";
  c.me = 0;
  return c;
}

// Marks the inclusive rectangle x0..x1 by z0..z1 at row-major index z * w + x and bumps
// territory_version, which is what lets the next update see the change; bounds are not checked, so
// callers keep them inside the map.
void claim(cw::ClientWorld& c, std::uint8_t owner, int x0, int x1, int z0, int z1) {
  for (int z = z0; z <= z1; ++z)
    for (int x = x0; x <= x1; ++x) c.territory[std::size_t(z) * c.map.w + std::size_t(x)] = owner;
  ++c.territory_version;
}

// The owner shown by each instance made since `mark`, in order.
std::vector<int> built_since(et::Recorder& rec, std::uint64_t mark, const BorderLayer& layer) {
  std::vector<int> owners;
  for (const et::Call& c : rec.since(mark, "RenderingServer", "instance_create2"))
    for (std::size_t o = 0; o < layer.meshes().size(); ++o)
      if (layer.meshes()[o] && uint64_t(layer.meshes()[o]->mesh->get_rid().get_id()) == c.target)
        owners.push_back(int(o));
  return owners;
}

// True when any free_rid call recorded after mark targeted r.
bool freed_since(et::Recorder& rec, std::uint64_t mark, const RID& r) {
  const auto calls = rec.since(mark, "RenderingServer", "free_rid");
  return std::any_of(calls.begin(), calls.end(),
                     [&](const et::Call& c) { return c.target == uint64_t(r.get_id()); });
}

TEST(BorderLayer, RebuildsOnlyOwnersWhoseLandChanged) {
  Fixture f;
  et::Recorder& rec = f.host.recorder();
  auto w = world(100, 70, 6);
  claim(w, 5, 2, 4, 1, 3);
  claim(w, 2, 10, 12, 5, 7);
  claim(w, 3, 70, 72, 40, 42);
  w.territory[0] = 2;  // owner 2 first in the grid
  BorderLayer layer({}, 100, 70, gd_test::world_scenario());
  // One watched cell per tile: 100 * 70 = 7000.
  EXPECT_EQ(layer.watched_cells(), 7000u);
  EXPECT_EQ(layer.block_count(), 4u);

  std::uint64_t mark = rec.mark();
  layer.update(w);
  // Owners are built in the order their first tile appears in a row-major scan; without the tile
  // at index 0, owner 5 (from row 1) would come before owner 2 (from row 5), giving 5, 2, 3.
  EXPECT_EQ(built_since(rec, mark, layer), (std::vector<int>{2, 5, 3}));
  // A copy of the slots, kept so RIDs can be compared after later updates.
  const auto first = layer.meshes();

  mark = rec.mark();
  layer.update(w);  // same version: nothing at all
  // With territory_version unchanged, update makes no recorded call of any kind.
  EXPECT_TRUE(rec.since(mark).empty());

  // One tile from 3 to 5: exactly 3 and then 5, their old instances freed.
  w.territory[std::size_t(41) * 100 + 71] = 5;
  // Tile (71, 41) lies in owner 3's block 70..72 by 40..42; the version is bumped by hand because
  // claim is not used here.
  ++w.territory_version;
  mark = rec.mark();
  layer.update(w);
  EXPECT_EQ(built_since(rec, mark, layer), (std::vector<int>{3, 5}));
  EXPECT_TRUE(freed_since(rec, mark, first[3]->instance));
  EXPECT_TRUE(freed_since(rec, mark, first[5]->instance));
  EXPECT_FALSE(freed_since(rec, mark, first[2]->instance));
  // Owner 2's land did not change, so it keeps the very same instance RID.
  EXPECT_EQ(layer.meshes()[2]->instance, first[2]->instance);

  // Owner 3 loses all its land: its instance and mesh go, none comes.
  const RID three = layer.meshes()[3]->instance;
  // Turning 3's tiles into 0 gives them to no owner, so nothing is built in their place.
  std::replace(w.territory.begin(), w.territory.end(), std::uint8_t{3}, std::uint8_t{0});
  ++w.territory_version;
  mark = rec.mark();
  layer.update(w);
  EXPECT_TRUE(built_since(rec, mark, layer).empty());
  EXPECT_TRUE(freed_since(rec, mark, three));
  EXPECT_FALSE(layer.meshes()[3].has_value());
  // Only owners 2 and 5 still hold an instance.
  EXPECT_EQ(rec.live(et::RidKind::instance).size(), 2u);
  EXPECT_TRUE(rec.dangling().empty());

  // A single tile in the middle: 32 triangles, narrowed to 32-bit floats.
  claim(w, 3, 50, 50, 30, 30);
  // claim already bumped the version, so this update rebuilds owner 3's slot from one tile.
  layer.update(w);
  const Array arrays = layer.meshes()[3]->mesh->surface_get_arrays(0);
  // 32 triangles at three vertices each give 96 positions, and every other array slot is NIL, so
  // the surface carries positions only.
  EXPECT_EQ(PackedVector3Array(arrays[Mesh::ARRAY_VERTEX]).size(), 32 * 3);
  for (int slot = 1; slot < Mesh::ARRAY_MAX; ++slot) EXPECT_EQ(arrays[slot].get_type(), Variant::NIL) << slot;
}

// Owner o takes its colour and team from players[o - 1]; players 0 and 1 share team 1, so a viewer
// on that team gets the mine material on both their borders, and with me = -1 every owner gets the
// other material.
TEST(BorderLayer, MaterialsAndColoursBySide) {
  Fixture f;
  et::Recorder& rec = f.host.recorder();
  auto w = world(40, 20, 3);
  w.players[0].info.team = 1;
  w.players[1].info.team = 1;
  w.players[1].info.color = "";
  w.players[2].info.team = 2;
  w.players[2].info.color = "#00ff00";
  claim(w, 1, 2, 3, 2, 3);
  claim(w, 2, 8, 9, 2, 3);
  claim(w, 3, 14, 15, 2, 3);
  claim(w, 9, 20, 21, 2, 3);  // no such player
  Ref<Texture2D> fog;
  fog.instantiate();

  struct Case {
    std::int32_t me;
    bool mine[3];
  };
  for (const Case& c :
       {Case{0, {true, true, false}}, Case{2, {false, false, true}}, Case{-1, {false, false, false}}}) {
    w.me = c.me;
    // A fresh layer per case, destroyed at the end of each iteration; the final live-instance
    // check counts on that.
    BorderLayer layer(fog, 40, 20, gd_test::world_scenario());
    layer.update(w);
    // Slots span owners 0 to 9, the highest owner on the map, though owner 9 has no player and so
    // gets no mesh.
    ASSERT_EQ(layer.meshes().size(), 10u) << c.me;
    EXPECT_FALSE(layer.meshes()[9].has_value());
    for (std::uint8_t o = 1; o <= 3; ++o) {
      ASSERT_TRUE(layer.meshes()[o].has_value()) << int(o);
      const engine::host::Instance* inst = rec.instance(layer.meshes()[o]->instance);
      ASSERT_NE(inst, nullptr);
      const auto& mat = c.mine[o - 1] ? layer.mat_mine() : layer.mat_other();
      EXPECT_EQ(inst->material_override, mat->get_rid()) << "viewer " << c.me << " owner " << int(o);
      EXPECT_EQ(inst->cast_shadows, 0);
      // Player 1's colour text is empty, so owner 2 is drawn in #999999; each text passes through
      // hex_linear before it reaches the shader parameter.
      const char* text = o == 1 ? "#4080c0" : o == 2 ? "#999999" : "#00ff00";
      const gd::entities::Tint t = gd::entities::hex_linear(text);
      EXPECT_EQ(inst->shader_parameters.at("border_color"), Variant(Color(t[0], t[1], t[2])));
    }
    // mine is 1.0 on the material for the viewer's side and 0.0 on the other, which also carries
    // the map size and the fog texture given to the constructor.
    EXPECT_EQ(layer.mat_mine()->get_shader_parameter("mine"), Variant(1.0));
    EXPECT_EQ(layer.mat_other()->get_shader_parameter("mine"), Variant(0.0));
    EXPECT_EQ(layer.mat_other()->get_shader_parameter("map_size"), Variant(Vector2(40, 20)));
    EXPECT_EQ(layer.mat_other()->get_shader_parameter("fog_tex"), Variant(fog));
    EXPECT_TRUE(layer.mat_mine()->get_shader().is_valid());
  }
  // Every layer above freed its instances when it went.
  EXPECT_TRUE(rec.live(et::RidKind::instance).empty());
}

TEST(BorderLayer, PooledAndSerialOutlinesAgree) {
  Fixture f;
  auto w = world(160, 120, 40);
  // Forty ragged regions with holes and islands, from a fixed hash.
  for (std::size_t z = 0; z < 120; ++z)
    for (std::size_t x = 0; x < 160; ++x) {
      // h falls in 0..10: h == 0 leaves a tile unowned, making holes, and h == 1 hands it to the
      // next region's owner, making islands; 20-tile squares give 8 by 6 = 48 regions, so regions
      // 40..47 wrap onto owners 1..8.
      const std::uint32_t h = std::uint32_t(x * 73856093U ^ z * 19349663U) % 11;
      const std::size_t region = (x / 20) + (z / 20) * 8;
      w.territory[z * 160 + x] = h == 0 ? 0 : std::uint8_t(1 + (region + (h == 1)) % 40);
    }
  // Height rows are w + 1 = 161 wide, so this is corner (80, 60).
  w.map.heights[(60 * 161) + 80] = -1.0F;  // a dip under water
  ++w.territory_version;
  BorderLayer layer({}, 160, 120, gd_test::world_scenario());
  layer.update(w);
  std::vector<std::uint8_t> owners;
  // Owners are asked for in descending order, so result index i belongs to owner 40 - i; owner 17
  // sits at index 23.
  for (int o = 40; o >= 1; --o) owners.push_back(std::uint8_t(o));
  const auto pooled = layer.outlines(w, owners, true);
  // The last argument picks the pooled or the serial path, and both must give identical lists for
  // every owner.
  const auto serial = layer.outlines(w, owners, false);
  ASSERT_EQ(pooled.size(), 40u);
  EXPECT_TRUE(std::all_of(pooled.begin(), pooled.end(), [](const auto& l) { return !l.empty(); }));
  EXPECT_EQ(pooled, serial);
  // The meshes were made from the same lists.
  EXPECT_EQ(layer.meshes()[40]->mesh->surface_get_arrays(0).size(), Mesh::ARRAY_MAX);
  // Each vertex takes three entries in an outline list, so owner 17's mesh holds a third as many
  // vertices as its list has entries.
  EXPECT_EQ(PackedVector3Array(layer.meshes()[17]->mesh->surface_get_arrays(0)[Mesh::ARRAY_VERTEX]).size(),
            int64_t(serial[40 - 17].size() / 3));
}

TEST(BorderLayer, AMissingShaderIsPrintedAndBordersStillBuild) {
  Fixture f(false);
  auto w = world(20, 20, 1);
  claim(w, 1, 5, 6, 5, 6);
  BorderLayer layer({}, 20, 20, gd_test::world_scenario());
  std::vector<std::string> texts;
  for (const et::Message& m : f.host.messages())
    if (m.function == "BorderLayer::new") texts.push_back(m.text);
  // Without the shader the constructor prints exactly one message, leaves the material's shader
  // null, and update still builds meshes.
  EXPECT_EQ(texts, std::vector<std::string>{"cannot load res://shaders/border.gdshader"});
  EXPECT_TRUE(layer.mat_mine()->get_shader().is_null());
  layer.update(w);
  // Two slots: unowned 0 and owner 1.
  ASSERT_EQ(layer.meshes().size(), 2u);
  EXPECT_TRUE(layer.meshes()[1].has_value());
}

TEST(BorderLayer, AnEmptyMapIsNeverScanned) {
  Fixture f;
  auto w = world(0, 0, 1);
  BorderLayer layer({}, 0, 0, gd_test::world_scenario());
  // The version is bumped so update cannot skip on an unchanged version; the empty slot list then
  // shows the zero-size map produced nothing.
  ++w.territory_version;
  layer.update(w);
  EXPECT_TRUE(layer.meshes().empty());
}

}  // namespace borders_layer_test
