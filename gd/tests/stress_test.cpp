/*
 * Checks the StressTest node against a ModelLibrary holding three copies of the unit square. setup
 * appends a side × side grid of instances; each frame then pushes those instances into batches
 * keyed by model, shader variant and level. The node must be in the tree's 3D world before setup.
 * The CV_LOD0 variable forces level 0, and get_lods reports the per-level instance counts as
 * "a/b/c". The Host's recorder is used to read multimesh buffers and to check that rendering
 * handles are freed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>

#include "data/src/util/js.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/batches/batches.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/src/stress/stress.hpp"
#include "gd/tests/stage_fixture.hpp"

using namespace godot;
using gd::batches::ShaderVariant;
using gd::stress::StressTest;
namespace et = engine::testing;

namespace stress_test {

// A rigged square is drawn with the Human variant and an unrigged one with Static.
assets::packs::PackModel quad(bool rigged) {
  assets::packs::PackModel m = gd_test::quad_model();
  m.rigged = rigged;
  return m;
}

PackedStringArray names(std::initializer_list<const char*> p_keys) {
  PackedStringArray out;
  for (const char* k : p_keys) out.push_back(String(k));
  return out;
}

// Sets CV_LOD0 for a scope.
struct FullDetail {
  // Set in the constructor and removed in the destructor, so only frames inside the scope are
  // forced to level 0.
  FullDetail() { ::setenv("CV_LOD0", "", 1); }
  ~FullDetail() { ::unsetenv("CV_LOD0"); }
};

struct Stress : ::testing::Test {
  et::Host host;
  Ref<gd::meshes::ModelLibrary> lib;
  StressTest* node = nullptr;

  // The variable is unset first so each test starts with levels chosen by distance. The node is
  // added under the root so setup finds a 3D world. Soldier is rigged; crate and barrel are not.
  Stress() {
    ::unsetenv("CV_LOD0");
    gd::lib::bind::register_class<gd::meshes::ModelLibrary>();
    gd::lib::bind::register_class<StressTest>();
    gd_test::add_batch_shaders(host);
    lib = Ref<gd::meshes::ModelLibrary>(host.instantiate("ModelLibrary").value);
    lib->insert_model("soldier", quad(true));
    lib->insert_model("crate", quad(false));
    lib->insert_model("barrel", quad(false));
    node = memnew(StressTest);
    host.tree()->get_root()->add_child(node);
  }
  // The library reference is dropped in the destructor body, before any member is destroyed.
  ~Stress() override { lib.unref(); }

  // A failed ASSERT here returns only from this helper; the test itself goes on.
  void setup(const PackedStringArray& keys, int64_t side) {
    ASSERT_TRUE(host.call(node, "setup", {Variant(lib), Variant(keys), Variant(side)}).ok());
  }
  std::string lods() { return std::string(String(host.call(node, "get_lods").value).utf8().get_data()); }
  int64_t count() { return int64_t(host.call(node, "unit_count").value); }
};

// With side 2 and three keys, the cells take models 0, 1, 1, 2 and phases that grow with the
// index. Cell 2 sits at x 1.4 and cell 1 at z 1.4, so the index runs along z within a row.
TEST_F(Stress, GridModelsPhasesAndTintBlocks) {
  setup(names({"soldier", "crate", "barrel"}), 2);
  const auto& g = node->instances();
  ASSERT_EQ(g.size(), 4u);
  const size_t models[] = {0, 1, 1, 2};
  const float phases[] = {0.0F, 1.071F, 1.953F, 3.024F};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(g[i].model, models[i]) << i;
    EXPECT_EQ(g[i].tint, 0u) << i;
    EXPECT_FLOAT_EQ(g[i].phase, phases[i]) << i;
  }
  EXPECT_FLOAT_EQ(g[2].x, 1.4F);
  EXPECT_FLOAT_EQ(g[1].z, 1.4F);

  // Appended, not replaced; 16 x 16 blocks of one tint.
  setup(names({"crate"}), 40);
  // The second grid is added after the first four cells, so cell (r, c) is at 4 + r*40 + c.
  EXPECT_EQ(count(), 4 + 1600);
  struct Cell {
    size_t r, c, tint;
  };
  // The tints fit (r/16 + c/16) mod 4: (31, 32) gives 1 + 2 = 3, and (32, 32) gives 4, which wraps
  // to 0.
  const Cell cells[] = {{0, 0, 0},   {15, 15, 0}, {0, 16, 1},  {15, 31, 1}, {16, 0, 1},
                        {16, 16, 2}, {31, 32, 3}, {32, 32, 0}, {39, 39, 0}};
  for (const Cell& cell : cells)
    EXPECT_EQ(node->instances()[4 + cell.r * 40 + cell.c].tint, cell.tint) << cell.r << "," << cell.c;
  // A side of 0 or below adds no cells, so the count stays at 1604.
  setup(names({"crate"}), 0);
  setup(names({"crate"}), -3);
  EXPECT_EQ(count(), 1604);
}

// At full detail all four cells are at level 0. The crates share one batch, giving three batches
// in all.
TEST_F(Stress, FramesPushEveryInstanceWithItsVariantAndPose) {
  setup(names({"soldier", "crate", "barrel"}), 2);
  EXPECT_EQ(node->models()[0].second, ShaderVariant::Human);
  EXPECT_EQ(node->models()[1].second, ShaderVariant::Static);
  {
    FullDetail full;
    host.frame(0.25);
  }
  EXPECT_EQ(lods(), "4/0/0");
  const auto* b = node->batches();
  ASSERT_NE(b->find("soldier", ShaderVariant::Human, 0), nullptr);
  EXPECT_EQ(b->find("crate", ShaderVariant::Static, 0)->count, 2u);
  EXPECT_EQ(b->find("barrel", ShaderVariant::Static, 0)->count, 1u);
  EXPECT_EQ(b->batch_count(), 3u);

  // The first cell walks with phase 0: its pose comes from time 0.25 s.
  const float s = float(data::util::js::sin(double(0.0F * 6.28F + 0.25F * 6.0F)));
  const PackedByteArray bytes =
      b->find("soldier", ShaderVariant::Human, 0)->pose_tex->get_image()->get_data();
  const float want[] = {0.55F * s, -0.55F * s, -0.45F * s, 0.45F * s};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(gd_test::le_float(bytes, 4 * i), want[i]) << i;
  EXPECT_EQ(gd_test::le_float(bytes, 4 * 11), 0.6F * std::max(s, 0.0F));
  EXPECT_EQ(gd_test::le_float(bytes, 4 * 12), 0.6F * std::max(-s, 0.0F));
  EXPECT_EQ(gd_test::le_float(bytes, 4 * 13), 0.0F);

  // The cell stands at (x, 0, z') unturned, tinted by its index.
  const auto* rec = host.recorder().multimesh(b->find("soldier", ShaderVariant::Human, 0)->multimesh);
  // The walk moves the cell 0.25 × 1.2 = 0.3 along z, wrapped at 20.
  const float z = std::fmod(0.25F * 1.2F, 20.0F);
  // 12 floats of an unrotated transform with the z offset in the last column, then the tint-0
  // colour.
  const std::vector<float> slot = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, z, 0.85F, 0.12F, 0.10F, 1};
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(rec->buffer[int64_t(i)], slot[i]) << i;
  EXPECT_EQ(host.call(node, "get_cpu_ms").value, Variant(0.0));  // the host's clock stands within a frame
}

TEST_F(Stress, LevelsFollowTheCamera) {
  // Frame time 10 / 1.2 puts the only cell 10 units out. Without a camera it draws at level 0.
  setup(names({"crate"}), 1);
  // Without a camera: size 1600, and the walk puts the cell 10 units out.
  host.frame(10.0 / 1.2);
  EXPECT_EQ(lods(), "1/0/0");

  auto* camera = memnew(Camera3D);
  host.tree()->get_root()->add_child(camera);
  // A camera 100 units back moves the crate to level 2. Forcing full detail brings it back to
  // level 0.
  camera->set_position(Vector3(0, 0.8F, -100));
  host.frame(0.0);
  EXPECT_EQ(lods(), "0/0/1");
  ASSERT_NE(node->batches()->find("crate", ShaderVariant::Static, 2), nullptr);
  {
    FullDetail full;
    host.frame(0.0);
  }
  EXPECT_EQ(lods(), "1/0/0");
}

// set_detail before setup leaves the node with no batches. A later setup with no keys makes 9
// cells that draw nothing.
TEST_F(Stress, OutOfRangeModelsAreSkippedAndDetailNeedsSetup) {
  ASSERT_TRUE(host.call(node, "set_detail", {0.5}).ok());
  EXPECT_EQ(node->batches(), nullptr);

  FullDetail full;
  setup(PackedStringArray(), 3);
  EXPECT_EQ(count(), 9);
  host.frame(0.1);
  EXPECT_EQ(lods(), "0/0/0");
  EXPECT_EQ(node->batches()->batch_count(), 0u);

  Stress::setup(names({"soldier", "crate", "barrel"}), 2);  // models 0, 1, 1, 2
  // The latest key list defines the models, so only model 0 now exists, as barrel. The 9 empty-key
  // cells, cell 0 of the 2 × 2 grid and the new cell make 11.
  setup(names({"barrel"}), 1);                              // one model only
  host.frame(0.1);
  // Cells with model 0 (nine empty-key cells, the first of the 2 x 2 grid,
  // the new one) draw; those naming models 1 and 2 do not.
  EXPECT_EQ(lods(), "11/0/0");
  EXPECT_EQ(node->batches()->find("barrel", ShaderVariant::Static, 0)->count, 11u);

  // After setup, set_detail writes three shader parameters: fog_tex, use_fog at 0, and
  // surface_detail at the given detail.
  ASSERT_TRUE(host.call(node, "set_detail", {0.75}).ok());
  const auto& params = node->batches()->params();
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(params[0].first, StringName("fog_tex"));
  EXPECT_EQ(params[1].first, StringName("use_fog"));
  EXPECT_EQ(params[1].second, Variant(0.0));
  EXPECT_EQ(params[2].first, StringName("surface_detail"));
  EXPECT_EQ(params[2].second, Variant(0.75));
  EXPECT_EQ(host.count(et::Origin::library), 0u);
}

// The call itself succeeds, but a node outside any world keeps no cells and no batches. It prints
// exactly one library message.
TEST_F(Stress, SetupOutsideAWorldChangesNothing) {
  auto* loose = memnew(StressTest);
  ASSERT_TRUE(host.call(loose, "setup", {Variant(lib), Variant(names({"crate"})), Variant(int64_t(2))}).ok());
  EXPECT_EQ(loose->unit_count(), 0);
  EXPECT_EQ(loose->batches(), nullptr);
  ASSERT_EQ(host.count(et::Origin::library), 1u);
  EXPECT_EQ(host.messages().back().text, "StressTest.setup: the node is not in a 3D world");
  memdelete(loose);
}

// A new setup frees the old multimesh at once, and the next frame creates a new one. Freeing the
// node frees both the multimesh and the instance handles.
TEST_F(Stress, ReplacedAndDroppedBatchesFreeTheirHandles) {
  FullDetail full;
  setup(names({"crate"}), 2);
  host.frame(0.1);
  EXPECT_EQ(host.recorder().live(et::RidKind::multimesh).size(), 1u);
  setup(names({"barrel"}), 1);
  EXPECT_TRUE(host.recorder().live(et::RidKind::multimesh).empty());
  host.frame(0.1);
  EXPECT_EQ(host.recorder().live(et::RidKind::multimesh).size(), 1u);
  node->queue_free();
  host.frame(0.1);
  EXPECT_TRUE(host.recorder().live(et::RidKind::multimesh).empty());
  EXPECT_TRUE(host.recorder().live(et::RidKind::instance).empty());
}

// The seven methods are checked in order with their argument names and types. cpu_ms and lods must
// be exposed as properties through their setters and getters.
TEST_F(Stress, RegistrationFollowsTheTable) {
  auto info = et::class_info("StressTest");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->parent, "Node3D");
  EXPECT_TRUE(info->instantiable);
  struct Row {
    const char* name;
    std::vector<std::string> args;
  };
  const Row rows[] = {
      {"setup", {"lib", "keys", "side"}}, {"set_detail", {"d"}}, {"unit_count", {}},     {"get_cpu_ms", {}},
      {"set_cpu_ms", {"value"}},          {"get_lods", {}},      {"set_lods", {"value"}}};
  ASSERT_EQ(info->methods.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(info->methods[i].name, rows[i].name);
    std::vector<std::string> args;
    for (const auto& a : info->methods[i].arguments) args.push_back(a.name);
    EXPECT_EQ(args, rows[i].args) << rows[i].name;
  }
  EXPECT_EQ(info->methods[0].arguments[0].type, Variant::OBJECT);
  EXPECT_EQ(info->methods[0].arguments[0].class_name, "ModelLibrary");
  EXPECT_EQ(info->methods[0].arguments[1].type, Variant::PACKED_STRING_ARRAY);
  EXPECT_EQ(info->methods[0].arguments[2].type, Variant::INT);
  EXPECT_EQ(info->methods[1].arguments[0].type, Variant::FLOAT);
  const std::vector<et::PropertyView> props = {{"cpu_ms", Variant::FLOAT, "set_cpu_ms", "get_cpu_ms"},
                                               {"lods", Variant::STRING, "set_lods", "get_lods"}};
  EXPECT_EQ(info->properties, props);
}

}  // namespace stress_test
