/*
 * Runs engine frames for a test host, sets the window, display, audio mix rate and file roots the
 * host reports, and answers the Recorder's queries. All of it reads or writes parts of one host
 * state (Scene, Audio, Files, Recording, Rendering). Host methods use the host's own state_, while
 * Recorder methods and the free helpers reach the current state through host::state() or
 * host::Access, so they need a live Host. A frame runs _process over a snapshot of the tree, then
 * audio, then deferred calls, then frees queued nodes, so queries made between frames see each of
 * these steps done.
 */
#include <algorithm>
#include <cmath>

#include <godot_cpp/classes/audio_effect.hpp>
#include <godot_cpp/classes/directional_light3d.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/plane_mesh.hpp>
#include <godot_cpp/classes/procedural_sky_material.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/classes/world_environment.hpp>

#include "engine/src/host/access.hpp"
#include "engine/src/testing/testing.hpp"
#include "engine/src/variant/access.hpp"

namespace engine::testing {

namespace {

// Collects instance ids in pre-order, each parent before its children, so frame runs _process
// top-down. Ids are stored rather than pointers so frame can notice a node freed partway through
// the walk.
void tree_order(godot::Node* p_node, std::vector<uint64_t>& r_ids) {
  r_ids.push_back(p_node->get_instance_id());
  for (godot::Node* c : host::Access::children(*p_node)) tree_order(c, r_ids);
}

// An empty class or method acts as a wildcard: ("", "") accepts every call, and ("Node", "")
// accepts every Node call whatever its method.
bool matches(const Call& p_call, const std::string& p_class, const std::string& p_method) {
  return (p_class.empty() || p_call.class_name == p_class) && (p_method.empty() || p_call.method == p_method);
}

// One line per node, indented two spaces per depth: a Camera3D named Cam one level below the root
// reads "  Cam (Camera3D)". Children follow their parent, depth first.
void tree_text(const godot::Node* p_node, int p_depth, std::string& r_text) {
  r_text += std::string(size_t(p_depth) * 2, ' ') + host::utf8(p_node->get_name()) + " (" +
            host::utf8(p_node->get_class()) + ")";
  // Only Node3D nodes can be marked hidden, and only by their own visible flag, so a child under a
  // hidden parent is not marked.
  if (const auto* n3 = godot::Object::cast_to<godot::Node3D>(p_node); n3 != nullptr && !n3->is_visible())
    r_text += " hidden";
  r_text += "\n";
  for (const godot::Node* c : host::Access::children(*p_node)) tree_text(c, p_depth + 1, r_text);
}

}  // namespace

void Host::frame(double p_delta) {
  host::Scene& scene = state_->part<host::Scene>();
  // Seconds become whole microseconds, rounded to nearest: a delta of 1/60 adds 16667.
  scene.usec += uint64_t(std::llround(p_delta * 1e6));
  // The order list keeps its room across frames (taken out while in use, in
  // case a node runs a frame of its own).
  std::vector<uint64_t> order = std::move(scene.order);
  // clear keeps the vector's capacity, so a steady tree causes no new allocation per frame.
  order.clear();
  // The snapshot is taken before any _process runs, so nodes added during this frame's _process
  // wait until the next frame.
  tree_order(scene.tree->get_root(), order);
  // A node freed or taken out by an earlier node's _process is skipped.
  for (uint64_t id : order) {
    auto* n = godot::Object::cast_to<godot::Node>(godot::ObjectDB::get_instance(id));
    if (n != nullptr && n->is_inside_tree()) n->_process(p_delta);
  }
  // Audio, deferred calls and freeing of queued nodes follow every _process call, in that order;
  // deferred calls queued by _process therefore run in the same frame.
  host::advance_audio(*state_);
  flush_deferred();
  std::vector<uint64_t> queued;
  // Swapping empties scene.queued before anything is deleted, so nodes queued while these are
  // freed wait for the next frame.
  queued.swap(scene.queued);
  for (uint64_t id : queued) godot::memdelete(godot::ObjectDB::get_instance(id));
  // The list goes back with its capacity for the next frame to reuse.
  scene.order = std::move(order);
  // The counter steps last, so frame_count() read inside _process reports the frames already
  // completed.
  ++scene.frame;
}

uint64_t Host::frame_count() const { return state_->part<host::Scene>().frame; }

void Host::advance_usec(uint64_t p_usec) { state_->part<host::Scene>().usec += p_usec; }

void Host::set_window_size(const godot::Vector2i& p_size) {
  host::Scene& scene = state_->part<host::Scene>();
  scene.window_size = p_size;
  // The root viewport gets the same size, keeping the stored size and the root in step.
  host::Access::set_size(*scene.tree->get_root(), p_size);
}

godot::SceneTree* Host::tree() const { return state_->part<host::Scene>().tree; }

void Host::set_display(const std::string& p_name, bool p_minimized) {
  host::Scene& scene = state_->part<host::Scene>();
  scene.display_name = p_name;
  scene.minimized = p_minimized;
}

void Host::set_mix_rate(float p_rate) { state_->part<host::Audio>().mix_rate = p_rate; }

void audio_content(const godot::Ref<godot::AudioStream>& p_stream, std::vector<godot::Vector2> p_frames,
                   double p_rate) {
  // Replaces whatever frames and rate the stream held; p_stream must hold an object.
  host::Access::frames(*p_stream.ptr()) = std::move(p_frames);
  host::Access::rate(*p_stream.ptr()) = p_rate;
}

const std::vector<godot::Vector2>& audio_frames(const godot::AudioStream& p_stream) {
  return host::Access::frames(p_stream);
}

double audio_rate(const godot::AudioStream& p_stream) { return host::Access::rate(p_stream); }

godot::World3D* world(const godot::Viewport& p_viewport) { return host::Access::world(p_viewport); }

int64_t surface_flags(const godot::ArrayMesh& p_mesh, int32_t p_surface) {
  return host::Access::surface_flags(p_mesh, p_surface);
}

bool loops(const godot::AudioStream& p_stream) { return host::Access::loops(p_stream); }

std::string silence_reason(const godot::AudioStream& p_stream) {
  return host::Access::silence_reason(p_stream);
}

void Host::set_res_root(const std::string& p_dir) { state_->part<host::Files>().res_root = p_dir; }

void Host::set_user_root(const std::string& p_dir) { state_->part<host::Files>().user_root = p_dir; }

void Host::add_resource(const std::string& p_path, const godot::Ref<godot::Resource>& p_resource) {
  std::string key;
  host::map_path(p_path, "add_resource", key);
  // Stored under the key map_path derives from p_path, so registering the same path again replaces
  // the earlier resource.
  state_->part<host::Files>().registered[key] = godot::Variant(p_resource);
}

godot::Ref<godot::PackedScene> packed_scene(std::function<godot::Node*()> p_factory) {
  godot::Ref<godot::PackedScene> scene;
  scene.instantiate();
  host::Access::set_factory(*scene.ptr(), std::move(p_factory));
  return scene;
}

// ---- Recorder

std::vector<host::Bus> Recorder::buses() const { return host::state().part<host::Audio>().buses; }

std::vector<host::SoundStart> Recorder::starts() const { return host::state().part<host::Audio>().starts; }

godot::Dictionary Recorder::values(const godot::Object* p_object) const {
  using namespace godot;
  // Each listed class has its own stored values, AudioEffect included; any other object, or null,
  // gives an empty Dictionary.
  if (const auto* o = Object::cast_to<AudioEffect>(p_object)) return host::Access::values(*o);
  if (const auto* o = Object::cast_to<Light3D>(p_object)) return host::Access::values(*o);
  if (const auto* o = Object::cast_to<Environment>(p_object)) return host::Access::values(*o);
  if (const auto* o = Object::cast_to<Sky>(p_object)) return host::Access::values(*o);
  if (const auto* o = Object::cast_to<ProceduralSkyMaterial>(p_object)) return host::Access::values(*o);
  if (const auto* o = Object::cast_to<WorldEnvironment>(p_object)) return host::Access::values(*o);
  if (const auto* o = Object::cast_to<PlaneMesh>(p_object)) return host::Access::values(*o);
  return Dictionary();
}

std::vector<std::pair<std::string, std::string>> Recorder::loads() const {
  return host::state().part<host::Files>().loads;
}

std::vector<Call> Recorder::calls(const std::string& p_class, const std::string& p_method) const {
  // A mark of 0 passes every order, since orders are unsigned.
  return since(0, p_class, p_method);
}

size_t Recorder::count(const std::string& p_class, const std::string& p_method) const {
  return calls(p_class, p_method).size();
}

// since keeps calls whose order is at least this value, so a mark taken now separates earlier
// calls from later ones.
uint64_t Recorder::mark() const { return host::state().part<host::Recording>().next_order; }

std::vector<Call> Recorder::since(uint64_t p_mark, const std::string& p_class,
                                  const std::string& p_method) const {
  std::vector<Call> out;
  for (const Call& c : host::state().part<host::Recording>().calls)
    if (c.order >= p_mark && matches(c, p_class, p_method)) out.push_back(c);
  return out;
}

// Only the log is emptied; the order counter stays, so marks taken earlier remain usable.
void Recorder::clear() { host::state().part<host::Recording>().calls.clear(); }

void Recorder::set_logging(bool p_on) { host::state().part<host::Recording>().logging = p_on; }

std::vector<godot::RID> Recorder::live(RidKind p_kind) const {
  std::vector<godot::RID> out;
  for (const auto& [id, e] : host::state().part<host::Rendering>().rids)
    if (e.kind == p_kind) out.push_back(engine::ValueAccess::rid(id));
  return out;
}

const host::Multimesh* Recorder::multimesh(const godot::RID& p_rid) const {
  const host::Rendering& t = host::state().part<host::Rendering>();
  auto it = t.rids.find(uint64_t(p_rid.get_id()));
  // Null when the handle is unknown or of another kind; the pointer stays valid only while the
  // table holds that entry.
  return it == t.rids.end() || it->second.kind != RidKind::multimesh ? nullptr : &it->second.multimesh;
}

const host::Instance* Recorder::instance(const godot::RID& p_rid) const {
  const host::Rendering& t = host::state().part<host::Rendering>();
  auto it = t.rids.find(uint64_t(p_rid.get_id()));
  return it == t.rids.end() || it->second.kind != RidKind::instance ? nullptr : &it->second.instance;
}

uint64_t Recorder::owner(const godot::RID& p_rid) const {
  const host::Rendering& t = host::state().part<host::Rendering>();
  auto it = t.rids.find(uint64_t(p_rid.get_id()));
  return it == t.rids.end() ? 0 : it->second.owner;
}

std::vector<godot::RID> Recorder::dangling() const {
  const host::Rendering& t = host::state().part<host::Rendering>();
  // A null reference never counts as gone; only a valid handle whose id has left the table does.
  auto gone = [&](const godot::RID& r) { return r.is_valid() && t.rids.count(uint64_t(r.get_id())) == 0; };
  std::vector<godot::RID> out;
  for (const auto& [id, e] : t.rids) {
    bool bad = false;
    if (e.kind == RidKind::instance)
      bad = gone(e.instance.base) || gone(e.instance.scenario) || gone(e.instance.material_override);
    else if (e.kind == RidKind::multimesh)
      bad = gone(e.multimesh.mesh);
    if (bad) out.push_back(engine::ValueAccess::rid(id));
  }
  return out;
}

host::Upload Recorder::uploads(uint64_t p_frame) const {
  const auto& u = host::state().part<host::Recording>().uploads;
  // The binary search relies on the uploads being kept in ascending frame order; a frame with no
  // entry yields an empty Upload.
  auto it =
      std::lower_bound(u.begin(), u.end(), p_frame, [](const auto& e, uint64_t f) { return e.first < f; });
  return it == u.end() || it->first != p_frame ? host::Upload{} : it->second;
}

std::string Recorder::tree_text() const {
  std::string text;
  // Starts at the root window at depth 0, so the root line has no indent.
  engine::testing::tree_text(host::state().part<host::Scene>().tree->get_root(), 0, text);
  return text;
}

}  // namespace engine::testing
