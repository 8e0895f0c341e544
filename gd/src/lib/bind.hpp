#pragma once
// The binding helper: how every script class of the library meets the
// engine.
//
// A class declares itself once, as a table (`ClassDecl`): its engine name,
// its base, whether scripts may instantiate it, and its methods in
// registration order, one row per line, each with its script name, its
// kind, its argument names, which int arguments are 32-bit and which Object
// arguments must be non-null and of a named class. Registration binds the
// rows with the engine's typed binders in table order, so the engine's
// method table shows exactly these names, argument names, types and flags.
//
// Each row reaches its C++ function through a wrapper generated for that
// function, which adds what the engine does not do, in this order: the
// 32-bit check of each int argument declared 32-bit (an engine int is
// 64-bit), the Object checks, and the hold (a normal row holds the object
// exclusively for the call, a const row shares it, a static row takes none;
// a call back into a held object is refused). A refused call prints one
// error naming "Class.method" as the reporting function, runs nothing and
// gives the script the row's empty value. Anything thrown inside the
// function is caught there, printed once, and the empty value returned: no
// exception reaches the engine.
//
// What the engine refuses itself never reaches this code: a wrong argument
// count, or an argument that the typed bind cannot convert (the engine's
// own print).
//
// A script class derives from ScriptClass<Self, EngineBase> and opens with
// GDCLASS(Self, EngineBase); its `static const ClassDecl& declaration()`
// gives the table; `register_class<Self>()` registers it (the extension's
// list names that function).

#include <cstdint>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace gd::lib::bind {

enum class Kind { normal, const_, static_ };

struct Method;

// How a row is bound: made by `method<&Class::function>()`.
struct Binder {
  void (*bind)(const Method& row) = nullptr;
  Kind kind = Kind::normal;  // as the function is declared
};

struct ObjectArg {
  const char* arg;         // the argument's name
  const char* class_name;  // the engine class it must be (or derive from)
};

struct Method {
  const char* name;
  Kind kind = Kind::normal;
  std::vector<const char*> args = {};
  std::vector<const char*> int32 = {};  // names of the int arguments declared 32-bit
  std::vector<ObjectArg> objects = {};  // Object arguments that must be non-null, of a class
  Binder fn = {};
};

struct Property {
  const char* name;
  godot::Variant::Type type;
  const char* setter;  // rows of the method table
  const char* getter;
};

struct SignalArg {
  const char* name;
  godot::Variant::Type type;
};

struct Signal {
  const char* name;
  std::vector<SignalArg> args = {};
};

struct ClassDecl {
  const char* name;
  const char* base;  // "RefCounted", "Object", "Node" or "Node3D"
  bool instantiable = true;
  std::vector<Method> methods = {};
  std::vector<Property> properties = {};
  std::vector<Signal> signals = {};
};

// The declarations of the classes registered so far, in registration order
// (read-only after registration).
const std::vector<const ClassDecl*>& tables();
const ClassDecl* table(const std::string& p_class);

// --- Holds --------------------------------------------------------------------

// The hold state every script object carries.
class Holdable {
 public:
  // Whether no hold is taken (for tests and the fuzz target).
  bool hold_free() const { return !exclusive_ && shared_ == 0; }

 private:
  friend class Hold;
  bool exclusive_ = false;
  int shared_ = 0;
};

// Holds an object for a scope: exclusively (no other hold at all) or
// shared (no exclusive hold). A hold that cannot be taken prints the
// refusal, naming p_reporting, and is not taken: check taken().
class Hold {
 public:
  enum class Mode { exclusive, shared };

  Hold(Holdable& p_object, Mode p_mode, const char* p_reporting);
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

  bool taken() const { return taken_; }

 private:
  Holdable& object_;
  Mode mode_;
  bool taken_ = false;
};

// --- The wrappers -------------------------------------------------------------

// The per-row facts a wrapper reads at each call.
struct RowState {
  std::string reporting;  // "Class.method"
  std::vector<bool> is_int32;
  std::vector<const char*> object_class;  // null: no check
  std::vector<std::string> arg_names;
};

namespace detail {

template <auto F>
const RowState*& row_state() {
  static const RowState* state = nullptr;
  return state;
}

// What a wrapper takes for a parameter of type T: ints narrower than 64
// bits come as 64-bit ints (so that the 32-bit check sees the script's
// value), engine objects as Object* (so that the check can tell a null
// object from one of another class).
template <class T>
struct Wide {
  using type = T;
};
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) < 8) struct Wide<T> {
  using type = int64_t;
};
template <class T>
requires std::is_pointer_v<T>
struct Wide<T> {
  using type = godot::Object*;
};
template <class T>
struct Wide<godot::Ref<T>> {
  using type = godot::Object*;
};
template <class T>
using WideOf = typename Wide<std::decay_t<T>>::type;

template <class T>
std::decay_t<T> narrow(const WideOf<T>& v) {
  using D = std::decay_t<T>;
  if constexpr (std::is_pointer_v<D>)
    return godot::Object::cast_to<std::remove_pointer_t<D>>(v);
  else if constexpr (godot::bind_internal::IsRef<D>::value)
    return D(godot::Object::cast_to<typename godot::bind_internal::IsRef<D>::Pointee>(v));
  else
    return static_cast<D>(v);
}

// Each check prints its own refusal; false refuses the call.
bool check_int32(const RowState& p_row, size_t p_index, int64_t p_value);
bool check_object(const RowState& p_row, size_t p_index, godot::Object* p_value);
void report_exception(const RowState& p_row, const char* p_what);

template <class T>
bool check_argument(const RowState& p_row, size_t p_index, const T& p_value) {
  if constexpr (std::is_same_v<T, int64_t>) {
    return !p_row.is_int32[p_index] || check_int32(p_row, p_index, p_value);
  } else if constexpr (std::is_same_v<T, godot::Object*>) {
    return p_row.object_class[p_index] == nullptr || check_object(p_row, p_index, p_value);
  } else {
    return true;
  }
}

// The checks, then the call inside the exception barrier.
template <class R, class Call, class... W>
R guarded(const RowState& p_row, Holdable* p_object, Kind p_kind, Call&& p_call, const W&... p_args) {
  size_t i = 0;
  bool ok = (check_argument(p_row, i++, p_args) && ...);
  if (!ok) return R();
  try {
    if (p_object != nullptr && p_kind != Kind::static_) {
      Hold hold(*p_object, p_kind == Kind::normal ? Hold::Mode::exclusive : Hold::Mode::shared,
                p_row.reporting.c_str());
      if (!hold.taken()) return R();
      return p_call();
    }
    return p_call();
  } catch (const std::exception& e) {
    report_exception(p_row, e.what());
  } catch (...) {
    report_exception(p_row, "an exception that is not a std::exception");
  }
  return R();
}

template <auto F, class R, class... A>
R wrap_static(WideOf<A>... p_args) {
  const RowState& row = *row_state<F>();
  return guarded<R>(
      row, nullptr, Kind::static_, [&] { return F(narrow<A>(p_args)...); }, p_args...);
}

template <class M>
struct IsConstMember : std::false_type {};
template <class C, class R, class... A>
struct IsConstMember<R (C::*)(A...) const> : std::true_type {};

bool begin_class(const ClassDecl& p_decl, const char* p_engine_parent);
void report_barrier(const char* p_reporting, const char* p_what);

}  // namespace detail

// The base of every script class: the hold state and the wrappers.
template <class Self, class EngineBase>
class ScriptClass : public EngineBase, public Holdable {
 public:
  template <auto F, class R, class... A>
  R wrap_normal(detail::WideOf<A>... p_args) {
    const RowState& row = *detail::row_state<F>();
    return detail::guarded<R>(
        row, this, Kind::normal, [&] { return (static_cast<Self*>(this)->*F)(detail::narrow<A>(p_args)...); },
        p_args...);
  }
  template <auto F, class R, class... A>
  R wrap_const(detail::WideOf<A>... p_args) const {
    const RowState& row = *detail::row_state<F>();
    auto* self = const_cast<ScriptClass*>(this);
    return detail::guarded<R>(
        row, self, Kind::const_,
        [&] { return (static_cast<const Self*>(this)->*F)(detail::narrow<A>(p_args)...); }, p_args...);
  }

  // Binds the declaration's rows (the engine calls it at registration).
  static void _bind_methods();
};

namespace detail {

// Binds one row's wrapper; false (with a print) when the row and the
// function disagree.
const RowState* prepare_row(const Method& p_row, Kind p_function_kind, const std::vector<bool>& p_is_int,
                            const std::vector<bool>& p_is_object);
godot::MethodDefinition definition(const Method& p_row);
const char* binding_class();

template <class T>
constexpr bool is_int_param() {
  using D = std::decay_t<T>;
  return std::is_integral_v<D> && !std::is_same_v<D, bool>;
}
template <class T>
constexpr bool is_object_param() {
  using D = std::decay_t<T>;
  return std::is_pointer_v<D> || godot::bind_internal::IsRef<D>::value;
}

template <auto F>
struct Bind;

template <class C, class R, class... A, R (C::*F)(A...)>
struct Bind<F> {
  static void bind(const Method& p_row) {
    const RowState* s = prepare_row(p_row, Kind::normal, {is_int_param<A>()...}, {is_object_param<A>()...});
    if (s == nullptr) return;
    row_state<F>() = s;
    godot::ClassDB::bind_method(definition(p_row), &C::template wrap_normal<F, R, A...>);
  }
};

template <class C, class R, class... A, R (C::*F)(A...) const>
struct Bind<F> {
  static void bind(const Method& p_row) {
    const RowState* s = prepare_row(p_row, Kind::const_, {is_int_param<A>()...}, {is_object_param<A>()...});
    if (s == nullptr) return;
    row_state<F>() = s;
    godot::ClassDB::bind_method(definition(p_row), &C::template wrap_const<F, R, A...>);
  }
};

template <class R, class... A, R (*F)(A...)>
struct Bind<F> {
  // Bound to the class being registered; the wrapper holds nothing.
  static void bind(const Method& p_row) {
    const RowState* s = prepare_row(p_row, Kind::static_, {is_int_param<A>()...}, {is_object_param<A>()...});
    if (s == nullptr) return;
    row_state<F>() = s;
    godot::ClassDB::bind_static_method(binding_class(), definition(p_row), &wrap_static<F, R, A...>);
  }
};

void bind_table(const ClassDecl& p_decl);

}  // namespace detail

// The binder of a row.
template <auto F>
Binder method() {
  constexpr Kind kind = [] {
    if constexpr (std::is_member_function_pointer_v<decltype(F)>) {
      return detail::IsConstMember<decltype(F)>::value ? Kind::const_ : Kind::normal;
    } else {
      return Kind::static_;
    }
  }();
  return Binder{&detail::Bind<F>::bind, kind};
}

template <class Self, class EngineBase>
void ScriptClass<Self, EngineBase>::_bind_methods() {
  detail::bind_table(Self::declaration());
}

// Registers a script class (the extension's list names this function for
// each class). Its declaration must name its engine base.
template <class T>
void register_class() {
  if (!detail::begin_class(T::declaration(), T::get_parent_class_static())) return;
  if (T::declaration().instantiable) {
    godot::ClassDB::register_class<T>();
  } else {
    godot::ClassDB::register_abstract_class<T>();
  }
}

// The exception barrier for the engine's virtual callbacks (_ready,
// _process, _exit_tree): p_body runs, and anything it throws is printed
// once, naming p_reporting ("GameView._process").
template <class Body>
void barrier(const char* p_reporting, Body&& p_body) {
  try {
    p_body();
  } catch (const std::exception& e) {
    detail::report_barrier(p_reporting, e.what());
  } catch (...) {
    detail::report_barrier(p_reporting, "an exception that is not a std::exception");
  }
}

}  // namespace gd::lib::bind
