/*
 * Keeps the host's registry of classes and of their methods, properties and signals, and checks
 * arguments when a bound method is called. Every registration runs on the main thread. A
 * duplicate, an unregistered parent or class, or an unbound accessor is rejected with an engine
 * error, and the registry is left unchanged. A class must be registered before methods are bound
 * to it, and its setter and getter must be bound before the property is added. MethodBind::call
 * checks the argument count, types and classes, fills missing trailing arguments from the
 * defaults, and passes a full array to invoke.
 */
#include <godot_cpp/core/class_db.hpp>

#include "engine/src/host/host.hpp"

namespace godot {

namespace host = engine::host;

namespace {

// An object argument of a named class takes null or an object of that class
// (or one deriving from it), as the bindings check in a debug build.
bool of_class(const Variant& p_arg, const StringName& p_class) {
  // Non-object arguments, and parameters with no class name, pass this check; their types are
  // checked in MethodBind::call.
  if (p_class.is_empty() || p_arg.get_type() != Variant::OBJECT) return true;
  const Object* object = p_arg;
  // A null object is accepted for any class.
  return object == nullptr || object->is_class(p_class);
}

}  // namespace

Variant MethodBind::call(Object* p_instance, const Variant** p_args, int64_t p_argcount,
                         GDExtensionCallError& r_error) const {
  r_error = {GDEXTENSION_CALL_OK, 0, 0};
  // Only static methods may be called with a null instance.
  if (p_instance == nullptr && !is_static()) {
    r_error.error = GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL;
    return Variant();
  }
  // Vararg methods get the raw arguments with no count, type or class check.
  if (is_vararg()) return invoke(p_instance, p_args, p_argcount, r_error);

  const int64_t count = static_cast<int64_t>(argument_types.size());
  // Defaults cover the trailing arguments: with 3 arguments and 1 default, required is 2.
  const int64_t required = count - static_cast<int64_t>(default_arguments.size());
  if (p_argcount > count) {
    r_error = {GDEXTENSION_CALL_ERROR_TOO_MANY_ARGUMENTS, 0, static_cast<int32_t>(count)};
    return Variant();
  }
  if (p_argcount < required) {
    r_error = {GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS, 0, static_cast<int32_t>(required)};
    return Variant();
  }
  std::vector<const Variant*> full(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    if (i < p_argcount) {
      Variant::Type want = argument_types[i];
      // NIL as the wanted type accepts any Variant. The error names the failing argument's index
      // and the wanted type.
      if ((want != Variant::NIL && !Variant::can_convert_strict(p_args[i]->get_type(), want)) ||
          !of_class(*p_args[i], argument_classes[i])) {
        r_error = {GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT, static_cast<int32_t>(i),
                   static_cast<int32_t>(want)};
        return Variant();
      }
      full[i] = p_args[i];
    } else {
      // Missing arguments are taken from the defaults: with count 3, required 2 and 2 passed,
      // full[2] is default_arguments[0].
      full[i] = &default_arguments[static_cast<size_t>(i - required)];
    }
  }
  // invoke always receives exactly count arguments.
  return invoke(p_instance, full.data(), count, r_error);
}

bool ClassDB::register_native(const StringName& p_class, const StringName& p_parent, CreateFunc p_create,
                              bool p_instantiable) {
  host::require_main_thread("ClassDB::register_class");
  host::State& s = host::state();
  std::string name = host::utf8(p_class);
  // A second registration of the same name is refused, and the first record stays.
  if (s.find_class(p_class) != nullptr) {
    host::engine_error("ClassDB::register_class", "Class '" + name + "' is already registered.");
    return false;
  }
  // Parents must be registered first; an empty parent makes a root class.
  if (!p_parent.is_empty() && s.find_class(p_parent) == nullptr) {
    host::engine_error(
        "ClassDB::register_class",
        "Class '" + name + "' inherits from the unregistered class '" + host::utf8(p_parent) + "'.");
    return false;
  }
  auto rec = std::make_unique<host::ClassRecord>();
  rec->name = p_class;
  rec->parent = p_parent;
  rec->create = p_create;
  // A class with no factory is never instantiable, whatever the caller asked for.
  rec->instantiable = p_instantiable && p_create != nullptr;
  rec->library = s.loading_library;
  // add_method uses engine_class to refuse binds on engine classes once engine setup is over.
  rec->engine_class = s.engine_setup;
  s.classes.emplace(name, std::move(rec));
  // class_order keeps the order of registration alongside the name-keyed classes table.
  s.class_order.push_back(name);
  return true;
}

MethodBind* ClassDB::add_method(const StringName& p_class, const MethodDefinition& p_method,
                                std::unique_ptr<MethodBind> p_bind, std::vector<Variant> p_defaults) {
  host::require_main_thread("ClassDB::bind_method");
  host::State& s = host::state();
  std::string where = host::utf8(p_class) + "::" + host::utf8(p_method.name);
  host::ClassRecord* rec = s.find_class(p_class);
  // Only the extension's own classes take binds (the engine's classes are
  // bound by the engine itself while it sets up).
  if (rec == nullptr || (rec->engine_class && !s.engine_setup)) {
    host::engine_error("ClassDB::bind_method", "Class '" + host::utf8(p_class) + "' doesn't exist.");
    return nullptr;
  }
  // A second bind of the same name is refused, and the first one stays.
  if (rec->method(p_method.name) != nullptr) {
    host::engine_error("ClassDB::bind_method",
                       "Method '" + where + "' is already bound; the first one is kept.");
    return nullptr;
  }
  size_t count = p_bind->argument_types.size();
  // The definition may name fewer arguments than the method takes, but not more; the rest get
  // placeholder names.
  if (p_method.args.size() > count) {
    host::engine_error("ClassDB::bind_method",
                       "Method '" + where + "': the definition names more arguments than the method has.");
    return nullptr;
  }
  // More defaults than arguments would make required negative in MethodBind::call.
  if (p_defaults.size() > count) {
    host::engine_error("ClassDB::bind_method",
                       "Method '" + where + "': more default arguments than the method has.");
    return nullptr;
  }
  p_bind->name = p_method.name;
  p_bind->instance_class = p_class;
  p_bind->argument_names.assign(p_method.args.begin(), p_method.args.end());
  // E.g. a 3-argument method whose definition names only "a" gets the names a, _unnamed_arg1 and
  // _unnamed_arg2.
  while (p_bind->argument_names.size() < count)
    p_bind->argument_names.push_back(
        StringName(String("_unnamed_arg") + String::num_int64(int64_t(p_bind->argument_names.size()))));
  p_bind->default_arguments = std::move(p_defaults);
  rec->methods.push_back(std::move(p_bind));
  // The class record keeps ownership of the bind; the returned pointer stays valid while the
  // record holds it.
  return rec->methods.back().get();
}

void ClassDB::add_property(const StringName& p_class, const PropertyInfo& p_pinfo, const StringName& p_setter,
                           const StringName& p_getter, int) {
  host::require_main_thread("ClassDB::add_property");
  host::ClassRecord* rec = host::state().find_class(p_class);
  std::string where = host::utf8(p_class) + "::" + host::utf8(p_pinfo.name);
  if (rec == nullptr) {
    host::engine_error("ClassDB::add_property",
                       "Property '" + where + "' added to a class that is not registered.");
    return;
  }
  if (rec->property(p_pinfo.name) != nullptr) {
    host::engine_error("ClassDB::add_property", "Property '" + where + "' already exists.");
    return;
  }
  // An empty name means no accessor, which get treats as returning nil and set treats as ignoring
  // the write. A named accessor must already be bound to this class.
  for (const StringName& m : {p_setter, p_getter}) {
    if (!m.is_empty() && rec->method(m) == nullptr) {
      host::engine_error("ClassDB::add_property",
                         "Property '" + where + "': no method '" + host::utf8(m) + "' is bound.");
      return;
    }
  }
  rec->properties.push_back(host::PropertyRecord{p_pinfo, p_setter, p_getter});
}

void ClassDB::add_signal(const StringName& p_class, const MethodInfo& p_signal) {
  host::require_main_thread("ClassDB::add_signal");
  host::ClassRecord* rec = host::state().find_class(p_class);
  std::string where = host::utf8(p_class) + "::" + host::utf8(p_signal.name);
  if (rec == nullptr) {
    host::engine_error("ClassDB::add_signal",
                       "Signal '" + where + "' added to a class that is not registered.");
    return;
  }
  if (rec->signal(p_signal.name) != nullptr) {
    host::engine_error("ClassDB::add_signal", "Signal '" + where + "' already exists.");
    return;
  }
  // Signals are kept in the order they were added; a duplicate name never gets this far.
  rec->signals.push_back(p_signal);
}

}  // namespace godot
