/*
 * Tests for the terrain layer, which meshes a tile map into 64-tile chunk meshes under a parent
 * node, paints tile codes and building aprons into textures, and flattens building pads. Each test
 * builds a GameMap with land_map and constructs a Terrain against the fixture's node and shader
 * material. It then drives the Terrain through ensure_view, tiles_changed, build_chunks,
 * sync_buildings or sync_aprons. Results are read back from the mesh surfaces of chunk instances,
 * found by object id, or from the host's call recorder, which counts surface builds and texture
 * updates made since a mark.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <oneapi/tbb/task_arena.h>
#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/packed_color_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

#include "assets/src/packs.hpp"
#include "data/src/util/fatal.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/terrain.hpp"

using namespace godot;
using gd::terrain::ApronSite;
using gd::terrain::ChunkCoord;
using gd::terrain::GameMap;
using gd::terrain::PadRect;
using gd::terrain::PadSite;
using gd::terrain::Terrain;
namespace et = engine::testing;

namespace {

// A map of land (code 2) with gently varied heights, so that normals and
// colours differ from vertex to vertex.
GameMap land_map(std::uint64_t w, std::uint64_t h) {
  GameMap m;
  m.w = w;
  m.h = h;
  m.tiles.assign(w * h, 2);
  // Heights sit on the (w + 1) x (h + 1) vertex grid, one more than the tiles each way, and are
  // indexed z * (w + 1) + x.
  m.heights.resize((w + 1) * (h + 1));
  // Each height is 0.5 plus 0.25 times a value in 0..4, so it runs from 0.5 to 1.5. Vertex (1, 0)
  // gets 7 % 5 = 2, height 1.0; vertex (65, 20) gets 715 % 5 = 0, height 0.5; vertex (64, 20) gets
  // 708 % 5 = 3, height 1.25.
  for (std::uint64_t z = 0; z <= h; ++z)
    for (std::uint64_t x = 0; x <= w; ++x)
      m.heights[z * (w + 1) + x] = 0.5F + 0.25F * float((x * 7 + z * 13) % 5);
  return m;
}

}  // namespace

// Each test gets a fresh host with a Node3D named Terrain under its scene root, which holds chunk
// instances, and an empty shader material that the Terrain fills with its parameters.
struct TerrainFixture : ::testing::Test {
  et::Host host;
  Node3D* root = nullptr;
  Ref<ShaderMaterial> material;

  void SetUp() override {
    root = memnew(Node3D);
    root->set_name("Terrain");
    host.tree()->get_root()->add_child(root);
    material.instantiate();
  }

  // Chunk slots hold object ids; an id with no live object gives null here.
  static MeshInstance3D* instance(std::uint64_t id) {
    return Object::cast_to<MeshInstance3D>(ObjectDB::get_instance(id));
  }
  // Returns an empty Array for an unbuilt chunk. Otherwise it returns the arrays of surface 0,
  // laid out in Godot's 13-slot Mesh::ARRAY_* order.
  static Array arrays_of(const Terrain& t, std::size_t cx, std::size_t cz) {
    MeshInstance3D* inst = instance(t.chunk(cx, cz));
    if (inst == nullptr) return Array();
    Ref<ArrayMesh> mesh = inst->get_mesh();
    return mesh->surface_get_arrays(0);
  }
  // Counts ArrayMesh surface builds recorded after the mark, one for each chunk mesh built.
  std::size_t surfaces_since(std::uint64_t mark) {
    return host.recorder().since(mark, "ArrayMesh", "add_surface_from_arrays").size();
  }
  // Walks the grid row by row; a zero id marks a chunk never built.
  std::set<ChunkCoord> built(const Terrain& t) const {
    std::set<ChunkCoord> out;
    for (std::size_t cz = 0; cz < t.rows(); ++cz)
      for (std::size_t cx = 0; cx < t.cols(); ++cx)
        if (t.chunk(cx, cz) != 0) out.insert({cx, cz});
    return out;
  }
};

TEST_F(TerrainFixture, ChunkMeshesHaveTheirSizesSlotsAndPlaceUnderTheTerrainNode) {
  // A 96-tile map splits into 2 x 2 chunks each way: one of 64 tiles, then one of the remaining
  // 32.
  GameMap map = land_map(96, 96);
  Terrain t(map, root, material);
  EXPECT_EQ(t.cols(), 2u);
  EXPECT_EQ(t.rows(), 2u);
  EXPECT_EQ(material->get_shader_parameter("map_size"), Variant(Vector2(96, 96)));
  EXPECT_EQ(material->get_shader_parameter("tile_tex"), Variant(t.tile_tex()));
  EXPECT_EQ(material->get_shader_parameter("apron_tex"), Variant(t.apron_tex()));

  // A limit of 100 lets this one call build all four chunks.
  t.ensure_view(map, 100, 0, 0, 96, 96);
  ASSERT_EQ(built(t).size(), 4u);
  struct Case {
    std::size_t cx, cz;
    int64_t vertices;
  };
  // A chunk of n tiles has n + 1 vertices per side: 65 * 65 for the full chunk, 33 * 65 for the
  // 32-wide one, and 33 * 33 for the corner chunk.
  for (const Case& c : {Case{0, 0, 65 * 65}, Case{1, 0, 33 * 65}, Case{1, 1, 33 * 33}}) {
    SCOPED_TRACE(testing::Message() << c.cx << "," << c.cz);
    const Array a = arrays_of(t, c.cx, c.cz);
    ASSERT_EQ(a.size(), 13);
    for (int64_t slot = 0; slot < 13; ++slot) {
      // Only the vertex, normal, colour and index arrays are filled; tangents, UVs, bones and the
      // rest stay NIL.
      const bool used = slot == 0 || slot == 1 || slot == 3 || slot == 12;
      EXPECT_EQ(a[slot].get_type() != Variant::NIL, used) << "slot " << slot;
    }
    const PackedVector3Array pos = a[0];
    const PackedInt32Array idx = a[12];
    EXPECT_EQ(pos.size(), c.vertices);
    EXPECT_EQ(PackedVector3Array(a[1]).size(), c.vertices);
    EXPECT_EQ(PackedColorArray(a[3]).size(), c.vertices);
    // Each tile quad is two triangles of three indices each, so six indices per tile.
    const int64_t cw = c.cx == 0 ? 64 : 32, ch = c.cz == 0 ? 64 : 32;
    EXPECT_EQ(idx.size(), cw * ch * 6);
    // The first vertex is the chunk's corner, at the map's height there.
    const Vector3 first = pos[0];
    // Map heights use a row stride of 97 (w + 1), so chunk (1, 1) starts at height index 64 * 97 +
    // 64.
    EXPECT_EQ(first, Vector3(float(64 * c.cx), map.heights[64 * c.cz * 97 + 64 * c.cx], float(64 * c.cz)));
    // The first quad, split along its (x + 1, z)-(x, z + 1) diagonal.
    const std::vector<int32_t> quad{idx[0], idx[1], idx[2], idx[3], idx[4], idx[5]};
    // Vertices are row-major with cw + 1 per row. For the 64-wide chunk the first quad is
    // triangles (0, 1, 65) and (1, 66, 65).
    const auto row = int32_t(cw + 1);
    EXPECT_EQ(quad, (std::vector<int32_t>{0, 1, row, 1, row + 1, row}));
    MeshInstance3D* inst = instance(t.chunk(c.cx, c.cz));
    EXPECT_EQ(inst->get_parent(), root);
    EXPECT_EQ(inst->get_material_override().ptr(), material.ptr());
  }
  // The host must have counted nothing from the engine origin over the whole run.
  EXPECT_EQ(host.count(et::Origin::engine), 0u);
}

TEST_F(TerrainFixture, TheViewListsChunksWithin32TilesInRowOrder) {
  // A 160-tile map has 3 x 3 chunks, 64, 64 and 32 tiles wide.
  GameMap map = land_map(160, 160);
  struct Case {
    float x0, z0, x1, z1;
    std::vector<ChunkCoord> chunks;
  };
  // Each view rectangle grows by 32 tiles and is then clamped. For example, 100..110 becomes
  // 68..142 and reaches chunks 1 and 2 each way. A rectangle left of or above the map still gives
  // chunk 0, while one wholly past the right and bottom gives none.
  const std::vector<Case> cases{
      {0, 0, 10, 10, {{0, 0}}},       {100, 100, 110, 110, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}},
      {-50, -30, -40, -20, {{0, 0}}}, {-1e30F, 130, -1e29F, 1e30F, {{0, 1}, {0, 2}}},
      {500, 500, 600, 600, {}},
  };
  for (const Case& c : cases) {
    Node3D* node = memnew(Node3D);
    root->add_child(node);
    Terrain t(map, node, material);
    t.ensure_view(map, 100, c.x0, c.z0, c.x1, c.z1);
    // The instances hang under the node in the order they were built.
    std::vector<ChunkCoord> order;
    // Slot k stands for chunk (k % 3, k / 3), so the nine k values walk the grid row by row.
    for (int32_t i = 0; i < node->get_child_count(); ++i)
      for (std::size_t k = 0; k < 9; ++k)
        if (t.chunk(k % 3, k / 3) == node->get_child(i)->get_instance_id()) order.emplace_back(k % 3, k / 3);
    EXPECT_EQ(order, c.chunks) << c.x0 << "," << c.z0 << " - " << c.x1 << "," << c.z1;
  }
}

TEST_F(TerrainFixture, ARectangleOfVerticesTouchesTheBuiltChunksHoldingItsNeighbours) {
  GameMap map = land_map(160, 160);
  Terrain t(map, root, material);
  t.ensure_view(map, 100, 0, 0, 160, 160);
  struct Case {
    PadRect rect;
    std::vector<ChunkCoord> chunks;
  };
  // Vertex 64 lies on the edge shared by chunks 0 and 1, and vertex 63 has its neighbour 64 there,
  // so that query reaches all four chunks at the corner. The range 149..401 stays in chunk 2,
  // which starts at 128. An unbounded x span with z = 0 gives the whole first row.
  const std::vector<Case> cases{
      {{0, 10, 0, 10}, {{0, 0}}},
      {{100, 110, 100, 110}, {{1, 1}}},
      {{-50, -40, -30, -20}, {{0, 0}}},
      {{64, 64, 10, 11}, {{0, 0}, {1, 0}}},
      {{63, 63, 63, 63}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {{150, 400, 150, 400}, {{2, 2}}},
      {{INT64_MIN, INT64_MAX, 0, 0}, {{0, 0}, {1, 0}, {2, 0}}},
  };
  for (const Case& c : cases) {
    std::vector<ChunkCoord> out;
    t.chunks_touching(c.rect, out);
    EXPECT_EQ(out, c.chunks) << c.rect.x0 << ".." << c.rect.x1 << " x " << c.rect.z0 << ".." << c.rect.z1;
  }
  // Appending to a list keeps each chunk once.
  std::vector<ChunkCoord> out{{1, 0}};
  t.chunks_touching({64, 64, 10, 11}, out);
  // The entry already present stays first, and only the missing (0, 0) is appended.
  EXPECT_EQ(out, (std::vector<ChunkCoord>{{1, 0}, {0, 0}}));

  // Chunks never built are left for the view.
  Node3D* node = memnew(Node3D);
  root->add_child(node);
  Terrain fresh(map, node, material);
  // A limit of 1 builds only chunk (0, 0), so the corner query that gave four chunks above now
  // gives one.
  fresh.ensure_view(map, 1, 0, 0, 10, 10);
  out.clear();
  fresh.chunks_touching({63, 63, 63, 63}, out);
  EXPECT_EQ(out, (std::vector<ChunkCoord>{{0, 0}}));
}

TEST_F(TerrainFixture, ViewBuildsAtMostTheLimitOfMissingChunksRowsFirst) {
  GameMap map = land_map(160, 160);
  Terrain t(map, root, material);
  std::vector<std::size_t> per_call;
  for (int i = 0; i < 3; ++i) {
    const uint64_t mark = host.recorder().mark();
    // The view 40..120, grown by 32 to 8..152, covers all nine chunks. With a limit of 6, the
    // first call builds the first two rows, the next call builds the last row of three, and the
    // third finds nothing missing.
    t.ensure_view(map, 6, 40, 40, 120, 120);
    per_call.push_back(surfaces_since(mark));
    if (i == 0) {
      EXPECT_EQ(built(t), (std::set<ChunkCoord>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
    }
  }
  EXPECT_EQ(per_call, (std::vector<std::size_t>{6, 3, 0}));

  // The view grows by 32 tiles: a view at the far corner of a big map
  // reaches only the chunks within 32 tiles of it, and one wholly off the
  // map to the left and top reaches chunk (0, 0) only.
  GameMap big = land_map(320, 320);
  Node3D* other = memnew(Node3D);
  root->add_child(other);
  Terrain u(big, other, material);
  // On this 5 x 5 chunk map, 300..310 grows to 268..342, which falls inside chunk 4 (256..320) on
  // both axes.
  u.ensure_view(big, 100, 300, 300, 310, 310);
  EXPECT_EQ(built(u), (std::set<ChunkCoord>{{4, 4}}));
  u.ensure_view(big, 100, -500, -500, -100, -100);
  EXPECT_EQ(built(u), (std::set<ChunkCoord>{{0, 0}, {4, 4}}));
  // A view given as NaN coordinates builds no chunk.
  u.ensure_view(big, 100, NAN, NAN, NAN, NAN);
  EXPECT_EQ(built(u).size(), 2u);
}

TEST_F(TerrainFixture, ChangedTilesRebuildTheChunksRoundThemAndFreeTheOldInstances) {
  GameMap map = land_map(160, 160);
  Terrain t(map, root, material);
  t.ensure_view(map, 100, 0, 0, 160, 160);
  std::vector<std::uint8_t> mask(map.w * map.h, 0);

  struct Case {
    std::uint64_t tx, tz;
    std::set<ChunkCoord> rebuilt;
  };
  // Tile 64 has its left corners on vertex 64, the edge between chunks 0 and 1, so both chunks
  // rebuild. Tile (10, 10) and the last tile (159, 159) each touch only one chunk.
  for (const Case& c : {Case{64, 10, {{0, 0}, {1, 0}}}, Case{10, 10, {{0, 0}}}, Case{159, 159, {{2, 2}}}}) {
    std::vector<std::uint64_t> before;
    for (std::size_t i = 0; i < 9; ++i) before.push_back(t.chunk(i % 3, i / 3));
    // The mask is set before the change list names the tile; afterwards cleared() must hold the
    // tile's mask value.
    mask[c.tz * map.w + c.tx] = 1;
    const std::vector<std::uint64_t> changed{c.tz * map.w + c.tx};
    t.tiles_changed(map, mask, changed);
    // Removal of the replaced instances is checked only after this frame has run, not right after
    // tiles_changed.
    host.frame(0.016);
    std::set<ChunkCoord> rebuilt;
    for (std::size_t i = 0; i < 9; ++i) {
      const ChunkCoord cc{i % 3, i / 3};
      if (t.chunk(cc.first, cc.second) != before[i]) {
        rebuilt.insert(cc);
        EXPECT_EQ(ObjectDB::get_instance(before[i]), nullptr) << "old instance still alive";
      }
    }
    EXPECT_EQ(rebuilt, c.rebuilt) << c.tx << "," << c.tz;
    EXPECT_EQ(t.cleared()[c.tz * map.w + c.tx], 1);
  }
  // Replacing chunks leaves the node with nine children, one per chunk, not old and new side by
  // side.
  EXPECT_EQ(root->get_child_count(), 9);

  // An index past the map (from a snapshot) is skipped; the rest still count.
  const uint64_t mark = host.recorder().mark();
  // map.w * map.h is one past the last tile and all-ones is the largest index; neither may build a
  // surface.
  const std::vector<std::uint64_t> wild{map.w * map.h, ~std::uint64_t{0}};
  t.tiles_changed(map, mask, wild);
  EXPECT_EQ(surfaces_since(mark), 0u);
}

TEST_F(TerrainFixture, AnEmptyChangeListTouchesNeitherMaskNorTexture) {
  GameMap map = land_map(40, 30);
  Terrain t(map, root, material);
  const std::vector<std::uint8_t> mask(map.w * map.h, 1);
  const uint64_t mark = host.recorder().mark();
  // With no indices, the mask of ones is not copied: cleared() keeps 0 and the tile texture gets
  // no update.
  t.tiles_changed(map, mask, {});
  EXPECT_EQ(t.cleared()[0], 0);
  EXPECT_TRUE(host.recorder().since(mark, "ImageTexture", "update").empty());

  // A longer mask is cut at the map; a shorter one leaves the rest.
  const std::vector<std::uint8_t> longer(map.w * map.h + 10, 3);
  t.set_cleared(longer);
  EXPECT_EQ(t.cleared().size(), map.w * map.h);
  // Only the first five entries are copied, so index 5 keeps the 3 set by the longer mask.
  const std::vector<std::uint8_t> shorter(5, 0);
  t.set_cleared(shorter);
  EXPECT_EQ(t.cleared()[4], 0);
  EXPECT_EQ(t.cleared()[5], 3);
}

TEST_F(TerrainFixture, AFelledTileShowsCodeEightAndTheClearedColour) {
  GameMap map = land_map(8, 8);
  // Tiles 0 and 1 get codes 5 and 6; only tile 0 is felled below.
  map.tiles[0] = 5;
  map.tiles[1] = 6;
  Terrain t(map, root, material);
  t.ensure_view(map, 1, 0, 0, 8, 8);
  const PackedColorArray forest = arrays_of(t, 0, 0)[3];

  std::vector<std::uint8_t> mask(64, 0);
  mask[0] = 1;
  const std::vector<std::uint64_t> changed{0};
  t.tiles_changed(map, mask, changed);

  // The tile texture holds one R8 byte per tile in row order. The felled tile reads 8, tile 1
  // keeps 6, and tile 2 keeps the land code 2.
  const PackedByteArray codes = t.tile_tex()->get_image()->get_data();
  EXPECT_EQ(t.tile_tex()->get_image()->get_format(), Image::FORMAT_R8);
  EXPECT_EQ(codes[0], 8);
  EXPECT_EQ(codes[1], 6);
  EXPECT_EQ(codes[2], 2);

  // Vertex (0, 0) sees tile (0, 0) alone, at brightness 0.92 exactly.
  const PackedColorArray felled = arrays_of(t, 0, 0)[3];
  const render::ground::Rgb cleared = *t.palette().cleared;
  for (int k = 0; k < 3; ++k) {
    // The expected channel is the cleared palette colour scaled by 0.92, turned into an sRGB byte,
    // then divided by 255 as the mesh stores it.
    const float want = float(render::ground::srgb_byte(cleared[size_t(k)] * 0.92)) / 255.0F;
    // Channel k is read as the k-th float starting at r, relying on Color laying out r, g and b in
    // that order.
    EXPECT_EQ((&felled[0].r)[k], want) << k;
  }
  // Vertex 40 sits at (4, 4), since this 8-tile chunk has 9 vertices per row, so it touches no
  // corner of tile (0, 0).
  EXPECT_NE(felled[0], forest[0]);
  // A vertex away from the felled tile keeps its colour.
  EXPECT_EQ(felled[40], forest[40]);
}

TEST_F(TerrainFixture, VertexColoursAreWholeBytesWithOpaqueAlpha) {
  GameMap map = land_map(70, 20);
  // Tile codes cycle through 0..8 and heights run from -1.0 to 6.0 in steps of 0.7, so many colour
  // and shading cases mix.
  for (std::size_t i = 0; i < map.tiles.size(); ++i) map.tiles[i] = std::uint8_t((i * 31 + i / 7) % 9);
  for (std::size_t i = 0; i < map.heights.size(); ++i) map.heights[i] = float(i % 11) * 0.7F - 1.0F;
  Terrain t(map, root, material);
  // A 70 x 20 map gives two chunks in one row, 64 and 6 tiles wide.
  t.ensure_view(map, 10, 0, 0, 70, 20);
  for (std::size_t cx = 0; cx < 2; ++cx) {
    const PackedColorArray colors = arrays_of(t, cx, 0)[3];
    ASSERT_GT(colors.size(), 0);
    for (int64_t i = 0; i < colors.size(); ++i) {
      const Color c = colors[i];
      ASSERT_EQ(c.a, 1.0F);
      for (float v : {c.r, c.g, c.b}) {
        // A channel passes only if it equals round(v * 255) / 255 exactly.
        const float b = std::round(v * 255.0F);
        ASSERT_EQ(v, b / 255.0F) << "vertex " << i;
      }
    }
  }
}

TEST_F(TerrainFixture, ChunkBodiesAreTheSameOnOneThreadAndTwo) {
  // A 200 x 140 map makes 4 x 3 = 12 chunks. Every third tile gets code 6 and every 17th is marked
  // cleared, so chunk bodies differ from one another.
  GameMap map = land_map(200, 140);
  for (std::size_t i = 0; i < map.tiles.size(); i += 3) map.tiles[i] = 6;
  Terrain t(map, root, material);
  std::vector<std::uint8_t> mask(map.w * map.h, 0);
  for (std::size_t i = 0; i < mask.size(); i += 17) mask[i] = 1;
  t.set_cleared(mask);
  std::vector<ChunkCoord> all;
  for (std::size_t cz = 0; cz < t.rows(); ++cz)
    for (std::size_t cx = 0; cx < t.cols(); ++cx) all.emplace_back(cx, cz);

  // Each run computes every chunk body inside an arena of the given thread count. The results are
  // compared index by index, so both runs must return them in the order of all.
  const auto run = [&](int threads) {
    tbb::task_arena arena(threads);
    std::vector<gd::terrain::ChunkData> out;
    arena.execute([&] { out = t.chunk_bodies(map, all); });
    return out;
  };
  const auto one = run(1), two = run(2);
  ASSERT_EQ(one.size(), all.size());
  for (std::size_t i = 0; i < one.size(); ++i) {
    EXPECT_EQ(one[i].positions, two[i].positions);
    EXPECT_EQ(one[i].normals, two[i].normals);
    EXPECT_EQ(one[i].colors, two[i].colors);
    EXPECT_EQ(one[i].indices, two[i].indices);
  }
  // And the whole build on two threads makes every engine object on this
  // one (the stand-in aborts on an engine call from a pool thread).
  tbb::task_arena(2).execute([&] { t.ensure_view(map, 100, 0, 0, 200, 140); });
  EXPECT_EQ(built(t).size(), all.size());
}

// The layer keeps its chunk bodies between builds: a kept record that held a
// chunk of another size, or other vertices, must come out as a fresh body.
TEST_F(TerrainFixture, KeptChunkBodiesBuildTheSameMeshesAsFreshOnes) {
  GameMap map = land_map(150, 100);  // 3 x 2 chunks, the last column 22 tiles wide, the last row 36
  for (std::size_t i = 0; i < map.tiles.size(); i += 5) map.tiles[i] = 6;
  Terrain t(map, root, material);
  // The lists mix chunk widths and heights (64, 22 and 36) and change their order, so kept records
  // meet chunks of other shapes and vertex counts.
  const std::vector<std::vector<ChunkCoord>> builds = {
      {{2, 1}}, {{0, 0}, {2, 0}}, {{1, 1}, {0, 1}, {1, 0}}, {{2, 1}, {0, 0}}};
  for (const auto& list : builds) {
    t.build_chunks(map, list);
    // chunk_bodies computes the same chunks afresh, giving the reference each built mesh must
    // match.
    const std::vector<gd::terrain::ChunkData> fresh = t.chunk_bodies(map, list);
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Array a = arrays_of(t, list[i].first, list[i].second);
      // Slots are read here by their Mesh::ARRAY_* names; they are the 0, 1, 3 and 12 checked in
      // the first test.
      const PackedVector3Array pos = a[Mesh::ARRAY_VERTEX], nor = a[Mesh::ARRAY_NORMAL];
      const PackedColorArray col = a[Mesh::ARRAY_COLOR];
      const PackedInt32Array idx = a[Mesh::ARRAY_INDEX];
      const gd::terrain::ChunkData& f = fresh[i];
      ASSERT_EQ(std::size_t(pos.size()), f.positions.size()) << list[i].first << "," << list[i].second;
      ASSERT_EQ(std::size_t(idx.size()), f.indices.size());
      for (std::size_t v = 0; v < f.positions.size(); ++v) {
        const auto k = int64_t(v);
        ASSERT_EQ(pos[k], Vector3(f.positions[v][0], f.positions[v][1], f.positions[v][2])) << v;
        ASSERT_EQ(nor[k], Vector3(f.normals[v][0], f.normals[v][1], f.normals[v][2])) << v;
        ASSERT_EQ(col[k], Color(f.colors[v][0], f.colors[v][1], f.colors[v][2], f.colors[v][3])) << v;
      }
      for (std::size_t n = 0; n < f.indices.size(); ++n) ASSERT_EQ(idx[int64_t(n)], int32_t(f.indices[n])) << n;
    }
  }
  // The heights change under a built chunk: its rebuild reads them anew.
  for (float& h : map.heights) h += 0.5F;
  // Only (0, 0) is rebuilt after the heights change; its first vertex must show the new height at
  // index 0.
  t.build_chunks(map, std::vector<ChunkCoord>{{0, 0}});
  const PackedVector3Array pos = arrays_of(t, 0, 0)[Mesh::ARRAY_VERTEX];
  EXPECT_EQ(pos[0].y, map.heights[0]);
}

TEST_F(TerrainFixture, BuildingPadsFlattenOnceAVersionAndRebuildWhatTheyTouch) {
  GameMap map = land_map(160, 160);
  Terrain t(map, root, material);
  t.ensure_view(map, 100, 0, 0, 160, 160);
  // Before any sync, version 1 counts as stale.
  EXPECT_TRUE(t.pads_stale(1));

  const std::vector<PadSite> sites{{.x = 64, .z = 20, .size = 2, .id = 7}};
  uint64_t mark = host.recorder().mark();
  // The site at (64, 20) of size 2 yields the pad rectangle 61..67 by 17..23. That rectangle spans
  // vertex 64, so chunks (0, 0) and (1, 0) both rebuild.
  const std::vector<PadRect> rects = t.sync_buildings(map, sites, 1);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0], (PadRect{61, 67, 17, 23}));
  EXPECT_EQ(surfaces_since(mark), 2u);  // chunks (0, 0) and (1, 0)
  EXPECT_FALSE(t.pads_stale(1));
  // A sync marks only the version passed as current; a later version is still stale.
  EXPECT_TRUE(t.pads_stale(2));
  // The pad is level in the map and in the rebuilt mesh; the base stays.
  const float level = map.heights[20 * 161 + 64];
  EXPECT_EQ(map.heights[20 * 161 + 65], level);
  EXPECT_NE(t.base_heights()[20 * 161 + 65], t.base_heights()[20 * 161 + 64]);
  const PackedVector3Array pos = arrays_of(t, 1, 0)[0];
  // In chunk (1, 0), with 65 vertices per row, index 20 * 65 + 1 is local vertex (1, 20), which is
  // map vertex (65, 20).
  EXPECT_EQ(Vector3(pos[20 * 65 + 1]).y, level);

  mark = host.recorder().mark();
  // A call with the current version returns nothing and changes nothing, even with an empty site
  // list.
  EXPECT_TRUE(t.sync_buildings(map, {}, 1).empty());  // same version: nothing, not even removal
  // A new version with unchanged sites returns no rectangle and builds nothing, yet still clears
  // staleness for that version.
  EXPECT_TRUE(t.sync_buildings(map, sites, 2).empty());
  EXPECT_EQ(surfaces_since(mark), 0u);
  EXPECT_FALSE(t.pads_stale(2));
  // Removing the pad returns its one rectangle and puts the base heights back into the map.
  ASSERT_EQ(t.sync_buildings(map, {}, 3).size(), 1u);
  EXPECT_EQ(map.heights[20 * 161 + 65], t.base_heights()[20 * 161 + 65]);
}

TEST_F(TerrainFixture, AMapThatDoesNotMatchItsSizeIsRefused) {
  GameMap map = land_map(10, 10);
  // A heights array one short of (w + 1) * (h + 1) must make the constructor throw Fatal.
  map.heights.pop_back();
  EXPECT_THROW(Terrain(map, root, material), data::util::Fatal);
  GameMap good = land_map(10, 10);
  Terrain t(good, root, material);
  GameMap other = land_map(12, 10);
  // A map whose size differs from the one the Terrain was built for must make ensure_view throw.
  EXPECT_THROW(t.ensure_view(other, 1, 0, 0, 10, 10), data::util::Fatal);
}

// ---------------------------------------------------------------- aprons

namespace {

struct Texel {
  int x, z;
  std::array<std::uint8_t, 4> rgba;
};

// Reads apron_pixels as RGBA8: 4 bytes per texel and width() texels per row.
std::array<std::uint8_t, 4> texel(const Terrain& t, std::size_t x, std::size_t z) {
  const std::uint8_t* p = &t.apron_pixels()[(z * t.width() + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

ApronSite site(std::int64_t x, std::int64_t z, std::int64_t size, render::ground::Rgb color,
               std::uint32_t id) {
  return ApronSite{.x = x, .z = z, .size = size, .color = color, .id = id};
}

constexpr render::ground::Rgb WHITE{1, 1, 1};
constexpr render::ground::Rgb BLACK{0, 0, 0};

}  // namespace

TEST(YardColour, MeansTheLowRimVerticesAndNeedsEightOfThem) {
  assets::packs::PackModel m;
  // Seven low rim vertices of byte 255, one high and one inside the rim.
  for (int i = 0; i < 7; ++i) {
    // These seven sit at x = 1.0, past the rim start of 0.6, at height 0, so each counts as a low
    // rim vertex.
    m.positions.push_back({1.0F, 0.0F, float(i) * 0.1F});
    m.colors.push_back({255, 255, 255, 255});
  }
  // Height 0.5 is above the 0.07 limit, so this black vertex is left out.
  m.positions.push_back({1.0F, 0.5F, 0.0F});
  m.colors.push_back({0, 0, 0, 255});
  // At x and z of 0.1 this vertex lies inside the rim, so it is left out too.
  m.positions.push_back({0.1F, 0.0F, 0.1F});
  m.colors.push_back({0, 0, 0, 255});
  // size 2, scale 1: the rim starts at 0.6; height at most 0.07.
  EXPECT_FALSE(gd::terrain::yard_color(m, 2.0, 1.0).has_value());
  // One more low rim vertex of byte 0: the mean of 7 whites and a black.
  m.positions.push_back({-0.2F, 0.06F, -0.9F});
  m.colors.push_back({0, 0, 0, 9});
  const auto c = gd::terrain::yard_color(m, 2.0, 1.0);
  ASSERT_TRUE(c.has_value());
  // Only the red channel is checked: seven values of 1.0 and one of 0 average to 7/8.
  EXPECT_DOUBLE_EQ((*c)[0], 7.0 / 8.0);
  // A colour list shorter than the positions limits the vertices read.
  m.colors.resize(7);
  // Seven colours cap the vertices read at seven, one short of the eight needed.
  EXPECT_FALSE(gd::terrain::yard_color(m, 2.0, 1.0).has_value());
  // The scale turns model units into tiles: at scale 2 the eighth vertex
  // rises to 0.12, above the limit.
  m.colors.resize(m.positions.size(), {255, 255, 255, 255});
  // Scale 2 doubles the eighth vertex's height from 0.06 to 0.12, so only seven vertices qualify.
  EXPECT_FALSE(gd::terrain::yard_color(m, 2.0, 2.0).has_value());
}

TEST_F(TerrainFixture, OneApronFallsOffOverTwoTiles) {
  GameMap map = land_map(32, 32);
  Terrain t(map, root, material);
  // The footprint covers tiles 10..11 each way, and texels inside it read 255.
  const std::vector<ApronSite> one{site(10, 10, 2, WHITE, 1)};
  t.sync_aprons(one, "k1");
  // For white, RGB and alpha carry the same byte. Values fall by distance: 158 one tile out, 51
  // two out and 0 at three. Diagonals give 107 at one tile out each way and 15 at two, on both
  // sides, as at (8, 8) and (13, 13).
  const std::vector<Texel> want{
      {10, 10, {255, 255, 255, 255}}, {11, 11, {255, 255, 255, 255}}, {12, 10, {158, 158, 158, 158}},
      {12, 12, {107, 107, 107, 107}}, {13, 10, {51, 51, 51, 51}},     {13, 13, {15, 15, 15, 15}},
      {8, 8, {15, 15, 15, 15}},       {9, 11, {158, 158, 158, 158}},  {14, 10, {0, 0, 0, 0}},
      {7, 7, {0, 0, 0, 0}},
  };
  for (const Texel& w : want) EXPECT_EQ(texel(t, size_t(w.x), size_t(w.z)), w.rgba) << w.x << "," << w.z;
  EXPECT_EQ(t.apron_tex()->get_image()->get_data().size(), 32 * 32 * 4);
  // The texture image holds the same bytes; byte 3 of texel (12, 10) is its alpha, 158.
  EXPECT_EQ(t.apron_tex()->get_image()->get_data()[(10 * 32 + 12) * 4 + 3], 158);

  // Same key: nothing, even with other sites; new key, same sites: no
  // repaint; the site gone: its rectangle back to zero.
  uint64_t mark = host.recorder().mark();
  const std::vector<ApronSite> other{site(20, 20, 3, BLACK, 2)};
  // The key k1 matches the last sync, so these other sites are ignored.
  t.sync_aprons(other, "k1");
  // A new key with the sites already painted gives no texture update.
  t.sync_aprons(one, "k2");
  EXPECT_TRUE(host.recorder().since(mark, "ImageTexture", "update").empty());
  EXPECT_EQ(texel(t, 20, 20), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  // Dropping the site repaints its rectangle to zeros with one update.
  t.sync_aprons({}, "k3");
  EXPECT_EQ(host.recorder().since(mark, "ImageTexture", "update").size(), 1u);
  for (std::uint8_t b : t.apron_pixels()) ASSERT_EQ(b, 0);
}

TEST_F(TerrainFixture, OverlappingApronsKeepTheFirstAtEqualWeight) {
  GameMap map = land_map(32, 32);
  Terrain t(map, root, material);
  // Footprints 10..11 and 14..15: texel 12 is 0.62 from the first, 0.2 from
  // the second; texel 13 is 0.2 from the first and 0.62 from the second.
  const render::ground::Rgb red{1, 0, 0}, blue{0, 0, 1};
  std::vector<ApronSite> s{site(10, 10, 2, red, 1), site(14, 10, 2, blue, 2)};
  t.sync_aprons(s, "a");
  // Each texel takes the colour of the nearer site: texel 12 is red at 158 and texel 13 is blue at
  // 158, with alpha following the winner's weight.
  EXPECT_EQ(texel(t, 12, 10), (std::array<std::uint8_t, 4>{158, 0, 0, 158}));
  EXPECT_EQ(texel(t, 13, 10), (std::array<std::uint8_t, 4>{0, 0, 158, 158}));
  // Footprints 10..11 and 13..14: texel 12 is 0.62 from both; the first
  // keeps it. Swapping the order hands it to the other.
  s[1] = site(13, 10, 2, blue, 2);
  t.sync_aprons(s, "b");
  EXPECT_EQ(texel(t, 12, 10), (std::array<std::uint8_t, 4>{158, 0, 0, 158}));
  std::swap(s[0], s[1]);
  t.sync_aprons(s, "c");
  EXPECT_EQ(texel(t, 12, 10), (std::array<std::uint8_t, 4>{0, 0, 158, 158}));
  // Texel 11 lies inside red's footprint, so it keeps full red even though red is now second in
  // the list.
  EXPECT_EQ(texel(t, 11, 10), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
}

TEST_F(TerrainFixture, ApronsAtTheEdgesAreClippedAndHugeOnesStayCheap) {
  GameMap map = land_map(20, 16);
  Terrain t(map, root, material);
  std::vector<ApronSite> s{site(0, 0, 2, WHITE, 1), site(19, 5, 1, WHITE, 2)};
  // Sites at the corner and on the last column are clipped to the 20 x 16 map, while texels on the
  // map keep the open-field falloff of 255, 158, 107 and 15.
  t.sync_aprons(s, "a");
  EXPECT_EQ(texel(t, 0, 0)[3], 255);
  EXPECT_EQ(texel(t, 2, 2)[3], 107);
  EXPECT_EQ(texel(t, 19, 5)[3], 255);
  EXPECT_EQ(texel(t, 18, 5)[3], 158);
  EXPECT_EQ(texel(t, 17, 7)[3], 15);

  // A site of size 2^40 far off, and one of the largest size at the map:
  // the loops run over the map only.
  s.push_back(site(-(std::int64_t{1} << 39), 3, std::int64_t{1} << 40, WHITE, 3));
  s.push_back(site(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min(),
                   std::numeric_limits<std::int64_t>::max(), BLACK, 4));
  t.sync_aprons(s, "b");
  EXPECT_EQ(texel(t, 10, 3)[3], 255);
  EXPECT_EQ(texel(t, 10, 1)[3], 51);
  // The pixel buffer stays the map's 20 x 16 RGBA size whatever the sites.
  EXPECT_EQ(t.apron_pixels().size(), 20u * 16u * 4u);
}

TEST_F(TerrainFixture, ManyChangedApronsRepaintTheWholeMapAlike) {
  GameMap map = land_map(64, 64);
  // The same 65 sites painted at once (one rectangle) and in two rounds (one
  // rectangle per site) give the same texels.
  std::vector<ApronSite> s;
  // Sites lie on a grid 7 tiles apart in x and 8 in z, from 0 to 56, with sizes 1..3, mixed
  // colours and ids 1..65.
  for (std::uint32_t i = 0; i < 65; ++i)
    s.push_back(site(std::int64_t(i % 9) * 7, std::int64_t(i / 9) * 8, 1 + i % 3,
                     {double(i % 5) / 4.0, double(i % 7) / 6.0, 0.5}, i + 1));
  Terrain whole(map, root, material);
  const uint64_t mark = host.recorder().mark();
  whole.sync_aprons(s, "a");
  // With all 65 sites new, the repaint is one rectangle with one texture update.
  EXPECT_EQ(whole.last_repaint_rects(), 1u);
  EXPECT_EQ(host.recorder().since(mark, "ImageTexture", "update").size(), 1u);
  Terrain parts(map, root, material);
  parts.sync_aprons(std::span(s).first(40), "a");
  // Forty new sites give one rectangle each; adding the other 25 under key b repaints only those
  // 25.
  EXPECT_EQ(parts.last_repaint_rects(), 40u);
  parts.sync_aprons(s, "b");
  EXPECT_EQ(parts.last_repaint_rects(), 25u);
  EXPECT_TRUE(std::equal(whole.apron_pixels().begin(), whole.apron_pixels().end(),
                         parts.apron_pixels().begin(), parts.apron_pixels().end()));
  std::size_t lit = 0;
  // Counts texels with nonzero alpha (every fourth byte from offset 3), so the equality above is
  // not between two empty images.
  for (std::size_t i = 3; i < whole.apron_pixels().size(); i += 4) lit += whole.apron_pixels()[i] != 0;
  EXPECT_GT(lit, 100u);
}
