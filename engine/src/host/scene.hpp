#pragma once
// The state of a host's scene and servers: the rendering server's handle
// table, the call log the recorder reads, and the scene tree with its frame
// counter and clock. These parts are made when a host starts, in that order,
// so that they end in the reverse one (the tree frees its world's handle
// while the table and the log still exist).

#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <godot_cpp/variant/aabb.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/rid.hpp>
#include <godot_cpp/variant/variant.hpp>
#include <godot_cpp/variant/vector2i.hpp>

#include "engine/src/host/host.hpp"

namespace godot {
class SceneTree;
}

namespace engine::host {

enum class RidKind { scenario, multimesh, instance, mesh, material, shader, texture };
const char* rid_kind_name(RidKind p_kind);

struct Multimesh {
  godot::RID mesh;
  int64_t instances = 0;
  int64_t transform_format = 1;
  bool colors = false;
  bool custom_data = false;
  godot::PackedFloat32Array buffer;
  int64_t visible_instances = -1;
  godot::AABB custom_aabb;

  int64_t stride() const {
    return (transform_format == 1 ? 12 : 8) + (colors ? 4 : 0) + (custom_data ? 4 : 0);
  }
};

struct Instance {
  godot::RID base;
  godot::RID scenario;
  bool visible = true;
  godot::RID material_override;
  int64_t cast_shadows = 1;
  godot::AABB custom_aabb;
  std::map<std::string, godot::Variant> shader_parameters;
};

struct RidEntry {
  RidKind kind = RidKind::scenario;
  uint64_t owner = 0;  // instance id of the resource that owns it, 0 for none
  Multimesh multimesh;
  Instance instance;
};

struct Rendering {
  uint64_t next = 1;  // handles are numbered from 1 per host
  std::map<uint64_t, RidEntry> rids;

  godot::RID make(RidKind p_kind, uint64_t p_owner = 0);
  bool alive(const godot::RID& p_rid, RidKind p_kind) const;
  // The entry, or null with an error print naming p_method.
  RidEntry* find(const godot::RID& p_rid, RidKind p_kind, const char* p_method, const char* p_param);
};

struct Call {
  uint64_t order = 0;
  uint64_t frame = 0;
  std::string class_name;
  std::string method;
  uint64_t target = 0;               // a RID's id or an object's instance id
  std::vector<godot::Variant> args;  // an object argument as its instance id
};

struct Upload {
  uint64_t buffers = 0;
  uint64_t floats = 0;
};

struct Recording {
  bool logging = true;
  uint64_t next_order = 0;
  std::vector<Call> calls;
  // By frame, in the order the frames ran (frames only count up). A list
  // rather than a map, so that a new frame's first upload costs no node.
  std::vector<std::pair<uint64_t, Upload>> uploads;

  Upload& uploads_of(uint64_t p_frame);
};

struct Scene {
  godot::SceneTree* tree = nullptr;
  uint64_t frame = 0;
  uint64_t usec = 0;
  godot::Vector2i window_size{1152, 648};
  std::vector<uint64_t> queued;  // nodes to free at the frame's end
  std::vector<uint64_t> order;   // the frame's processing order, kept for its room
  uint64_t generated_names = 0;
  std::string display_name = "headless";
  bool minimized = false;
  // The engine's own objects (the tree, its root and world, the
  // singletons), left out of the host's listings of live objects.
  std::set<uint64_t> own;

  ~Scene();
};

// Where "res://" and "user://" lead, the resources a test registered, the
// loader's cache and what each load gave.
struct Files {
  std::string res_root;
  std::string user_root;
  std::map<std::string, godot::Variant> registered;        // by normalised path
  std::map<std::string, uint64_t> cache;                   // path -> instance id
  std::vector<std::pair<std::string, std::string>> loads;  // path, outcome
};

// The file a "res://", "user://" or plain path names, normalised; empty
// when it climbs out of its root (with an error print naming p_function).
// r_key: the normalised engine path.
std::string map_path(const std::string& p_path, const char* p_function, std::string& r_key);

// The audio server's buses and the sound starts.
struct Bus {
  std::string name;
  std::string send;
  float volume_linear = 1.0f;
  std::vector<godot::Variant> effects;  // Ref<AudioEffect>s, in order
};

struct SoundStart {
  uint64_t player = 0;  // instance ids
  uint64_t stream = 0;
  std::string bus;
  float volume_linear = 1.0f;
  float pitch_scale = 1.0f;
  double from = 0;
  uint64_t frame = 0;
  int64_t end_frame = -1;  // -1 while playing
};

struct Audio {
  float mix_rate = 44100.0f;
  std::vector<Bus> buses{Bus{"Master", "", 1.0f, {}}};
  std::vector<SoundStart> starts;
  std::vector<uint64_t> players;  // playing players, by instance id
};

// The host's frame: players whose stream played out stop.
void advance_audio(State& p_state);

// Marks p_object as the engine's own.
template <class T>
T* own(T* p_object) {
  state().part<Scene>().own.insert(p_object->get_instance_id());
  return p_object;
}

// Whether calls are logged now; a caller that builds an argument list of
// its own builds it only then.
bool logging();
// Adds a call to the log (while logging is on). The arguments are copied
// only then: with the log off, recording costs no allocation.
void record(const char* p_class, const char* p_method, uint64_t p_target,
            std::initializer_list<godot::Variant> p_args = {});
void record(const char* p_class, const char* p_method, uint64_t p_target, std::vector<godot::Variant> p_args);

// Registers the scene and server classes and makes the tree.
void setup_scene_classes(State& p_state);
// Frees the tree (its nodes leave it and are freed).
void end_scene(State& p_state);

}  // namespace engine::host
