#pragma once
// Declaring the saved and JSON forms of records and enumerations.
//
// A record declares its fields once, next to the struct, in declaration
// order; the codecs of record_msgpack.hpp, record_json.hpp and
// record_value.hpp derive every form from that list:
//
//   struct Cost2 { double a = 0; std::optional<std::string> b; Kind k = Kind::x; };
//   constexpr auto record_of(const Cost2*) {
//     namespace rec = data::util::record;
//     return rec::fields("Cost2",                        // the name errors use
//                        rec::field("a", &Cost2::a),      // required
//                        rec::field("b", &Cost2::b),      // optional: absent is none
//                        rec::field("k", &Cost2::k, rec::dflt));  // missing keeps the default
//   }
//
// The declaration names every member of the struct: one that leaves a member
// out (or names one more than the struct has), or names a member or a key
// twice, fails to compile wherever the record's codec is expanded, and the
// compiler's trace names the record (`NamesEveryMember<Cost2, 2>`). Every
// record that is saved or read has its codec expanded somewhere, so none
// escapes the check. Members are counted by brace-initialisation, so this
// holds for aggregates without base classes or C arrays, which is what a
// record is; the check is skipped for a class with constructors (`Rng`).
//
// What a declaration costs each file that includes it. The compiler works
// through `rec::fields(...)` wherever the declaration is seen (its return
// type is deduced), so `fields` returns a light `Decl` (the fields in a flat
// aggregate) and does nothing more. `record_desc<R>`, the `Desc` the codecs
// iterate (a std::tuple of the fields), the member count (its probing
// converts to every member type, the dearest part of a declaration, about a
// second per file that includes the simulation's headers) and the check for
// a member or key named twice are made only where a codec uses the record,
// that is in the one .cpp that expands it. Keep it so: a header that declares
// records must not name `record_desc` outside templates. Check a header with
//   echo '#include "core/src/sim/game.hpp"' >/tmp/h.cpp
//   clang++ -I. -std=c++20 -c -O0 -ftime-trace /tmp/h.cpp -o /tmp/h.o
// (the trace lands in /tmp/h.json) before adding a family of records.
//
// A plain enumeration declares its names in declaration order:
//
//   enum class Kind : std::uint8_t { x, y };
//   constexpr auto enum_of(const Kind*) { return data::util::record::names("Kind", {"x", "y"}); }
//
// A wrapper struct whose forms are those of its one member declares that
// member with `newtype_of` (below); a tagged variant its kind names with
// `variant_of` (below). These functions are found by argument-dependent
// lookup, so they live in the namespace of the type. Field options: `rec::dflt` (a missing key or a
// missing trailing array element keeps the member's default),
// `rec::omit_absent` (JSON text leaves an absent optional out instead of
// writing null; `rec::fields(name, rec::omit_absent, ...)` sets it for every
// field), `rec::omit_absent_msgpack` (the named MessagePack form leaves an
// absent optional's key out; the positional form still writes nil, and JSON
// is unaffected), `rec::via<C>` (the field's own codec C, with the static functions
// of a codec: write/read for MessagePack, write_json/read_json for JSON text,
// to_value for a JSON value, any subset that the record's uses need).
//
// Where a record's codec is expanded. `Codec<T>` is the codec of a type:
// record_msgpack.hpp gives it to every declared record as `RecordCodec<R>`,
// expanded in each file that uses it. A record used from several files opts
// into an explicit `Codec<R>` declared in its header and defined in its .cpp,
// so that its codec is compiled once, with only the forms it needs.
// `UnitFilter` (data/src/data/types_base.hpp and types.cpp) has a saved form and
// an interface JSON value:
//
//   // types_base.hpp: after the declaration, at global scope; the header needs
//   // only this file and <nlohmann/json_fwd.hpp> (for `to_value`)
//   template <>
//   struct data::util::record::Codec<::data::data::types::UnitFilter> {
//     using T = ::data::data::types::UnitFilter;
//     static void write(msgpack::Writer& w, const T& v);   // MessagePack
//     static void read(msgpack::Reader& r, T& v);
//     static nlohmann::json to_value(const T& v);         // JSON value
//   };
//
//   // types.cpp: includes record_msgpack.hpp and record_value.hpp
//   namespace data::util::record {
//   using ::data::data::types::UnitFilter;
//   void Codec<UnitFilter>::write(msgpack::Writer& w, const UnitFilter& v) {
//     RecordCodec<UnitFilter>::write(w, v);
//   }
//   ...  // read and to_value alike
//   }
//
// JSON text is `write_json(std::string&, const T&)` and
// `read_json(json::Cursor&, T&)` over record_json.hpp. Enumerations and
// tagged variants opt in the same way over `EnumCodec<E>` and
// `VariantCodec<V>`. A record nested in only one other record's file needs no
// opt-in: it is expanded there, with its parent.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace data::util::record {

struct Dflt {};
struct OmitAbsent {};
struct OmitAbsentMsgpack {};
template <class C>
struct Via {};

inline constexpr Dflt dflt{};
inline constexpr OmitAbsent omit_absent{};
inline constexpr OmitAbsentMsgpack omit_absent_msgpack{};
template <class C>
inline constexpr Via<C> via{};

// The codec of a value type: the customisation point. Specialised for the
// standard types and for every declared record, enumeration and variant in
// record_msgpack.hpp; a type with its own rules specialises it itself.
template <class T, class Enable = void>
struct Codec;

// The generic codecs of declared records, enumerations and tagged variants
// (record_msgpack.hpp), which an opted-in `Codec<T>` forwards to.
template <class R>
struct RecordCodec;
template <class E>
struct EnumCodec;
template <class V>
struct VariantCodec;
template <class T>
struct NewtypeCodec;

namespace detail {
template <class D, class... O>
struct PickCodec {
  using type = D;
};
template <class D, class C, class... O>
struct PickCodec<D, Via<C>, O...> {
  using type = C;
};
template <class D, class X, class... O>
struct PickCodec<D, X, O...> : PickCodec<D, O...> {};
}  // namespace detail

template <class R, class M, class C>
struct Field {
  using record_type = R;
  using member_type = M;
  using codec = C;
  std::string_view key;
  M R::*member;
  bool dflt;
  bool omit;
  bool omit_msgpack;
};

template <class R, class M, class... Opts>
constexpr auto field(std::string_view key, M R::*member, Opts...) {
  using C = typename detail::PickCodec<Codec<M>, Opts...>::type;
  return Field<R, M, C>{key, member, (std::is_same_v<Opts, Dflt> || ...),
                        (std::is_same_v<Opts, OmitAbsent> || ...),
                        (std::is_same_v<Opts, OmitAbsentMsgpack> || ...)};
}

namespace detail {
// Converts to any member type; counts an aggregate's members by probing.
struct AnyMember {
  std::size_t i;
  template <class T>
  operator T() const noexcept;
};
template <class R, std::size_t... I>
constexpr bool brace_init(std::index_sequence<I...>) {
  return requires { R{AnyMember{I}...}; };
}
template <class R, std::size_t N>
constexpr bool takes_members = brace_init<R>(std::make_index_sequence<N>{});
}  // namespace detail

namespace detail {
// A record may keep runtime members that are never saved (a cache, say) after
// its saved ones; it says how many beside its declaration, found by
// argument-dependent lookup:
//   constexpr std::size_t unsaved_members(const Player*) { return 2; }
template <class R>
constexpr std::size_t unsaved_of() {
  if constexpr (requires { unsaved_members(static_cast<const R*>(nullptr)); })
    return unsaved_members(static_cast<const R*>(nullptr));
  else
    return 0;
}
}  // namespace detail

// Fails to compile, naming the record, when its declaration does not name
// exactly as many fields as the struct has members (less those it declares
// unsaved).
template <class R, std::size_t Named>
struct NamesEveryMember {
  static constexpr std::size_t Declared = Named + detail::unsaved_of<R>();
  static_assert(!std::is_aggregate_v<R> ||
                    (detail::takes_members<R, Declared> && !detail::takes_members<R, Declared + 1>),
                "a record's declaration names every member of its struct, one rec::field each");
  static constexpr bool ok = true;
};

namespace detail {
// Not constexpr: evaluating a declaration that reaches it fails to compile.
void a_record_declares_one_member_or_key_twice();

template <class... Fs>
constexpr void check_distinct(const Fs&... fs) {
  const auto against = [](const auto& a, const auto& b) {
    if constexpr (std::is_same_v<decltype(a.member), decltype(b.member)>) {
      if (a.member == b.member) a_record_declares_one_member_or_key_twice();
    }
    if (a.key == b.key) a_record_declares_one_member_or_key_twice();
  };
  std::size_t i = 0;
  (
      [&](const auto& a) {
        std::size_t j = 0;
        ((j++ > i ? against(a, fs) : void()), ...);
        ++i;
      }(fs),
      ...);
}
}  // namespace detail

// What `record_of` returns: the fields in a flat aggregate, cheap to
// instantiate. A header that declares a record pays only for this, since
// the compiler works through `fields(...)` wherever a declaration or
// `DeclaredRecord` is seen. The std::tuple form the codecs
// iterate, the member count and the check for a member or key named twice
// come with `record_desc<R>` (below), in the files that expand the record's
// codec.
namespace detail {
template <std::size_t I, class F>
struct Slot {
  F field;
};
template <class Seq, class... Fs>
struct Slots;
template <std::size_t... I, class... Fs>
struct Slots<std::index_sequence<I...>, Fs...> : Slot<I, Fs>... {};
}  // namespace detail

template <class R, class... Fs>
struct Decl {
  using record_type = R;
  static constexpr std::size_t size = sizeof...(Fs);
  std::string_view name;
  detail::Slots<std::index_sequence_for<Fs...>, Fs...> slots;
};

template <class R, class... Fs>
struct Desc {
  using record_type = R;
  static constexpr std::size_t size = sizeof...(Fs);
  std::string_view name;
  std::tuple<Fs...> fields;
};

template <class F, class... Fs>
requires(!std::is_same_v<F, OmitAbsent>) constexpr auto fields(std::string_view name, F f, Fs... fs) {
  return Decl<typename F::record_type, F, Fs...>{name, {{f}, {fs}...}};
}

// Every optional field of the record is left out of JSON text when absent.
template <class F, class... Fs>
constexpr auto fields(std::string_view name, OmitAbsent, F f, Fs... fs) {
  f.omit = true;
  ((fs.omit = true), ...);
  return Decl<typename F::record_type, F, Fs...>{name, {{f}, {fs}...}};
}

namespace detail {
template <class R, std::size_t... I, class... Fs>
constexpr Desc<R, Fs...> describe(const Decl<R, Fs...>& d, std::index_sequence<I...>) {
  static_assert(NamesEveryMember<R, sizeof...(Fs)>::ok);
  check_distinct(static_cast<const Slot<I, Fs>&>(d.slots).field...);
  return {d.name, std::tuple<Fs...>(static_cast<const Slot<I, Fs>&>(d.slots).field...)};
}
template <class R, class... Fs>
constexpr Desc<R, Fs...> describe(const Decl<R, Fs...>& d) {
  return describe(d, std::index_sequence_for<Fs...>{});
}
}  // namespace detail

template <std::size_t N>
struct EnumDesc {
  static constexpr std::size_t size = N;
  std::string_view name;
  std::array<std::string_view, N> names;
  bool names_only = false;
};

template <std::size_t N>
constexpr EnumDesc<N> names(std::string_view name, const std::string_view (&n)[N]) {
  EnumDesc<N> d{name, {}};
  for (std::size_t i = 0; i < N; ++i) d.names[i] = n[i];
  return d;
}

// Names only: JSON readers take a name or a one-key object {name: null} and
// never a position, also from an already parsed value (which may also give
// {name: {}}); any other JSON type fails expecting "string or map".
// MessagePack keeps the common rule.
//
//   constexpr auto enum_of(const Rations*) {
//     return rec::names("Rations", rec::names_only, {"full", "half"});
//   }
//
// A field may ask the same of an enumeration declared without it:
// `rec::field("resource", &Trade::resource, rec::via<rec::NamesOnly<Res>>)`.
struct NamesOnlyOpt {};
inline constexpr NamesOnlyOpt names_only{};
template <class E>
struct NamesOnly;  // the codec, in record_msgpack.hpp

template <std::size_t N>
constexpr EnumDesc<N> names(std::string_view name, NamesOnlyOpt, const std::string_view (&n)[N]) {
  EnumDesc<N> d = names(name, n);
  d.names_only = true;
  return d;
}

// A tagged variant with data is a std::variant whose alternatives, in
// order, carry the variant names:
//
//   struct Idle {};                           // no data: written as "Idle"
//   struct Move { double x = 0, y = 0; };      // declared record: {"Move": {"x": .., "y": ..}}
//   using Order = std::variant<Idle, Move, std::uint32_t>;  // other types: {"Hold": 7}
//   constexpr auto variant_of(const Order*) { return rec::kinds("Order", {"Idle", "Move", "Hold"}); }
//
// `variant_of` goes in the namespace of one of the alternatives.
template <std::size_t N>
struct VariantDesc {
  static constexpr std::size_t size = N;
  std::string_view name;
  std::array<std::string_view, N> names;
};

template <std::size_t N>
constexpr VariantDesc<N> kinds(std::string_view name, const std::string_view (&n)[N]) {
  VariantDesc<N> d{name, {}};
  for (std::size_t i = 0; i < N; ++i) d.names[i] = n[i];
  return d;
}

// A wrapper struct whose every form is that of its single member (a
// "newtype"): a variant alternative declared so is a newtype variant,
// {"Unit": "support"} rather than {"Unit": {"cls": "support"}}.
//
//   struct Bonus { std::array<std::optional<double>, 17> slots{}; };
//   constexpr auto newtype_of(const Bonus*) { return rec::newtype(&Bonus::slots); }
template <class R, class M>
struct NewtypeDesc {
  using record_type = R;
  using member_type = M;
  M R::*member;
};

template <class R, class M>
constexpr NewtypeDesc<R, M> newtype(M R::*member) {
  static_assert(NamesEveryMember<R, 1>::ok);
  return {member};
}

// Detection of the declarations (argument-dependent lookup).
void record_of() = delete;
void enum_of() = delete;
void variant_of() = delete;
void newtype_of() = delete;

template <class T>
concept DeclaredRecord = requires {
  record_of(static_cast<const T*>(nullptr));
};
template <class T>
concept DeclaredEnum = std::is_enum_v<T> && requires {
  enum_of(static_cast<const T*>(nullptr));
};

template <class T>
concept DeclaredVariant = requires {
  variant_of(static_cast<const T*>(nullptr));
};

template <class T>
concept DeclaredNewtype = requires {
  newtype_of(static_cast<const T*>(nullptr));
};

template <DeclaredRecord T>
inline constexpr auto record_desc = detail::describe(record_of(static_cast<const T*>(nullptr)));
template <DeclaredEnum T>
inline constexpr auto enum_desc = enum_of(static_cast<const T*>(nullptr));
template <DeclaredVariant T>
inline constexpr auto variant_desc = variant_of(static_cast<const T*>(nullptr));
template <DeclaredNewtype T>
inline constexpr auto newtype_desc = newtype_of(static_cast<const T*>(nullptr));

// A value for a reader to fill: the default, or what the type's
// `blank_of(const T*)` gives when it has no default constructor.
void blank_of() = delete;
template <class T>
T blank() {
  if constexpr (requires { blank_of(static_cast<const T*>(nullptr)); }) {
    return blank_of(static_cast<const T*>(nullptr));
  } else {
    return T{};
  }
}

// Name of an enumerator, and the enumerator of a name (exact match).
template <DeclaredEnum E>
constexpr std::string_view name_of(E e) {
  return enum_desc<E>.names[static_cast<std::size_t>(e)];
}

template <DeclaredEnum E>
constexpr std::optional<E> parse_name(std::string_view text) {
  const auto& d = enum_desc<E>;
  for (std::size_t i = 0; i < d.size; ++i) {
    if (d.names[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace data::util::record
