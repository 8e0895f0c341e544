// Engine API 4.4 stand-in: Object, the base of every engine class.
//
// Every method here belongs to the engine's main thread (the thread that
// started the engine); called from another thread it prints "engine call off
// the main thread: " with its name and aborts. call_deferred is the
// exception, as in the engine: it is how other threads reach the main one.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

#include <gdextension_interface.h>
#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/wrapped.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

class Object : public Wrapped {
  friend class ClassDB;
  friend struct ::engine::host::Access;

 public:
  static const StringName& get_class_static() {
    static const StringName name("Object");
    return name;
  }

  Object();
  ~Object() override;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  String get_class() const;
  bool is_class(const String& p_class) const;
  uint64_t get_instance_id() const { return instance_id_; }
  bool has_method(const StringName& p_method) const;

  template <class... Args>
  Variant call(const StringName& p_method, const Args&... p_args) {
    const std::array<Variant, sizeof...(Args)> args{Variant(p_args)...};
    return call_array(p_method, args.data(), static_cast<int64_t>(args.size()));
  }
  // Queues the call; the engine runs the queue at the end of the frame.
  template <class... Args>
  Variant call_deferred(const StringName& p_method, const Args&... p_args) {
    call_deferred_array(p_method, {Variant(p_args)...});
    return Variant();
  }
  // ERR_UNAVAILABLE for a signal the class does not declare; the engine
  // prints "Can't emit non-existing signal" only for an object with a script
  // (which does not declare it either).
  template <class... Args>
  Error emit_signal(const StringName& p_signal, const Args&... p_args) {
    const std::array<Variant, sizeof...(Args)> args{Variant(p_args)...};
    return emit_signal_array(p_signal, args.data(), static_cast<int64_t>(args.size()));
  }
  Variant get(const StringName& p_property) const;
  void set(const StringName& p_property, const Variant& p_value);

  template <class T>
  static T* cast_to(Object* p_object) {
    return dynamic_cast<T*>(p_object);
  }
  template <class T>
  static const T* cast_to(const Object* p_object) {
    return dynamic_cast<const T*>(p_object);
  }

 protected:
  static void _bind_methods() {}

 private:
  // The engine names of this class and its ancestors, most derived first
  // (each class's GDCLASS gives its own).
  virtual const std::vector<StringName>& _class_chain(ClassChainKey) const;

  // The call by name behind call() and Variant::callp: a script's own
  // methods first, then the class chain's bound ones. r_error says why a
  // call did not run; nothing is printed.
  Variant call_checked(const StringName& p_method, const Variant** p_args, int64_t p_argcount,
                       GDExtensionCallError& r_error);
  Variant call_array(const StringName& p_method, const Variant* p_args, int64_t p_argcount);
  void call_deferred_array(const StringName& p_method, std::vector<Variant> p_args);
  Error emit_signal_array(const StringName& p_signal, const Variant* p_args, int64_t p_argcount);
  // The engine's own "emit_signal" as scripts call it by name.
  Variant emit_signal_bind(const Variant** p_args, GDExtensionInt p_argcount, GDExtensionCallError& r_error);

  uint64_t instance_id_ = 0;
  uint64_t host_serial_ = 0;
};

}  // namespace godot
