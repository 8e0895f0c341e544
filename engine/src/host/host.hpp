#pragma once
// The engine's state while a host runs: live objects by instance id, the
// class table, the deferred queue, the message sink and the emission log.
// One host at a time (engine::testing::Host creates and ends it). Never
// included outside engine/.
//
// Later parts of the engine (the scene tree, the servers, the recorder) keep
// their own state as a part of the host: `state().part<T>()` creates a T on
// first use and destroys it, in reverse order of creation, when the host
// ends, before the leftover objects are listed. Engine classes that scripts
// reach by name are registered by the setup functions that host.cpp lists
// (one line per engine area, run in order when a host starts; no area
// registers itself from a static object, which a static library would drop).

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace engine::host {

enum class Kind { print, error, warning };
enum class Origin { engine, library };

struct Message {
  Kind kind = Kind::print;
  std::string function;
  std::string text;
  Origin origin = Origin::library;
  bool suppressed = false;
};

struct PropertyRecord {
  godot::PropertyInfo info;
  godot::StringName setter;
  godot::StringName getter;
};

struct ClassRecord {
  godot::StringName name;
  godot::StringName parent;
  godot::Object* (*create)() = nullptr;
  bool instantiable = false;
  const void* library = nullptr;                            // the extension that registered it, if any
  bool engine_class = false;                                // registered while the engine set up
  std::vector<std::unique_ptr<godot::MethodBind>> methods;  // in registration order
  std::vector<PropertyRecord> properties;
  std::vector<godot::MethodInfo> signals;

  const godot::MethodBind* method(const godot::StringName& p_name) const;
  const PropertyRecord* property(const godot::StringName& p_name) const;
  const godot::MethodInfo* signal(const godot::StringName& p_name) const;
};

struct DeferredCall {
  uint64_t object_id = 0;
  godot::StringName method;
  std::vector<godot::Variant> args;
};

struct Emission {
  uint64_t object_id = 0;
  godot::StringName signal;
  std::vector<godot::Variant> args;
};

using Handler = std::function<void(const std::vector<godot::Variant>&)>;

// What a script attached to an object adds: its methods are consulted
// before the class's own, its properties after the class's, its signals
// beside the class's. The host keeps the record per object, so that no
// engine class carries a hook that an extension's class could override.
class Script {
 public:
  virtual ~Script() = default;
  virtual bool script_has_method(const godot::StringName& p_name) const = 0;
  virtual bool script_call(const godot::StringName& p_name, const godot::Variant** p_args, int64_t p_argcount,
                           godot::Variant& r_ret) = 0;
  virtual bool script_get(const godot::StringName& p_name, godot::Variant& r_value) const = 0;
  virtual bool script_set(const godot::StringName& p_name, const godot::Variant& p_value) = 0;
  virtual bool script_has_signal(const godot::StringName& p_name) const = 0;
};

class State {
 public:
  State();
  ~State();

  // Parts of later engine areas, each created on first use.
  template <class T>
  T& part() {
    auto it = part_index_.find(std::type_index(typeid(T)));
    if (it != part_index_.end()) return static_cast<Holder<T>*>(parts_[it->second].get())->value;
    auto owned = std::make_unique<Holder<T>>();
    T& ref = owned->value;
    part_index_.emplace(std::type_index(typeid(T)), parts_.size());
    parts_.push_back(std::move(owned));
    return ref;
  }
  void end_parts();  // destroys the parts, newest first

  std::thread::id main_thread;
  const uint64_t serial;  // tells an object which host it belongs to

  // Objects (guarded: ObjectDB is read from any thread).
  std::mutex objects_mutex;
  std::map<uint64_t, godot::Object*> objects;
  uint64_t next_id = 1;

  // Classes, by engine name; the order of registration kept for listings.
  std::unordered_map<std::string, std::unique_ptr<ClassRecord>> classes;
  std::vector<std::string> class_order;
  bool engine_setup = false;              // while the engine registers its own classes
  const void* loading_library = nullptr;  // inside an extension's initializer

  // Deferred calls (guarded: other threads may queue).
  std::mutex deferred_mutex;
  std::deque<DeferredCall> deferred;
  std::vector<DeferredCall> dropped;

  // Scripts attached to objects (main thread only).
  std::unordered_map<const godot::Object*, Script*> scripts;

  // Signals.
  std::vector<Emission> emissions;
  std::vector<std::tuple<uint64_t, godot::StringName, Handler>> handlers;

  // Messages (guarded: values print from any thread).
  std::mutex messages_mutex;
  std::vector<Message> messages;
  bool print_error_messages = true;

  const ClassRecord* find_class(const godot::StringName& p_name) const;
  ClassRecord* find_class(const godot::StringName& p_name);

 private:
  struct PartBase {
    virtual ~PartBase() = default;
  };
  template <class T>
  struct Holder : PartBase {
    T value;
  };
  std::vector<std::unique_ptr<PartBase>> parts_;
  std::unordered_map<std::type_index, size_t> part_index_;
};

// The running host's state, or null.
State* current();
// The running host's state; aborts with a message when none runs.
State& state();
void set_current(State* p_state);

// The engine's own classes (Object, RefCounted), registered when a host
// starts.
void setup_object_classes(State& p_state);
// Then the scene and server classes, and the scene tree (scene.hpp).
void setup_scene_classes(State& p_state);

// The one message sink: every print, error and warning ends here. Without a
// host the message goes to the standard error stream only.
void report(Kind p_kind, Origin p_origin, std::string_view p_function, std::string_view p_text);
inline void engine_error(std::string_view p_function, std::string_view p_text) {
  report(Kind::error, Origin::engine, p_function, p_text);
}

[[noreturn]] void fatal(std::string_view p_text);
// Aborts with "engine call off the main thread: <function>" elsewhere (does
// nothing while no host runs: then there are no engine objects to guard).
void require_main_thread(const char* p_function);

std::string utf8(const godot::String& p_text);
inline std::string utf8(const godot::StringName& p_name) { return utf8(godot::String(p_name)); }

// Attaches p_script to p_object (null detaches); the script of an object,
// or null. Without a host an object has none.
void attach_script(const godot::Object* p_object, Script* p_script);
Script* script_of(const godot::Object* p_object);

// The method p_name of the class chain of p_object (a script's own methods
// are not included).
const godot::MethodBind* find_method(const godot::Object* p_object, const godot::StringName& p_name);
// The text of a refused call, as the engine prints it for a script's call.
std::string call_error_text(const godot::StringName& p_class, const godot::StringName& p_method,
                            const GDExtensionCallError& p_error, const godot::Variant* const* p_args);

}  // namespace engine::host
