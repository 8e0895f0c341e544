/*
 * Drives an FxDraw against the recording test host and checks what reaches the RenderingServer.
 * The fixture builds the FxDraw in the world scenario. Each frame runs begin, the draw calls, end
 * and then a host frame, and the tests inspect the multimesh and instance state the recorder
 * captured. Recorder marks limit each check to the calls made after a point. Slots are decoded as
 * 20 floats per instance: a 3×4 transform, a colour and four custom floats. A derived fixture
 * points the resource root at a temporary copy of the shaders that lacks the bar shader, to
 * exercise a failed load.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/classes/world3d.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

#include "engine/src/testing/testing.hpp"
#include "gd/src/fx/fx.hpp"
#include "gd/tests/stage_fixture.hpp"

using namespace godot;
namespace et = engine::testing;
namespace fs = std::filesystem;
using gd::fx::FxDraw;
using gd::fx::InstanceSet;
using render::fx::Particle;

namespace fx_test {

// The floats of slot i of a multimesh's uploaded buffer.
std::vector<float> slot(const et::Recorder& rec, const RID& mm, int i) {
  // Slot i starts at float i*20, so callers must pass an i below the multimesh's allocated
  // instance count.
  const PackedFloat32Array& b = rec.multimesh(mm)->buffer;
  std::vector<float> out;
  for (int k = 0; k < 20; ++k) out.push_back(b[int64_t(i * 20 + k)]);
  return out;
}

// The last four floats of a slot, offsets 16 to 19, are the instance's custom data.
std::vector<float> custom(const std::vector<float>& s) { return {s[16], s[17], s[18], s[19]}; }

// Fixed field values let the tests pick them out of an uploaded ring slot: kind chooses the ring,
// born is in the same millisecond clock as frame(), and x tells particles apart.
Particle particle(std::uint8_t kind, double born, double x = 1) {
  Particle p;
  p.pos = {x, 2, 3};
  p.vel = {0.5, 1, -0.5};
  p.born = born;
  p.life = 1.5;
  p.size = 0.4;
  p.grow = 2;
  p.color = {0.25, 0.5, 0.75};
  p.alpha = 0.8;
  p.kind = kind;
  return p;
}

// host is declared before fx, so fx is destroyed first and its RID frees still reach the recorder,
// which the drop test relies on.
struct Fx : ::testing::Test {
  et::Host host;
  std::unique_ptr<FxDraw> fx;

  // The resource root must be set before FxDraw is built, because shaders load during
  // construction: the missing-shader test finds its error already logged right after this
  // constructor.
  explicit Fx(const std::string& res = CV_TEST_DATA_DIR) {
    host.set_res_root(res);
    fx = std::make_unique<FxDraw>(gd_test::world_scenario(), 100.0F, 60.0F);
  }
  et::Recorder& rec() { return host.recorder(); }
  // Counts recorded RenderingServer calls since mark whose target is rid's id. The empty default
  // method is handed to since as the filter, and tests use it to count every call on that RID.
  size_t calls_on(uint64_t mark, const RID& rid, const std::string& method = "") {
    size_t n = 0;
    for (const auto& c : rec().since(mark, "RenderingServer", method))
      if (c.target == uint64_t(rid.get_id())) ++n;
    return n;
  }
  // now is in milliseconds, since successive frames step by 16 while the host advances 0.016 s.
  // Draw calls must fall between begin and end, and end does the uploads.
  void frame(
      double now, const std::function<void()>& draw = [] {}) {
    fx->begin(now);
    draw();
    fx->end();
    host.frame(0.016);
  }
};

TEST_F(Fx, ConstructionSetsPrioritiesBoundsAndTheFoamFlag) {
  struct Row {
    InstanceSet* set;
    int32_t priority;
  };
  // Expected render priority of each of the nine sets, four of them ring sets.
  const Row rows[] = {{&fx->ring_foam.set, 1}, {&fx->decals, 1},         {&fx->decals_add, 2},
                      {&fx->sprites, 3},       {&fx->ring_burst.set, 3}, {&fx->ring_smoke.set, 3},
                      {&fx->sprites_add, 4},   {&fx->ring_flame.set, 4}, {&fx->bars, 10}};
  for (const Row& r : rows) {
    EXPECT_EQ(r.set->material->get_render_priority(), r.priority);
    EXPECT_TRUE(r.set->material->get_shader().is_valid());
    const auto* inst = rec().instance(r.set->instance);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->base, r.set->multimesh);
    EXPECT_EQ(inst->material_override, r.set->material->get_rid());
    EXPECT_EQ(inst->cast_shadows, 0);
    // All instances and multimeshes share one box: from (-200, -50, -200) with size (500, 400,
    // 460), so x spans -200..300, y -50..350 and z -200..260.
    const AABB box(Vector3(-200, -50, -200), Vector3(500, 400, 460));
    EXPECT_EQ(inst->custom_aabb, box);
    EXPECT_EQ(rec().multimesh(r.set->multimesh)->custom_aabb, box);
  }
  // Only the foam ring sets flat_on_water; on the burst ring the parameter is unset and reads back
  // as a nil Variant.
  EXPECT_EQ(fx->ring_foam.set.material->get_shader_parameter("flat_on_water"), Variant(true));
  EXPECT_EQ(fx->ring_burst.set.material->get_shader_parameter("flat_on_water"), Variant());
  // The fixture shader's text shows which file the flame ring loaded.
  EXPECT_EQ(std::string(fx->ring_flame.set.material->get_shader()->get_code().utf8().get_data()),
            "shader_type spatial;\n// test fixture: fx_particle_add\n");
  EXPECT_EQ(fx->ring_foam.capacity, 700U);
  EXPECT_EQ(fx->ring_burst.capacity, 600U);
  EXPECT_EQ(fx->ring_smoke.capacity, 1500U);
  // The foam ring is made first, the other rings after the five sets.
  const auto made = rec().calls("RenderingServer", "multimesh_create");
  ASSERT_EQ(made.size(), 9U);
  EXPECT_EQ(made.front().target, uint64_t(fx->ring_foam.set.multimesh.get_id()));
  EXPECT_EQ(made[1].target, uint64_t(fx->sprites.multimesh.get_id()));
  EXPECT_EQ(made.back().target, uint64_t(fx->ring_flame.set.multimesh.get_id()));
}

// Each quad has four vertices and six indices (two triangles). The upright one lies in the XY
// plane facing +Z, the flat one in the XZ plane facing +Y.
TEST_F(Fx, QuadMeshesAreUprightOrFlat) {
  for (bool flat : {false, true}) {
    const Array a = gd::fx::quad_mesh(flat)->surface_get_arrays(0);
    const PackedVector3Array v = a[Mesh::ARRAY_VERTEX];
    const PackedVector3Array n = a[Mesh::ARRAY_NORMAL];
    const PackedInt32Array idx = a[Mesh::ARRAY_INDEX];
    ASSERT_EQ(v.size(), 4);
    EXPECT_EQ(v[1], flat ? Vector3(1, 0, 1) : Vector3(1, -1, 0));
    EXPECT_EQ(v[2], flat ? Vector3(1, 0, -1) : Vector3(1, 1, 0));
    EXPECT_EQ(n[3], flat ? Vector3(0, 1, 0) : Vector3(0, 0, 1));
    EXPECT_EQ(idx.size(), 6);
    EXPECT_EQ(idx[4], 2);
  }
}

TEST_F(Fx, SetsGrowByDoublingAndReallocateOnlyOnGrowth) {
  const RID mm = fx->sprites.multimesh;
  // Sprite arguments after the kind and colour: x, y, z, two size values and an alpha.
  frame(1000, [&] { fx->sprite(0, {1, 1, 1}, 1, 2, 3, 0.5, 0.25, 0.9); });
  // A single sprite already allocates 64 slots, the starting capacity.
  EXPECT_EQ(fx->sprites.capacity, 64U);
  EXPECT_EQ(rec().multimesh(mm)->instances, 64);
  EXPECT_TRUE(rec().multimesh(mm)->colors);
  EXPECT_TRUE(rec().multimesh(mm)->custom_data);
  EXPECT_EQ(rec().multimesh(mm)->buffer.size(), 64 * 20);
  EXPECT_EQ(rec().multimesh(mm)->visible_instances, 1);
  // Identity basis with the position (1, 2, 3) in the fourth float of each row, then colour (1, 1,
  // 1) with the last argument 0.9 as alpha, then the custom floats.
  EXPECT_EQ(slot(rec(), mm, 0),
            (std::vector<float>{1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 1, 1, 1, 0.9F, 0.25F, 0.125F, 0.15F, 0}));

  uint64_t mark = rec().mark();
  // 65 sprites exceed the 64 slots, so capacity doubles to 128 with one allocate call; slot 64
  // holds the 65th sprite, whose x is 64.
  frame(1016, [&] {
    for (int i = 0; i < 65; ++i) fx->sprite(0, {1, 1, 1}, i, 0, 0, 1, 1, 1);
  });
  EXPECT_EQ(calls_on(mark, mm, "multimesh_allocate_data"), 1U);
  EXPECT_EQ(rec().multimesh(mm)->instances, 128);
  EXPECT_EQ(rec().multimesh(mm)->visible_instances, 65);
  EXPECT_EQ(slot(rec(), mm, 64)[3], 64.0F);

  // Fewer sprites: no allocation, one upload, one count.
  mark = rec().mark();
  // One sprite after 65: capacity stays 128, and the buffer and the new visible count are both
  // sent.
  frame(1032, [&] { fx->sprite(0, {1, 1, 1}, 0, 0, 0, 1, 1, 1); });
  EXPECT_EQ(calls_on(mark, mm, "multimesh_allocate_data"), 0U);
  EXPECT_EQ(calls_on(mark, mm, "multimesh_set_buffer"), 1U);
  EXPECT_EQ(calls_on(mark, mm, "multimesh_set_visible_instances"), 1U);
  // The same count again: the upload only.
  mark = rec().mark();
  // With the count unchanged since the previous frame, only the buffer upload is left.
  frame(1048, [&] { fx->sprite(0, {1, 1, 1}, 0, 0, 0, 1, 1, 1); });
  EXPECT_EQ(calls_on(mark, mm), 1U);
}

TEST_F(Fx, AnEmptyFrameHidesTheSetOnceAndUploadsNothing) {
  const RID mm = fx->sprites.multimesh;
  // After one frame with a sprite, the next empty frame sends just the visible count 0, and the
  // one after sends nothing.
  frame(1000, [&] { fx->sprite(0, {1, 1, 1}, 1, 2, 3, 1, 1, 1); });
  uint64_t mark = rec().mark();
  frame(1016);
  ASSERT_EQ(calls_on(mark, mm), 1U);
  const auto c = rec().since(mark, "RenderingServer", "multimesh_set_visible_instances");
  EXPECT_EQ(c.back().args[0], Variant(0));
  mark = rec().mark();
  frame(1032);
  EXPECT_EQ(calls_on(mark, mm), 0U);
  // A set that never drew anything was hidden once, in the first frame,
  // since its count was not known.
  EXPECT_EQ(rec().multimesh(fx->decals.multimesh)->visible_instances, 0);
}

TEST_F(Fx, RingsOverwriteTheOldestAndUploadOnlyWhenSpawnedInto) {
  // Before the first begin: the particle fixes the ring's origin.
  fx->particle(particle(0, 5000, 7));
  EXPECT_EQ(*fx->ring_burst.origin, 5000.0);
  uint64_t mark = rec().mark();
  frame(5100);
  // First end: every ring is allocated at full size and uploaded (zeroed).
  for (const gd::fx::ParticleRing* r : {&fx->ring_burst, &fx->ring_smoke, &fx->ring_flame, &fx->ring_foam}) {
    EXPECT_EQ(calls_on(mark, r->set.multimesh, "multimesh_set_buffer"), 1U);
    EXPECT_EQ(rec().multimesh(r->set.multimesh)->visible_instances, int64_t(r->capacity));
  }
  const RID burst = fx->ring_burst.set.multimesh;
  // A particle slot holds pos (0-2), vel (3-5), born minus the ring origin in seconds (6:
  // (5000-5000)/1000 = 0), life, size and grow (7-9), alpha (10), kind (11), colour (12-14), then
  // 1.
  EXPECT_EQ(slot(rec(), burst, 0),
            (std::vector<float>{7,    2, 3,     0.5F, 1,     -0.5F, 0, 1.5F, 0.4F, 2,
                                0.8F, 0, 0.25F, 0.5F, 0.75F, 1,     0, 0,    0,    0}));
  // The shader clock is also relative to the origin: (5100-5000)/1000 = 0.1.
  EXPECT_EQ(fx->ring_burst.set.material->get_shader_parameter("fx_now"), Variant(0.1F));
  // Rings that did not spawn before the first begin take its time.
  EXPECT_EQ(*fx->ring_smoke.origin, 5100.0);

  // Nothing spawned: no ring is touched.
  mark = rec().mark();
  // A frame with no spawns leaves every ring untouched, with no upload and no count.
  frame(5200);
  for (const gd::fx::ParticleRing* r : {&fx->ring_burst, &fx->ring_smoke, &fx->ring_flame, &fx->ring_foam})
    EXPECT_EQ(calls_on(mark, r->set.multimesh), 0U);

  // 600 more bursts wrap to slot 0; kinds 1 and 2 share the smoke ring.
  mark = rec().mark();
  // 601 bursts in total go into 600 slots: the first new one (x 100) takes slot 1, and the 600th
  // (x 699) wraps onto slot 0, with born (5300-5000)/1000 = 0.3.
  frame(5300, [&] {
    for (int i = 0; i < 600; ++i) fx->particle(particle(0, 5300, 100 + i));
    fx->particle(particle(1, 5300));
    fx->particle(particle(2, 5300));
  });
  EXPECT_EQ(slot(rec(), burst, 0)[0], 699.0F);
  EXPECT_EQ(slot(rec(), burst, 0)[6], 0.3F);
  EXPECT_EQ(slot(rec(), burst, 1)[0], 100.0F);
  // Kinds 1 and 2 both land in the smoke ring, advancing its head to 2; float 11 of slot 1 records
  // kind 2.
  EXPECT_EQ(fx->ring_smoke.head, 2U);
  EXPECT_EQ(slot(rec(), fx->ring_smoke.set.multimesh, 1)[11], 2.0F);
  // The whole ring, 600 slots of 20 floats, is uploaded once, without reallocating.
  EXPECT_EQ(calls_on(mark, burst, "multimesh_set_buffer"), 1U);
  EXPECT_EQ(rec()
                .since(mark, "RenderingServer", "multimesh_set_buffer")
                .front()
                .args[0]
                .
                operator PackedFloat32Array()
                .size(),
            600 * 20);
  EXPECT_EQ(calls_on(mark, fx->ring_flame.set.multimesh), 0U);
  EXPECT_EQ(calls_on(mark, burst, "multimesh_allocate_data"), 0U);
}

TEST_F(Fx, DecalsFollowTheirKind) {
  // Columns X, Y, Z, T.
  const render::fx::Mat4 m{2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 6, 0, 10, 20, 30, 1};
  frame(1000, [&] {
    fx->decal(0, m, {0.2, 0.3, 0.4}, 1);
    fx->decal(3, m, {0.2, 0.3, 0.4}, 1);
    fx->decal(8, m, {0.5, 0, 0}, 1);
    fx->decal(5, m, {0.2, 0.3, 0.4}, 0.5);
    fx->decal(4, m, {0.2, 0.3, 0.4}, 0.5);
    fx->decal(10, m, {0.2, 0.3, 0.4}, 0.5);  // no such kind
  });
  const RID d = fx->decals.multimesh;
  // Kinds 0, 3, 8 and 5 go to decals and kind 4 to decals_add, while kind 10 is dropped with no
  // slot.
  EXPECT_EQ(fx->decals.used, 4U);
  EXPECT_EQ(fx->decals_add.used, 1U);
  // Kind 0 copies the matrix as given, each row ending in its translation component, with the
  // colour and the strength 1 shown as 0.9 alpha.
  EXPECT_EQ(slot(rec(), d, 0), (std::vector<float>{2, 0,  0,    10,   0,    4,    0,     20,    0, 0,
                                                   6, 30, 0.2F, 0.3F, 0.4F, 0.9F, 0.42F, 0.52F, 0, 0}));
  // Kind 3 starts at T and reaches along Z.
  EXPECT_EQ(slot(rec(), d, 1),
            (std::vector<float>{1, 0, 0, 10, 0, 2, 0, 20, 0, 0, 3, 33, 0.2F, 0.3F, 0.4F, 0.85F, 0, 0, 0, 2}));
  // Kind 8: the red carries the strength, the colour is black.
  const std::vector<float> k8 = slot(rec(), d, 2);
  // Kind 8 also halves the basis, and its alpha and first custom float carry 0.35 over a black
  // colour.
  EXPECT_EQ((std::vector<float>{k8[0], k8[5], k8[10]}), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ((std::vector<float>{k8[12], k8[13], k8[14], k8[15]}), (std::vector<float>{0, 0, 0, 0.35F}));
  EXPECT_EQ(custom(k8), (std::vector<float>{0.35F, 0, 0, 3}));
  const std::vector<float> k5 = slot(rec(), d, 3);
  // Kind 5 at strength 0.5 has red 0 and alpha 0.25.
  EXPECT_EQ((std::vector<float>{k5[12], k5[15]}), (std::vector<float>{0, 0.25F}));
  EXPECT_EQ(custom(slot(rec(), fx->decals_add.multimesh, 0)), (std::vector<float>{0.85F, 1, 0, 0}));
}

TEST_F(Fx, BarsAndSprites) {
  frame(1000, [&] {
    // The last bar argument is a fraction, and custom float 3 clamps it into 0..1: 1.3 becomes 1,
    // -0.2 becomes 0, and 0.25 stays.
    fx->bar(false, {0.1, 0.9, 0.1}, 1, 2, 3, 1.5, 1.3);
    fx->bar(true, {0.1, 0.9, 0.1}, 1, 2, 3, 1.5, -0.2);
    fx->bar(false, {0.1, 0.9, 0.1}, 1, 2, 3, 1.5, 0.25);
    fx->sprite(2, {1, 0.5, 0}, 4, 5, 6, 3, 1, 0.7);
    fx->sprite(1, {1, 0.5, 0}, 4, 5, 6, 3, 1, 0.7);
  });
  const RID b = fx->bars.multimesh;
  EXPECT_EQ(custom(slot(rec(), b, 0)), (std::vector<float>{1.56F, 0.16F, 0.10F, 1}));
  EXPECT_EQ(custom(slot(rec(), b, 1)), (std::vector<float>{1.56F, 0.09F, 0.055F, 0}));
  EXPECT_EQ(custom(slot(rec(), b, 2))[3], 0.25F);
  EXPECT_EQ(slot(rec(), b, 0)[15], 1.0F);
  // Sprite kinds 1 and 2 both go to the additive set and give identical slots, leaving the plain
  // set empty.
  EXPECT_EQ(fx->sprites.used, 0U);
  const RID s = fx->sprites_add.multimesh;
  EXPECT_EQ(custom(slot(rec(), s, 0)), (std::vector<float>{1.5F, 0.5F, 0.05F, 0}));
  EXPECT_EQ(slot(rec(), s, 0), slot(rec(), s, 1));
}

TEST_F(Fx, DroppingFreesEachInstanceBeforeItsMultimesh) {
  std::vector<std::pair<uint64_t, uint64_t>> pairs;
  for (const InstanceSet* s :
       {&fx->ring_foam.set, &fx->sprites, &fx->sprites_add, &fx->decals, &fx->decals_add, &fx->bars,
        &fx->ring_burst.set, &fx->ring_smoke.set, &fx->ring_flame.set})
    pairs.emplace_back(s->instance.get_id(), s->multimesh.get_id());
  const uint64_t mark = rec().mark();
  fx.reset();
  const auto freed = rec().since(mark, "RenderingServer", "free_rid");
  // Nine sets, each with an instance and a multimesh, make 18 frees. 99 marks a RID never seen
  // freed, and the check requires each multimesh to be freed right after its own instance.
  ASSERT_EQ(freed.size(), 18U);
  for (const auto& [inst, mm] : pairs) {
    size_t at_inst = 99, at_mm = 99;
    for (size_t i = 0; i < freed.size(); ++i) {
      if (freed[i].target == inst) at_inst = i;
      if (freed[i].target == mm) at_mm = i;
    }
    EXPECT_EQ(at_mm, at_inst + 1);
  }
  EXPECT_TRUE(rec().live(et::RidKind::multimesh).empty());
  EXPECT_TRUE(rec().live(et::RidKind::instance).empty());
}

// res:// holds every shader but the bar's.
struct FxWithoutBarShader : Fx {
  // The pid in the directory name keeps concurrent test processes apart. This runs inside the
  // base-class initializer, so the copy exists before Fx sets the resource root.
  static std::string dir() {
    const fs::path d = fs::temp_directory_path() / ("fx_test_" + std::to_string(::getpid()));
    fs::create_directories(d / "shaders");
    for (const auto& f : fs::directory_iterator(fs::path(CV_TEST_DATA_DIR) / "shaders"))
      if (f.path().filename() != "fx_bar.gdshader")
        fs::copy_file(f.path(), d / "shaders" / f.path().filename(), fs::copy_options::overwrite_existing);
    return d.string();
  }
  FxWithoutBarShader() : Fx(dir()) {}
  // Rebuilds the same pid-based path and removes the whole temporary tree.
  ~FxWithoutBarShader() override {
    fs::remove_all(fs::temp_directory_path() / ("fx_test_" + std::to_string(::getpid())));
  }
};

// Exactly one library error names the missing file and InstanceSet. The bar set is left without a
// shader yet still counts its drawn bar, as the sprites do.
TEST_F(FxWithoutBarShader, AMissingShaderIsReportedAndTheRestDraws) {
  std::vector<et::Message> ours;
  for (const auto& m : host.messages())
    if (m.kind == et::Kind::error && m.origin == et::Origin::library) ours.push_back(m);
  ASSERT_EQ(ours.size(), 1U);
  EXPECT_NE(ours[0].text.find("res://shaders/fx_bar.gdshader"), std::string::npos);
  EXPECT_NE(ours[0].text.find("InstanceSet"), std::string::npos);
  EXPECT_FALSE(fx->bars.material->get_shader().is_valid());
  EXPECT_TRUE(fx->sprites.material->get_shader().is_valid());
  frame(1000, [&] {
    fx->bar(false, {1, 1, 1}, 0, 0, 0, 1, 1);
    fx->sprite(0, {1, 1, 1}, 0, 0, 0, 1, 1, 1);
  });
  EXPECT_EQ(rec().multimesh(fx->sprites.multimesh)->visible_instances, 1);
  EXPECT_EQ(rec().multimesh(fx->bars.multimesh)->visible_instances, 1);
}

}  // namespace fx_test
