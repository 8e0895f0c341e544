/*
 * Tests of Batches, which gathers the instances pushed each frame per model key, shader variant
 * and level into one engine multimesh, material and pose texture each, run against the recording
 * test host. A frame is begin, any number of push or push_alpha calls, then end, which uploads the
 * instance buffer and the pose texture and sets how many slots are shown. A batch is made on the
 * first push for its key, variant and level, and draws its mesh, bone texture and shader through
 * the ModelLibrary fixture. A batch is freed after a long run of empty frames. Parameters set on
 * Batches reach every material, whether it was made before or after.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/classes/world3d.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include "engine/src/testing/testing.hpp"
#include "gd/src/batches/batches.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/tests/stage_fixture.hpp"

using namespace godot;
using gd::batches::Batch;
using gd::batches::Batches;
using gd::batches::InstanceValues;
using gd::batches::Pose;
using gd::batches::ShaderVariant;
namespace et = engine::testing;

namespace batches_test {

// Returns the shared test quad with its legacy flag set as asked; the fixture stores one of each,
// and the flag decides the legacy_spine parameter, 0.0 or 1.0.
assets::packs::PackModel quad(bool legacy) {
  assets::packs::PackModel m = gd_test::quad_model();
  m.legacy = legacy;
  return m;
}

// Identity basis in v[0..8], zero origin in v[9..11] and white tint in v[12..14]; the layout test
// shows the basis stored column by column, since the buffer's first row is v[0], v[3], v[6].
const InstanceValues PLAIN = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1};

struct BatchesTest : ::testing::Test {
  et::Host host;
  Ref<gd::meshes::ModelLibrary> lib;

  // Registers ModelLibrary and the batch shaders with the host, creates the library through the
  // host, then stores "hut" as a normal quad and "old" as a legacy one; these are the two keys the
  // tests use.
  BatchesTest() {
    gd::lib::bind::register_class<gd::meshes::ModelLibrary>();
    gd_test::add_batch_shaders(host);
    lib = Ref<gd::meshes::ModelLibrary>(host.instantiate("ModelLibrary").value);
    lib->insert_model("hut", quad(false));
    lib->insert_model("old", quad(true));
  }
  // Drops the library reference in the destructor body, so it is released while every member, the
  // host included, still exists.
  ~BatchesTest() override { lib.unref(); }

  et::Recorder& rec() { return host.recorder(); }
  // Counts calls of the named method recorded since mark, with an empty class filter, for names
  // such as load and update.
  size_t calls(const std::string& method, uint64_t mark) { return rec().since(mark, "", method).size(); }
  // Counts the messages the host records as coming from the library, that is, reports made by the
  // code under test rather than by the engine.
  size_t errors() { return host.count(et::Origin::library); }
};

TEST_F(BatchesTest, MakingABatchIssuesTheEngineCallsInOrder) {
  Batches b(gd_test::world_scenario());
  b.set_param("fog_tex", 3.0);
  b.set_param("map_size", Vector2(8, 4));
  // The library's own caches are built beforehand: only the batch's traffic
  // is under test.
  ASSERT_TRUE(lib->bone_tex("hut").is_valid());
  ASSERT_TRUE(lib->mesh_lod("hut", 0).is_valid());
  // The mark is taken after the caches are built, so the recorded list starts with the batch's own
  // first call.
  const uint64_t mark = rec().mark();
  ASSERT_TRUE(b.push(*lib.ptr(), "hut", ShaderVariant::Rig, 0, PLAIN, nullptr));
  std::vector<std::string> seen;
  for (const auto& c : rec().since(mark)) {
    // Shader parameter sets are kept with their names so that their order shows; Image and
    // ArrayMesh calls are dropped, which leaves the server, shader load and material steps.
    if (c.class_name == "ShaderMaterial" && c.method == "set_shader_parameter")
      seen.push_back("param " + std::string(String(StringName(c.args[0])).utf8().get_data()));
    else if (c.class_name != "Image" && c.class_name != "ArrayMesh")
      seen.push_back(c.method);
  }
  // Expected order: shader load, multimesh made and given its mesh, instance made, then the
  // material with the global fog_tex and map_size set first, its override placed on the instance,
  // and last the pose texture built from its image and the per-batch textures and legacy flag set.
  const std::vector<std::string> want = {
      "load",  // the shader
      "multimesh_create",
      "multimesh_set_mesh",
      "instance_create2",
      "set_shader",
      "param fog_tex",
      "param map_size",
      "instance_geometry_set_material_override",
      "create_from_image",
      "param pose_tex",
      "param bone_tex",
      "param legacy_spine",
  };
  EXPECT_EQ(seen, want);

  // The shader is loaded once per variant, whatever the key.
  lib->insert_model("barn", quad(false));
  // hut's Rig load serves barn's Rig batch too, and only barn's Static batch loads again, so two
  // loads since mark.
  ASSERT_TRUE(b.push(*lib.ptr(), "barn", ShaderVariant::Rig, 0, PLAIN, nullptr));
  ASSERT_TRUE(b.push(*lib.ptr(), "barn", ShaderVariant::Static, 0, PLAIN, nullptr));
  EXPECT_EQ(calls("load", mark), 2u);
  const Batch* rig = b.find("hut", ShaderVariant::Rig, 0);
  ASSERT_NE(rig, nullptr);
  // A new batch starts with 16 slots; no end has run for it, so shown still holds the largest
  // uint64_t.
  EXPECT_EQ(rig->capacity, 16u);
  EXPECT_EQ(rig->shown, std::numeric_limits<uint64_t>::max());
  // legacy_spine follows the model's legacy flag: 0.0 for hut, 1.0 for the legacy old model.
  EXPECT_EQ(rig->material->get_shader_parameter("legacy_spine"), Variant(0.0));
  // find only looks up batches already made and makes none itself.
  EXPECT_EQ(b.find("old", ShaderVariant::Rig, 0), nullptr);
  ASSERT_TRUE(b.push(*lib.ptr(), "old", ShaderVariant::Rig, 0, PLAIN, nullptr));
  EXPECT_EQ(b.find("old", ShaderVariant::Rig, 0)->material->get_shader_parameter("legacy_spine"),
            Variant(1.0));
  // The bone texture is the library's own, shared by every batch of the key.
  EXPECT_EQ(rig->material->get_shader_parameter("bone_tex"), Variant(lib->bone_tex("hut")));
  // The instance sits in the scenario given to the constructor, with the batch material as its
  // override, and the multimesh draws the library's level 0 mesh.
  const auto* inst = rec().instance(rig->instance);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->scenario, gd_test::world_scenario());
  EXPECT_EQ(inst->material_override, rig->material->get_rid());
  EXPECT_EQ(rec().multimesh(rig->multimesh)->mesh, lib->mesh_lod("hut", 0)->get_rid());
}

TEST_F(BatchesTest, GrowthAllocatesOnceAndUploadsTheWholeCapacity) {
  Batches b(gd_test::world_scenario());
  uint64_t mark = rec().mark();
  b.begin();
  // Seventeen pushes overflow the first 16 slots, so the batch grows once to 32.
  for (int i = 0; i < 17; ++i)
    ASSERT_TRUE(b.push(*lib.ptr(), "hut", ShaderVariant::Static, 0, PLAIN, nullptr));
  const Batch& batch = *b.find("hut", ShaderVariant::Static, 0);
  EXPECT_EQ(batch.capacity, 32u);
  // 16 floats per instance slot and 64 pose floats per slot; 32 × 16 = 512 is the float count
  // later sent in the single buffer upload.
  EXPECT_EQ(batch.instances.size(), 32u * 16);
  EXPECT_EQ(batch.poses.size(), 32u * 64);
  // end makes one allocation for 32 slots, one buffer upload of 512 floats and one visible count
  // of 17.
  b.end();

  auto alloc = rec().since(mark, "RenderingServer", "multimesh_allocate_data");
  ASSERT_EQ(alloc.size(), 1u);
  EXPECT_EQ(alloc[0].args, (std::vector<Variant>{int64_t(32), int64_t(1), false, true, false}));
  auto buffers = rec().since(mark, "RenderingServer", "multimesh_set_buffer");
  ASSERT_EQ(buffers.size(), 1u);
  EXPECT_EQ(PackedFloat32Array(buffers[0].args[0]).size(), 512);
  auto visible = rec().since(mark, "RenderingServer", "multimesh_set_visible_instances");
  ASSERT_EQ(visible.size(), 1u);
  EXPECT_EQ(visible[0].args[0], Variant(int64_t(17)));
  // The pose image is 16 RGBAF pixels wide, 64 floats, which is one pose per row, with one row per
  // slot, so 32 rows.
  auto images = rec().since(mark, "Image", "create_from_data");
  ASSERT_FALSE(images.empty());
  EXPECT_EQ(images.back().args,
            (std::vector<Variant>{int64_t(16), int64_t(32), int64_t(Image::FORMAT_RGBAF)}));
  // On the first upload the texture gets its image through set_image, and update is not called.
  EXPECT_EQ(calls("set_image", mark), 1u);
  EXPECT_EQ(calls("update", mark), 0u);
  EXPECT_EQ(batch.pose_tex->get_size(), Vector2(16, 32));

  // A busier frame within the capacity keeps the engine storage and refreshes
  // the texture in place; old slots stay and are hidden by the visible count.
  host.frame(0.016);
  mark = rec().mark();
  b.begin();
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(b.push(*lib.ptr(), "hut", ShaderVariant::Static, 0, PLAIN, nullptr));
  b.end();
  EXPECT_EQ(calls("multimesh_allocate_data", mark), 0u);
  // 20 pushes fit within 32 slots, so nothing is allocated and no image is set; the texture is
  // updated once, and the full 512 floats are uploaded again, not only the 20 used slots.
  EXPECT_EQ(calls("update", mark), 1u);
  EXPECT_EQ(calls("set_image", mark), 0u);
  EXPECT_EQ(rec().uploads(host.frame_count()).floats, 512u);
  EXPECT_EQ(rec().multimesh(batch.multimesh)->visible_instances, 20);
  EXPECT_EQ(errors(), 0u);
}

TEST_F(BatchesTest, SlotsHoldTheTransformByRowsThenTintAlphaAndThePose) {
  Batches b(gd_test::world_scenario());
  const float a = 0.7F;
  // With c = cos a and s = sin a, yaw gives v[0] = c, v[2] = -s and v[6] = s, places the origin at
  // (5, 6, 7) and uses the tint (0.2, 0.3, 0.4).
  const InstanceValues v = Batches::yaw(a, {5, 6, 7}, {0.2F, 0.3F, 0.4F});
  const float c = std::cos(a), s = std::sin(a);
  EXPECT_NEAR(v[0], c, 1e-6);
  EXPECT_NEAR(v[2], -s, 1e-6);
  EXPECT_NEAR(v[6], s, 1e-6);
  // Each pose float differs by index, so any shifted or swapped float shows in the checks.
  Pose first{}, second{};
  for (size_t i = 0; i < 64; ++i) {
    first[i] = float(i) + 0.5F;
    second[i] = -float(i);
  }
  b.begin();
  ASSERT_TRUE(b.push(*lib.ptr(), "hut", ShaderVariant::Static, 0, PLAIN, &first));
  // push_alpha is push with an explicit alpha; slot 1 gets 0.5 here.
  ASSERT_TRUE(b.push_alpha(*lib.ptr(), "hut", ShaderVariant::Static, 0, 0.5F, v, &second));
  b.end();
  const Batch& batch = *b.find("hut", ShaderVariant::Static, 0);
  const PackedFloat32Array& buf = rec().multimesh(batch.multimesh)->buffer;
  // Slot 1 starts at float 16 and holds three rows of the 3×4 transform, each row being basis
  // v[r], v[r+3], v[r+6] followed by that row's origin element, then the tint and the alpha.
  const std::vector<float> want = {v[0], v[3], v[6], 5, v[1], v[4], v[7], 6,
                                   v[2], v[5], v[8], 7, 0.2F, 0.3F, 0.4F, 0.5F};
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(buf[int64_t(16 + i)], want[i]) << i;
  EXPECT_EQ(buf[15], 1.0F);  // push gives alpha 1

  auto pixels = [&] { return batch.pose_tex->get_image()->get_data(); };
  PackedByteArray bytes = pixels();
  // 16 rows × 16 pixels × 16 bytes per RGBAF pixel, since the capacity is still 16.
  ASSERT_EQ(bytes.size(), 16 * 16 * 16);
  for (size_t row : {0u, 1u})
    for (size_t j : {0u, 5u, 15u})
      for (size_t k = 0; k < 4; ++k) {
        // Pose float 4j+k of a slot is pixel j, channel k of its row, at byte row*256 + j*16 +
        // k*4; for example row 1, j 5, k 2 is byte 344, holding second[22] = -22.
        const float expected = row == 0 ? first[4 * j + k] : second[4 * j + k];
        EXPECT_EQ(gd_test::le_float(bytes, row * 256 + j * 16 + k * 4), expected)
            << row << " " << j << " " << k;
      }

  // Without a pose the slot is cleared, not left with last frame's values.
  host.frame(0.016);
  b.begin();
  // A push with a null pose writes zeros into its pose row.
  ASSERT_TRUE(b.push(*lib.ptr(), "hut", ShaderVariant::Static, 0, PLAIN, nullptr));
  b.end();
  bytes = pixels();
  for (size_t i = 0; i < 64; ++i) EXPECT_EQ(gd_test::le_float(bytes, i * 4), 0.0F) << i;
  // Byte 260 is row 1, float 1: slot 1 was not pushed this frame, so it keeps second[1] and is
  // hidden only by the visible count of 1.
  EXPECT_EQ(gd_test::le_float(bytes, 256 + 4), second[1]);  // slot 1 is stale, hidden
}

TEST_F(BatchesTest, EmptyBatchesHideOnceAndAreFreedAfter600Frames) {
  Batches b(gd_test::world_scenario());
  b.begin();
  ASSERT_TRUE(b.push(*lib.ptr(), "hut", ShaderVariant::Static, 0, PLAIN, nullptr));
  ASSERT_TRUE(b.push(*lib.ptr(), "hut", ShaderVariant::Static, 1, PLAIN, nullptr));
  b.end();
  const Batch& gone = *b.find("hut", ShaderVariant::Static, 0);
  // The handles are copied now, because the batch that gone refers to is freed later.
  const RID mm = gone.multimesh, inst = gone.instance;
  uint64_t mark = rec().mark();
  // Level 1 stays live for 300 frames, then idles; level 0 idles throughout.
  for (int frame = 1; frame <= 600; ++frame) {
    b.begin();
    if (frame <= 300) {
      ASSERT_TRUE(b.push(*lib.ptr(), "hut", ShaderVariant::Static, 1, PLAIN, nullptr));
    }
    b.end();
  }
  // Across 600 empty frames, level 0's visible count is set to 0 only once, not on every frame.
  auto hides = rec().since(mark, "RenderingServer", "multimesh_set_visible_instances");
  size_t zero_for_mm = 0;
  for (const auto& c : hides)
    if (c.target == uint64_t(mm.get_id()) && c.args[0] == Variant(int64_t(0))) ++zero_for_mm;
  EXPECT_EQ(zero_for_mm, 1u);
  ASSERT_NE(b.find("hut", ShaderVariant::Static, 0), nullptr);
  // idle counts consecutive frames without a push: 600 for level 0, and 300 for level 1, which
  // stopped after frame 300.
  EXPECT_EQ(b.find("hut", ShaderVariant::Static, 0)->idle, 600u);
  EXPECT_EQ(b.find("hut", ShaderVariant::Static, 1)->idle, 300u);

  mark = rec().mark();
  b.begin();
  b.end();
  // One more empty frame frees level 0, first its instance and then its multimesh; level 1, at
  // idle 301, stays.
  auto frees = rec().since(mark, "RenderingServer", "free_rid");
  ASSERT_EQ(frees.size(), 2u);
  EXPECT_EQ(frees[0].target, uint64_t(inst.get_id()));
  EXPECT_EQ(frees[1].target, uint64_t(mm.get_id()));
  EXPECT_EQ(b.find("hut", ShaderVariant::Static, 0), nullptr);
  // The key still maps to a list, which now holds only level 1.
  ASSERT_EQ(b.batches().size(), 1u);
  EXPECT_EQ(b.batches().at("hut").size(), 1u);

  // A batch idle for 301 frames comes back with one push.
  b.begin();
  ASSERT_TRUE(b.push(*lib.ptr(), "hut", ShaderVariant::Static, 1, PLAIN, nullptr));
  b.end();
  // The push resets idle to 0, and end sets shown to the pushed count, 1.
  EXPECT_EQ(b.find("hut", ShaderVariant::Static, 1)->idle, 0u);
  EXPECT_EQ(b.find("hut", ShaderVariant::Static, 1)->shown, 1u);

  // The key keeps its list even once every batch of it is gone.
  for (int frame = 0; frame < 601; ++frame) {
    b.begin();
    b.end();
  }
  // No batch remains in any list, yet the map still has "hut", and no multimesh is live.
  EXPECT_EQ(b.batch_count(), 0u);
  EXPECT_EQ(b.batches().count("hut"), 1u);
  EXPECT_TRUE(rec().live(et::RidKind::multimesh).empty());
}

TEST_F(BatchesTest, ShadowsFollowLevelVariantAndTheFlagAtCreation) {
  struct Row {
    ShaderVariant variant;
    std::uint8_t level;
    bool shadows;
    bool casts;
  };
  // Each row gives variant, level, the shadows flag at creation and whether the instance casts:
  // only Static at level 0 and Charred at level 1 cast; the level 2 rows, Unlit, Tint, and
  // Building made with shadows off do not.
  const Row rows[] = {
      {ShaderVariant::Static, 0, true, true},     {ShaderVariant::Charred, 1, true, true},
      {ShaderVariant::Human, 2, true, false},     {ShaderVariant::Static, 2, true, false},
      {ShaderVariant::Unlit, 0, true, false},     {ShaderVariant::Tint, 0, true, false},
      {ShaderVariant::Building, 0, false, false},
  };
  Batches b(gd_test::world_scenario());
  // Every row has a new variant and level pair, so each push makes a fresh batch, which reads the
  // flag at that moment.
  for (const Row& r : rows) {
    b.shadows = r.shadows;
    ASSERT_TRUE(b.push(*lib.ptr(), "hut", r.variant, r.level, PLAIN, nullptr));
    b.shadows = true;  // a later change does not reach a made batch
    const auto* inst = rec().instance(b.find("hut", r.variant, r.level)->instance);
    // cast_shadows is compared only as zero or non-zero.
    EXPECT_EQ(inst->cast_shadows != 0, r.casts) << int(r.variant) << " level " << int(r.level);
  }
}

TEST_F(BatchesTest, ParametersReachEveryMaterialAndKeepOneEntry) {
  Batches b(gd_test::world_scenario());
  b.set_param("cv_time", 1.0);
  ASSERT_TRUE(b.push(*lib.ptr(), "hut", ShaderVariant::Static, 0, PLAIN, nullptr));
  ASSERT_TRUE(b.push(*lib.ptr(), "old", ShaderVariant::Static, 0, PLAIN, nullptr));
  // Parameters set after the batches exist are pushed into each existing material; cv_time was set
  // before, and here it is set again.
  b.set_param("use_fog", 0.0);
  b.set_param("cv_time", 2.5);
  for (const char* key : {"hut", "old"}) {
    const Batch& batch = *b.find(key, ShaderVariant::Static, 0);
    EXPECT_EQ(batch.material->get_shader_parameter("cv_time"), Variant(2.5)) << key;
    EXPECT_EQ(batch.material->get_shader_parameter("use_fog"), Variant(0.0)) << key;
  }
  // The list keeps one entry per name in first-set order: setting cv_time again replaces its value
  // in place rather than adding a second entry.
  ASSERT_EQ(b.params().size(), 2u);
  EXPECT_EQ(b.params()[0].first, StringName("cv_time"));
  EXPECT_EQ(b.params()[0].second, Variant(2.5));
  EXPECT_EQ(b.params()[1].first, StringName("use_fog"));
}

TEST_F(BatchesTest, KeysAndLevelsEachMakeTheirOwnBatch) {
  Batches b(gd_test::world_scenario());
  const uint64_t mark = rec().mark();
  // An unknown key fails before any engine work: no multimesh, no instance, no shader load and no
  // map entry.
  EXPECT_FALSE(b.push(*lib.ptr(), "nothing", ShaderVariant::Static, 0, PLAIN, nullptr));
  EXPECT_EQ(calls("multimesh_create", mark), 0u);
  EXPECT_EQ(calls("instance_create2", mark), 0u);
  EXPECT_EQ(calls("load", mark), 0u);
  EXPECT_EQ(b.batches().size(), 0u);

  ASSERT_TRUE(b.push(*lib.ptr(), "hut", ShaderVariant::Static, 0, PLAIN, nullptr));
  ASSERT_TRUE(b.push(*lib.ptr(), "hut", ShaderVariant::Human, 0, PLAIN, nullptr));
  ASSERT_TRUE(b.push(*lib.ptr(), "hut", ShaderVariant::Static, 2, PLAIN, nullptr));
  // The repeated Static level 0 push joins the first batch, giving three batches, the first with
  // count 2, each with its own multimesh, material and pose texture.
  ASSERT_TRUE(b.push(*lib.ptr(), "hut", ShaderVariant::Static, 0, PLAIN, nullptr));
  const auto& list = b.batches().at("hut");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].batch.count, 2u);
  for (size_t i = 0; i < list.size(); ++i)
    for (size_t j = i + 1; j < list.size(); ++j) {
      EXPECT_NE(list[i].batch.multimesh, list[j].batch.multimesh);
      EXPECT_NE(list[i].batch.material, list[j].batch.material);
      EXPECT_NE(list[i].batch.pose_tex, list[j].batch.pose_tex);
    }
  // Level 2 draws the library's level 2 mesh.
  EXPECT_EQ(rec().multimesh(list[2].batch.multimesh)->mesh, lib->mesh_lod("hut", 2)->get_rid());
}

TEST(BatchesLod, LevelsFromScreenSize) {
  struct Row {
    float size, distance;
    std::uint8_t level;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Rows of screen size, distance and expected level: at distance 1, 91 gives 0, 90 and 35 give 1,
  // and 34 gives 2; size 50 at zero or near-zero distance gives 0; 0.5 at 0.005 gives 1; NaN in
  // either input gives 2.
  const Row rows[] = {{91, 1, 0},      {90, 1, 1},        {35, 1, 1},  {34, 1, 2}, {50, 0, 0},
                      {50, 0.001F, 0}, {0.5F, 0.005F, 1}, {nan, 1, 2}, {1, nan, 2}};
  for (const Row& r : rows)
    EXPECT_EQ(Batches::lod_for(r.size, r.distance), r.level) << r.size << " at " << r.distance;
}

TEST_F(BatchesTest, DroppingFreesEveryHandleItMade) {
  {
    // The Batches lives only in this block, so its destructor runs before the checks below.
    Batches b(gd_test::world_scenario());
    b.begin();
    // Two keys × two levels make four batches, and so four multimeshes and four instances.
    for (const char* key : {"hut", "old"})
      for (std::uint8_t level : {0, 1})
        ASSERT_TRUE(b.push(*lib.ptr(), key, ShaderVariant::Human, level, PLAIN, nullptr));
    b.end();
    EXPECT_EQ(rec().live(et::RidKind::multimesh).size(), 4u);
    EXPECT_EQ(rec().live(et::RidKind::instance).size(), 4u);
  }
  // Once the destructor has run, nothing it made stays live or dangling, no material RID is live,
  // and nothing was reported.
  EXPECT_TRUE(rec().live(et::RidKind::multimesh).empty());
  EXPECT_TRUE(rec().live(et::RidKind::instance).empty());
  EXPECT_TRUE(rec().dangling().empty());
  EXPECT_EQ(rec().live(et::RidKind::material).size(), 0u);
  EXPECT_EQ(errors(), 0u);
}

TEST_F(BatchesTest, AMissingShaderIsReportedOnceAndItsVariantDrawsNothing) {
  // A resource of another class at the shader's path: the load gives none.
  Ref<Image> not_a_shader = Image::create_empty(1, 1, false, Image::FORMAT_R8);
  // Registered under the path that shader_path gives for Tint, so loading it does not yield a
  // Shader.
  host.add_resource(gd::batches::shader_path(ShaderVariant::Tint), not_a_shader);
  Batches b(gd_test::world_scenario());
  const uint64_t mark = rec().mark();
  const size_t before = errors();
  // Three failing pushes give one error and one load, so the failed load is remembered for the
  // variant and not tried again.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(b.push(*lib.ptr(), "hut", ShaderVariant::Tint, 0, PLAIN, nullptr));
  EXPECT_EQ(errors() - before, 1u);
  std::string text;
  for (const auto& m : host.messages())
    if (m.origin == et::Origin::library && m.kind == et::Kind::error) text = m.text;
  EXPECT_EQ(text, "shader res://shaders/model_tint.gdshader cannot be loaded");
  EXPECT_EQ(calls("load", mark), 1u);
  EXPECT_EQ(calls("multimesh_create", mark), 0u);
  // The failure leaves no multimesh and no map entry behind.
  EXPECT_EQ(b.batches().size(), 0u);
  // The other variants are unaffected.
  EXPECT_TRUE(b.push(*lib.ptr(), "hut", ShaderVariant::Unlit, 0, PLAIN, nullptr));
}

}  // namespace batches_test
