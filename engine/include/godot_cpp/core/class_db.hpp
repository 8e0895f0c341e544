// Engine API 4.4 stand-in: ClassDB, the engine's table of classes, and the
// binders that make C++ methods callable by name.
//
// A typed bind checks a call as the engine does before anything runs: the
// argument count (default arguments fill the missing last ones) and each
// argument's type (Variant::can_convert_strict to the declared type). A
// refused call reports a GDExtensionCallError and runs nothing. A vararg bind
// receives the raw arguments.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gdextension_interface.h>
#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/typed_array.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

// Carries the method's registered name and its argument names, in declaration order. D_METHOD
// builds one, and the binders pass it on to ClassDB::add_method.
struct MethodDefinition {
  StringName name;
  std::list<StringName> args;

  MethodDefinition() {}
  MethodDefinition(StringName p_name) : name(p_name) {}
};

// Each extra argument becomes a StringName and is pushed in order by the fold expression. For
// example, D_METHOD("set_speed", "value", "scale") gives the name "set_speed" and the args
// {"value", "scale"}.
template <class... Args>
MethodDefinition D_METHOD(StringName p_name, const Args&... p_args) {
  MethodDefinition md(p_name);
  (md.args.push_back(StringName(p_args)), ...);
  return md;
}

// Only parenthesises the value. The binders wrap each default in a Variant themselves, in the
// order given.
#define DEFVAL(m_defval) (m_defval)

// A bound method's description plus the invoker that runs it. ClassDB's binders fill it in, and
// MethodBind::call uses the recorded types, classes and defaults to check a call before invoke
// runs.
class MethodBind {
 public:
  // These read the flag bits. The function-pointer bind sets STATIC, the const-member bind sets
  // CONST, and bind_vararg_method sets VARARG.
  bool is_static() const { return (flags & METHOD_FLAG_STATIC) != 0; }
  bool is_vararg() const { return (flags & METHOD_FLAG_VARARG) != 0; }
  // The checked call (p_instance may be null for a static method).
  Variant call(Object* p_instance, const Variant** p_args, int64_t p_argcount,
               GDExtensionCallError& r_error) const;

 private:
  // The class database fills a bind in and the host reads it: no one else
  // sees or changes what a bound method is.
  friend class ClassDB;
  friend struct ::engine::host::Access;

  // Receives exactly the declared arguments (defaults filled in), already
  // checked, or the raw ones for a vararg bind.
  using Invoker = std::function<Variant(Object*, const Variant**, int64_t, GDExtensionCallError&)>;

  // Records the argument types, argument classes and return type from the C++ signature. Every
  // typed bind calls it first.
  template <class R, class... A>
  void describe();
  // Binds a non-const member function. The object passed to invoke is cast to T with no check, so
  // it must really be a T.
  template <class T, class R, class... A>
  void bind(R (T::*p_function)(A...));
  // Binds a const member function, calling it through a const T* and adding METHOD_FLAG_CONST.
  template <class T, class R, class... A>
  void bind(R (T::*p_function)(A...) const);
  // Binds a free or static function. It adds METHOD_FLAG_STATIC, and invoke ignores the instance
  // pointer.
  template <class R, class... A>
  void bind(R (*p_function)(A...));

  StringName name;
  StringName instance_class;
  // Argument names, types and classes each hold one entry per argument, in signature order.
  std::vector<StringName> argument_names;
  std::vector<Variant::Type> argument_types;
  // Filled by class_of for a typed bind, so it is an empty StringName for an argument that is not
  // an object.
  std::vector<StringName> argument_classes;  // the class of an Object argument
  std::vector<Variant> default_arguments;    // for the last arguments
  // Stays NIL when the function returns void.
  Variant::Type return_type = Variant::NIL;
  // For a typed bind this is false only for void. For a vararg bind it comes from
  // p_return_nil_is_variant.
  bool has_return = false;
  uint32_t flags = METHOD_FLAGS_DEFAULT;
  // Set by exactly one binder. The typed invokers ignore the count and the error argument, because
  // the checks happen before them.
  Invoker invoke;
};

// The stand-in's own machinery behind the typed binders (no part of the
// bindings' interface).
namespace binder_detail {

// Detects Ref<T> and exposes the pointed-to class for class_of and from_variant.
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
  using Pointee = T;
};

// Maps a decayed C++ type to its Variant type at compile time. Variant maps to NIL. bool is tested
// before the integral types because bool is itself integral, and enums map to INT. Any pointer or
// Ref maps to OBJECT, and any type derived from Array (typed arrays included) maps to ARRAY. Any
// other type fails to compile through the dependent static_assert. For example, const String&
// decays to String, which gives STRING.
template <class T>
constexpr Variant::Type type_of() {
  if constexpr (std::is_same_v<T, Variant>)
    return Variant::NIL;
  else if constexpr (std::is_same_v<T, bool>)
    return Variant::BOOL;
  else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
    return Variant::INT;
  else if constexpr (std::is_floating_point_v<T>)
    return Variant::FLOAT;
  else if constexpr (std::is_same_v<T, String>)
    return Variant::STRING;
  else if constexpr (std::is_same_v<T, StringName>)
    return Variant::STRING_NAME;
  else if constexpr (std::is_same_v<T, Vector2>)
    return Variant::VECTOR2;
  else if constexpr (std::is_same_v<T, Vector2i>)
    return Variant::VECTOR2I;
  else if constexpr (std::is_same_v<T, Vector3>)
    return Variant::VECTOR3;
  else if constexpr (std::is_same_v<T, Vector3i>)
    return Variant::VECTOR3I;
  else if constexpr (std::is_same_v<T, Rect2>)
    return Variant::RECT2;
  else if constexpr (std::is_same_v<T, AABB>)
    return Variant::AABB;
  else if constexpr (std::is_same_v<T, Color>)
    return Variant::COLOR;
  else if constexpr (std::is_same_v<T, Transform3D>)
    return Variant::TRANSFORM3D;
  else if constexpr (std::is_same_v<T, Basis>)
    return Variant::BASIS;
  else if constexpr (std::is_same_v<T, Projection>)
    return Variant::PROJECTION;
  else if constexpr (std::is_same_v<T, RID>)
    return Variant::RID;
  else if constexpr (std::is_pointer_v<T> || IsRef<T>::value)
    return Variant::OBJECT;
  else if constexpr (std::is_same_v<T, Dictionary>)
    return Variant::DICTIONARY;
  else if constexpr (std::is_base_of_v<Array, T>)
    return Variant::ARRAY;
  else if constexpr (std::is_same_v<T, PackedByteArray>)
    return Variant::PACKED_BYTE_ARRAY;
  else if constexpr (std::is_same_v<T, PackedInt32Array>)
    return Variant::PACKED_INT32_ARRAY;
  else if constexpr (std::is_same_v<T, PackedInt64Array>)
    return Variant::PACKED_INT64_ARRAY;
  else if constexpr (std::is_same_v<T, PackedFloat32Array>)
    return Variant::PACKED_FLOAT32_ARRAY;
  else if constexpr (std::is_same_v<T, PackedFloat64Array>)
    return Variant::PACKED_FLOAT64_ARRAY;
  else if constexpr (std::is_same_v<T, PackedStringArray>)
    return Variant::PACKED_STRING_ARRAY;
  else if constexpr (std::is_same_v<T, PackedVector2Array>)
    return Variant::PACKED_VECTOR2_ARRAY;
  else if constexpr (std::is_same_v<T, PackedVector3Array>)
    return Variant::PACKED_VECTOR3_ARRAY;
  else if constexpr (std::is_same_v<T, PackedColorArray>)
    return Variant::PACKED_COLOR_ARRAY;
  else
    static_assert(sizeof(T) == 0, "a type the engine cannot pass to or from a bound method");
}

// Gives the class name of an object argument: Node* gives Node's name, const Node* gives the same
// after remove_cv, and Ref<Resource> gives Resource's name. Every other type gives an empty
// StringName.
template <class T>
StringName class_of() {
  if constexpr (std::is_pointer_v<T>)
    return std::remove_cv_t<std::remove_pointer_t<T>>::get_class_static();
  else if constexpr (IsRef<T>::value)
    return IsRef<T>::Pointee::get_class_static();
  else
    return StringName();
}

// Converts one checked argument to the parameter type. A pointer goes through Object::cast_to, and
// bool goes through booleanize. An integer or enum goes through int64_t and is then narrowed, so
// an int32_t parameter is cut from 64 bits. A float goes through double. A typed array is built
// from the plain Array.
template <class T>
T from_variant(const Variant& v) {
  if constexpr (std::is_same_v<T, Variant>)
    return v;
  else if constexpr (std::is_pointer_v<T>)
    return Object::cast_to<std::remove_pointer_t<T>>(static_cast<Object*>(v));
  else if constexpr (IsRef<T>::value)
    return T(v);
  else if constexpr (std::is_same_v<T, bool>)
    return v.booleanize();
  else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
    return static_cast<T>(static_cast<int64_t>(v));
  else if constexpr (std::is_floating_point_v<T>)
    return static_cast<T>(static_cast<double>(v));
  else if constexpr (std::is_base_of_v<Array, T> && !std::is_same_v<T, Array>)
    return T(static_cast<Array>(v));
  else
    return static_cast<T>(v);
}

// Converts a return value back into a Variant. bool is tested first so that it stays BOOL rather
// than INT. Integers and enums widen to int64_t, so an enum value 3 comes back as INT 3. A pointer
// is passed as const Object*.
template <class T>
Variant to_variant(T&& r) {
  using D = std::decay_t<T>;
  if constexpr (std::is_same_v<D, bool>)
    return Variant(r);
  else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>)
    return Variant(static_cast<int64_t>(r));
  else if constexpr (std::is_pointer_v<D>)
    return Variant(static_cast<const Object*>(r));
  else
    return Variant(std::forward<T>(r));
}

template <class R, class... A, class F, size_t... I>
Variant invoke(F&& f, const Variant** args, std::index_sequence<I...>) {
  if constexpr (std::is_void_v<R>) {
    f(from_variant<std::decay_t<A>>(*args[I])...);
    // A void method answers with an empty, NIL Variant.
    return Variant();
  } else {
    return to_variant(f(from_variant<std::decay_t<A>>(*args[I])...));
  }
}

// Extracts the owning class from a member-function pointer type, with one specialisation each for
// non-const and const members. A free function has no specialisation, so bind_method refuses it at
// compile time.
template <class T>
struct MemberClass;
template <class T, class R, class... A>
struct MemberClass<R (T::*)(A...)> {
  using type = T;
};
template <class T, class R, class... A>
struct MemberClass<R (T::*)(A...) const> {
  using type = T;
};

}  // namespace binder_detail

// std::decay_t strips references and const, so a const Vector3& argument is described as VECTOR3.
template <class R, class... A>
void MethodBind::describe() {
  argument_types = {binder_detail::type_of<std::decay_t<A>>()...};
  argument_classes = {binder_detail::class_of<std::decay_t<A>>()...};
  has_return = !std::is_void_v<R>;
  if constexpr (!std::is_void_v<R>) return_type = binder_detail::type_of<std::decay_t<R>>();
}

// The member pointer is captured by value, so the bind outlives the call that made it.
template <class T, class R, class... A>
void MethodBind::bind(R (T::*p_function)(A...)) {
  describe<R, A...>();
  invoke = [p_function](Object* o, const Variant** args, int64_t, GDExtensionCallError&) {
    T* self = static_cast<T*>(o);
    return binder_detail::invoke<R, A...>(
        [&](auto&&... a) -> R { return (self->*p_function)(std::forward<decltype(a)>(a)...); }, args,
        std::index_sequence_for<A...>{});
  };
}

template <class T, class R, class... A>
void MethodBind::bind(R (T::*p_function)(A...) const) {
  describe<R, A...>();
  // Marks the bind as not changing its object.
  flags |= METHOD_FLAG_CONST;
  invoke = [p_function](Object* o, const Variant** args, int64_t, GDExtensionCallError&) {
    const T* self = static_cast<const T*>(o);
    return binder_detail::invoke<R, A...>(
        [&](auto&&... a) -> R { return (self->*p_function)(std::forward<decltype(a)>(a)...); }, args,
        std::index_sequence_for<A...>{});
  };
}

template <class R, class... A>
void MethodBind::bind(R (*p_function)(A...)) {
  describe<R, A...>();
  // No instance is needed, so the invoke lambda takes an unnamed Object*.
  flags |= METHOD_FLAG_STATIC;
  invoke = [p_function](Object*, const Variant** args, int64_t, GDExtensionCallError&) {
    return binder_detail::invoke<R, A...>(
        [&](auto&&... a) -> R { return p_function(std::forward<decltype(a)>(a)...); }, args,
        std::index_sequence_for<A...>{});
  };
}

class ClassDB {
 public:
  // With p_virtual true the class is registered but cannot be instantiated.
  // register_abstract_class does the same unconditionally.
  template <class T>
  static void register_class(bool p_virtual = false) {
    register_internal<T>(!p_virtual);
  }
  template <class T>
  static void register_abstract_class() {
    register_internal<T>(false);
  }

  // M is deduced as a member-function pointer. The defaults are wrapped in Variants in order and
  // fill the last arguments. For example, D_METHOD("f", "a", "b") with DEFVAL(1) gives b the
  // default 1.
  template <class M, class... VarArgs>
  static MethodBind* bind_method(const MethodDefinition& p_method, M p_function,
                                 const VarArgs&... p_defaults) {
    auto b = std::make_unique<MethodBind>();
    b->bind(p_function);
    // The method belongs to the class of the member pointer, as in the
    // bindings: a pointer to a member of an engine base names that base.
    return add_method(binder_detail::MemberClass<M>::type::get_class_static(), p_method, std::move(b),
                      {Variant(p_defaults)...});
  }
  // The class is given explicitly because a free function pointer names no class that MemberClass
  // could extract.
  template <class M, class... VarArgs>
  static MethodBind* bind_static_method(const StringName& p_class, const MethodDefinition& p_method,
                                        M p_function, const VarArgs&... p_defaults) {
    auto b = std::make_unique<MethodBind>();
    b->bind(p_function);
    return add_method(p_class, p_method, std::move(b), {Variant(p_defaults)...});
  }
  // p_method: Variant T::method(const Variant** p_args, GDExtensionInt p_argcount,
  // GDExtensionCallError& r_error), receiving the raw arguments.
  template <class T>
  static MethodBind* bind_vararg_method(uint32_t p_flags, const StringName& p_name,
                                        Variant (T::*p_method)(const Variant**, GDExtensionInt,
                                                               GDExtensionCallError&),
                                        const MethodInfo& p_info = MethodInfo(),
                                        const std::vector<Variant>& p_default_args = std::vector<Variant>{},
                                        bool p_return_nil_is_variant = true) {
    auto b = std::make_unique<MethodBind>();
    // The caller's flags are kept, and VARARG is always added.
    b->flags = p_flags | METHOD_FLAG_VARARG;
    b->has_return = p_return_nil_is_variant;
    // The raw arguments, their count and the error out-parameter go straight to the method, which
    // does its own checking.
    b->invoke = [p_method](Object* o, const Variant** args, int64_t n, GDExtensionCallError& err) {
      return (static_cast<T*>(o)->*p_method)(args, n, err);
    };
    MethodDefinition def(p_name);
    // Argument names, types and classes come only from p_info.arguments. With the default
    // MethodInfo the bind has none.
    for (const PropertyInfo& a : p_info.arguments) {
      def.args.push_back(a.name);
      b->argument_types.push_back(a.type);
      b->argument_classes.push_back(a.class_name);
    }
    // The method is registered under T's own class name, not the class that declares p_method.
    return add_method(T::get_class_static(), def, std::move(b), p_default_args);
  }

  static void add_property(const StringName& p_class, const PropertyInfo& p_pinfo, const StringName& p_setter,
                           const StringName& p_getter, int p_index = -1);
  static void add_signal(const StringName& p_class, const MethodInfo& p_signal);

 private:
  friend struct ::engine::host::Access;

  using CreateFunc = Object* (*)();
  // The untyped registration behind register_class (the engine's own
  // classes register through it too).
  static bool register_native(const StringName& p_class, const StringName& p_parent, CreateFunc p_create,
                              bool p_instantiable);
  // Refuses (binding nothing) a class that the extension has not
  // registered: "Class 'Node' doesn't exist.".
  static MethodBind* add_method(const StringName& p_class, const MethodDefinition& p_method,
                                std::unique_ptr<MethodBind> p_bind, std::vector<Variant> p_defaults);

  template <class T>
  static void register_internal(bool p_instantiable) {
    // A class is instantiable only when it was asked to be and is also default-constructible and
    // not abstract. Otherwise the create function returns nullptr.
    bool instantiable = p_instantiable && std::is_default_constructible_v<T> && !std::is_abstract_v<T>;
    // Created by name through the class database, a friend of every class
    // (GDCLASS), so that a class needs no public hook for it.
    CreateFunc create = []() -> Object* {
      if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        return memnew(T);
      else
        return nullptr;
    };
    // If register_native refuses the class, nothing is bound for it.
    if (!register_native(T::get_class_static(), T::get_parent_class_static(), create, instantiable)) return;
    // Compares the addresses of T's and its parent's _bind_methods. They are equal when T declares
    // none of its own, which keeps the parent's binds from being run a second time under T.
    if constexpr (&T::_bind_methods != &T::parent_type::_bind_methods) T::_bind_methods();
  }
};

}  // namespace godot

#define GDREGISTER_CLASS(m_class) ::godot::ClassDB::register_class<m_class>();
// Passes true, so the class is registered but not instantiable.
#define GDREGISTER_VIRTUAL_CLASS(m_class) ::godot::ClassDB::register_class<m_class>(true);
#define GDREGISTER_ABSTRACT_CLASS(m_class) ::godot::ClassDB::register_abstract_class<m_class>();
// Calls get_class_static unqualified, so it only compiles inside the class's own scope, such as in
// its _bind_methods. The property index stays at -1.
#define ADD_PROPERTY(m_property, m_setter, m_getter) \
  ::godot::ClassDB::add_property(get_class_static(), m_property, m_setter, m_getter)
#define ADD_SIGNAL(m_signal) ::godot::ClassDB::add_signal(get_class_static(), m_signal)
