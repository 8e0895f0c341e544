#pragma once
// The record codec: the codec of every value type, derived from the
// declarations of fields.hpp, with its MessagePack form. The JSON text form
// of the same codecs is defined in record_json.hpp and their JSON values in
// record_value.hpp; this header declares those functions only, so that the
// saved state's code does not compile a JSON library.
//
// Reading rules, shared by both formats:
// - a record is a map (keys in any order; a key is the field name as text,
//   as MessagePack bytes, or as the field's position 0, 1, ...; unknown keys
//   are skipped with their values) or an array of its fields in order;
// - a field given twice fails ("duplicate field `x`"); a missing field fails
//   ("missing field `x`", the first missing in declaration order) unless it
//   is optional (absent) or declared `dflt` (keeps the default);
// - a short array fails ("invalid length 2, expected struct X with 4
//   elements", the position of the first missing field) unless the missing
//   trailing fields are `dflt`; a long one fails ("array had incorrect
//   length, expected 4");
// - a bin where a record or a sequence is expected reads as the array of its
//   byte values (records and fixed-size tuples ignore the bytes beyond their
//   last element);
// - anything else fails ("invalid type: sequence, expected struct X");
// - an enumeration is its name (text or bytes), its position (MessagePack
//   only) or a one-entry map {name: nil}; unknown names fail ("unknown
//   variant `x`, expected one of `a`, `b`"), positions past the end fail
//   ("invalid value: integer `9`, expected variant index 0 <= i < 3").
// JSON keys are text only; JSON errors end with the position in the input.
//
// Writers emit a record's fields in declaration order, so a reader of the
// map form tries the field after the last one it matched before it
// searches: reading what this codec wrote is linear in the field count.
//
// A read fills a default-constructed value; on failure the value is left
// partly filled and must be thrown away (the top-level helpers do that).

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "data/src/util/collections.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/fields.hpp"
#include "data/src/util/msgpack.hpp"

namespace data::util::json {
class Cursor;
}  // namespace data::util::json

namespace data::util::record {

// ---------------------------------------------------------------- helpers

// Members that may be absent: a missing key reads as none. A shared pointer
// counts (null is none), so a shared value may be left out like an optional.
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsOptional<std::shared_ptr<T>> : std::true_type {};

template <class T>
constexpr bool is_absent(const T& v) {
  if constexpr (IsOptional<T>::value) {
    return !v;
  } else {
    return false;
  }
}

// "struct Rng with 1 element", "struct UnitFilter with 4 elements"
std::string with_elements(std::string_view what, std::size_t n);
// "one of `a`, `b`, `c`"
std::string one_of(const std::string_view* names, std::size_t n);
// Text of possibly invalid UTF-8 bytes, faults replaced by U+FFFD.
std::string lossy(std::string_view bytes);
[[noreturn]] void fail_length(std::size_t expected);  // "array had incorrect length, expected N"

// A bin where a record or a sequence is expected reads as the array of its
// byte values. Consumes the bin and gives that array as MessagePack bytes,
// cut to its first `limit` elements (a record ignores the bytes beyond its
// fields). Read it with a reader of its own.
std::vector<std::uint8_t> bin_as_array(msgpack::Reader& r, std::size_t limit);

template <class T>
constexpr std::string_view int_name() {
  constexpr bool s = std::is_signed_v<T>;
  switch (sizeof(T)) {
    case 1:
      return s ? "i8" : "u8";
    case 2:
      return s ? "i16" : "u16";
    case 4:
      return s ? "i32" : "u32";
    default:
      return s ? "i64" : "u64";
  }
}

// The fewest bytes one value of T takes in MessagePack (every field that may
// be left out left out): a count read from the input never makes a reader
// reserve more elements than the bytes left can hold.
template <class T>
constexpr std::size_t min_encoded_size();

template <class T>
struct MinEncodedSize {
  static constexpr std::size_t value = 1;  // a header, a scalar, nil
};
template <class T, std::size_t N>
struct MinEncodedSize<std::array<T, N>> {
  static constexpr std::size_t value = 1 + N * min_encoded_size<T>();
};
template <class A, class B>
struct MinEncodedSize<std::pair<A, B>> {
  static constexpr std::size_t value = 1 + min_encoded_size<A>() + min_encoded_size<B>();
};
template <class... E>
struct MinEncodedSize<std::tuple<E...>> {
  static constexpr std::size_t value = (std::size_t{1} + ... + min_encoded_size<E>());
};

template <class T>
constexpr std::size_t min_encoded_size_of_record() {
  std::size_t n = 1;  // the map or array header
  std::apply(
      [&](const auto&... f) {
        const auto one = [&](const auto& fd) {
          using F = std::decay_t<decltype(fd)>;
          using M = typename F::member_type;
          if (fd.dflt || IsOptional<M>::value) return;
          // A field with a codec of its own may take a single byte.
          if constexpr (std::is_same_v<typename F::codec, Codec<M>>) {
            n += min_encoded_size<M>();
          } else {
            n += 1;
          }
        };
        (one(f), ...);
      },
      record_desc<T>.fields);
  return n;
}

template <class T>
constexpr std::size_t min_encoded_size() {
  if constexpr (DeclaredRecord<T>) {
    return min_encoded_size_of_record<T>();
  } else if constexpr (DeclaredNewtype<T>) {
    return min_encoded_size<typename std::remove_cvref_t<decltype(newtype_desc<T>)>::member_type>();
  } else {
    return MinEncodedSize<T>::value;
  }
}

// How many elements to reserve for a count read from the input, with
// `bytes_left` of it unread: no more than those bytes can hold, and no more
// than 64 MB ahead of the elements actually read (an element type
// may be large and its smallest form a single byte).
template <class T>
std::size_t reserve_for(std::size_t count, std::size_t bytes_left) {
  constexpr std::size_t AHEAD = std::size_t{64} << 20;
  constexpr std::size_t SMALLEST = min_encoded_size<T>();
  return std::min({count, bytes_left / SMALLEST, std::max<std::size_t>(1, AHEAD / sizeof(T))});
}

// Finds a record's field by key, trying the field after the last one found
// before searching: writers emit the fields in declaration order, so reading
// what they wrote takes one comparison a field, whatever the field count.
template <std::size_t N>
class KeyIndex {
 public:
  explicit KeyIndex(const std::array<std::string_view, N>& keys) : keys_(keys) {}
  // The field's position, or -1 for a key the record does not have.
  int find(std::string_view k) {
    if (next_ < N && keys_[next_] == k) return static_cast<int>(next_++);
    for (std::size_t i = 0; i < N; ++i) {
      if (keys_[i] == k) {
        next_ = i + 1;
        return static_cast<int>(i);
      }
    }
    return -1;
  }

 private:
  const std::array<std::string_view, N>& keys_;
  std::size_t next_ = 0;
};

// ---------------------------------------------------------------- scalars

template <class T>
struct IntCodec {
  static void write(msgpack::Writer& w, T v) {
    if constexpr (std::is_signed_v<T>) {
      w.sint(v);
    } else {
      w.uint(v);
    }
  }
  static void read(msgpack::Reader& r, T& v) {
    if constexpr (std::is_signed_v<T>) {
      v = static_cast<T>(r.sint(std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), int_name<T>()));
    } else {
      v = static_cast<T>(r.uint(std::numeric_limits<T>::max(), int_name<T>()));
    }
  }
  static void write_json(std::string& o, T v);
  static void read_json(json::Cursor& c, T& v);
  static nlohmann::json to_value(T v);
};

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct Codec<T> : IntCodec<T> {
};

template <>
struct Codec<bool> {
  static void write(msgpack::Writer& w, bool v) { w.boolean(v); }
  static void read(msgpack::Reader& r, bool& v) { v = r.boolean(); }
  static void write_json(std::string& o, bool v);
  static void read_json(json::Cursor& c, bool& v);
  static nlohmann::json to_value(bool v);
};

template <>
struct Codec<double> {
  static void write(msgpack::Writer& w, double v) { w.f64(v); }
  static void read(msgpack::Reader& r, double& v) { v = r.f64("f64"); }
  static void write_json(std::string& o, double v);
  static void read_json(json::Cursor& c, double& v);
  static nlohmann::json to_value(double v);
};

template <>
struct Codec<float> {
  static void write(msgpack::Writer& w, float v) { w.f32(v); }
  static void read(msgpack::Reader& r, float& v) { v = static_cast<float>(r.f64("f32")); }
  static void write_json(std::string& o, float v);
  static void read_json(json::Cursor& c, float& v);
  static nlohmann::json to_value(float v);
};

template <>
struct Codec<std::string> {
  static void write(msgpack::Writer& w, const std::string& v) { w.str(v); }
  static void read(msgpack::Reader& r, std::string& v) { v = r.str(); }
  static void write_json(std::string& o, const std::string& v);
  static void read_json(json::Cursor& c, std::string& v);
  static nlohmann::json to_value(const std::string& v);
};

// Text borrowed from a table that outlives every use: written only (a read
// would have nothing to point into).
template <>
struct Codec<std::string_view> {
  static void write(msgpack::Writer& w, std::string_view v) { w.str(v); }
  static void write_json(std::string& o, std::string_view v);
  static nlohmann::json to_value(std::string_view v);
};

// ---------------------------------------------------------------- wrappers

template <class T>
struct OptionalCodec {
  using C = Codec<T>;
  static void write(msgpack::Writer& w, const std::optional<T>& v) {
    if (v) {
      C::write(w, *v);
    } else {
      w.nil();
    }
  }
  static void read(msgpack::Reader& r, std::optional<T>& v) {
    if (r.nil()) {
      v.reset();
    } else {
      C::read(r, v.emplace(blank<T>()));
    }
  }
  static void write_json(std::string& o, const std::optional<T>& v);
  static void read_json(json::Cursor& c, std::optional<T>& v);
  static nlohmann::json to_value(const std::optional<T>& v);
};
template <class T>
struct Codec<std::optional<T>> : OptionalCodec<T> {};

template <class T>
struct VectorCodec {
  using C = Codec<T>;
  static void write(msgpack::Writer& w, const std::vector<T>& v) {
    w.array(v.size());
    for (const auto& e : v) C::write(w, e);
  }
  static void read(msgpack::Reader& r, std::vector<T>& v) {
    if (r.peek() == msgpack::Type::bin) {
      const std::vector<std::uint8_t> a = bin_as_array(r, std::numeric_limits<std::size_t>::max());
      msgpack::Reader bytes(a);
      read(bytes, v);
      return;
    }
    const std::size_t n = r.enter_array("a sequence");
    v.clear();
    v.reserve(reserve_for<T>(n, r.remaining()));
    for (std::size_t i = 0; i < n; ++i) C::read(r, v.emplace_back(blank<T>()));
    r.leave();
  }
  static void write_json(std::string& o, const std::vector<T>& v);
  static void read_json(json::Cursor& c, std::vector<T>& v);
  static nlohmann::json to_value(const std::vector<T>& v);
};
template <class T>
struct Codec<std::vector<T>> : VectorCodec<T> {};

// A boxed value (the entity kinds are held on the heap): the value itself.
// A box is never empty; an empty one is a broken invariant.
template <class T>
struct Codec<std::unique_ptr<T>> {
  static void write(msgpack::Writer& w, const std::unique_ptr<T>& v) {
    if (!v) fatal("an empty box cannot be written");
    Codec<T>::write(w, *v);
  }
  static void read(msgpack::Reader& r, std::unique_ptr<T>& v) {
    v = std::make_unique<T>(blank<T>());
    Codec<T>::read(r, *v);
  }
};

// Fixed-size sequences: std::array and pairs and tuples, as arrays.
template <class Tup>
struct TupleCodec {
  static constexpr std::size_t N = std::tuple_size_v<Tup>;
  static std::string expecting() { return "a tuple of size " + std::to_string(N); }
  template <class F>
  static void each(Tup& t, F&& f) {
    std::apply([&](auto&... e) { (f(e), ...); }, t);
  }
  template <class F>
  static void each(const Tup& t, F&& f) {
    std::apply([&](const auto&... e) { (f(e), ...); }, t);
  }
  static void write(msgpack::Writer& w, const Tup& t) {
    w.array(N);
    each(t, [&](const auto& e) { Codec<std::decay_t<decltype(e)>>::write(w, e); });
  }
  static void read(msgpack::Reader& r, Tup& t) {
    if (r.peek() == msgpack::Type::bin) {
      const std::vector<std::uint8_t> a = bin_as_array(r, N);
      msgpack::Reader bytes(a);
      read(bytes, t);
      return;
    }
    const std::size_t n = r.enter_array(expecting());
    std::size_t i = 0;
    each(t, [&](auto& e) {
      if (i >= n) decode_fail("invalid length " + std::to_string(i) + ", expected " + expecting());
      Codec<std::decay_t<decltype(e)>>::read(r, e);
      ++i;
    });
    if (n > N) fail_length(N);
    r.leave();
  }
  static void write_json(std::string& o, const Tup& t);
  static void read_json(json::Cursor& c, Tup& t);
  static nlohmann::json to_value(const Tup& t);
};

template <class A, class B>
struct Codec<std::pair<A, B>> : TupleCodec<std::pair<A, B>> {};
template <class... T>
struct Codec<std::tuple<T...>> : TupleCodec<std::tuple<T...>> {};
template <class T, std::size_t N>
struct Codec<std::array<T, N>> : TupleCodec<std::array<T, N>> {};

// ---------------------------------------------------------------- maps

template <class M>
struct MapCodec {
  using K = typename M::key_type;
  using V = typename M::mapped_type;
  static void write(msgpack::Writer& w, const M& m) {
    w.map(m.size());
    for (const auto& [k, v] : m) {
      Codec<K>::write(w, k);
      Codec<V>::write(w, v);
    }
  }
  // A key given twice keeps its last value.
  static void read(msgpack::Reader& r, M& m) {
    const std::size_t n = r.enter_map("a map");
    m.clear();
    for (std::size_t i = 0; i < n; ++i) {
      K k = blank<K>();
      Codec<K>::read(r, k);
      V v = blank<V>();
      Codec<V>::read(r, v);
      m.insert_or_assign(std::move(k), std::move(v));
    }
    r.leave();
  }
  static void write_json(std::string& o, const M& m);
  static void read_json(json::Cursor& c, M& m);
  static void read_key(json::Cursor& c, K& k);
  static nlohmann::json to_value(const M& m);
};

template <class K, class V, class H, class E, class A, class S, class I>
struct Codec<tsl::ordered_map<K, V, H, E, A, S, I>> : MapCodec<tsl::ordered_map<K, V, H, E, A, S, I>> {};
template <class K, class V, class C, class A>
struct Codec<std::map<K, V, C, A>> : MapCodec<std::map<K, V, C, A>> {};

// ---------------------------------------------------------------- kind names

// How enumerations and tagged variants name their kind: by text or bytes, by
// position (MessagePack, and JSON from an already parsed value), or as the
// single key of a one-entry map. `Self` gives the names `D.names` and their
// count `N`.
template <class Self>
struct KindNames {
  static int find(std::string_view s) {
    for (std::size_t i = 0; i < Self::N; ++i) {
      if (Self::D.names[i] == s) return static_cast<int>(i);
    }
    return -1;
  }
  static std::string unknown_text(std::string_view name) {
    return "unknown variant `" + lossy(name) + "`, expected " + one_of(Self::D.names.data(), Self::N);
  }
  static std::string index_range() { return "variant index 0 <= i < " + std::to_string(Self::N); }
  [[noreturn]] static void unknown(std::string_view bytes) { decode_fail(unknown_text(bytes)); }

  // The MessagePack identifier of a kind: a name as text or bytes, or a position.
  static std::size_t ident(msgpack::Reader& r) {
    const msgpack::Type t = r.peek();
    if (t == msgpack::Type::str || t == msgpack::Type::bin) {
      msgpack::Bytes b = r.bytes("variant identifier");
      std::string_view s(reinterpret_cast<const char*>(b.data()), b.size());
      const int i = find(s);
      if (i < 0) unknown(s);
      return static_cast<std::size_t>(i);
    }
    if (t == msgpack::Type::uint) {
      std::int64_t s = 0;
      std::uint64_t u = 0;
      bool neg = false;
      r.peek_int(s, u, neg);
      if (u >= Self::N)
        decode_fail("invalid value: integer `" + std::to_string(u) + "`, expected " + index_range());
      r.uint(Self::N - 1, "u64");
      return static_cast<std::size_t>(u);
    }
    r.invalid_type("variant identifier");
  }

  // The kind named by the JSON string under the cursor (not consumed).
  static std::size_t json_name(json::Cursor& c);
  // Enters the one-entry JSON object under the cursor and gives the kind its
  // key names; the cursor is left on the entry's value.
  static std::size_t json_key(json::Cursor& c);
};

// ---------------------------------------------------------------- enums

template <class E>
struct EnumCodec : KindNames<EnumCodec<E>> {
  static_assert(DeclaredEnum<E>, "an enumeration's codec needs its enum_of declaration");
  using K = KindNames<EnumCodec<E>>;
  static constexpr const auto& D = enum_desc<E>;
  static constexpr std::size_t N = D.size;

  static std::string expecting() { return "enum " + std::string(D.name); }

  static void write(msgpack::Writer& w, E v) { w.str(name_of(v)); }

  // The variant identifier: a name as text or bytes, or a position.
  static void read(msgpack::Reader& r, E& v) {
    if (r.peek() != msgpack::Type::map) {
      v = static_cast<E>(K::ident(r));
      return;
    }
    const std::size_t n = r.enter_map(expecting());
    if (n != 1) fail_length(n);
    v = static_cast<E>(K::ident(r));
    if (!r.nil()) r.invalid_type("unit variant");
    r.leave();
  }

  static void write_json(std::string& o, E v);
  static void read_json(json::Cursor& c, E& v);
  // The names-only rule (fields.hpp): a name or {name: null}, nothing else;
  // in an already parsed value {name: {}} stands for {name: null} too.
  static void read_json_names(json::Cursor& c, E& v);
  static nlohmann::json to_value(E v);
};
template <DeclaredEnum E>
struct Codec<E> : EnumCodec<E> {};

// An enumeration read by the names-only rule in one field, whatever its own
// declaration says.
template <class E>
struct NamesOnly : Codec<E> {
  static void read_json(json::Cursor& c, E& v);
};

// ---------------------------------------------------------------- tagged variants

template <class V>
struct VariantCodec : KindNames<VariantCodec<V>> {
  static_assert(DeclaredVariant<V>, "a tagged variant's codec needs its variant_of declaration");
  using K = KindNames<VariantCodec<V>>;
  static constexpr const auto& D = variant_desc<V>;
  static constexpr std::size_t N = std::variant_size_v<V>;
  static_assert(std::remove_cvref_t<decltype(D)>::size == N, "one name per alternative");

  template <std::size_t I>
  using Alt = std::variant_alternative_t<I, V>;
  template <class A>
  static constexpr bool is_unit = std::is_empty_v<A> && !DeclaredRecord<A>;

  static std::string expecting() { return "enum " + std::string(D.name); }
  static std::string payload_kind(std::size_t i) {
    std::string out;
    at(i, [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
      out = DeclaredRecord<Alt<I>> ? "struct variant " + std::string(D.name) + "::" + std::string(D.names[I])
                                   : std::string("newtype variant");
    });
    return out;
  }
  template <class F>
  static void at(std::size_t i, F&& fn) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)((i == I ? (fn(std::integral_constant<std::size_t, I>{}), true) : false) || ...);
    }
    (std::make_index_sequence<N>{});
  }
  // Calls fn(I, alternative) for the alternative that `v` holds.
  template <class F>
  static void held(const V& v, F&& fn) {
    at(v.index(),
       [&]<std::size_t I>(std::integral_constant<std::size_t, I> i) { fn(i, *std::get_if<I>(&v)); });
  }

  static void write(msgpack::Writer& w, const V& v) {
    held(v, [&]<std::size_t I>(std::integral_constant<std::size_t, I>, const Alt<I>& a) {
      if constexpr (is_unit<Alt<I>>) {
        w.str(D.names[I]);
      } else {
        w.map(1);
        w.str(D.names[I]);
        Codec<Alt<I>>::write(w, a);
      }
    });
  }

  static void read(msgpack::Reader& r, V& v) {
    const msgpack::Type t = r.peek();
    if (t == msgpack::Type::map) {
      const std::size_t n = r.enter_map(expecting());
      if (n != 1) fail_length(n);
      const std::size_t i = K::ident(r);
      at(i, [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
        if constexpr (is_unit<Alt<I>>) {
          if (!r.nil()) r.invalid_type("unit variant");
          v.template emplace<I>();
        } else {
          Codec<Alt<I>>::read(r, v.template emplace<I>(blank<Alt<I>>()));
        }
      });
      r.leave();
      return;
    }
    if (t == msgpack::Type::str || t == msgpack::Type::bin || t == msgpack::Type::uint) {
      const std::size_t i = K::ident(r);
      at(i, [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
        if constexpr (is_unit<Alt<I>>) {
          v.template emplace<I>();
        } else {
          decode_fail("invalid type: unit variant, expected " + payload_kind(I));
        }
      });
      return;
    }
    r.invalid_type(expecting());
  }

  static void write_json(std::string& o, const V& v);
  static void read_json(json::Cursor& c, V& v);
  static nlohmann::json to_value(const V& v);
};
template <class V>
requires DeclaredVariant<V>
struct Codec<V> : VariantCodec<V> {
};

// ---------------------------------------------------------------- newtypes

template <class T>
struct NewtypeCodec {
  static_assert(DeclaredNewtype<T>, "a wrapper's codec needs its newtype_of declaration");
  using M = typename std::remove_cvref_t<decltype(newtype_desc<T>)>::member_type;
  static constexpr auto member = newtype_desc<T>.member;
  static void write(msgpack::Writer& w, const T& v) { Codec<M>::write(w, v.*member); }
  static void read(msgpack::Reader& r, T& v) { Codec<M>::read(r, v.*member); }
  static void write_json(std::string& o, const T& v);
  static void read_json(json::Cursor& c, T& v);
  static nlohmann::json to_value(const T& v);
};
template <DeclaredNewtype T>
struct Codec<T> : NewtypeCodec<T> {};

// ---------------------------------------------------------------- records

template <class R>
struct RecordCodec {
  static_assert(DeclaredRecord<R>, "a record's codec needs its record_of declaration");
  static constexpr const auto& D = record_desc<R>;
  static constexpr std::size_t N = std::remove_cvref_t<decltype(D)>::size;
  using Seen = std::bitset<N>;

  static constexpr std::array<std::string_view, N> keys =
      std::apply([](const auto&... f) { return std::array<std::string_view, N>{f.key...}; }, D.fields);

  static std::string expecting() { return "struct " + std::string(D.name); }

  template <class F>
  static void each(F&& fn) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (fn(std::integral_constant<std::size_t, I>{}, std::get<I>(D.fields)), ...);
    }
    (std::make_index_sequence<N>{});
  }
  template <class F>
  static void at(std::size_t i, F&& fn) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)((i == I ? (fn(std::get<I>(D.fields)), true) : false) || ...);
    }
    (std::make_index_sequence<N>{});
  }

  // ---- MessagePack

  // Field I's reader; a map read calls them through a table by position (a
  // map's keys come in any order: one indirect call a field, not a search
  // through N cases).
  template <std::size_t I>
  static void read_field(msgpack::Reader& r, R& v) {
    const auto& f = std::get<I>(D.fields);
    std::decay_t<decltype(f)>::codec::read(r, v.*(f.member));
  }

  // The named form leaves out the keys of absent optionals declared
  // `omit_absent_msgpack`; the positional form keeps every position.
  static bool left_out(const auto& f, const R& v, bool named) {
    return named && f.omit_msgpack && is_absent(v.*(f.member));
  }

  static void write(msgpack::Writer& w, const R& v) {
    const bool named = w.named();
    if (named) {
      std::size_t n = N;
      each([&](auto, const auto& f) { n -= left_out(f, v, named) ? 1 : 0; });
      w.map(n);
    } else {
      w.array(N);
    }
    each([&](auto, const auto& f) {
      if (left_out(f, v, named)) return;
      if (named) w.str(f.key);
      std::decay_t<decltype(f)>::codec::write(w, v.*(f.member));
    });
  }

  static int key_index(msgpack::Reader& r, KeyIndex<N>& index) {
    const msgpack::Type t = r.peek();
    if (t == msgpack::Type::str || t == msgpack::Type::bin) {
      msgpack::Bytes b = r.bytes("field identifier");
      return index.find(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    }
    if (t == msgpack::Type::uint) {
      const std::uint64_t u = r.uint(std::numeric_limits<std::uint64_t>::max(), "field identifier");
      return u < N ? static_cast<int>(u) : -1;
    }
    r.invalid_type("field identifier");
  }

  static void read(msgpack::Reader& r, R& v) {
    const msgpack::Type t = r.peek();
    if (t == msgpack::Type::map) {
      const std::size_t n = r.enter_map(expecting());
      Seen seen;
      KeyIndex<N> index(keys);
      for (std::size_t i = 0; i < n; ++i) {
        const int k = key_index(r, index);
        if (k < 0) {
          r.skip();
          continue;
        }
        if (seen.test(static_cast<std::size_t>(k)))
          decode_fail("duplicate field `" + std::string(keys[k]) + "`");
        seen.set(static_cast<std::size_t>(k));
        static constexpr auto readers = []<std::size_t... I>(std::index_sequence<I...>) {
          return std::array<void (*)(msgpack::Reader&, R&), N>{&read_field<I>...};
        }
        (std::make_index_sequence<N>{});
        readers[static_cast<std::size_t>(k)](r, v);
      }
      r.leave();
      missing(v, seen, [](const std::string& text) { decode_fail(text); });
      return;
    }
    if (t == msgpack::Type::array) {
      const std::size_t n = r.enter_array(expecting());
      each([&](auto idx, const auto& f) {
        constexpr std::size_t I = decltype(idx)::value;
        if (I < n) {
          std::decay_t<decltype(f)>::codec::read(r, v.*(f.member));
        } else if (!f.dflt) {
          // The position of the first missing field that has no default.
          decode_fail("invalid length " + std::to_string(I) + ", expected " + with_elements(expecting(), N));
        }
      });
      if (n > N) fail_length(N);
      r.leave();
      return;
    }
    if (t == msgpack::Type::bin) {
      const std::vector<std::uint8_t> a = bin_as_array(r, N);
      msgpack::Reader bytes(a);
      read(bytes, v);
      return;
    }
    r.invalid_type(expecting());
  }

  // After a map: absent optional fields become none, `dflt` ones keep their
  // default, the first other one fails.
  template <class Fail>
  static void missing(R& v, const Seen& seen, Fail&& fail) {
    if (seen.all()) return;
    each([&](auto idx, const auto& f) {
      constexpr std::size_t I = decltype(idx)::value;
      if (seen.test(I)) return;
      using M = typename std::decay_t<decltype(f)>::member_type;
      if (f.dflt) return;
      if constexpr (IsOptional<M>::value) {
        (v.*(f.member)).reset();
      } else {
        fail("missing field `" + std::string(f.key) + "`");
      }
    });
  }

  // ---- JSON (record_json.hpp, record_value.hpp)

  static void write_json(std::string& o, const R& v);
  static void read_json(json::Cursor& c, R& v);
  template <std::size_t I>
  static void read_json_field(json::Cursor& c, R& v);
  static nlohmann::json to_value(const R& v);

  // The `"key":value` members of the object form, without its braces, each
  // after a comma unless it comes first; `value(o, field, member)` writes a
  // value (other writers pass their own, see tagged_codec.hpp).
  template <class W>
  static void write_members(std::string& o, const R& v, bool first, W&& value);
  // The fields from the next `n` array elements, in declaration order; a
  // missing trailing field fails ("invalid length i, expected <what> with N
  // elements" for the first such field i, at `end`) unless it is `dflt`.
  // Elements beyond the fields are the caller's.
  static void read_elements(json::Cursor& c, R& v, std::size_t n, std::uint32_t end, std::string_view what);
};
template <DeclaredRecord R>
struct Codec<R> : RecordCodec<R> {};

// ---------------------------------------------------------------- entry points

// One value through its codec, for codecs that compose others.
template <class T>
void write(msgpack::Writer& w, const T& v) {
  Codec<T>::write(w, v);
}
template <class T>
void read(msgpack::Reader& r, T& v) {
  Codec<T>::read(r, v);
}

// MessagePack bytes of a value; `named` false writes records as arrays.
template <class T>
std::vector<std::uint8_t> to_msgpack(const T& v, bool named = true) {
  msgpack::Writer w(named);
  Codec<T>::write(w, v);
  return w.take();
}

// Reads one value from the front of `bytes`. Throws DecodeError.
template <class T>
T from_msgpack(msgpack::Bytes bytes) {
  msgpack::Reader r(bytes);
  T v = blank<T>();
  Codec<T>::read(r, v);
  return v;
}

}  // namespace data::util::record
