#pragma once
// The engine seen from tests, benchmarks and fuzz targets: a host to run
// the engine in, the script side of calls, the registration tables, the
// message sink, signals and deferred calls, scripted objects and Variants
// built from fuzz input. Never included by library code.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gdextension_interface.h>
#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/audio_stream.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "engine/src/host/host.hpp"
#include "engine/src/host/scene.hpp"

namespace engine::testing {

using host::Emission;
using host::Kind;
using host::Message;
using host::Origin;

using host::Call;
using host::RidKind;

// What the frames drew: the call log and the rendering server's state.
class Recorder {
 public:
  // The logged calls, all or of one class and method ("" matches any).
  std::vector<Call> calls(const std::string& p_class = "", const std::string& p_method = "") const;
  size_t count(const std::string& p_class, const std::string& p_method) const;
  // A mark, and the calls logged after it.
  uint64_t mark() const;
  std::vector<Call> since(uint64_t p_mark, const std::string& p_class = "",
                          const std::string& p_method = "") const;
  void clear();
  // Logging off (benchmarks): the state still moves, the log does not.
  void set_logging(bool p_on);

  std::vector<godot::RID> live(RidKind p_kind) const;
  const host::Multimesh* multimesh(const godot::RID& p_rid) const;
  const host::Instance* instance(const godot::RID& p_rid) const;
  // Live instances and multimeshes that point at a freed handle.
  std::vector<godot::RID> dangling() const;
  // The instance id of the resource that owns a live handle (a material's,
  // a mesh's, a texture's); 0 for a server's own handle or a freed one.
  uint64_t owner(const godot::RID& p_rid) const;
  // Buffer uploads in a frame.
  host::Upload uploads(uint64_t p_frame) const;
  // What the setters of a Light3D, Environment, Sky, ProceduralSkyMaterial,
  // WorldEnvironment or PlaneMesh stored (empty for another object).
  godot::Dictionary values(const godot::Object* p_object) const;
  // The audio server's buses with their effects and values, and every
  // sound start (with the frame it ended at, -1 while playing).
  std::vector<host::Bus> buses() const;
  std::vector<host::SoundStart> starts() const;
  // Each load and its outcome (registered, loaded, cached, missing, refused).
  std::vector<std::pair<std::string, std::string>> loads() const;
  // The scene tree as text, one node a line (name, class, visibility).
  std::string tree_text() const;
};

struct CallResult {
  godot::Variant value;
  GDExtensionCallError error{GDEXTENSION_CALL_OK, 0, 0};

  bool ok() const { return error.error == GDEXTENSION_CALL_OK; }
};

// The engine for one test: one at a time, on the thread that creates it
// (the main thread). It starts with no objects, an empty queue and sink and
// the engine's own classes, and ends by listing the objects still alive.
class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // A script's call: a refused call prints the engine's call error (marked
  // as the engine's message) and runs nothing.
  CallResult call(godot::Object* p_object, const godot::StringName& p_method,
                  const std::vector<godot::Variant>& p_args = {});
  // A script's call of a static method on the class (`Class.method(...)`).
  CallResult call_static(const godot::StringName& p_class, const godot::StringName& p_method,
                         const std::vector<godot::Variant>& p_args = {});
  // A script's `Class.new()`: the object in a Variant (which holds a
  // reference to a RefCounted one; a plain Object must be freed).
  CallResult instantiate(const godot::StringName& p_class);

  // Runs the deferred calls in order, including those queued meanwhile.
  void flush_deferred();
  std::vector<host::DeferredCall> dropped() const;

  std::vector<Message> messages() const;
  size_t count(Origin p_origin, Kind p_kind = Kind::error) const;
  void clear_messages();
  std::vector<Emission> emissions() const;

  // The classes of the objects alive now, in order of creation.
  std::vector<std::string> alive() const;

  // Calls the entry as the engine loads an extension, then its initializer
  // at the core, servers and scene levels. False when the entry fails.
  bool load_extension(GDExtensionInitializationFunction p_entry);
  // Its terminator at the scene, servers and core levels; its classes go.
  void unload_extension();
  // The levels the loaded extension was initialized at, in order.
  const std::vector<GDExtensionInitializationLevel>& initialized_levels() const { return levels_; }

  host::State& state() { return *state_; }

  // One engine frame: the clock moves by p_delta; _process runs in tree
  // order; the deferred calls run; the queued nodes are freed; the frame
  // counter steps.
  void frame(double p_delta);
  uint64_t frame_count() const;
  void advance_usec(uint64_t p_usec);
  // The root window's size (1152 by 648 unless set).
  void set_window_size(const godot::Vector2i& p_size);
  godot::SceneTree* tree() const;
  Recorder& recorder() { return recorder_; }
  // What DisplayServer reports: its name and whether the window is minimized.
  void set_display(const std::string& p_name, bool p_minimized);
  // The audio server's mix rate (44100 unless set).
  void set_mix_rate(float p_rate);
  // The directories "res://" and "user://" stand for.
  void set_res_root(const std::string& p_dir);
  void set_user_root(const std::string& p_dir);
  // A resource that ResourceLoader::load gives for p_path before any file.
  void add_resource(const std::string& p_path, const godot::Ref<godot::Resource>& p_resource);

 private:
  std::unique_ptr<host::State> state_;
  Recorder recorder_;
  GDExtensionInitialization extension_{};
  bool extension_loaded_ = false;
  std::vector<GDExtensionInitializationLevel> levels_;
};

// The content of an Ogg or MP3 stream: stereo frames at a rate.
void audio_content(const godot::Ref<godot::AudioStream>& p_stream, std::vector<godot::Vector2> p_frames,
                   double p_rate);
// A stream's content as it plays: the frames (a WAV's decoded from its data)
// and their rate.
const std::vector<godot::Vector2>& audio_frames(const godot::AudioStream& p_stream);
double audio_rate(const godot::AudioStream& p_stream);

// What the engine keeps of its own objects beyond their interface: a
// viewport's world, the flags a mesh surface was made with, whether a
// stream loops and why it plays silence (empty when it does not).
godot::World3D* world(const godot::Viewport& p_viewport);
int64_t surface_flags(const godot::ArrayMesh& p_mesh, int32_t p_surface);
bool loops(const godot::AudioStream& p_stream);
std::string silence_reason(const godot::AudioStream& p_stream);

// A scene whose every instantiate builds a fresh tree through p_factory.
godot::Ref<godot::PackedScene> packed_scene(std::function<godot::Node*()> p_factory);

// The classes of the objects that the last host left alive at its end.
const std::vector<std::string>& last_host_leftovers();
// The rendering handles it left alive ("multimesh 3": kind and id).
const std::vector<std::string>& last_host_live_rids();

// Runs p_handler at each emission of p_signal by p_object.
void connect(godot::Object* p_object, const godot::StringName& p_signal, host::Handler p_handler);

struct ArgumentView {
  std::string name;
  godot::Variant::Type type = godot::Variant::NIL;
  std::string class_name;  // of an Object argument

  bool operator==(const ArgumentView&) const = default;
};

struct MethodView {
  std::string name;
  std::vector<ArgumentView> arguments;
  std::vector<godot::Variant> default_arguments;  // of the last arguments
  godot::Variant::Type return_type = godot::Variant::NIL;
  bool has_return = false;
  uint32_t flags = 0;
};

struct PropertyView {
  std::string name;
  godot::Variant::Type type = godot::Variant::NIL;
  std::string setter;
  std::string getter;

  bool operator==(const PropertyView&) const = default;
};

struct SignalView {
  std::string name;
  std::vector<ArgumentView> arguments;

  bool operator==(const SignalView&) const = default;
};

struct ClassInfo {
  std::string name;
  std::string parent;
  bool instantiable = false;
  std::vector<MethodView> methods;  // in registration order
  std::vector<PropertyView> properties;
  std::vector<SignalView> signals;
};

// The registration table of a class, if registered.
std::optional<ClassInfo> class_info(const std::string& p_class);

// An object whose methods, properties and signals the test supplies, as a
// script attached to an Object or a RefCounted would have them. It is its
// own script: attached while it lives.
template <class Base>
class BasicScriptObject : public Base, public host::Script {
 public:
  using Method = std::function<godot::Variant(const std::vector<godot::Variant>&)>;

  std::map<std::string, Method> methods;
  std::map<std::string, godot::Variant> properties;
  std::set<std::string> signals;

  BasicScriptObject() { host::attach_script(this, this); }
  ~BasicScriptObject() override { host::attach_script(this, nullptr); }

  bool script_has_method(const godot::StringName& p_name) const override {
    return methods.count(host::utf8(p_name)) != 0;
  }
  bool script_call(const godot::StringName& p_name, const godot::Variant** p_args, int64_t p_argcount,
                   godot::Variant& r_ret) override {
    auto it = methods.find(host::utf8(p_name));
    if (it == methods.end()) return false;
    std::vector<godot::Variant> args;
    for (int64_t i = 0; i < p_argcount; ++i) args.push_back(*p_args[i]);
    r_ret = it->second(args);
    return true;
  }
  bool script_get(const godot::StringName& p_name, godot::Variant& r_value) const override {
    auto it = properties.find(host::utf8(p_name));
    if (it == properties.end()) return false;
    r_value = it->second;
    return true;
  }
  bool script_set(const godot::StringName& p_name, const godot::Variant& p_value) override {
    auto it = properties.find(host::utf8(p_name));
    if (it == properties.end()) return false;
    it->second = p_value;
    return true;
  }
  bool script_has_signal(const godot::StringName& p_name) const override {
    return signals.count(host::utf8(p_name)) != 0;
  }
};
using ScriptObject = BasicScriptObject<godot::Object>;
using ScriptNode = BasicScriptObject<godot::Node>;
using ScriptNode3D = BasicScriptObject<godot::Node3D>;
using ScriptRefCounted = BasicScriptObject<godot::RefCounted>;

// Reads fuzz input as a sequence of values.
class ByteReader {
 public:
  ByteReader(const uint8_t* p_data, size_t p_size) : data_(p_data), size_(p_size) {}
  bool empty() const { return pos_ >= size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint64_t u64();
  std::string bytes(size_t p_count);

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Any Variant: every held type, nested and self-containing containers,
// invalid UTF-8, NaN and infinite floats, extreme ints. Objects are null
// unless a host runs (then a fresh RefCounted, owned by the Variant).
godot::Variant variant_from_bytes(ByteReader& p_reader);
godot::Variant variant_from_bytes(const uint8_t* p_data, size_t p_size);
// Empties every container reachable from p_value, so that self-containing
// ones do not outlive their use.
void break_cycles(const godot::Variant& p_value);

// What the bindings keep from library code, for tests: whether two handles
// share one list, a String's code points, and a handle with a given number
// (as a server would make it).
bool same(const godot::Array& a, const godot::Array& b);
bool same(const godot::Dictionary& a, const godot::Dictionary& b);
std::u32string chars(const godot::String& p_text);
godot::RID rid(uint64_t p_id);

}  // namespace engine::testing

namespace godot {
// Readable values in test failures.
void PrintTo(const Variant& p_value, std::ostream* p_out);
void PrintTo(const String& p_value, std::ostream* p_out);
}  // namespace godot
