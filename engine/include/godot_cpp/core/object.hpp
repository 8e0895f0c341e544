// Engine API 4.4 stand-in: ObjectDB and the descriptions of properties,
// methods and signals used in registration.
#pragma once

#include <cstdint>
#include <vector>

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

class Object;

// Describes one property, argument or return value. class_name names the class of an OBJECT value,
// and bind_vararg_method copies both type and class_name into the bind.
struct PropertyInfo {
  Variant::Type type = Variant::NIL;
  StringName name;
  StringName class_name;
  uint32_t hint = PROPERTY_HINT_NONE;
  String hint_string;
  uint32_t usage = PROPERTY_USAGE_DEFAULT;

  PropertyInfo() = default;
  PropertyInfo(Variant::Type p_type, const StringName& p_name, PropertyHint p_hint = PROPERTY_HINT_NONE,
               const String& p_hint_string = "", uint32_t p_usage = PROPERTY_USAGE_DEFAULT,
               const StringName& p_class_name = "")
      : type(p_type),
        name(p_name),
        class_name(p_class_name),
        hint(p_hint),
        hint_string(p_hint_string),
        usage(p_usage) {}
};

// The argument PropertyInfos are stored in the order passed. For a vararg bind they supply the
// argument names and types.
struct MethodInfo {
  StringName name;
  PropertyInfo return_val;
  uint32_t flags = METHOD_FLAGS_DEFAULT;
  int id = 0;
  std::vector<PropertyInfo> arguments;
  std::vector<Variant> default_arguments;

  MethodInfo() = default;
  template <class... Args>
  MethodInfo(const StringName& p_name, const Args&... p_args) : name(p_name), arguments{p_args...} {}
  // Only the return type is set here, and the return value's name stays empty.
  template <class... Args>
  MethodInfo(Variant::Type p_ret, const StringName& p_name, const Args&... p_args)
      : name(p_name), arguments{p_args...} {
    return_val.type = p_ret;
  }
  template <class... Args>
  MethodInfo(const PropertyInfo& p_ret, const StringName& p_name, const Args&... p_args)
      : name(p_name), return_val(p_ret), arguments{p_args...} {}
};

class ObjectDB {
 public:
  // Null once the object is freed (ids are never reused).
  static Object* get_instance(uint64_t p_object_id);
};

}  // namespace godot
