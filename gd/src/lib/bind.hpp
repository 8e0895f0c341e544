#pragma once
// The binding helper: how every script class of the library meets the
// engine.
//
// A class declares itself once, as a table (`ClassDecl`): its engine name,
// its base, whether scripts may instantiate it, and its methods in
// registration order, one row per line. A row says only what the compiler
// cannot know: its function (`.fn = method<&Class::function>()`, which also
// gives the row's kind and, unless `.name` says otherwise, its script name,
// the function's C++ name), its argument names, the narrow int arguments
// that wrap instead of being checked, and the object arguments that must
// not be null. Registration binds the rows with the engine's typed binders
// in table order, so the engine's method table shows exactly these names,
// argument names, types, object classes and flags.
//
// Each row reaches its C++ function through a wrapper generated for that
// function and bound as a method of the class being registered (the engine
// takes a method's class from its member pointer). The wrapper adds what
// the engine does not do, in this order: the range check of each int
// argument narrower than 64 bits (an engine int is 64-bit; a value outside
// the argument's type would otherwise arrive wrapped, a wrong result that
// looks like success), the non-null checks, and the hold (a normal row
// holds the object exclusively for the call, a const row shares it, a
// static row takes none; a call back into a held object is refused). A
// refused call prints one error naming "Class.method" as the reporting
// function, runs nothing and gives the script the row's empty value.
// Anything thrown inside the function is caught there, printed once, and
// the empty value returned: no exception reaches the engine.
//
// What the engine refuses itself never reaches this code: a wrong argument
// count, an argument that the typed bind cannot convert, or an object of
// another class than the argument's (the engine's own print).
//
// A script class derives from ScriptClass<Self, EngineBase> and opens with
// GDCLASS(Self, EngineBase); its `static const ClassDecl& declaration()`
// gives the table; `register_class<Self>()` registers it (the extension's
// list names that function).

#include <array>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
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
  Kind kind = Kind::normal;    // as the function is declared
  const char* name = nullptr;  // the function's C++ name
};

struct Method {
  Binder fn;
  const char* name = nullptr;              // the script name, when it is not the function's
  std::vector<const char*> args = {};      // the argument names, one per parameter
  std::vector<const char*> wrapping = {};  // narrow int arguments taken modulo their width, unchecked
  std::vector<const char*> non_null = {};  // object arguments that must not be null

  const char* script_name() const { return name != nullptr ? name : fn.name; }
  Kind kind() const { return fn.kind; }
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

// The per-argument facts a wrapper reads at each call.
struct ArgState {
  std::string name;
  bool range_checked = false;  // a narrow int that is not declared wrapping
  int64_t lo = 0, hi = 0;
  const char* range = "";  // "32-bit", "unsigned 8-bit", ...
  bool non_null = false;
  std::string class_name;  // of an object argument
};

// The per-row facts a wrapper reads at each call.
struct RowState {
  std::string reporting;  // "Class.method"
  std::vector<ArgState> args;
};

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<godot::Ref<T>> : std::true_type {
  using Pointee = T;
};

namespace detail {

template <auto F>
const RowState*& row_state() {
  static const RowState* state = nullptr;
  return state;
}

// A function's unqualified C++ name, read from the compiler's text of this
// template's own signature ("... [with auto F = &ns::Class::name; ...]" on
// g++, "... [F = &ns::Class::name]" on clang).
template <auto F>
constexpr std::string_view cxx_name_view() {
  constexpr std::string_view text = __PRETTY_FUNCTION__;
  constexpr size_t from = text.find("F = ") + 4;
  constexpr std::string_view whole = text.substr(from, text.find_first_of(";]", from) - from);
  constexpr size_t colon = whole.rfind("::");
  return colon == std::string_view::npos ? whole.substr(whole.find_first_not_of('&'))
                                         : whole.substr(colon + 2);
}
template <auto F>
struct CxxName {
  static constexpr std::string_view view = cxx_name_view<F>();
  static constexpr auto text = [] {
    std::array<char, view.size() + 1> out{};
    for (size_t i = 0; i < view.size(); ++i) out[i] = view[i];
    return out;
  }();
};

template <class T>
constexpr bool is_narrow_int() {
  return std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) < 8;
}

// What a wrapper takes for a parameter of type T: ints narrower than 64
// bits come as 64-bit ints, so that the range check sees the script's
// value; everything else (objects included, so that the engine sees their
// class) as the function declares it.
template <class T>
struct Wide {
  using type = T;
};
template <class T>
requires(is_narrow_int<T>()) struct Wide<T> {
  using type = int64_t;
};
template <class T>
using WideOf = typename Wide<std::decay_t<T>>::type;

template <class T>
std::decay_t<T> narrow(const WideOf<T>& v) {
  return static_cast<std::decay_t<T>>(v);
}

// What registration learns of a parameter from its type.
struct ParamFacts {
  bool narrow_int = false;
  int64_t lo = 0, hi = 0;
  const char* range = "";
  bool object = false;
  godot::StringName class_name;
};

template <class P>
ParamFacts param_facts() {
  using D = std::decay_t<P>;
  ParamFacts f;
  if constexpr (is_narrow_int<D>()) {
    f.narrow_int = true;
    f.lo = int64_t(std::numeric_limits<D>::min());
    f.hi = int64_t(std::numeric_limits<D>::max());
    constexpr bool s = std::is_signed_v<D>;
    constexpr size_t bits = sizeof(D) * 8;
    f.range = bits == 8    ? (s ? "8-bit" : "unsigned 8-bit")
              : bits == 16 ? (s ? "16-bit" : "unsigned 16-bit")
                           : (s ? "32-bit" : "unsigned 32-bit");
  } else if constexpr (std::is_pointer_v<D>) {
    f.object = true;
    f.class_name = std::remove_cv_t<std::remove_pointer_t<D>>::get_class_static();
  } else if constexpr (IsRef<D>::value) {
    f.object = true;
    f.class_name = IsRef<D>::Pointee::get_class_static();
  }
  return f;
}

// Each check prints its own refusal; false refuses the call.
bool check_range(const RowState& p_row, size_t p_index, int64_t p_value);
bool check_non_null(const RowState& p_row, size_t p_index, bool p_present);
void report_exception(const RowState& p_row, const char* p_what);

template <class T>
bool check_argument(const RowState& p_row, size_t p_index, const T& p_value) {
  const ArgState& arg = p_row.args[p_index];
  if constexpr (std::is_same_v<T, int64_t>) {
    return !arg.range_checked || check_range(p_row, p_index, p_value);
  } else if constexpr (std::is_pointer_v<T>) {
    return !arg.non_null || check_non_null(p_row, p_index, p_value != nullptr);
  } else if constexpr (IsRef<T>::value) {
    return !arg.non_null || check_non_null(p_row, p_index, p_value.is_valid());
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

bool begin_class(const ClassDecl& p_decl, const godot::StringName& p_engine_parent);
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
const RowState* prepare_row(const Method& p_row, const std::vector<ParamFacts>& p_params);
godot::MethodDefinition definition(const Method& p_row);
const char* binding_class();

template <auto F>
struct Bind;

// A member function is bound through the class that declares it, which
// must be the script class being registered: the wrapper, a member of the
// ScriptClass base, is handed to the engine as a member of that class (the
// base comes first, so the conversion needs no adjustment).
template <class C>
constexpr bool is_script_class() {
  return std::is_base_of_v<ScriptClass<C, typename C::parent_type>, C>;
}

template <class C, class R, class... A, R (C::*F)(A...)>
struct Bind<F> {
  static_assert(is_script_class<C>(), "a row's function must be a member of the script class it registers");
  static void bind(const Method& p_row) {
    const RowState* s = prepare_row(p_row, {param_facts<A>()...});
    if (s == nullptr) return;
    row_state<F>() = s;
    using Wrapper = R (C::*)(WideOf<A>...);
    godot::ClassDB::bind_method(definition(p_row),
                                static_cast<Wrapper>(&C::template wrap_normal<F, R, A...>));
  }
};

template <class C, class R, class... A, R (C::*F)(A...) const>
struct Bind<F> {
  static_assert(is_script_class<C>(), "a row's function must be a member of the script class it registers");
  static void bind(const Method& p_row) {
    const RowState* s = prepare_row(p_row, {param_facts<A>()...});
    if (s == nullptr) return;
    row_state<F>() = s;
    using Wrapper = R (C::*)(WideOf<A>...) const;
    godot::ClassDB::bind_method(definition(p_row), static_cast<Wrapper>(&C::template wrap_const<F, R, A...>));
  }
};

template <class R, class... A, R (*F)(A...)>
struct Bind<F> {
  // Bound to the class being registered; the wrapper holds nothing.
  static void bind(const Method& p_row) {
    const RowState* s = prepare_row(p_row, {param_facts<A>()...});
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
  return Binder{&detail::Bind<F>::bind, kind, detail::CxxName<F>::text.data()};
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
