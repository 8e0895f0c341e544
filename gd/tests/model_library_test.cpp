#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/variant/packed_color_array.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

#include "assets/src/lod.hpp"
#include "assets/src/pack_writer.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/tests/stage_fixture.hpp"

using namespace godot;
using assets::packs::PackModel;
using gd::meshes::ModelLibrary;
namespace et = engine::testing;
namespace fs = std::filesystem;

namespace {

// A model of n vertices on a fan, well formed, unrigged.
PackModel plain_model(size_t n, std::vector<std::uint32_t> indices) {
  // Vertex i gets a distinct position (i, i%3, i%5), normal +z, colour (i, 51, 255, 7) and
  // material 0.25*i; for example vertex 2 has colour (2, 51, 255, 7) and material 0.5, which
  // MeshChannels checks. Indices are stored as given, unchecked, so tests can pass out-of-range or
  // partial lists.
  PackModel m;
  for (size_t i = 0; i < n; ++i) {
    m.positions.push_back({float(i), float(i % 3), float(i % 5)});
    m.normals.push_back({0, 0, 1});
    m.colors.push_back({std::uint8_t(i), 51, 255, 7});
    m.material.push_back(0.25F * float(i));
  }
  m.indices = std::move(indices);
  return m;
}

// A grid of s x s vertices, two triangles per cell: something to simplify.
PackModel grid_model(int s) {
  // Vertices are laid out row-major, index z*s+x, with heights from ((x*7+z*3)%5)*0.01, so they
  // range from 0 to 0.04.
  PackModel m;
  for (int z = 0; z < s; ++z)
    for (int x = 0; x < s; ++x) {
      m.positions.push_back({float(x), float((x * 7 + z * 3) % 5) * 0.01F, float(z)});
      m.normals.push_back({0, 1, 0});
      m.colors.push_back({10, 20, 30, 255});
      m.material.push_back(0.0F);
    }
  for (int z = 0; z + 1 < s; ++z)
    for (int x = 0; x + 1 < s; ++x) {
      // For cell (x, z), a is its corner, b the next in x, c the next in z and d the diagonal;
      // triangles (a,c,b) and (b,c,d) cover the cell, so s=12 gives 121 cells and 726 indices.
      std::uint32_t a = std::uint32_t(z * s + x), b = a + 1, c = a + std::uint32_t(s), d = c + 1;
      m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
    }
  return m;
}

struct Arrays {
  Array list;
  int64_t flags;
};
// Reads only surface 0 along with its format flags from the testing helper.
Arrays surface(const Ref<ArrayMesh>& mesh) {
  return {mesh->surface_get_arrays(0), engine::testing::surface_flags(*mesh.ptr(), 0)};
}

}  // namespace

struct Library : ::testing::Test {
  et::Host host;
  fs::path dir;
  Ref<ModelLibrary> lib;

  // The class must be registered before the host can instantiate it by name. The process id in the
  // directory name keeps concurrent test processes apart.
  Library() {
    gd::lib::bind::register_class<ModelLibrary>();
    dir = fs::temp_directory_path() / ("model_library_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    host.set_res_root(dir.string());
    lib = Ref<ModelLibrary>(host.instantiate("ModelLibrary").value);
  }
  // The library reference is released before its pack directory is deleted.
  ~Library() override {
    lib.unref();
    fs::remove_all(dir);
  }
  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // Keys come back in the library's own order, and tests compare that order exactly.
  std::vector<std::string> key_list() {
    PackedStringArray k = host.call(lib.ptr(), "keys").value;
    std::vector<std::string> out;
    for (int64_t i = 0; i < k.size(); ++i) out.push_back(std::string(k[i].utf8().get_data()));
    return out;
  }
  std::vector<et::Message> errors() {
    std::vector<et::Message> out;
    for (const auto& m : host.messages())
      if (m.kind == et::Kind::error) out.push_back(m);
    return out;
  }
};

// All three packs hold tower (the only one passed true), hut and wall; shift is added to the
// second component of every q entry, so packs built with different shifts share keys but differ in
// data.
assets::pack_writer::Pack three_models(std::int16_t shift) {
  assets::pack_writer::Pack p;
  p.models = {assets::pack_writer::strip("tower", 4, true), assets::pack_writer::strip("hut", 2, false),
              assets::pack_writer::strip("wall", 6, false)};
  for (auto& m : p.models)
    for (auto& q : m.q) q[1] = std::int16_t(q[1] + shift);
  return p;
}

TEST_F(Library, RegistrationFollowsTheTable) {
  auto info = et::class_info("ModelLibrary");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->parent, "RefCounted");
  EXPECT_TRUE(info->instantiable);
  struct Row {
    const char* name;
    std::vector<std::string> args;
    uint32_t flags;
  };
  const uint32_t normal = METHOD_FLAG_NORMAL, read_only = METHOD_FLAG_NORMAL | METHOD_FLAG_CONST;
  // Methods must appear in exactly this order, with these argument names; the query methods carry
  // the const flag as well, while load_pack and mesh do not.
  const Row rows[] = {{"load_pack", {"path"}, normal}, {"keys", {}, read_only},
                      {"has", {"key"}, read_only},     {"is_rigged", {"key"}, read_only},
                      {"bounds", {"key"}, read_only},  {"mesh", {"key"}, normal}};
  ASSERT_EQ(info->methods.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(info->methods[i].name, rows[i].name);
    std::vector<std::string> args;
    for (const auto& a : info->methods[i].arguments) args.push_back(a.name);
    EXPECT_EQ(args, rows[i].args);
    EXPECT_EQ(info->methods[i].flags, rows[i].flags);
  }
  EXPECT_EQ(gd::lib::bind::table("ModelLibrary"), &ModelLibrary::declaration());
}

// load_pack returns the number of models it read. Everything cached from the first pack (full
// mesh, bone texture, each level) must be replaced after the second load and rebuilt from the new
// model.
TEST_F(Library, PacksLoadInOrderAndALaterPackReplacesEveryModel) {
  EXPECT_TRUE(key_list().empty());
  write("a.bin", assets::pack_writer::file(three_models(0)));
  write("b.bin", assets::pack_writer::file(three_models(1000)));
  EXPECT_EQ(host.call(lib.ptr(), "load_pack", {String("res://a.bin")}).value, Variant(int64_t(3)));
  EXPECT_EQ(key_list(), (std::vector<std::string>{"tower", "hut", "wall"}));
  EXPECT_EQ(host.call(lib.ptr(), "is_rigged", {String("tower")}).value, Variant(true));
  EXPECT_EQ(host.call(lib.ptr(), "is_rigged", {String("hut")}).value, Variant(false));
  EXPECT_EQ(host.call(lib.ptr(), "bounds", {String("hut")}).value,
            Variant(AABB(Vector3(-1, 0, -1), Vector3(2, 2, 2))));

  // A copy, because the model behind this pointer is replaced by the second load.
  const PackModel before = *lib->model("tower");
  Ref<ArrayMesh> full = host.call(lib.ptr(), "mesh", {String("tower")}).value;
  ASSERT_TRUE(full.is_valid());
  EXPECT_EQ(lib->mesh_for("tower"), full);
  Ref<ImageTexture> tex = lib->bone_tex("tower");
  Ref<ArrayMesh> lods[3] = {lib->mesh_lod("tower", 1), lib->mesh_lod("tower", 2), lib->mesh_lod("tower", 3)};
  EXPECT_EQ(lib->mesh_lod("tower", 3), lods[2]);

  EXPECT_EQ(host.call(lib.ptr(), "load_pack", {String("res://b.bin")}).value, Variant(int64_t(3)));
  EXPECT_EQ(key_list(), (std::vector<std::string>{"tower", "hut", "wall"}));
  // A reference is enough here, since nothing loads or inserts after this point.
  const PackModel& after = *lib->model("tower");
  EXPECT_NE(after.positions, before.positions);
  Ref<ArrayMesh> full2 = host.call(lib.ptr(), "mesh", {String("tower")}).value;
  EXPECT_NE(full2, full);
  EXPECT_EQ(surface(full2).list[Mesh::ARRAY_VERTEX],
            surface(gd::meshes::build_mesh(after)).list[Mesh::ARRAY_VERTEX]);
  EXPECT_NE(lib->bone_tex("tower"), tex);
  // Each level must equal the model simplified with that level's lod_settings ratio and target
  // error, then built.
  for (std::uint8_t level = 1; level <= 3; ++level) {
    SCOPED_TRACE(int(level));
    Ref<ArrayMesh> m = lib->mesh_lod("tower", level);
    EXPECT_NE(m, lods[level - 1]);
    auto s = gd::meshes::lod_settings(level);
    EXPECT_EQ(
        surface(m).list,
        surface(gd::meshes::build_mesh(assets::lod::simplify_model(after, s.ratio, s.target_error))).list);
  }
  EXPECT_TRUE(errors().empty());
}

TEST_F(Library, AnUnreadablePackIsReportedOnceAndChangesNothing) {
  write("a.bin", assets::pack_writer::file(three_models(0)));
  ASSERT_EQ(lib->load_pack("res://a.bin"), 3);
  assets::pack_writer::Pack damaged = three_models(0);
  // Cutting the pack makes parse_pack fail; its failure text, read from the same bytes, is what
  // load_pack must report after the "model pack <path>: " prefix.
  damaged.cut = 40;
  write("damaged.bin", assets::pack_writer::file(damaged));
  std::string damaged_text;
  {
    auto bytes = assets::pack_writer::file(damaged);
    damaged_text = std::get<std::string>(assets::packs::parse_pack(bytes));
  }
  const PackModel hut = *lib->model("hut");
  struct Case {
    const char* path;
    std::string text;
  };
  // A missing file and a damaged one each return -1, log exactly one error, and leave keys and
  // models untouched.
  for (const Case& c : {Case{"res://missing.bin", "model pack res://missing.bin: not a model pack"},
                        Case{"res://damaged.bin", "model pack res://damaged.bin: " + damaged_text}}) {
    SCOPED_TRACE(c.path);
    host.clear_messages();
    EXPECT_EQ(host.call(lib.ptr(), "load_pack", {String(c.path)}).value, Variant(int64_t(-1)));
    auto e = errors();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].text, c.text);
    EXPECT_EQ(key_list(), (std::vector<std::string>{"tower", "hut", "wall"}));
    EXPECT_EQ(*lib->model("hut"), hut);
  }
}

// Inserted models keep their place in key order; a pack model with the same key replaces hut in
// place and new keys are appended, giving hut, extra, tower, wall. Inserting over a pack model is
// refused without any error.
TEST_F(Library, InsertedModelsYieldToPacksAndMalformedOnesAreRefused) {
  PackModel made = plain_model(3, {0, 1, 2});
  EXPECT_TRUE(lib->insert_model("hut", made));
  EXPECT_TRUE(lib->insert_model("extra", made));
  write("a.bin", assets::pack_writer::file(three_models(0)));
  ASSERT_EQ(lib->load_pack("res://a.bin"), 3);
  EXPECT_EQ(key_list(), (std::vector<std::string>{"hut", "extra", "tower", "wall"}));
  EXPECT_NE(*lib->model("hut"), made);
  const PackModel wall = *lib->model("wall");
  EXPECT_FALSE(lib->insert_model("wall", made));
  EXPECT_EQ(*lib->model("wall"), wall);
  EXPECT_TRUE(errors().empty());

  PackModel bad_index = plain_model(3, {0, 1, 3});
  PackModel short_colors = plain_model(3, {0, 1, 2});
  short_colors.colors.pop_back();
  // Each malformed model logs exactly one error naming the key, and the key is never added.
  for (const auto& [m, text] : {std::pair{bad_index, "model bad: index 2 is 3, past the 3 vertices"},
                                std::pair{short_colors, "model bad: colors do not match the positions"}}) {
    host.clear_messages();
    EXPECT_FALSE(lib->insert_model("bad", m));
    auto e = errors();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].text, text);
    EXPECT_FALSE(lib->has(std::string_view("bad")));
  }
  EXPECT_EQ(key_list().size(), 4u);
}

// Unknown keys give a zero box, false, null meshes and textures, a null model pointer and a spine
// of 1.0, and fill no cache.
TEST_F(Library, UnknownKeysGiveEmptyAnswersAndCacheNothing) {
  const String k("nothing");
  EXPECT_EQ(host.call(lib.ptr(), "bounds", {k}).value, Variant(AABB(Vector3(0, 0, 0), Vector3(0, 0, 0))));
  EXPECT_EQ(host.call(lib.ptr(), "is_rigged", {k}).value, Variant(false));
  EXPECT_EQ(host.call(lib.ptr(), "has", {k}).value, Variant(false));
  EXPECT_TRUE(Ref<ArrayMesh>(host.call(lib.ptr(), "mesh", {k}).value).is_null());
  EXPECT_EQ(lib->model("nothing"), nullptr);
  EXPECT_TRUE(lib->mesh_lod("nothing", 2).is_null());
  EXPECT_TRUE(lib->bone_tex("nothing").is_null());
  EXPECT_EQ(lib->legacy_spine("nothing"), 1.0);
  EXPECT_EQ(lib->cached_meshes() + lib->cached_lods() + lib->cached_bone_textures(), 0u);
  // The same object, seen through its render-library interface, reflects later insertions.
  const render::library::ModelLibrary& view = *lib.ptr();
  EXPECT_FALSE(view.has("nothing"));
  lib->insert_model("nothing", plain_model(3, {0, 1, 2}));
  EXPECT_TRUE(view.has("nothing"));
  EXPECT_EQ(host.call(lib.ptr(), "has", {k}).value, Variant(true));
}

TEST_F(Library, MeshChannels) {
  // Seven indices: the trailing partial triangle must be dropped. Vertices 1 and 4 get zero
  // normals.
  PackModel m = plain_model(6, {0, 1, 2, 3, 4, 5, 1});
  m.normals[1] = {0, 0, 0};
  m.normals[4] = {0, 0, 0};
  // A vertex_rigs value v selects rigs[v-1], and 0 means no rig: vertex 2 has value 2, so it takes
  // rigs[1] = {1, 3}, which becomes its custom1.
  m.rigs = {{-1, 2}, {1, 3}, {0, 1}, {7, 1}};
  m.vertex_rigs = {0, 1, 2, 3, 3, 4};
  m.bones = {{{1, 2, 3}, -1, {0, 12, -40}, 0}, {{4, 5, 6}, 0, {0, 0, -40}, 1}};
  m.rigged = true;
  ASSERT_TRUE(lib->insert_model("m", m));
  Ref<ArrayMesh> mesh = lib->mesh_for("m");
  ASSERT_TRUE(mesh.is_valid());
  // What the library handed the engine.
  auto calls = host.recorder().calls("ArrayMesh", "add_surface_from_arrays");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args[0], Variant(int64_t(Mesh::PRIMITIVE_TRIANGLES)));
  Arrays s{calls[0].args[1], int64_t(calls[0].args[2])};
  // With indices (0,1,2,3,4,5,1), only two triangles survive, each with its second and third index
  // swapped.
  EXPECT_EQ(s.flags, 0x2FE000);  // custom 0 and 1 RGBA float, custom 2 RG float
  ASSERT_EQ(s.list.size(), 13);
  // Tangent, both UV sets, custom3, bones and weights are left empty; only vertex, normal, colour,
  // the three customs and index are filled.
  for (int slot : {2, 4, 5, 9, 10, 11}) EXPECT_EQ(s.list[slot].get_type(), Variant::NIL) << slot;

  PackedVector3Array normals = s.list[Mesh::ARRAY_NORMAL];
  // A zero normal is replaced by +y, and the second custom2 value is 1 only for those vertices (1
  // and 4).
  EXPECT_EQ(normals[1], Vector3(0, 1, 0));
  EXPECT_EQ(normals[0], Vector3(0, 0, 1));
  PackedColorArray colors = s.list[Mesh::ARRAY_COLOR];
  // The colour's fourth byte (7) is not carried over: alpha comes out as 1.0.
  EXPECT_EQ(colors[2], Color(2 / 255.0F, 51 / 255.0F, 1.0F, 1.0F));
  PackedFloat32Array c0 = s.list[Mesh::ARRAY_CUSTOM0], c1 = s.list[Mesh::ARRAY_CUSTOM1],
                     c2 = s.list[Mesh::ARRAY_CUSTOM2];
  ASSERT_EQ(c0.size(), 24);
  ASSERT_EQ(c2.size(), 12);
  struct Vertex {
    std::array<float, 4> custom0, custom1;
    std::array<float, 2> custom2;
  };
  // custom0 holds the bone's first three floats when the bone exists and zeros otherwise, plus the
  // fourth value listed; custom2 starts with the vertex material.
  const Vertex want[] = {
      {{0, 0, 0, 0}, {-1, 0, 0, 0}, {0.0F, 0}},           // no rig
      {{0, 0, 0, 128}, {-1, 2, 0, 0}, {0.25F, 1}},        // bone -1, flags 2; no normal
      {{4, 5, 6, 3 * 64 + 40}, {1, 3, 0, 0}, {0.5F, 0}},  // codes (0, 0, -40)
      {{1, 2, 3, 64 + 12}, {0, 1, 0, 0}, {0.75F, 0}},     // codes (0, 12, -40)
      {{1, 2, 3, 64 + 12}, {0, 1, 0, 0}, {1.0F, 1}},
      {{0, 0, 0, 64}, {7, 1, 0, 0}, {1.25F, 0}},  // a bone that does not exist
  };
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(c0[4 * i + j], want[i].custom0[size_t(j)]);
      EXPECT_EQ(c1[4 * i + j], want[i].custom1[size_t(j)]);
    }
    for (int j = 0; j < 2; ++j) EXPECT_EQ(c2[2 * i + j], want[i].custom2[size_t(j)]);
  }
  PackedInt32Array idx = s.list[Mesh::ARRAY_INDEX];
  std::vector<int32_t> got(idx.ptr(), idx.ptr() + idx.size());
  EXPECT_EQ(got, (std::vector<int32_t>{0, 2, 1, 3, 5, 4}));
}

// Trailing indices short of a whole triangle are dropped without error: 7 or 8 indices draw the
// same two triangles, and 4 indices draw one, (5,4,3) becoming (5,3,4).
TEST_F(Library, APartialTriangleAtTheEndIsLeftOut) {
  struct Case {
    std::vector<std::uint32_t> indices;
    std::vector<int32_t> drawn;
  };
  const Case cases[] = {
      {{0, 1, 2, 3, 4, 5}, {0, 2, 1, 3, 5, 4}},
      {{0, 1, 2, 3, 4, 5, 1}, {0, 2, 1, 3, 5, 4}},
      {{0, 1, 2, 3, 4, 5, 1, 2}, {0, 2, 1, 3, 5, 4}},
      {{5, 4, 3, 1}, {5, 3, 4}},
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(k);
    const std::string key = "m" + std::to_string(k);
    ASSERT_TRUE(lib->insert_model(key, plain_model(6, cases[k].indices)));
    Ref<ArrayMesh> mesh = lib->mesh_for(key);
    ASSERT_TRUE(mesh.is_valid());
    // The engine keeps the surface: it refuses any other index count.
    ASSERT_EQ(mesh->get_surface_count(), 1);
    PackedInt32Array idx = surface(mesh).list[Mesh::ARRAY_INDEX];
    EXPECT_EQ(std::vector<int32_t>(idx.ptr(), idx.ptr() + idx.size()), cases[k].drawn);
  }
  EXPECT_TRUE(errors().empty());
}

// Level 0 is the full mesh and is not counted among cached levels. Levels 2 and 3 are separate
// cache entries even though both use ratio 0.1 and error 0.25, while level 1 uses 0.3 and 0.1.
TEST_F(Library, LevelsOfDetailAreCachedPerLevel) {
  PackModel m = grid_model(12);
  ASSERT_TRUE(lib->insert_model("g", m));
  EXPECT_EQ(lib->mesh_lod("g", 0), lib->mesh_for("g"));
  EXPECT_EQ(lib->cached_lods(), 0u);
  Ref<ArrayMesh> l2 = lib->mesh_lod("g", 2), l3 = lib->mesh_lod("g", 3), l1 = lib->mesh_lod("g", 1);
  EXPECT_NE(l2, l3);
  EXPECT_EQ(lib->cached_lods(), 3u);
  EXPECT_EQ(lib->mesh_lod("g", 2), l2);
  const Array far = surface(gd::meshes::build_mesh(assets::lod::simplify_model(m, 0.1F, 0.25F))).list;
  const Array near = surface(gd::meshes::build_mesh(assets::lod::simplify_model(m, 0.3F, 0.1F))).list;
  EXPECT_EQ(surface(l2).list, far);
  EXPECT_EQ(surface(l3).list, far);
  EXPECT_EQ(surface(l1).list, near);
  EXPECT_NE(near, far);
}

// A bone texture is two RGBAF pixels wide (32 bytes, eight floats per row) with one row per bone:
// first triple, parent, second triple, last value. A model without bones still gets one row,
// holding parent -1. Asking twice returns the same cached texture.
TEST_F(Library, BoneTexturesAndSpine) {
  PackModel none = plain_model(3, {0, 1, 2});
  PackModel three = none;
  three.bones = {
      {{1.5F, -2, 3}, -1, {4, -5, 6}, 7}, {{8, 9, 10}, 0, {0, 0, 1}, 2}, {{-1, 0, 0.25F}, 1, {0, 0, 0}, 0}};
  none.legacy = true;
  ASSERT_TRUE(lib->insert_model("none", none));
  ASSERT_TRUE(lib->insert_model("three", three));
  struct Case {
    const char* key;
    int rows;
    std::vector<float> floats;
    double spine;
  };
  const Case cases[] = {
      {"none", 1, {0, 0, 0, -1, 0, 0, 0, 0}, 1.0},
      {"three", 3, {1.5F, -2, 3, -1, 4, -5, 6, 7, 8, 9, 10, 0, 0, 0, 1, 2, -1, 0, 0.25F, 1, 0, 0, 0, 0}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Ref<ImageTexture> tex = lib->bone_tex(c.key);
    ASSERT_TRUE(tex.is_valid());
    EXPECT_EQ(lib->bone_tex(c.key), tex);
    Ref<Image> img = tex->get_image();
    ASSERT_TRUE(img.is_valid());
    EXPECT_EQ(img->get_size(), Vector2i(2, c.rows));
    EXPECT_EQ(img->get_format(), Image::FORMAT_RGBAF);
    PackedByteArray bytes = img->get_data();
    ASSERT_EQ(bytes.size(), int64_t(32 * c.rows));
    // le_float reads a little-endian float starting at the given byte offset.
    for (size_t i = 0; i < c.floats.size(); ++i) EXPECT_EQ(gd_test::le_float(bytes, 4 * i), c.floats[i]) << i;
    // The legacy model reports a spine of 1.0 and the other 0.0.
    EXPECT_EQ(lib->legacy_spine(c.key), c.spine);
  }
}
