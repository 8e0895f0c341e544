#pragma once
// JSON forms of internally tagged variants (tagged.hpp), and the one JSON
// writer with a number style (number_style.hpp).
//
// Writing: "{", the tag key and the kind's tag, then the kind's members as
// its record declares them (`RecordCodec::write_members`), "}"; a kind without
// fields is the tag alone. Values go through `write_styled`, which spells
// floats in the chosen style and hands everything else to its codec; a codec
// whose text holds floats of its own offers `write_json(out, value, style)`
// (the resource bag does).
//
// Reading:
// - an object: the tag key may stand anywhere; its value is a tag text, or a
//   kind's position when the declaration allows it; no tag fails ("missing
//   field `c`"), a second one fails ("duplicate field `c`"), a tag naming no
//   kind fails ("unknown variant `x`, expected one of ..."), another value
//   fails ("invalid type: ..., expected variant identifier", or "invalid
//   value: integer `9`, expected variant index 0 <= i < 9"). The other
//   members are read as the kind's record (unknown keys skipped, duplicates
//   and missing required fields fail); a kind without fields ignores them.
// - an array: the tag, then the kind's fields by position; missing trailing
//   fields fail unless declared `dflt` ("invalid length 1, expected struct
//   variant Command::Attack with 3 elements"), extra elements fail ("invalid
//   length 4, expected 3 elements in sequence"), counting after the tag.
// - anything else fails ("invalid type: ..., expected internally tagged enum
//   Command").
// The record's own key list must not hold the tag key.

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "data/src/util/js.hpp"
#include "data/src/util/number_style.hpp"
#include "data/src/util/record.hpp"
#include "data/src/util/tagged.hpp"

namespace data::util::record {

// ---------------------------------------------------------------- styled writer

inline void write_number(std::string& o, double v, NumberStyle s) {
  if (!std::isfinite(v)) {
    o += "null";
  } else if (s == NumberStyle::wire) {
    o += js::js_number(v);
  } else {
    json::write_f64(o, v);
  }
}

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
concept TupleLike = requires {
  std::tuple_size<T>::value;
};
}  // namespace detail

template <class T>
void write_styled(std::string& o, const T& v, NumberStyle s);

// A record field's value: through its own codec when it names one.
struct StyledValue {
  NumberStyle s;
  template <class F, class M>
  void operator()(std::string& o, const F&, const M& m) const {
    using C = typename F::codec;
    if constexpr (std::is_same_v<C, Codec<M>>) {
      write_styled(o, m, s);
    } else if constexpr (requires { C::write_json(o, m, s); }) {
      C::write_json(o, m, s);
    } else {
      C::write_json(o, m);
    }
  }
};

// Compact JSON text of any value, as `to_json` writes it but with floats in
// style `s`. Maps and codecs without a styled writer keep their own text.
template <class T>
void write_styled(std::string& o, const T& v, NumberStyle s) {
  if constexpr (requires { Codec<T>::write_json(o, v, s); }) {
    Codec<T>::write_json(o, v, s);
  } else if constexpr (std::is_same_v<T, double>) {
    write_number(o, v, s);
  } else if constexpr (std::is_same_v<T, float>) {
    if (s == NumberStyle::wire) {
      write_number(o, v, s);
    } else {
      json::write_f32(o, v);
    }
  } else if constexpr (IsOptional<T>::value) {
    if (v) {
      write_styled(o, *v, s);
    } else {
      o += "null";
    }
  } else if constexpr (detail::IsVector<T>::value) {
    o += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) o += ',';
      write_styled(o, v[i], s);
    }
    o += ']';
  } else if constexpr (detail::TupleLike<T>) {
    o += '[';
    bool first = true;
    const auto element = [&](const auto& e) {
      if (!first) o += ',';
      first = false;
      write_styled(o, e, s);
    };
    std::apply([&](const auto&... e) { (element(e), ...); }, v);
    o += ']';
  } else if constexpr (DeclaredRecord<T>) {
    o += '{';
    RecordCodec<T>::write_members(o, v, true, StyledValue{s});
    o += '}';
  } else {
    Codec<T>::write_json(o, v);
  }
}

// ---------------------------------------------------------------- tagged variants

template <DeclaredTagged V>
struct TaggedCodec : KindNames<TaggedCodec<V>> {
  using K = KindNames<TaggedCodec<V>>;
  static constexpr const auto& D = tagged_desc<V>;
  static constexpr std::size_t N = std::variant_size_v<V>;
  static_assert(std::remove_cvref_t<decltype(D)>::size == N, "one tag per alternative");

  template <std::size_t I>
  using Alt = std::variant_alternative_t<I, V>;
  template <class A>
  static constexpr bool has_fields = DeclaredRecord<A>;

  // Each kind is a declared record without the tag key, or an empty struct.
  template <class A>
  static constexpr bool well_formed() {
    if constexpr (has_fields<A>) {
      return std::apply([](const auto&... f) { return ((f.key != D.key) && ...); }, record_desc<A>.fields);
    } else {
      return std::is_empty_v<A>;
    }
  }
  static_assert(
      []<std::size_t... I>(std::index_sequence<I...>) {
        return (well_formed<Alt<I>>() && ...);
      }(std::make_index_sequence<N>{}),
      "every kind is a declared record without the tag key, or an empty struct");

  static std::string expecting() { return "internally tagged enum " + std::string(D.name); }

  template <class F>
  static void at(std::size_t i, F&& fn) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)((i == I ? (fn(std::integral_constant<std::size_t, I>{}), true) : false) || ...);
    }
    (std::make_index_sequence<N>{});
  }

  // ---- writing

  static void write_json(std::string& o, const V& v, NumberStyle s) {
    at(v.index(), [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
      o += '{';
      json::write_str(o, D.key);
      o += ':';
      json::write_str(o, D.names[I]);
      if constexpr (has_fields<Alt<I>>)
        RecordCodec<Alt<I>>::write_members(o, *std::get_if<I>(&v), false, StyledValue{s});
      o += '}';
    });
  }

  // An object with sorted keys, as record values are.
  static nlohmann::json to_value(const V& v) {
    nlohmann::json o = nlohmann::json::object();
    at(v.index(), [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
      if constexpr (has_fields<Alt<I>>) o = RecordCodec<Alt<I>>::to_value(*std::get_if<I>(&v));
      o[std::string(D.key)] = std::string(D.names[I]);
    });
    return o;
  }

  // ---- reading

  static void read_json(json::Cursor& c, V& v) {
    if (c.type() == json::Type::object) {
      read_object(c, v);
    } else if (c.type() == json::Type::array) {
      read_array(c, v);
    } else {
      c.invalid_type(expecting());
    }
  }

  // The kind named by the tag value under the cursor, which is consumed.
  static std::size_t read_tag(json::Cursor& c) {
    if (c.type() == json::Type::str) {
      const std::size_t i = K::json_name(c);
      c.next();
      return i;
    }
    if (D.index_tags && c.type() == json::Type::uint) {
      const std::uint64_t u = c.node().u();
      if (u >= N) c.fail("invalid value: integer `" + std::to_string(u) + "`, expected " + K::index_range());
      c.next();
      return static_cast<std::size_t>(u);
    }
    c.invalid_type("variant identifier");
  }

  static void read_object(json::Cursor& c, V& v) {
    json::Cursor scan = c;
    std::uint32_t end = 0;
    const std::size_t n = scan.enter_object(expecting(), &end);
    std::optional<std::size_t> kind;
    for (std::size_t i = 0; i < n; ++i) {
      std::uint32_t kend = 0;
      if (scan.key(&kend) != D.key) {
        scan.skip();
        continue;
      }
      if (kind) scan.fail_at("duplicate field `" + std::string(D.key) + "`", kend);
      kind = read_tag(scan);
    }
    if (!kind) c.fail_at("missing field `" + std::string(D.key) + "`", end);
    at(*kind, [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
      using A = Alt<I>;
      if constexpr (has_fields<A>) {
        RecordCodec<A>::read_json(c, v.template emplace<I>(blank<A>()));  // skips the tag as an unknown key
      } else {
        v.template emplace<I>();
        c.skip();
      }
    });
  }

  static void read_array(json::Cursor& c, V& v) {
    std::uint32_t end = 0;
    const std::size_t n = c.enter_array(expecting(), &end);
    if (n == 0) c.fail_at("invalid length 0, expected a tag first", end);
    const std::size_t kind = read_tag(c);
    const std::size_t m = n - 1;
    at(kind, [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
      using A = Alt<I>;
      std::size_t fields = 0;
      if constexpr (has_fields<A>) {
        fields = record_desc<A>.size;
        const std::string what =
            "struct variant " + std::string(D.name) + "::" + std::string(record_desc<A>.name);
        RecordCodec<A>::read_elements(c, v.template emplace<I>(blank<A>()), m, end, what);
      } else {
        v.template emplace<I>();
      }
      if (m > fields)
        c.fail("invalid length " + std::to_string(m) + ", expected " + std::to_string(fields) +
               " elements in sequence");
    });
  }
};

}  // namespace data::util::record
