/*
 * Tests of the engine's scene tree under et::Host: callback order for ready, process and exit,
 * node paths and refused reparenting, camera projection round trips, and the clock and display the
 * host controls. Nodes go under root(), the Window of the engine's SceneTree main loop, and
 * host.frame(delta) runs one frame, processing nodes and then the work deferred during it. Probe
 * writes each callback to a log vector the test owns. That vector is declared before the host so
 * it outlives nodes that still leave the tree when the host ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/display_server.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/time.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/classes/world3d.hpp>

#include "engine/src/testing/testing.hpp"
#include "engine/src/testing/wall_clock.hpp"

using namespace godot;
namespace et = engine::testing;

namespace {

// A node that logs its callbacks by name.
class Probe : public Node3D {
 public:
  // Holds only the log pointer, so the log must outlive the node: _exit_tree still writes to it.
  explicit Probe(std::vector<std::string>* p_log, const char* p_name) : log_(p_log) { set_name(p_name); }
  void _ready() override { log_->push_back("ready " + engine::host::utf8(get_name())); }
  void _process(double) override { log_->push_back("process " + engine::host::utf8(get_name())); }
  void _exit_tree() override { log_->push_back("exit " + engine::host::utf8(get_name())); }

 private:
  std::vector<std::string>* log_;
};

// Every test adds its nodes under this Window, reached through the main loop cast to SceneTree.
Window* root() { return Object::cast_to<SceneTree>(Engine::get_singleton()->get_main_loop())->get_root(); }

}  // namespace

TEST(Scene, CallbacksRunInTheEnginesOrder) {
  std::vector<std::string> log;  // outlives the host: nodes leave the tree as it ends
  et::Host host;
  // A { B { C }, D }, built outside the tree, then added whole.
  auto* a = memnew(Probe(&log, "A"));
  auto* b = memnew(Probe(&log, "B"));
  auto* c = memnew(Probe(&log, "C"));
  auto* d = memnew(Probe(&log, "D"));
  a->add_child(b);
  b->add_child(c);
  a->add_child(d);
  // Building a subtree outside the tree runs no callback, and its nodes have no viewport or world
  // yet.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(a->get_viewport(), nullptr);
  EXPECT_TRUE(a->get_world_3d().is_null());
  root()->add_child(a);
  // Ready runs children before parents, in child order: C, then its parent B, then B's sibling D,
  // and A last.
  EXPECT_EQ(log, (std::vector<std::string>{"ready C", "ready B", "ready D", "ready A"}));
  EXPECT_TRUE(c->is_inside_tree());
  EXPECT_EQ(c->get_viewport(), root());
  // c shares the root viewport's world, seen through the same scenario RID.
  EXPECT_EQ(c->get_world_3d()->get_scenario(), engine::testing::world(*root())->get_scenario());

  log.clear();
  host.frame(0.5);
  host.frame(0.5);
  // Process runs parents before children, depth first: A, B, C, D, once for each frame.
  const std::vector<std::string> once{"process A", "process B", "process C", "process D"};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(log, twice);

  // Queued: usable until the frame ends, then gone with its child.
  log.clear();
  // Kept as an id because the pointer c dangles once B's queued free has run.
  const uint64_t c_id = c->get_instance_id();
  b->queue_free();
  EXPECT_EQ(b->get_name(), StringName("B"));
  // Until the frame ends the queued B still has its name and is found by path.
  EXPECT_EQ(a->get_node_or_null("B"), b);
  host.frame(0.1);
  // The frame processes all four nodes first, then frees B, whose child C exits before B does.
  EXPECT_EQ(log, (std::vector<std::string>{"process A", "process B", "process C", "process D", "exit C",
                                           "exit B"}));
  EXPECT_EQ(a->get_node_or_null("B"), nullptr);
  // ObjectDB no longer resolves C's id, so C was freed along with B.
  EXPECT_EQ(ObjectDB::get_instance(c_id), nullptr);

  // A deferred add_child lands at the frame's end and readies the node.
  log.clear();
  auto* e = memnew(Probe(&log, "E"));
  // The call is queued; e joins the tree only when the frame flushes the deferred calls.
  root()->call_deferred("add_child", e);
  EXPECT_FALSE(e->is_inside_tree());
  host.frame(0.1);
  EXPECT_TRUE(e->is_inside_tree());
  EXPECT_EQ(log.back(), "ready E");

  // Freeing at once: children leave first.
  log.clear();
  // A is freed while in the tree: its remaining child D exits first (B is already gone), then A.
  memdelete(a);
  EXPECT_EQ(log, (std::vector<std::string>{"exit D", "exit A"}));
  // Only E is left under root.
  EXPECT_EQ(root()->get_child_count(), 1);
  EXPECT_EQ(host.count(et::Origin::engine), 0u);
}

TEST(Scene, PathsChildrenAndRefusedAdds) {
  std::vector<std::string> log;  // outlives the host: nodes leave the tree as it ends
  et::Host host;
  auto* a = memnew(Probe(&log, "A"));
  auto* b = memnew(Probe(&log, "B"));
  auto* c = memnew(Probe(&log, "C"));
  root()->add_child(a);
  a->add_child(b);
  a->add_child(c);
  struct Case {
    Node* from;
    const char* path;
    Node* expected;
  };
  // "." is the node itself, ".." its parent, a leading "/" starts at the tree root named root;
  // from B, "../../A/C/.." goes up to root, down to A and C, then back to A. Unknown names and an
  // unknown root give null.
  const Case cases[] = {
      {root(), "A/B", b},       {b, "../C", c},         {b, ".", b},
      {root(), "/root/A/B", b}, {c, "/root", root()},   {root(), "A/X", nullptr},
      {b, "/other/A", nullptr}, {b, "../../A/C/..", a},
  };
  for (const Case& k : cases) EXPECT_EQ(k.from->get_node_or_null(k.path), k.expected) << k.path;
  EXPECT_EQ(host.messages().size(), 0u);  // a missing node prints nothing

  // -1 counts from the end, giving the last of A's two children, C; index 2 is past the end and
  // gives null with one engine message.
  EXPECT_EQ(a->get_child(-1), c);
  EXPECT_EQ(a->get_child(0), b);
  EXPECT_EQ(a->get_child(2), nullptr);
  EXPECT_EQ(host.count(et::Origin::engine), 1u);

  // Already has a parent; would make a cycle; itself: each refused, nothing moves.
  host.clear_messages();
  // b already has parent a; a is b's ancestor, so b->add_child(a) would close a loop; a cannot be
  // its own child.
  c->add_child(b);
  b->add_child(a);
  a->add_child(a);
  EXPECT_EQ(host.count(et::Origin::engine), 3u);
  EXPECT_EQ(b->get_parent(), a);
  EXPECT_EQ(a->get_parent(), root());
  EXPECT_EQ(a->get_child_count(), 2);

  // Unnamed children and a taken name get distinct generated names.
  auto* x = memnew(Node);
  auto* y = memnew(Node);
  auto* z = memnew(Node);
  z->set_name("B");
  a->add_child(x);
  a->add_child(y);
  // z asks for the name B, which b holds, so z is renamed and b keeps B.
  a->add_child(z);
  EXPECT_FALSE(String(x->get_name()).is_empty());
  EXPECT_NE(x->get_name(), y->get_name());
  EXPECT_NE(z->get_name(), StringName("B"));
  EXPECT_EQ(a->get_node_or_null("B"), b);
  // Renaming c to a sibling's name leaves c with a different name.
  c->set_name("B");
  EXPECT_NE(c->get_name(), StringName("B"));
}

// For each window size and field of view, each point is projected to the screen and a ray is cast
// back from that spot; the point must lie within 1e-3 of the ray.
TEST(Scene, CameraRaysMeetThePointsTheyProject) {
  et::Host host;
  auto* rig = memnew(Node3D);
  rig->set_position(Vector3(1, 2, 3));
  auto* camera = memnew(Camera3D);
  root()->add_child(rig);
  rig->add_child(camera);
  // A Camera3D entering the tree becomes the viewport's current camera.
  EXPECT_EQ(root()->get_camera_3d(), camera);
  const Vector3 eye(10, 30, 40);
  const Vector3 points[] = {{0, 0, 0}, {5, 0, -3}, {-8, 2, 6}, {3, 10, 12}};
  for (Vector2i size : {Vector2i(1152, 648), Vector2i(640, 480)}) {
    for (float fov : {40.0f, 75.0f}) {
      host.set_window_size(size);
      camera->set_fov(fov);
      camera->look_at_from_position(eye, Vector3(0, 0, 0));
      // look_at_from_position sets the global position, so the rig's (1, 2, 3) offset does not
      // show.
      EXPECT_TRUE(camera->get_global_position().is_equal_approx(eye));
      // The camera looks down its -Z column, so that column points from the eye toward the origin.
      const Vector3 minus_z = -camera->get_camera_transform().basis.get_column(2);
      EXPECT_TRUE(minus_z.is_equal_approx((-eye).normalized()));
      // The aspect is window width over height: 1152 / 648 ≈ 1.78, 640 / 480 ≈ 1.33, with near
      // 0.05 and far 4000.
      EXPECT_EQ(camera->get_camera_projection(),
                Projection::create_perspective(fov, real_t(size.x) / real_t(size.y), 0.05f, 4000.0f));
      for (const Vector3& p : points) {
        const Vector2 s = camera->unproject_position(p);
        const Vector3 o = camera->project_ray_origin(s);
        const Vector3 n = camera->project_ray_normal(s);
        EXPECT_NEAR(n.length(), 1.0f, 1e-5f);
        // off is the part of p − o at right angles to the unit direction n; its length is p's
        // distance from the ray.
        const Vector3 off = (p - o) - n * (p - o).dot(n);
        EXPECT_LT(off.length(), 1e-3f) << size.x << " " << fov << " " << p.x;
      }
    }
  }
  // The target at the eye, or an up along the view: refused, orientation kept.
  const Transform3D before = camera->get_global_transform();
  // A target at the eye gives no direction, and looking straight down leaves the default up along
  // the view; each is refused.
  camera->look_at_from_position(eye, eye);
  camera->look_at_from_position(Vector3(0, 5, 0), Vector3(0, 0, 0));
  EXPECT_EQ(host.count(et::Origin::engine), 2u);
  EXPECT_TRUE(camera->get_global_transform().basis.is_equal_approx(before.basis));
  // Freeing the rig frees its camera child too, so the viewport has no camera left.
  memdelete(rig);
  EXPECT_EQ(root()->get_camera_3d(), nullptr);
}

// advance_usec moves the host's clock. With the wall clock on, ticks add real elapsed time to it,
// so they can only be larger. Off again, ticks are exactly 5000 + 1000.
TEST(Scene, TheWallClockAddsRealTimeOnlyWhileOn) {
  et::Host host;
  Time* time = Time::get_singleton();
  host.advance_usec(5000);
  et::use_wall_clock(true);
  const uint64_t on = time->get_ticks_usec();
  host.advance_usec(1000);
  const uint64_t later = time->get_ticks_usec();
  et::use_wall_clock(false);
  EXPECT_GE(on, 5000u);
  EXPECT_GE(later, on + 1000);               // the host's own steps still count
  EXPECT_EQ(time->get_ticks_usec(), 6000u);  // off: the host's clock alone again
}

// Ticks start at 0 under each Host; frame(0.016) adds 16000 µs and counts a frame, while
// advance_usec adds time without counting one.
TEST(Scene, ClockAndDisplayAreWhatTheHostSays) {
  et::Host host;
  Time* time = Time::get_singleton();
  EXPECT_EQ(time->get_ticks_usec(), 0u);
  host.frame(0.016);
  EXPECT_EQ(time->get_ticks_usec(), 16000u);
  host.advance_usec(250);
  EXPECT_EQ(time->get_ticks_usec(), 16250u);
  EXPECT_EQ(host.frame_count(), 1u);
  EXPECT_TRUE(host.alive().empty());  // the tree and singletons are the engine's own

  DisplayServer* display = DisplayServer::get_singleton();
  EXPECT_EQ(display->get_name(), String("headless"));
  EXPECT_EQ(display->window_get_mode(), DisplayServer::WINDOW_MODE_WINDOWED);
  // The host sets the name the display reports, and the true flag puts the window in minimized
  // mode.
  host.set_display("X11", true);
  EXPECT_EQ(display->get_name(), String("X11"));
  EXPECT_EQ(display->window_get_mode(), DisplayServer::WINDOW_MODE_MINIMIZED);
}

TEST(Scene, ScriptedNodesAndTheTreeText) {
  et::Host host;
  // A camera rig as a script would have it: properties read with get, a
  // method called by name.
  auto* rig = memnew(et::ScriptNode3D);
  rig->set_name("rig");
  // get reads from properties and call looks up methods by name, both filled here the way a script
  // would supply them.
  rig->properties = {{"tx", 4.0}, {"tz", -2.0}, {"yaw", 0.5}, {"dist", 30.0}};
  rig->methods["pitch"] = [](const std::vector<Variant>&) { return Variant(0.9); };
  root()->add_child(rig);
  EXPECT_EQ(rig->get("dist"), Variant(30.0));
  EXPECT_EQ(rig->call("pitch"), Variant(0.9));
  rig->set_visible(false);
  auto* mesh = memnew(Node3D);
  mesh->set_name("mesh");
  rig->add_child(mesh);
  // tree_text indents two spaces per depth, gives each node's class in brackets and marks
  // invisible nodes "hidden".
  EXPECT_EQ(host.recorder().tree_text(), "root (Window)\n  rig (Node3D) hidden\n    mesh (Node3D)\n");
}
