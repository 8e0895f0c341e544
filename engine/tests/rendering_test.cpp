/*
 * Exercises the rendering server as the host's Recorder sees it: multimesh allocation and buffer
 * size checks, instance state, overrides whose material or base is gone, the owner of a handle,
 * the call log with marks and per-frame upload totals, and the live handles and objects left when
 * a host ends. The Recorder keeps the state each call leaves behind, and the tests read it back by
 * RID and check the error messages that refused calls send to the host. The helpers give the root
 * window's scenario, build float buffers and count errors by function name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/classes/world3d.hpp>

#include "engine/src/testing/testing.hpp"

using namespace godot;
namespace et = engine::testing;

namespace {

// Relies on the main loop being a SceneTree; the root window's World3D supplies the scenario that
// instances are created in.
RID scenario() {
  return engine::testing::world(
             *Object::cast_to<SceneTree>(Engine::get_singleton()->get_main_loop())->get_root())
      ->get_scenario();
}

// Returns p_count consecutive values starting at p_first, for example floats(3, 5) is 5, 6, 7.
PackedFloat32Array floats(int64_t p_count, float p_first = 0) {
  PackedFloat32Array a;
  for (int64_t i = 0; i < p_count; ++i) a.push_back(p_first + float(i));
  return a;
}

// Counts error messages of any origin whose recorded function matches p_function.
size_t errors_from(const et::Host& p_host, const std::string& p_function) {
  size_t n = 0;
  for (const et::Message& m : p_host.messages())
    if (m.kind == et::Kind::error && m.function == p_function) ++n;
  return n;
}

}  // namespace

TEST(Rendering, MultimeshAndInstanceLifeCycle) {
  et::Host host;
  RenderingServer* rs = RenderingServer::get_singleton();
  et::Recorder& rec = host.recorder();
  const RID mm = rs->multimesh_create();
  // Each 3D transform takes 12 floats and custom data 4 more, so 3 instances need 3 × 16 = 48
  // floats.
  rs->multimesh_allocate_data(mm, 3, RenderingServer::MULTIMESH_TRANSFORM_3D, false, true);
  EXPECT_EQ(rs->multimesh_get_instance_count(mm), 3);
  EXPECT_EQ(rec.multimesh(mm)->buffer.size(), 48);  // zero-filled
  rs->multimesh_set_buffer(mm, floats(48, 1));
  // 47 floats do not match the 48 required, so the call is refused and the previous buffer stays.
  rs->multimesh_set_buffer(mm, floats(47));
  EXPECT_EQ(errors_from(host, "multimesh_set_buffer"), 1u);
  EXPECT_EQ(rec.multimesh(mm)->buffer, floats(48, 1));

  // The same count and formats again change nothing; any difference
  // allocates afresh (zero-filled, every instance visible).
  struct Again {
    int32_t instances;
    bool colors;
    bool custom;
    bool kept;
  };
  // Only the first row repeats the original count and formats; each other row changes one of them
  // and reallocates.
  const Again again[] = {
      {3, false, true, true}, {3, false, false, false}, {3, true, true, false}, {2, false, true, false}};
  for (const Again& a : again) {
    SCOPED_TRACE(&a - again);
    const RID m2 = rs->multimesh_create();
    rs->multimesh_allocate_data(m2, 3, RenderingServer::MULTIMESH_TRANSFORM_3D, false, true);
    rs->multimesh_set_buffer(m2, floats(48, 1));
    rs->multimesh_set_visible_instances(m2, 1);
    rs->multimesh_allocate_data(m2, a.instances, RenderingServer::MULTIMESH_TRANSFORM_3D, a.colors, a.custom);
    PackedFloat32Array zeros;
    // Expected size of a fresh buffer: 12 floats per transform plus 4 each for colors and custom
    // data, for example 2 instances with custom data give 2 × 16 = 32.
    zeros.resize(a.instances * (12 + (a.colors ? 4 : 0) + (a.custom ? 4 : 0)));
    EXPECT_EQ(rec.multimesh(m2)->visible_instances, a.kept ? 1 : -1);
    EXPECT_EQ(rec.multimesh(m2)->buffer, a.kept ? floats(48, 1) : zeros);
    rs->free_rid(m2);
  }

  rs->multimesh_allocate_data(mm, 3, RenderingServer::MULTIMESH_TRANSFORM_3D, true, true);
  // With colors and custom data, each of the 3 instances takes 12 + 4 + 4 = 20 floats, 60 in all.
  rs->multimesh_set_buffer(mm, floats(60));
  EXPECT_EQ(rec.multimesh(mm)->buffer, floats(60));
  rs->multimesh_set_visible_instances(mm, 4);
  // 4 exceeds the 3 instances, so the call is refused and the -1 left by the last allocation
  // stays.
  EXPECT_EQ(rec.multimesh(mm)->visible_instances, -1);
  rs->multimesh_set_visible_instances(mm, 2);
  EXPECT_EQ(rec.multimesh(mm)->visible_instances, 2);
  rs->multimesh_allocate_data(mm, -1, RenderingServer::MULTIMESH_TRANSFORM_3D);
  rs->multimesh_allocate_data(mm, 3, RenderingServer::MULTIMESH_TRANSFORM_3D, false, false, true);
  EXPECT_EQ(rec.multimesh(mm)->instances, 3);
  EXPECT_EQ(
      errors_from(host, "multimesh_set_visible_instances") + errors_from(host, "multimesh_allocate_data"),
      3u);

  const RID gone = rs->multimesh_create();
  rs->free_rid(gone);
  // A freed base yields an invalid RID and one error.
  EXPECT_FALSE(rs->instance_create2(gone, scenario()).is_valid());
  EXPECT_EQ(errors_from(host, "instance_create2"), 1u);

  Ref<ShaderMaterial> material;
  material.instantiate();
  const RID inst = rs->instance_create2(mm, scenario());
  ASSERT_TRUE(inst.is_valid());
  rs->instance_set_visible(inst, false);
  rs->instance_geometry_set_material_override(inst, material->get_rid());
  rs->instance_geometry_set_cast_shadows_setting(inst, RenderingServer::SHADOW_CASTING_SETTING_OFF);
  rs->instance_geometry_set_shader_parameter(inst, "border_color", Color(1, 0, 0, 1));
  // The earlier material override is kept, as the check below shows.
  rs->instance_geometry_set_material_override(inst, mm);  // not a material: refused
  const engine::host::Instance* state = rec.instance(inst);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->base, mm);
  EXPECT_FALSE(state->visible);
  EXPECT_EQ(state->material_override, material->get_rid());
  // SHADOW_CASTING_SETTING_OFF is recorded as 0.
  EXPECT_EQ(state->cast_shadows, 0);
  EXPECT_EQ(state->shader_parameters.at("border_color"), Variant(Color(1, 0, 0, 1)));
  EXPECT_EQ(errors_from(host, "instance_geometry_set_material_override"), 1u);

  rs->free_rid(inst);
  rs->free_rid(mm);
  EXPECT_TRUE(rec.live(et::RidKind::instance).empty());
  EXPECT_TRUE(rec.live(et::RidKind::multimesh).empty());
  rs->instance_set_visible(inst, true);  // use after free
  rs->free_rid(mm);                      // second free
  // The use after free and the second free each report one error.
  EXPECT_EQ(errors_from(host, "instance_set_visible") + errors_from(host, "free_rid"), 2u);

  // A material's RID belongs to its resource, so free_rid leaves it live and, as the unchanged
  // count shows, adds no error.
  rs->free_rid(material->get_rid());  // the material's own: refused
  EXPECT_EQ(errors_from(host, "free_rid"), 2u);
  EXPECT_EQ(rec.live(et::RidKind::material), std::vector<RID>{material->get_rid()});
}

TEST(Rendering, DanglingListsAnOverrideWhoseMaterialWasReleased) {
  et::Host host;
  RenderingServer* rs = RenderingServer::get_singleton();
  const RID mm = rs->multimesh_create();
  const RID inst = rs->instance_create2(mm, scenario());
  Ref<ShaderMaterial> first;
  first.instantiate();
  Ref<ShaderMaterial> second;
  second.instantiate();
  rs->instance_geometry_set_material_override(inst, first->get_rid());
  EXPECT_TRUE(host.recorder().dangling().empty());
  first.unref();
  // Releasing the only reference frees the material, leaving the instance's override pointing at a
  // released RID.
  EXPECT_EQ(host.recorder().dangling(), std::vector<RID>{inst});
  rs->instance_geometry_set_material_override(inst, second->get_rid());
  EXPECT_TRUE(host.recorder().dangling().empty());
  // A base freed before its instance is allowed and shown.
  rs->free_rid(mm);
  EXPECT_EQ(host.recorder().dangling(), std::vector<RID>{inst});
  rs->free_rid(inst);
}

TEST(Rendering, OwnerNamesTheResourceBehindAHandle) {
  et::Host host;
  RenderingServer* rs = RenderingServer::get_singleton();
  Ref<ShaderMaterial> material;
  material.instantiate();
  const RID own = material->get_rid();
  const RID mm = rs->multimesh_create();
  // The owner is the instance id of the Object whose RID it is; handles the server created
  // directly report 0.
  EXPECT_EQ(host.recorder().owner(own), material->get_instance_id());
  EXPECT_EQ(host.recorder().owner(mm), 0u);  // the server's own
  material.unref();
  EXPECT_EQ(host.recorder().owner(own), 0u);  // released with its resource
  rs->free_rid(mm);
}

TEST(Rendering, RecorderLogMarksAndUploads) {
  et::Host host;
  RenderingServer* rs = RenderingServer::get_singleton();
  et::Recorder& rec = host.recorder();
  const RID mm = rs->multimesh_create();
  rs->multimesh_allocate_data(mm, 2, RenderingServer::MULTIMESH_TRANSFORM_2D);
  // mark() returns a position in the call log; since(mark) returns only the calls made after it.
  const uint64_t mark = rec.mark();
  rs->multimesh_set_buffer(mm, floats(16));
  rs->multimesh_set_buffer(mm, floats(16, 5));
  rs->multimesh_set_visible_instances(mm, 1);
  const auto sets = rec.since(mark, "RenderingServer", "multimesh_set_buffer");
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[1].target, uint64_t(mm.get_id()));
  EXPECT_EQ(sets[1].args.at(0), Variant(floats(16, 5)));
  EXPECT_EQ(rec.since(mark).size(), 3u);
  EXPECT_EQ(rec.count("RenderingServer", "multimesh_create"), 1u);
  // Advances to frame 1, so later calls and uploads count toward frame 1.
  host.frame(0.1);
  rec.set_logging(false);
  rs->multimesh_set_buffer(mm, floats(16, 9));
  EXPECT_EQ(rec.multimesh(mm)->buffer, floats(16, 9));
  // With logging off the state still changes but the call is not logged, so the count stays at 2
  // while uploads(1) still counts its buffer.
  EXPECT_EQ(rec.count("RenderingServer", "multimesh_set_buffer"), 2u);
  // Frame 0 saw two uploads of 16 floats each, 32 floats in all.
  EXPECT_EQ(rec.uploads(0).buffers, 2u);
  EXPECT_EQ(rec.uploads(0).floats, 32u);
  EXPECT_EQ(rec.uploads(1).buffers, 1u);
  EXPECT_EQ(rec.uploads(1).floats, 16u);
  rec.set_logging(true);
  rec.clear();
  EXPECT_TRUE(rec.calls().empty());
  rs->free_rid(mm);
  // The log restarted by clear() records frame 1 for the free.
  EXPECT_EQ(rec.calls()[0].frame, 1u);

  // Signals as emitted and deferred calls as they run (or are dropped).
  auto* node = memnew(Node);
  node->call_deferred("set_name", "later");
  // The node is freed with its deferred call still queued, so the flush logs it as dropped.
  memdelete(node);
  auto* kept = memnew(Node);
  kept->call_deferred("set_name", "later");
  host.flush_deferred();
  EXPECT_EQ(rec.count("Object", "call_deferred_dropped"), 1u);
  const auto ran = rec.calls("Object", "call_deferred");
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0].target, kept->get_instance_id());
  // The logged call_deferred keeps the method name as its first argument.
  EXPECT_EQ(ran[0].args.at(0), Variant(StringName("set_name")));
  EXPECT_EQ(kept->get_name(), StringName("later"));
  memdelete(kept);
}

TEST(Rendering, HostEndListsLiveHandlesAndNodesOutsideTheTree) {
  // Static, so the material outlives the host and is reported as left alive.
  static Ref<ShaderMaterial> kept;
  RID mm;
  Node* outside = nullptr;
  {
    et::Host host;
    mm = RenderingServer::get_singleton()->multimesh_create();
    outside = memnew(Node);
    kept.instantiate();
    auto* inside = memnew(Node3D);
    host.tree()->get_root()->add_child(inside);
  }
  const auto& objects = et::last_host_leftovers();
  // The Node3D added under the root is not listed; the detached Node and the still-held material
  // are.
  EXPECT_EQ(objects, (std::vector<std::string>{"Node", "ShaderMaterial"}));
  const auto& rids = et::last_host_live_rids();
  EXPECT_EQ(rids.size(), 2u);
  // Live handles are reported as text, the kind followed by the RID's id.
  EXPECT_NE(std::find(rids.begin(), rids.end(), "multimesh " + std::to_string(mm.get_id())), rids.end());
  EXPECT_NE(std::find(rids.begin(), rids.end(), "material " + std::to_string(kept->get_rid().get_id())),
            rids.end());
  kept.unref();  // after their host: freed without touching the host's parts
  memdelete(outside);
}
