/*
 * Gives each Object an instance id and an entry in the current host's object table for its
 * lifetime, so ObjectDB can map an id back to a live pointer. Method calls, property access and
 * signal emission resolve against the object's script and against the host's class records, walked
 * through the object's class chain. Properties go to the bound setter or getter through
 * call_checked, and signals are logged as emissions before the handlers registered for the object
 * and signal run synchronously. RefCounted keeps an atomic count in which the first owner takes
 * over the creation reference. The file also registers Object, its vararg emit_signal and
 * RefCounted with ClassDB.
 */
#include <godot_cpp/classes/object.hpp>

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "engine/src/host/access.hpp"
#include "engine/src/host/host.hpp"
#include "engine/src/host/scene.hpp"

namespace godot {

namespace host = engine::host;

void Memory::require_main_thread(const char* p_function) { host::require_main_thread(p_function); }

Object::Object() {
  // Objects can only be created on the main thread, and the id and the host serial are read under
  // the same lock as the table insert.
  host::require_main_thread("memnew");
  host::State& s = host::state();
  std::lock_guard lock(s.objects_mutex);
  instance_id_ = s.next_id++;
  host_serial_ = s.serial;
  s.objects.emplace(instance_id_, this);
}

Object::~Object() {
  host::State* s = host::current();
  // The recorded serial ties the object to the host that created it, so an object that outlives
  // that host, or has no host at all, skips the main-thread check and the erase.
  if (s == nullptr || s->serial != host_serial_) return;  // outlived its host
  host::require_main_thread("memdelete");
  std::lock_guard lock(s->objects_mutex);
  s->objects.erase(instance_id_);
}

const std::vector<StringName>& Object::_class_chain(ClassChainKey) const {
  // Built once. The base chain holds only Object's own name, which is what get_class takes as the
  // front entry.
  static const std::vector<StringName> chain{get_class_static()};
  return chain;
}

String Object::get_class() const { return String(_class_chain({}).front()); }

// Compares against every name in the chain, so an object matches each class listed there and not
// just the first.
bool Object::is_class(const String& p_class) const {
  for (const StringName& c : _class_chain({}))
    if (p_class == String(c)) return true;
  return false;
}

bool Object::has_method(const StringName& p_method) const {
  host::require_main_thread("Object::has_method");
  const host::Script* script = host::script_of(this);
  // True if either the script or a native bind provides the method.
  return (script != nullptr && script->script_has_method(p_method)) ||
         host::find_method(this, p_method) != nullptr;
}

Variant Object::call_checked(const StringName& p_method, const Variant** p_args, int64_t p_argcount,
                             GDExtensionCallError& r_error) {
  host::require_main_thread("Object::call");
  // The error is reset first, so a call handled by the script reports OK.
  r_error = {GDEXTENSION_CALL_OK, 0, 0};
  Variant ret;
  host::Script* script = host::script_of(this);
  // A script that handles the method takes priority over any native bind with the same name.
  if (script != nullptr && script->script_call(p_method, p_args, p_argcount, ret)) return ret;
  const MethodBind* m = host::find_method(this, p_method);
  if (m == nullptr) {
    r_error.error = GDEXTENSION_CALL_ERROR_INVALID_METHOD;
    return Variant();
  }
  return m->call(this, p_args, p_argcount, r_error);
}

Variant Object::call_array(const StringName& p_method, const Variant* p_args, int64_t p_argcount) {
  // call_checked takes pointers, so this builds one pointer per element of p_args. They point into
  // the caller's array, which stays alive for the whole synchronous call.
  std::vector<const Variant*> ptrs(static_cast<size_t>(p_argcount));
  for (int64_t i = 0; i < p_argcount; ++i) ptrs[i] = &p_args[i];
  GDExtensionCallError error;
  // The call error is discarded, so the caller only sees the returned Variant.
  return call_checked(p_method, ptrs.data(), p_argcount, error);
}

// No main-thread check: the call is only queued under deferred_mutex. It is stored by instance id
// rather than by pointer.
void Object::call_deferred_array(const StringName& p_method, std::vector<Variant> p_args) {
  host::State& s = host::state();
  std::lock_guard lock(s.deferred_mutex);
  s.deferred.push_back(host::DeferredCall{instance_id_, p_method, std::move(p_args)});
}

Error Object::emit_signal_array(const StringName& p_signal, const Variant* p_args, int64_t p_argcount) {
  host::require_main_thread("Object::emit_signal");
  host::State& s = host::state();
  const host::Script* script = host::script_of(this);
  // A signal is known if the script declares it or if any class in the chain has it; the loop
  // stops at the first hit.
  bool known = script != nullptr && script->script_has_signal(p_signal);
  for (const StringName& cls : _class_chain({})) {
    if (known) break;
    const host::ClassRecord* c = s.find_class(cls);
    known = c != nullptr && c->signal(p_signal) != nullptr;
  }
  if (!known) {
    // An unknown signal raises an engine error only when the object has a script; without one, it
    // fails quietly with ERR_UNAVAILABLE.
    if (script != nullptr)
      host::engine_error("emit_signal", "Can't emit non-existing signal \"" + host::utf8(p_signal) + "\".");
    return ERR_UNAVAILABLE;
  }
  // The arguments are copied, so the stored emission and the handlers do not depend on the
  // caller's buffer.
  std::vector<Variant> args(p_args, p_args + p_argcount);
  s.emissions.push_back(host::Emission{instance_id_, p_signal, args});
  if (host::logging()) {
    std::vector<Variant> logged{Variant(p_signal)};
    logged.insert(logged.end(), args.begin(), args.end());
    host::record("Object", "emit_signal", instance_id_, std::move(logged));
  }
  // Matching handlers are copied out before any of them runs, so a handler that changes s.handlers
  // does not disturb this emission.
  std::vector<host::Handler> run;
  for (const auto& [id, signal, handler] : s.handlers)
    if (id == instance_id_ && signal == p_signal) run.push_back(handler);
  for (const host::Handler& h : run) h(args);
  return OK;
}

Variant Object::emit_signal_bind(const Variant** p_args, GDExtensionInt p_argcount,
                                 GDExtensionCallError& r_error) {
  // The first argument is the signal name; when it is missing, the error reports an expected count
  // of 1.
  if (p_argcount < 1) {
    r_error = {GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS, 0, 1};
    return Variant();
  }
  Variant::Type t = p_args[0]->get_type();
  // Both String and StringName are accepted as the name; anything else is reported as argument 0
  // not being a STRING_NAME.
  if (t != Variant::STRING_NAME && t != Variant::STRING) {
    r_error = {GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT, 0, Variant::STRING_NAME};
    return Variant();
  }
  std::vector<Variant> rest;
  for (GDExtensionInt i = 1; i < p_argcount; ++i) rest.push_back(*p_args[i]);
  // The Error from emit_signal_array is returned to the caller as an integer Variant.
  return int64_t(emit_signal_array(StringName(*p_args[0]), rest.data(), int64_t(rest.size())));
}

Variant Object::get(const StringName& p_property) const {
  host::require_main_thread("Object::get");
  const host::State& s = host::state();
  for (const StringName& cls : _class_chain({})) {
    const host::ClassRecord* c = s.find_class(cls);
    const host::PropertyRecord* p = c != nullptr ? c->property(p_property) : nullptr;
    if (p == nullptr) continue;
    // The first class in the chain that declares the property decides. A property with no getter
    // yields nil and does not fall back to the script.
    if (p->getter.is_empty()) return Variant();
    GDExtensionCallError error;
    // call_checked is non-const, hence the const_cast; the getter's call error is discarded.
    return const_cast<Object*>(this)->call_checked(p->getter, nullptr, 0, error);
  }
  Variant ret;
  // The script is only asked when no class declares the property; ret starts as nil.
  if (const host::Script* script = host::script_of(this)) script->script_get(p_property, ret);
  return ret;
}

void Object::set(const StringName& p_property, const Variant& p_value) {
  host::require_main_thread("Object::set");
  const host::State& s = host::state();
  for (const StringName& cls : _class_chain({})) {
    const host::ClassRecord* c = s.find_class(cls);
    const host::PropertyRecord* p = c != nullptr ? c->property(p_property) : nullptr;
    if (p == nullptr) continue;
    // A declared property with no setter ignores the write and never reaches the script.
    if (p->setter.is_empty()) return;
    const Variant* arg = &p_value;
    GDExtensionCallError error;
    call_checked(p->setter, &arg, 1, error);
    return;
  }
  if (host::Script* script = host::script_of(this)) script->script_set(p_property, p_value);
}

// Returns null both when no host is current and when the id is unknown. The lock lets any thread
// look objects up, because there is no main-thread check here.
Object* ObjectDB::get_instance(uint64_t p_object_id) {
  host::State* s = host::current();
  if (s == nullptr) return nullptr;
  std::lock_guard lock(s->objects_mutex);
  auto it = s->objects.find(p_object_id);
  return it == s->objects.end() ? nullptr : it->second;
}

bool RefCounted::init_ref() {
  // Fails once the count has reached zero, so an object that is being released can't be revived.
  if (!reference()) return false;
  // The first owner adopts the reference the object was created with.
  bool expected = false;
  // The exchange lets only one caller, even among racing callers, undo its own increment. If the
  // count is 1 after creation, the first init_ref goes 1→2→1 and the next goes to 2.
  if (adopted_.compare_exchange_strong(expected, true)) refcount_.fetch_sub(1);
  return true;
}

bool RefCounted::reference() {
  int32_t c = refcount_.load();
  // On failure, compare_exchange_weak reloads c, and the loop gives up as soon as it sees zero or
  // less.
  while (c > 0) {
    if (refcount_.compare_exchange_weak(c, c + 1)) return true;
  }
  return false;
}

// True only for the call that takes the count from 1 to 0.
bool RefCounted::unreference() { return refcount_.fetch_sub(1) == 1; }

}  // namespace godot

namespace engine::host {

void Access::register_object_classes() {
  using godot::ClassDB;
  // Object is a root class (empty parent) and instantiable, with a factory that uses memnew.
  ClassDB::register_native(
      "Object", "", []() -> godot::Object* { return memnew(godot::Object); }, true);
  // Bound as vararg, so MethodBind::call passes the raw arguments through, and emit_signal_bind
  // checks the name itself.
  ClassDB::bind_vararg_method<godot::Object>(
      godot::METHOD_FLAGS_DEFAULT, "emit_signal", &godot::Object::emit_signal_bind,
      godot::MethodInfo("emit_signal", godot::PropertyInfo(godot::Variant::STRING_NAME, "signal")));
  ClassDB::register_class<godot::RefCounted>();
}

void setup_object_classes(State&) { Access::register_object_classes(); }

}  // namespace engine::host
