/*
 * Keeps a table of RIDs for rendering objects and implements the RenderingServer calls and
 * resource constructors that use it, along with a call log. Rendering::make hands out ids from a
 * counter and stores a kind and an owner for each entry. Resources take theirs on construction,
 * with their instance id as owner, and erase it in their destructor; server-made RIDs have owner 0
 * and are released with free_rid. The server methods check the main thread, mostly record the call
 * before validating it, then look up their RIDs by kind through find, which reports a dead or
 * wrongly kinded RID as an engine error. Recorded calls carry an order number and the current
 * frame, and multimesh uploads are tallied per frame.
 */
#include <algorithm>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/audio_effect_low_pass_filter.hpp>
#include <godot_cpp/classes/audio_effect_panner.hpp>
#include <godot_cpp/classes/audio_server.hpp>
#include <godot_cpp/classes/audio_stream_mp3.hpp>
#include <godot_cpp/classes/audio_stream_ogg_vorbis.hpp>
#include <godot_cpp/classes/audio_stream_player.hpp>
#include <godot_cpp/classes/audio_stream_wav.hpp>
#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/directional_light3d.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/plane_mesh.hpp>
#include <godot_cpp/classes/procedural_sky_material.hpp>
#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/classes/texture_layered.hpp>
#include <godot_cpp/classes/time.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/classes/world3d.hpp>
#include <godot_cpp/classes/world_environment.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "engine/src/host/access.hpp"
#include "engine/src/host/scene.hpp"
#include "engine/src/variant/access.hpp"

namespace engine::host {

// Names a kind for error messages; a value outside the enumeration gives an empty name.
const char* rid_kind_name(RidKind p_kind) {
  switch (p_kind) {
    case RidKind::scenario:
      return "scenario";
    case RidKind::multimesh:
      return "multimesh";
    case RidKind::instance:
      return "instance";
    case RidKind::mesh:
      return "mesh";
    case RidKind::material:
      return "material";
    case RidKind::shader:
      return "shader";
    case RidKind::texture:
      return "texture";
  }
  return "";
}

// Ids come from the running counter next, so this table never hands out the same id twice and a
// freed RID never matches a later entry. p_owner is the owning resource's instance id, or 0 for
// RIDs that free_rid may release.
godot::RID Rendering::make(RidKind p_kind, uint64_t p_owner) {
  const uint64_t id = next++;
  RidEntry& e = rids[id];
  e.kind = p_kind;
  e.owner = p_owner;
  return engine::ValueAccess::rid(id);
}

// Tests for a live RID of one kind without reporting anything. It is used where either of two
// kinds is acceptable and find's error would be misleading.
bool Rendering::alive(const godot::RID& p_rid, RidKind p_kind) const {
  auto it = rids.find(uint64_t(p_rid.get_id()));
  return it != rids.end() && it->second.kind == p_kind;
}

// Returns the entry only if the RID is live and of p_kind. Otherwise it reports an error naming
// the method and parameter and returns null, so callers can simply return.
RidEntry* Rendering::find(const godot::RID& p_rid, RidKind p_kind, const char* p_method,
                          const char* p_param) {
  auto it = rids.find(uint64_t(p_rid.get_id()));
  if (it == rids.end() || it->second.kind != p_kind) {
    engine_error(p_method, std::string(p_method) + ": parameter \"" + p_param + "\" is not a live " +
                               rid_kind_name(p_kind) + " (RID " + std::to_string(p_rid.get_id()) + ").");
    return nullptr;
  }
  return &it->second;
}

// Keeps uploads sorted by frame, with one entry per frame. Example: with frames 3 and 5 held,
// frame 5 returns the last entry, frame 7 appends a new one, and frame 4 is inserted between the
// two by the binary search.
Upload& Recording::uploads_of(uint64_t p_frame) {
  if (uploads.empty() || uploads.back().first < p_frame)
    return uploads.emplace_back(p_frame, Upload{}).second;
  if (uploads.back().first == p_frame) return uploads.back().second;
  // A frame before the last one seen (not reached while frames only count
  // up): kept in order all the same.
  auto at = std::lower_bound(uploads.begin(), uploads.end(), p_frame,
                             [](const auto& e, uint64_t f) { return e.first < f; });
  if (at == uploads.end() || at->first != p_frame) at = uploads.insert(at, {p_frame, Upload{}});
  return at->second;
}

// Returns false when no state is current, so recording outside a state does nothing.
bool logging() {
  State* s = current();
  return s != nullptr && s->part<Recording>().logging;
}

void record(const char* p_class, const char* p_method, uint64_t p_target,
            std::initializer_list<godot::Variant> p_args) {
  // Logging is tested before the vector is built, so an unlogged call copies no arguments.
  if (logging()) record(p_class, p_method, p_target, std::vector<godot::Variant>(p_args));
}

void record(const char* p_class, const char* p_method, uint64_t p_target,
            std::vector<godot::Variant> p_args) {
  State* s = current();
  if (s == nullptr) return;
  Recording& log = s->part<Recording>();
  if (!log.logging) return;
  // Objects are logged by id: the log must not keep a resource alive.
  for (godot::Variant& a : p_args) {
    if (a.get_type() == godot::Variant::OBJECT) {
      const godot::Object* o = static_cast<godot::Object*>(a);
      // A null object argument is logged as id 0.
      a = godot::Variant(int64_t(o == nullptr ? 0 : o->get_instance_id()));
    }
  }
  // next_order orders all calls in one sequence, and the frame ties each call to the Scene's
  // current frame.
  log.calls.push_back(
      Call{log.next_order++, s->part<Scene>().frame, p_class, p_method, p_target, std::move(p_args)});
}

// Builds the scene side of a state. It reaches the rendering table and log parts, registers the
// classes that scripts can use, and then creates the SceneTree.
void setup_scene_classes(State& p_state) {
  using godot::ClassDB;
  p_state.part<Rendering>();
  p_state.part<Recording>();
  Scene& scene = p_state.part<Scene>();
  // Only the classes scripts reach by name or by class are listed; the
  // rest are plain C++ types.
  ClassDB::register_class<godot::Node>();
  ClassDB::register_class<godot::Node3D>();
  ClassDB::register_class<godot::Viewport>(true);
  ClassDB::register_class<godot::Window>();
  ClassDB::register_class<godot::VisualInstance3D>(true);
  ClassDB::register_class<godot::GeometryInstance3D>(true);
  ClassDB::register_class<godot::MeshInstance3D>();
  ClassDB::register_class<godot::Camera3D>();
  ClassDB::register_class<godot::MainLoop>(true);
  ClassDB::register_class<godot::SceneTree>();
  ClassDB::register_class<godot::Resource>();
  ClassDB::register_class<godot::World3D>();
  ClassDB::register_class<godot::Material>(true);
  ClassDB::register_class<godot::Shader>();
  ClassDB::register_class<godot::ShaderMaterial>();
  ClassDB::register_class<godot::Mesh>(true);
  ClassDB::register_class<godot::Texture>(true);
  ClassDB::register_class<godot::Texture2D>(true);
  ClassDB::register_class<godot::TextureLayered>(true);
  ClassDB::register_class<godot::ArrayMesh>();
  ClassDB::register_class<godot::PackedScene>();
  ClassDB::register_class<godot::PrimitiveMesh>(true);
  ClassDB::register_class<godot::PlaneMesh>();
  ClassDB::register_class<godot::Environment>();
  ClassDB::register_class<godot::Sky>();
  ClassDB::register_class<godot::ProceduralSkyMaterial>();
  ClassDB::register_class<godot::WorldEnvironment>();
  ClassDB::register_class<godot::Light3D>(true);
  ClassDB::register_class<godot::DirectionalLight3D>();
  ClassDB::register_class<godot::AudioServer>(true);
  ClassDB::register_class<godot::AudioEffect>(true);
  ClassDB::register_class<godot::AudioEffectFilter>();
  ClassDB::register_class<godot::AudioEffectLowPassFilter>();
  ClassDB::register_class<godot::AudioEffectPanner>();
  ClassDB::register_class<godot::AudioStream>();
  ClassDB::register_class<godot::AudioStreamPlayback>();
  ClassDB::register_class<godot::AudioStreamWAV>();
  ClassDB::register_class<godot::AudioStreamOggVorbis>();
  ClassDB::register_class<godot::AudioStreamMP3>();
  ClassDB::register_class<godot::AudioStreamPlayer>();
  ClassDB::register_class<godot::Image>();
  ClassDB::register_class<godot::ImageTexture>();
  // The tree is created only after every class is registered.
  scene.tree = memnew(godot::SceneTree);
  godot::Window* root = scene.tree->get_root();
  // Keeps the instance ids of the tree, its root window and that window's world.
  scene.own = {scene.tree->get_instance_id(), root->get_instance_id(),
               Access::world(*root)->get_instance_id()};
}

}  // namespace engine::host

namespace godot {

namespace host = engine::host;
using host::RidKind;

namespace {

// Reads host::state() on every call, so the table always belongs to whichever state is current.
host::Rendering& table() { return host::state().part<host::Rendering>(); }

int64_t id_of(const RID& p_rid) { return p_rid.get_id(); }

// The RenderingServer object of a state, deleted together with its state part.
struct ServerSingleton {
  RenderingServer* server = host::own(memnew(RenderingServer));
  ~ServerSingleton() { memdelete(server); }
};

}  // namespace

// ---- Resources

Resource::~Resource() {
  host::State* s = host::current();
  // A resource that outlives its state, or is destroyed while another state is current, leaves the
  // table alone. The serial ties the RID to the state that made it, and the same numeric id may
  // name a different entry in another state.
  if (!rid_.is_valid() || s == nullptr || s->serial != rid_host_) return;
  s->part<host::Rendering>().rids.erase(uint64_t(rid_.get_id()));
}

// The resource's instance id becomes the entry's owner, which makes free_rid refuse this RID.
// rid_host_ remembers which state's table holds the entry.
void Resource::own_rid(int p_kind) {
  host::State& s = host::state();
  rid_ = s.part<host::Rendering>().make(RidKind(p_kind), get_instance_id());
  rid_host_ = s.serial;
}

// Every material, shader, mesh and texture takes a RID of its own kind when it is constructed.
Material::Material() { host::Access::own_rid(*this, RidKind::material); }

void Material::set_render_priority(int32_t p_priority) {
  // The call is recorded before the range check, so rejected priorities still appear in the log.
  // Example: 127 is kept, while 128 reports an error and leaves the old priority in place.
  host::record("Material", "set_render_priority", get_instance_id(), {p_priority});
  if (p_priority < RENDER_PRIORITY_MIN || p_priority > RENDER_PRIORITY_MAX) {
    host::engine_error("set_render_priority",
                       "Render priority " + std::to_string(p_priority) + " is outside -128..127.");
    return;
  }
  render_priority_ = p_priority;
}

Shader::Shader() { host::Access::own_rid(*this, RidKind::shader); }

void ShaderMaterial::set_shader(const Ref<Shader>& p_shader) {
  // The log stores the shader as its instance id, not as a reference.
  shader_ = p_shader;
  host::record("ShaderMaterial", "set_shader", get_instance_id(), {Variant(p_shader)});
}

void ShaderMaterial::set_shader_parameter(const StringName& p_param, const Variant& p_value) {
  // Keyed by the name's own text: setting a known parameter copies nothing.
  parameters_[engine::ValueAccess::chars(String(p_param))] = p_value;
  // Checking logging here avoids building the Variant list when nothing is being logged.
  if (host::logging())
    host::record("ShaderMaterial", "set_shader_parameter", get_instance_id(), {p_param, p_value});
}

Variant ShaderMaterial::get_shader_parameter(const StringName& p_param) const {
  auto it = parameters_.find(engine::ValueAccess::chars(String(p_param)));
  // A parameter that was never set reads as a nil Variant.
  return it == parameters_.end() ? Variant() : it->second;
}

Mesh::Mesh() { host::Access::own_rid(*this, RidKind::mesh); }

Texture::Texture() { host::Access::own_rid(*this, RidKind::texture); }

// ---- RenderingServer

RenderingServer* RenderingServer::get_singleton() { return host::state().part<ServerSingleton>().server; }

// The multimesh is made with owner 0, so free_rid may release it. The call is recorded after
// creation because its log target is the new id.
RID RenderingServer::multimesh_create() {
  host::require_main_thread("RenderingServer::multimesh_create");
  RID r = table().make(RidKind::multimesh);
  host::record("RenderingServer", "multimesh_create", uint64_t(id_of(r)));
  return r;
}

void RenderingServer::multimesh_set_mesh(const RID& p_multimesh, const RID& p_mesh) {
  host::require_main_thread("RenderingServer::multimesh_set_mesh");
  host::record("RenderingServer", "multimesh_set_mesh", uint64_t(id_of(p_multimesh)), {p_mesh});
  host::RidEntry* e = table().find(p_multimesh, RidKind::multimesh, "multimesh_set_mesh", "multimesh");
  if (e == nullptr) return;
  // An invalid mesh RID is accepted and clears the mesh. A valid RID must name a live mesh, or
  // nothing changes.
  if (p_mesh.is_valid() && table().find(p_mesh, RidKind::mesh, "multimesh_set_mesh", "mesh") == nullptr)
    return;
  e->multimesh.mesh = p_mesh;
}

void RenderingServer::multimesh_allocate_data(const RID& p_multimesh, int32_t p_instances,
                                              MultimeshTransformFormat p_transform_format,
                                              bool p_color_format, bool p_custom_data_format,
                                              bool p_use_indirect) {
  host::require_main_thread("RenderingServer::multimesh_allocate_data");
  host::record(
      "RenderingServer", "multimesh_allocate_data", uint64_t(id_of(p_multimesh)),
      {p_instances, int64_t(p_transform_format), p_color_format, p_custom_data_format, p_use_indirect});
  host::RidEntry* e = table().find(p_multimesh, RidKind::multimesh, "multimesh_allocate_data", "multimesh");
  if (e == nullptr) return;
  // Validation stops at the first failure and leaves the multimesh unchanged. The checks run in
  // this order: a dead RID, a negative count, indirect drawing, then a transform format other than
  // 2D or 3D.
  if (p_instances < 0) {
    host::engine_error("multimesh_allocate_data", "multimesh_allocate_data: a negative instance count.");
    return;
  }
  if (p_use_indirect) {
    host::engine_error("multimesh_allocate_data",
                       "multimesh_allocate_data: indirect drawing is not offered.");
    return;
  }
  if (p_transform_format != MULTIMESH_TRANSFORM_2D && p_transform_format != MULTIMESH_TRANSFORM_3D) {
    host::engine_error("multimesh_allocate_data", "multimesh_allocate_data: an unknown transform format.");
    return;
  }
  host::Multimesh& m = e->multimesh;
  // As the engine: the same count and formats again change nothing (the
  // buffer and the visible count stay).
  if (m.instances == p_instances && m.transform_format == p_transform_format && m.colors == p_color_format &&
      m.custom_data == p_custom_data_format)
    return;
  // A real change resets the visible count to -1 and sizes the buffer to instances * stride()
  // floats, discarding earlier uploads.
  m.instances = p_instances;
  m.transform_format = p_transform_format;
  m.colors = p_color_format;
  m.custom_data = p_custom_data_format;
  m.visible_instances = -1;
  // Replacing the array before resizing it means none of the earlier floats carry over into the
  // new layout.
  m.buffer = PackedFloat32Array();
  m.buffer.resize(m.instances * m.stride());
}

void RenderingServer::multimesh_set_buffer(const RID& p_multimesh, const PackedFloat32Array& p_buffer) {
  host::require_main_thread("RenderingServer::multimesh_set_buffer");
  host::record("RenderingServer", "multimesh_set_buffer", uint64_t(id_of(p_multimesh)), {p_buffer});
  host::RidEntry* e = table().find(p_multimesh, RidKind::multimesh, "multimesh_set_buffer", "multimesh");
  if (e == nullptr) return;
  host::Multimesh& m = e->multimesh;
  // Example: with 10 instances and a stride of 12, want is 120, and only a buffer of exactly 120
  // floats is accepted.
  const int64_t want = m.instances * m.stride();
  if (p_buffer.size() != want) {
    host::engine_error("multimesh_set_buffer", "multimesh_set_buffer: the buffer has " +
                                                   std::to_string(p_buffer.size()) + " floats, not " +
                                                   std::to_string(want) + ".");
    return;
  }
  // The server keeps its own copy, as a GPU buffer would: written in place,
  // so that the caller's array stays its own (no copy-on-write later) and a
  // steady upload costs no allocation.
  if (want > 0) std::copy_n(p_buffer.ptr(), want, m.buffer.ptrw());
  host::State& s = host::state();
  // Each accepted upload adds one buffer and its float count to the tally for the current scene
  // frame. Refused uploads count nothing.
  host::Upload& u = s.part<host::Recording>().uploads_of(s.part<host::Scene>().frame);
  ++u.buffers;
  u.floats += uint64_t(want);
}

void RenderingServer::multimesh_set_visible_instances(const RID& p_multimesh, int32_t p_visible) {
  host::require_main_thread("RenderingServer::multimesh_set_visible_instances");
  host::record("RenderingServer", "multimesh_set_visible_instances", uint64_t(id_of(p_multimesh)),
               {p_visible});
  host::RidEntry* e =
      table().find(p_multimesh, RidKind::multimesh, "multimesh_set_visible_instances", "multimesh");
  if (e == nullptr) return;
  // The accepted range is -1 through the instance count. With 50 instances, 50 is kept, while 51
  // and -2 are refused.
  if (p_visible < -1 || p_visible > e->multimesh.instances) {
    host::engine_error("multimesh_set_visible_instances",
                       "multimesh_set_visible_instances: " + std::to_string(p_visible) + " is outside -1.." +
                           std::to_string(e->multimesh.instances) + ".");
    return;
  }
  e->multimesh.visible_instances = p_visible;
}

// This query is not recorded. A dead RID reports an error and yields 0.
int32_t RenderingServer::multimesh_get_instance_count(const RID& p_multimesh) const {
  host::require_main_thread("RenderingServer::multimesh_get_instance_count");
  host::RidEntry* e =
      table().find(p_multimesh, RidKind::multimesh, "multimesh_get_instance_count", "multimesh");
  return e == nullptr ? 0 : int32_t(e->multimesh.instances);
}

void RenderingServer::multimesh_set_custom_aabb(const RID& p_multimesh, const AABB& p_aabb) {
  host::require_main_thread("RenderingServer::multimesh_set_custom_aabb");
  host::record("RenderingServer", "multimesh_set_custom_aabb", uint64_t(id_of(p_multimesh)), {p_aabb});
  // Any AABB is stored as given; a dead RID only reports an error.
  if (host::RidEntry* e =
          table().find(p_multimesh, RidKind::multimesh, "multimesh_set_custom_aabb", "multimesh"))
    e->multimesh.custom_aabb = p_aabb;
}

RID RenderingServer::instance_create2(const RID& p_base, const RID& p_scenario) {
  host::require_main_thread("RenderingServer::instance_create2");
  host::record("RenderingServer", "instance_create2", uint64_t(id_of(p_base)), {p_scenario});
  host::Rendering& t = table();
  // The base may be a mesh or a multimesh, so alive is called twice without reporting, and a
  // single error names both kinds.
  if (!t.alive(p_base, RidKind::mesh) && !t.alive(p_base, RidKind::multimesh)) {
    host::engine_error("instance_create2",
                       "instance_create2: parameter \"base\" is not a live mesh or multimesh (RID " +
                           std::to_string(id_of(p_base)) + ").");
    return RID();
  }
  // The new RID is made only after both checks pass, so a failed call uses up no id.
  if (t.find(p_scenario, RidKind::scenario, "instance_create2", "scenario") == nullptr) return RID();
  RID r = t.make(RidKind::instance);
  // The entry is fetched again by id to fill in the instance fields that make does not set.
  host::Instance& i = t.rids[uint64_t(id_of(r))].instance;
  i.base = p_base;
  i.scenario = p_scenario;
  return r;
}

void RenderingServer::instance_set_custom_aabb(const RID& p_instance, const AABB& p_aabb) {
  host::require_main_thread("RenderingServer::instance_set_custom_aabb");
  host::record("RenderingServer", "instance_set_custom_aabb", uint64_t(id_of(p_instance)), {p_aabb});
  if (host::RidEntry* e = table().find(p_instance, RidKind::instance, "instance_set_custom_aabb", "instance"))
    e->instance.custom_aabb = p_aabb;
}

void RenderingServer::instance_set_visible(const RID& p_instance, bool p_visible) {
  host::require_main_thread("RenderingServer::instance_set_visible");
  host::record("RenderingServer", "instance_set_visible", uint64_t(id_of(p_instance)), {p_visible});
  if (host::RidEntry* e = table().find(p_instance, RidKind::instance, "instance_set_visible", "instance"))
    e->instance.visible = p_visible;
}

void RenderingServer::instance_geometry_set_material_override(const RID& p_instance, const RID& p_material) {
  host::require_main_thread("RenderingServer::instance_geometry_set_material_override");
  host::record("RenderingServer", "instance_geometry_set_material_override", uint64_t(id_of(p_instance)),
               {p_material});
  const char* method = "instance_geometry_set_material_override";
  host::RidEntry* e = table().find(p_instance, RidKind::instance, method, "instance");
  if (e == nullptr) return;
  // An invalid material RID clears the override; a valid one must name a live material.
  if (p_material.is_valid() && table().find(p_material, RidKind::material, method, "material") == nullptr)
    return;
  e->instance.material_override = p_material;
}

void RenderingServer::instance_geometry_set_cast_shadows_setting(const RID& p_instance,
                                                                 ShadowCastingSetting p_setting) {
  host::require_main_thread("RenderingServer::instance_geometry_set_cast_shadows_setting");
  const char* method = "instance_geometry_set_cast_shadows_setting";
  host::record("RenderingServer", method, uint64_t(id_of(p_instance)), {int64_t(p_setting)});
  host::RidEntry* e = table().find(p_instance, RidKind::instance, method, "instance");
  if (e == nullptr) return;
  // Settings outside OFF..SHADOWS_ONLY are refused before the entry changes.
  if (p_setting < SHADOW_CASTING_SETTING_OFF || p_setting > SHADOW_CASTING_SETTING_SHADOWS_ONLY) {
    host::engine_error(method, std::string(method) + ": an unknown shadow casting setting.");
    return;
  }
  e->instance.cast_shadows = p_setting;
}

void RenderingServer::instance_geometry_set_shader_parameter(const RID& p_instance,
                                                             const StringName& p_parameter,
                                                             const Variant& p_value) {
  host::require_main_thread("RenderingServer::instance_geometry_set_shader_parameter");
  const char* method = "instance_geometry_set_shader_parameter";
  host::record("RenderingServer", method, uint64_t(id_of(p_instance)), {p_parameter, p_value});
  if (host::RidEntry* e = table().find(p_instance, RidKind::instance, method, "instance"))
    e->instance.shader_parameters[host::utf8(p_parameter)] = p_value;
}

void RenderingServer::free_rid(const RID& p_rid) {
  host::require_main_thread("RenderingServer::free_rid");
  host::record("RenderingServer", "free_rid", uint64_t(id_of(p_rid)));
  host::Rendering& t = table();
  auto it = t.rids.find(uint64_t(id_of(p_rid)));
  // Freeing an unknown or already freed RID is an error, not a silent no-op.
  if (it == t.rids.end()) {
    host::engine_error("free_rid", "free_rid: RID " + std::to_string(id_of(p_rid)) + " is not alive.");
    return;
  }
  // Resource-owned RIDs are erased by the owning resource's destructor instead.
  if (it->second.owner != 0) {
    host::engine_error("free_rid", "free_rid: RID " + std::to_string(id_of(p_rid)) +
                                       " belongs to a resource, which frees it.");
    return;
  }
  // Only this entry is erased; instances or multimeshes that name this RID keep holding it.
  t.rids.erase(it);
}

}  // namespace godot
