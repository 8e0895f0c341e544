/*
 * Keeps an in-memory node tree in which each Node owns its children through raw pointers, holds a
 * parent pointer, and tracks whether it is inside the tree and has run _ready. add_child links a
 * node and makes its name unique among its siblings. If the parent is already in the tree, it then
 * runs enter on the whole subtree parent-first, followed by ready children-first. Deleting a node
 * runs exit children-first and frees its subtree. Node3D composes local transforms into global
 * ones, and Camera3D projects through the nearest Viewport, which lists cameras in entry order and
 * holds a World3D. SceneTree builds a root Window, and Engine, Time and DisplayServer answer from
 * parts of host::state().
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/display_server.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/geometry_instance3d.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/time.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/classes/world3d.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "engine/src/host/access.hpp"
#include "engine/src/host/scene.hpp"
#include "engine/src/testing/wall_clock.hpp"
#include "engine/src/variant/access.hpp"

namespace godot {

namespace host = engine::host;
using host::Access;

namespace {

String node_text(const Node* p_node) { return p_node->get_name(); }

// Starts at p_node's parent, so a node is not counted as its own ancestor; add_child rejects the
// self case separately.
bool is_ancestor_of(const Node* p_ancestor, const Node* p_node) {
  for (const Node* n = p_node->get_parent(); n != nullptr; n = n->get_parent())
    if (n == p_ancestor) return true;
  return false;
}

}  // namespace

// ---- Node

void Node::_bind_methods() {
  // Scripts and deferred calls reach these by name.
  ClassDB::bind_method(D_METHOD("add_child", "node", "force_readable_name", "internal"), &Node::add_child,
                       DEFVAL(false), DEFVAL(0));
  ClassDB::bind_method(D_METHOD("queue_free"), &Node::queue_free);
  ClassDB::bind_method(D_METHOD("set_name", "name"), &Node::set_name);
  ClassDB::bind_method(D_METHOD("get_name"), &Node::get_name);
}

// An empty name always counts as taken. p_node itself is skipped, so renaming a node to the name
// it already has keeps that name. On a clash the result is "@", the node's class, "@" and the host
// counter after increment. For example, a Node3D named like a sibling becomes "@Node3D@5" when the
// counter was 4.
StringName Node::unique_name(const String& p_wanted, const Node* p_node) const {
  bool taken = p_wanted.is_empty();
  for (const Node* c : children_)
    if (c != p_node && String(c->name_) == p_wanted) taken = true;
  if (!taken) return p_wanted;
  // A generated name: unique in the host, so unique among the siblings.
  host::Scene& scene = host::state().part<host::Scene>();
  return String("@") + p_node->get_class() + "@" + String::num_int64(int64_t(++scene.generated_names));
}

// Checks run in the order null, self, existing parent, cycle. The first failure reports an engine
// error and changes nothing. The two flag arguments exist for the bound signature and are ignored.
void Node::add_child(Node* p_node, bool p_force_readable_name, InternalMode p_internal) {
  (void)p_force_readable_name;
  (void)p_internal;
  host::require_main_thread("Node::add_child");
  if (p_node == nullptr) {
    host::engine_error("add_child", "Parameter \"p_child\" is null.");
    return;
  }
  if (p_node == this) {
    host::engine_error("add_child", "Can't add child '" + host::utf8(node_text(p_node)) + "' to itself.");
    return;
  }
  if (p_node->parent_ != nullptr) {
    host::engine_error("add_child", "Can't add child '" + host::utf8(node_text(p_node)) + "' to '" +
                                        host::utf8(node_text(this)) + "', already has a parent '" +
                                        host::utf8(node_text(p_node->parent_)) + "'.");
    return;
  }
  // Placing an ancestor under its own descendant would make the parent links loop, and
  // get_viewport, get_global_transform and the path walk would then follow them forever.
  if (is_ancestor_of(p_node, this)) {
    host::engine_error("add_child", "Can't add child '" + host::utf8(node_text(p_node)) + "' to '" +
                                        host::utf8(node_text(this)) +
                                        "' as it would result in a cyclic dependency since '" +
                                        host::utf8(node_text(p_node)) + "' is already a parent of '" +
                                        host::utf8(node_text(this)) + "'.");
    return;
  }
  // The child keeps its name unless a sibling already uses it.
  p_node->name_ = unique_name(p_node->name_, p_node);
  p_node->parent_ = this;
  children_.push_back(p_node);
  host::record("Node", "add_child", get_instance_id(), {Variant(p_node)});
  // A child added to a detached subtree gets neither enter nor ready here. It receives both later,
  // when an ancestor is added to a parent that is inside the tree.
  if (inside_tree_) {
    p_node->propagate_enter();
    p_node->propagate_ready();
  }
}

void Node::propagate_enter() {
  // Set before the camera check because get_viewport returns null for a node outside the tree.
  inside_tree_ = true;
  // A camera registers with its viewport as it enters, before any _ready.
  if (auto* camera = Object::cast_to<Camera3D>(this))
    if (Viewport* v = get_viewport()) Access::camera_entered(*v, camera);
  // Parent first, so each child sees its ancestors already inside the tree.
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->propagate_enter();
}

void Node::propagate_ready() {
  // Children finish _ready before their parent. ready_done_ limits _ready to once per node even if
  // the node enters the tree again, and nodes no longer inside the tree are skipped.
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->propagate_ready();
  if (!ready_done_ && inside_tree_) {
    ready_done_ = true;
    _ready();
  }
}

void Node::propagate_exit() {
  // Children go in reverse order, before the parent. The camera is removed while inside_tree_ is
  // still true, so get_viewport can still find the viewport.
  for (size_t i = children_.size(); i-- > 0;) children_[i]->propagate_exit();
  _exit_tree();
  if (auto* camera = Object::cast_to<Camera3D>(this))
    if (Viewport* v = get_viewport()) Access::camera_left(*v, camera);
  inside_tree_ = false;
}

// Marks the node as inside the tree and ready without calling _ready or registering cameras;
// SceneTree uses this for its root.
void Node::become_root() {
  inside_tree_ = true;
  ready_done_ = true;
}

void Memory::predelete(Object* p_object) {
  // Nodes unlink and free their subtree before destruction; other objects pass through unchanged.
  if (auto* node = Object::cast_to<Node>(p_object)) node->predelete();
}

void Node::predelete() {
  // Recorded first, so the host sees this node's free before those of its children.
  host::record("Node", "free", get_instance_id());
  if (inside_tree_) propagate_exit();
  if (parent_ != nullptr) {
    auto& siblings = parent_->children_;
    // add_child keeps the rule that a node with parent_ set is in that parent's children_, so find
    // succeeds here.
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    parent_ = nullptr;
  }
  // Each child is taken off the back and its parent_ cleared before deletion. Its own predelete
  // therefore skips the sibling erase and never touches this vector, and it is already out of the
  // tree from the exit above.
  while (!children_.empty()) {
    Node* c = children_.back();
    children_.pop_back();
    c->parent_ = nullptr;
    memdelete(c);
  }
}

void Node::set_name(const String& p_name) {
  // Only siblings constrain a name, so a node without a parent keeps any name, even an empty one.
  // The record carries the requested name, not a generated one.
  name_ = parent_ != nullptr ? parent_->unique_name(p_name, this) : StringName(p_name);
  host::record("Node", "set_name", get_instance_id(), {Variant(p_name)});
}

Viewport* Node::get_viewport() const {
  // The walk starts with the node itself, so a Viewport returns itself.
  if (!inside_tree_) return nullptr;
  for (const Node* n = this; n != nullptr; n = n->parent_)
    if (auto* v = Object::cast_to<Viewport>(const_cast<Node*>(n))) return v;
  return nullptr;
}

// An absolute path needs the node to be inside the tree; the walk climbs to the topmost ancestor,
// whose name must match the first segment. The remaining segments are then walked: an empty
// segment or "." stays put, ".." goes to the parent, and any other name picks the last child with
// that name. For "/root/Main/Cam", the walk checks the root is named root, then descends into Main
// and Cam. Any miss, or ".." above the top, yields null.
Node* Node::get_node_or_null(const NodePath& p_path) const {
  const std::u32string text = engine::ValueAccess::chars(String(p_path));
  const Node* at = this;
  size_t pos = 0;
  if (!text.empty() && text[0] == U'/') {
    if (!inside_tree_) return nullptr;
    while (at->parent_ != nullptr) at = at->parent_;
    // "/root/..." names the root itself first.
    size_t end = text.find(U'/', 1);
    std::u32string first = text.substr(1, end == std::u32string::npos ? std::u32string::npos : end - 1);
    if (first != engine::ValueAccess::chars(String(at->name_))) return nullptr;
    pos = end == std::u32string::npos ? text.size() : end + 1;
  }
  while (pos < text.size() && at != nullptr) {
    size_t end = text.find(U'/', pos);
    if (end == std::u32string::npos) end = text.size();
    std::u32string part = text.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == U".") continue;
    if (part == U"..") {
      at = at->parent_;
      continue;
    }
    const Node* next = nullptr;
    for (const Node* c : at->children_)
      if (engine::ValueAccess::chars(String(c->name_)) == part) next = c;
    at = next;
  }
  return const_cast<Node*>(at);
}

void Node::queue_free() {
  host::Scene& scene = host::state().part<host::Scene>();
  // Each id enters the queue once, but repeated calls are still recorded.
  if (std::find(scene.queued.begin(), scene.queued.end(), get_instance_id()) == scene.queued.end())
    scene.queued.push_back(get_instance_id());
  host::record("Node", "queue_free", get_instance_id());
}

int32_t Node::get_child_count(bool) const { return int32_t(children_.size()); }

Node* Node::get_child(int32_t p_index, bool) const {
  const int32_t count = int32_t(children_.size());
  // Negative indices count from the end. With 3 children, -1 becomes index 2, while -4 becomes -1
  // and is out of bounds.
  int32_t i = p_index < 0 ? p_index + count : p_index;
  if (i < 0 || i >= count) {
    host::engine_error("get_child", "Index p_index = " + std::to_string(p_index) + " is out of bounds (" +
                                        std::to_string(count) + " children).");
    return nullptr;
  }
  return children_[size_t(i)];
}

// ---- Node3D

void Node3D::_bind_methods() {}

void Node3D::set_visible(bool p_visible) {
  visible_ = p_visible;
  host::record("Node3D", "set_visible", get_instance_id(), {p_visible});
}

Ref<World3D> Node3D::get_world_3d() const {
  Viewport* v = get_viewport();
  // Null outside the tree; otherwise a new Ref to the viewport's world.
  return v == nullptr ? Ref<World3D>() : Ref<World3D>(Access::world(*v));
}

void Node3D::set_position(const Vector3& p_position) {
  transform_.origin = p_position;
  host::record("Node3D", "set_position", get_instance_id(), {p_position});
}

Transform3D Node3D::get_global_transform() const {
  // Recurses only while the parent is a Node3D. A Window or plain Node parent ends the chain, so a
  // child of one uses its local transform as its global one.
  if (const auto* p = Object::cast_to<Node3D>(get_parent())) return p->get_global_transform() * transform_;
  return transform_;
}

void Node3D::look_at_from_position(const Vector3& p_position, const Vector3& p_target, const Vector3& p_up,
                                   bool p_use_model_front) {
  // Recorded even when a check below rejects the call; a rejected call leaves transform_
  // unchanged.
  host::record("Node3D", "look_at_from_position", get_instance_id(),
               {p_position, p_target, p_up, p_use_model_front});
  const Vector3 forward = p_target - p_position;
  if (forward.is_equal_approx(Vector3())) {
    host::engine_error("look_at_from_position",
                       "Node origin and target are in the same position, look_at() failed.");
    return;
  }
  // A zero cross product means up is parallel to the view direction, so no basis can be built.
  if (p_up.cross(forward).is_equal_approx(Vector3())) {
    host::engine_error(
        "look_at_from_position",
        "Up vector and direction between node origin and target are aligned, look_at() failed.");
    return;
  }
  const Transform3D global(Basis::looking_at(forward, p_up, p_use_model_front), p_position);
  const auto* p = Object::cast_to<Node3D>(get_parent());
  // Stores the transform relative to the parent, so get_global_transform multiplies it back into
  // the requested global one.
  transform_ = p == nullptr ? global : p->get_global_transform().affine_inverse() * global;
}

// ---- GeometryInstance3D, MeshInstance3D

void GeometryInstance3D::set_material_override(const Ref<Material>& p_material) {
  material_override_ = p_material;
  host::record("GeometryInstance3D", "set_material_override", get_instance_id(), {Variant(p_material)});
}

void MeshInstance3D::set_mesh(const Ref<Mesh>& p_mesh) {
  mesh_ = p_mesh;
  host::record("MeshInstance3D", "set_mesh", get_instance_id(), {Variant(p_mesh)});
}

// ---- Camera3D

Vector2 Camera3D::viewport_size() const {
  Viewport* v = get_viewport();
  if (v == nullptr) {
    host::engine_error("Camera3D", "Camera is not inside the scene tree.");
    // Falls back to 1x1 so divisions by the height stay finite, giving an aspect of 1.
    return Vector2(1, 1);
  }
  return v->get_visible_rect().size;
}

Transform3D Camera3D::get_camera_transform() const { return get_global_transform(); }

Projection Camera3D::get_camera_projection() const {
  const Vector2 size = viewport_size();
  // fov_ is passed as the vertical angle in degrees, with the aspect taken as width over height.
  return Projection::create_perspective(fov_, size.x / size.y, near_, far_, false);
}

// Every ray of this perspective camera starts at the camera's position, so the screen point is
// unused.
Vector3 Camera3D::project_ray_origin(const Vector2&) const { return get_camera_transform().origin; }

Vector3 Camera3D::project_ray_normal(const Vector2& p_screen_point) const {
  const Vector2 size = viewport_size();
  // The point on the near plane, in the camera's space.
  const real_t half_h = near_ * real_t(std::tan(double(fov_) * 0.5 * M_PI / 180.0));
  const real_t half_w = half_h * size.x / size.y;
  // Maps pixels to -1..1 with y flipped, because screen y grows downward. The centre gives (0, 0,
  // -near), the camera's forward axis, and the top-left gives (-half_w, half_h, -near).
  const Vector3 local((p_screen_point.x / size.x * 2 - 1) * half_w,
                      (1 - p_screen_point.y / size.y * 2) * half_h, -near_);
  return get_camera_transform().basis.xform(local).normalized();
}

Vector2 Camera3D::unproject_position(const Vector3& p_world_point) const {
  const Vector2 size = viewport_size();
  const Vector3 local = get_camera_transform().affine_inverse().xform(p_world_point);
  const Vector3 ndc = get_camera_projection().xform(local);
  // Reverses the pixel mapping: ndc (0,0) lands on the centre and ndc y of 1 on the top row.
  return Vector2((ndc.x * 0.5f + 0.5f) * size.x, (0.5f - ndc.y * 0.5f) * size.y);
}

// ---- Viewport, SceneTree, World3D

Viewport::Viewport() {
  world_ = memnew(World3D);
  // The viewport holds one reference from construction. Refs from get_world_3d add more, so the
  // world outlives the viewport while any of them is held.
  world_->init_ref();
}

Viewport::~Viewport() {
  if (world_->unreference()) memdelete(world_);
}

// The first camera to enter the tree stays current until it leaves.
Camera3D* Viewport::get_camera_3d() const { return cameras_.empty() ? nullptr : cameras_.front(); }

Rect2 Viewport::get_visible_rect() const { return Rect2(0, 0, real_t(size_.x), real_t(size_.y)); }

void Viewport::camera_entered(Camera3D* p_camera) { cameras_.push_back(p_camera); }

void Viewport::camera_left(Camera3D* p_camera) {
  // Removes every occurrence of the camera.
  cameras_.erase(std::remove(cameras_.begin(), cameras_.end(), p_camera), cameras_.end());
}

World3D::World3D() { Access::own_rid(*this, host::RidKind::scenario); }

SceneTree::SceneTree() {
  root_ = memnew(Window);
  // Named while the window has no parent, so the name is kept as given; absolute node paths start
  // with it.
  root_->set_name("root");
  Access::set_size(*root_, host::state().part<host::Scene>().window_size);
  // The root counts as inside the tree from the start, with no _ready call.
  Access::become_root(*root_);
}

// Deleting the root frees the whole tree through Node::predelete.
SceneTree::~SceneTree() { memdelete(root_); }

// ---- Engine, Time

namespace {
struct Singletons {
  Engine* engine = host::own(memnew(Engine));
  Time* time = host::own(memnew(Time));
  DisplayServer* display = host::own(memnew(DisplayServer));
  // The three singletons are freed together with this part of the host state.
  ~Singletons() {
    memdelete(display);
    memdelete(engine);
    memdelete(time);
  }
};
}  // namespace

Engine* Engine::get_singleton() { return host::state().part<Singletons>().engine; }

// Null once end_scene has run.
MainLoop* Engine::get_main_loop() const { return host::state().part<host::Scene>().tree; }

void Engine::set_print_error_messages(bool p_enabled) {
  host::State& s = host::state();
  // The flag is written while holding messages_mutex.
  std::lock_guard lock(s.messages_mutex);
  s.print_error_messages = p_enabled;
}

bool Engine::is_printing_error_messages() const { return host::state().print_error_messages; }

DisplayServer* DisplayServer::get_singleton() { return host::state().part<Singletons>().display; }

String DisplayServer::get_name() const {
  return String::utf8(host::state().part<host::Scene>().display_name.c_str());
}

DisplayServer::WindowMode DisplayServer::window_get_mode(int32_t) const {
  // Only minimized or windowed is ever reported.
  return host::state().part<host::Scene>().minimized ? WINDOW_MODE_MINIMIZED : WINDOW_MODE_WINDOWED;
}

Time* Time::get_singleton() { return host::state().part<Singletons>().time; }

namespace {
// The monotonic clock's reading when the wall clock was turned on; zero
// while it is off.
std::atomic<int64_t> wall_start_usec{0};

int64_t monotonic_usec() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

uint64_t Time::get_ticks_usec() const {
  // Time advanced by the host. When the wall clock is on, real elapsed microseconds are added: own
  // 5000, start 1000000 and now 1000250 give 5250.
  const uint64_t own = host::state().part<host::Scene>().usec;
  const int64_t start = wall_start_usec.load(std::memory_order_relaxed);
  if (start == 0) return own;
  // Clamped at zero, so a reading earlier than start never subtracts.
  return own + uint64_t(std::max<int64_t>(monotonic_usec() - start, 0));
}

}  // namespace godot

namespace engine::host {

Scene::~Scene() {
  // Frees a tree still present when the scene state goes away; end_scene leaves the pointer null,
  // so the tree is not freed twice.
  if (tree != nullptr) godot::memdelete(tree);
}

void end_scene(State& p_state) {
  Scene& scene = p_state.part<Scene>();
  godot::SceneTree* tree = scene.tree;
  // Cleared before deletion, so code running during teardown sees a null main loop rather than the
  // tree being destroyed.
  scene.tree = nullptr;
  godot::memdelete(tree);
}

}  // namespace engine::host

namespace engine::testing {

void use_wall_clock(bool p_on) {
  // Raised to at least 1 because a start of zero means the wall clock is off.
  godot::wall_start_usec.store(p_on ? std::max<int64_t>(godot::monotonic_usec(), 1) : 0,
                               std::memory_order_relaxed);
}

}  // namespace engine::testing
