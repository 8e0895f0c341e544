/*
 * Implements the JSON half of the codecs declared in record_msgpack.hpp: each write_json appends
 * compact JSON text to a string, and each read_json consumes the node under a json::Cursor over an
 * already parsed json::Doc. Containers, tuples, maps, enums, tagged variants, newtypes and records
 * work by calling Codec<T> of their parts, so a whole value is written or read in one recursive
 * pass. Errors go through the cursor: fail reports at the current node, while fail_at reports at a
 * position saved earlier, such as the end of an array or object or the end of a key. A read fills
 * the value in place, so a value whose read throws is left partly filled.
 */
#pragma once
// The JSON text form of the record codec (record_msgpack.hpp declares the
// codecs and states the reading rules): compact writing, and reading from a
// parsed document (json.hpp) with the positions of the input in its errors.

#include <string>
#include <string_view>

#include "data/src/util/json.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace data::util::record {

// ---------------------------------------------------------------- scalars

template <class T>
void IntCodec<T>::write_json(std::string& o, T v) {
  if constexpr (std::is_signed_v<T>) {
    json::write_sint(o, v);
  } else {
    json::write_uint(o, v);
  }
}

template <class T>
void IntCodec<T>::read_json(json::Cursor& c, T& v) {
  if constexpr (std::is_signed_v<T>) {
    // The cursor gets T's range and its name, so an out-of-range number fails naming the target
    // type: for uint8_t, 300 is checked against the limit 255 and reported as "u8".
    v = static_cast<T>(c.sint(std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), int_name<T>()));
  } else {
    v = static_cast<T>(c.uint(std::numeric_limits<T>::max(), int_name<T>()));
  }
}

// ---------------------------------------------------------------- wrappers

template <class T>
void OptionalCodec<T>::write_json(std::string& o, const std::optional<T>& v) {
  if (v) {
    C::write_json(o, *v);
  } else {
    o += "null";
  }
}

template <class T>
void OptionalCodec<T>::read_json(json::Cursor& c, std::optional<T>& v) {
  if (c.null()) {
    v.reset();
  } else {
    // The optional is engaged with a blank value before the element is read, so a failed inner
    // read leaves it holding a partly read value.
    C::read_json(c, v.emplace(blank<T>()));
  }
}

template <class T>
void VectorCodec<T>::write_json(std::string& o, const std::vector<T>& v) {
  o += '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) o += ',';
    C::write_json(o, v[i]);
  }
  o += ']';
}

template <class T>
void VectorCodec<T>::read_json(json::Cursor& c, std::vector<T>& v) {
  const std::size_t n = c.enter_array("a sequence");
  v.clear();
  // The document holds every element already: only the size of the element
  // type bounds what to reserve.
  v.reserve(reserve_for<T>(n, std::numeric_limits<std::size_t>::max()));
  for (std::size_t i = 0; i < n; ++i) C::read_json(c, v.emplace_back(blank<T>()));
}

template <class Tup>
void TupleCodec<Tup>::write_json(std::string& o, const Tup& t) {
  o += '[';
  bool first = true;
  each(t, [&](const auto& e) {
    if (!first) o += ',';
    first = false;
    Codec<std::decay_t<decltype(e)>>::write_json(o, e);
  });
  o += ']';
}

template <class Tup>
void TupleCodec<Tup>::read_json(json::Cursor& c, Tup& t) {
  // `end` receives the array's end position, so length errors point there and not at the element
  // being read.
  std::uint32_t end = 0;
  const std::size_t n = c.enter_array(expecting(), &end);
  std::size_t i = 0;
  each(t, [&](auto& e) {
    // The count reported is the first missing position: reading [1] as a pair fails at i = 1 with
    // "invalid length 1, expected a tuple of size 2".
    if (i >= n) c.fail_at("invalid length " + std::to_string(i) + ", expected " + expecting(), end);
    Codec<std::decay_t<decltype(e)>>::read_json(c, e);
    ++i;
  });
  // Extra elements are checked only after all N are read: [1,2,3] as a pair reads 1 and 2, then
  // fails with "trailing characters" at the array's end.
  if (n > N) c.fail_at("trailing characters", end);
}

// ---------------------------------------------------------------- maps

// Keys of JSON objects: text, integers (as their decimal text) or enums.
template <class K>
std::string json_key_text(const K& k) {
  // A string key is used as it is, an integer key as its decimal text (42 becomes "42"), and an
  // enum key as its declared name.
  if constexpr (std::is_same_v<K, std::string>) {
    return k;
  } else if constexpr (std::is_integral_v<K>) {
    return std::to_string(k);
  } else {
    return std::string(name_of(k));
  }
}

template <class M>
void MapCodec<M>::write_json(std::string& o, const M& m) {
  o += '{';
  bool first = true;
  for (const auto& [k, v] : m) {
    if (!first) o += ',';
    first = false;
    json::write_str(o, json_key_text(k));
    o += ':';
    Codec<V>::write_json(o, v);
  }
  o += '}';
}

template <class M>
void MapCodec<M>::read_json(json::Cursor& c, M& m) {
  const std::size_t n = c.enter_object("a map");
  m.clear();
  for (std::size_t i = 0; i < n; ++i) {
    K k = blank<K>();
    read_key(c, k);
    V v = blank<V>();
    Codec<V>::read_json(c, v);
    // insert_or_assign makes a key that appears twice keep its last value, as the MessagePack
    // reader does.
    m.insert_or_assign(std::move(k), std::move(v));
  }
}

template <class M>
void MapCodec<M>::read_key(json::Cursor& c, K& k) {
  if constexpr (std::is_same_v<K, std::string>) {
    k = c.key();
  } else if constexpr (std::is_integral_v<K>) {
    // A number key is written as its text; read that text back as the number.
    std::uint32_t end = 0;
    // The key text is parsed as a small document of its own, so "42" becomes a number node and
    // goes through the same range checks as an integer value.
    const std::string_view t = c.key(&end);
    json::Doc d;
    try {
      d = json::Doc::parse(t);
    } catch (const DecodeError&) {
      // Key text that is not JSON fails as a string of the wrong type, at the key's end.
      c.fail_at("invalid type: string " + msgpack::quoted(t) + ", expected " + std::string(int_name<K>()),
                end);
    }
    json::Cursor kc(d);
    try {
      Codec<K>::read_json(kc, k);
    } catch (const DecodeError& e) {
      // A range error from the key's own document has no useful position there, so it is raised
      // again at the key's end in the outer input.
      c.fail_at(e.what(), end);
    }
  } else {
    Codec<K>::read_json(c, k);  // an enumeration by name: the key node is a string node
  }
}

// ---------------------------------------------------------------- kind names

template <class Self>
std::size_t KindNames<Self>::json_name(json::Cursor& c) {
  // The string is only looked up here; callers move past it with next().
  const int i = find(c.text());
  if (i < 0) c.fail(unknown_text(c.text()));
  return static_cast<std::size_t>(i);
}

template <class Self>
std::size_t KindNames<Self>::json_key(json::Cursor& c) {
  // The entry count is checked before entering, so {} and objects with two or more keys fail with
  // this message.
  if (c.node().count() != 1) c.fail("invalid value: map, expected map with a single key");
  c.enter_object(Self::expecting());
  std::uint32_t end = 0;
  const std::string_view k = c.key(&end);
  const int i = find(k);
  if (i < 0) c.fail_at(unknown_text(k), end);
  return static_cast<std::size_t>(i);
}

// ---------------------------------------------------------------- enums

template <class E>
void EnumCodec<E>::write_json(std::string& o, E v) {
  json::write_str(o, name_of(v));
}

template <class E>
void EnumCodec<E>::read_json(json::Cursor& c, E& v) {
  // A descriptor declared names_only skips the positional form entirely, even in already parsed
  // values.
  if constexpr (D.names_only) {
    read_json_names(c, v);
    return;
  }
  if (c.type() == json::Type::str) {
    v = static_cast<E>(K::json_name(c));
    c.next();
    return;
  }
  // A document built from an already parsed value (a part of a larger
  // record that was buffered before being read as this type) may also name
  // the variant by its position; text read directly may not.
  if (!c.has_positions() && (c.type() == json::Type::uint || c.type() == json::Type::sint)) {
    // With N = 3, both 3 and -1 fail, for example "invalid value: integer `3`, expected variant
    // index 0 <= i < 3".
    if (c.type() == json::Type::sint || c.node().u() >= N) {
      const std::string n =
          c.type() == json::Type::sint ? std::to_string(c.node().i()) : std::to_string(c.node().u());
      c.fail("invalid value: integer `" + n + "`, expected " + K::index_range());
    }
    v = static_cast<E>(c.node().u());
    c.next();
    return;
  }
  if (c.type() == json::Type::object) {
    v = static_cast<E>(K::json_key(c));
    // json_key leaves the cursor on the entry's value, which for an enumeration must be null.
    if (!c.null()) c.invalid_type("unit variant");
    return;
  }
  c.invalid_type(expecting());
}

template <class E>
void EnumCodec<E>::read_json_names(json::Cursor& c, E& v) {
  if (c.type() == json::Type::str) {
    v = static_cast<E>(K::json_name(c));
    c.next();
    return;
  }
  if (c.type() == json::Type::object) {
    v = static_cast<E>(K::json_key(c));
    if (c.null()) return;
    // The empty object is accepted only in a document built from a parsed value; skip consumes it.
    if (!c.has_positions() && c.type() == json::Type::object && c.node().count() == 0) {
      c.skip();
      return;
    }
    c.invalid_type("unit variant");
  }
  c.invalid_type("string or map");
}

template <class E>
void NamesOnly<E>::read_json(json::Cursor& c, E& v) {
  EnumCodec<E>::read_json_names(c, v);
}

// ---------------------------------------------------------------- tagged variants

template <class V>
void VariantCodec<V>::write_json(std::string& o, const V& v) {
  // A unit alternative is written as its bare name; any other is written as the one-entry object
  // {name: payload}.
  held(v, [&]<std::size_t I>(std::integral_constant<std::size_t, I>, const Alt<I>& a) {
    if constexpr (is_unit<Alt<I>>) {
      json::write_str(o, D.names[I]);
    } else {
      o += '{';
      json::write_str(o, D.names[I]);
      o += ':';
      Codec<Alt<I>>::write_json(o, a);
      o += '}';
    }
  });
}

template <class V>
void VariantCodec<V>::read_json(json::Cursor& c, V& v) {
  if (c.type() == json::Type::str) {
    at(K::json_name(c), [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
      if constexpr (is_unit<Alt<I>>) {
        v.template emplace<I>();
      } else {
        // A bare name cannot carry a payload, so naming a payload alternative this way fails,
        // naming what it holds, e.g. "struct variant X::Y".
        c.fail("invalid type: unit variant, expected " + payload_kind(I));
      }
    });
    c.next();
    return;
  }
  if (c.type() == json::Type::object) {
    at(K::json_key(c), [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
      if constexpr (is_unit<Alt<I>>) {
        if (!c.null()) c.invalid_type("unit variant");
        v.template emplace<I>();
      } else {
        Codec<Alt<I>>::read_json(c, v.template emplace<I>(blank<Alt<I>>()));
      }
    });
    return;
  }
  c.invalid_type(expecting());
}

// ---------------------------------------------------------------- newtypes

template <class T>
void NewtypeCodec<T>::write_json(std::string& o, const T& v) {
  Codec<M>::write_json(o, v.*member);
}

template <class T>
void NewtypeCodec<T>::read_json(json::Cursor& c, T& v) {
  Codec<M>::read_json(c, v.*member);
}

// ---------------------------------------------------------------- records

template <class R>
void RecordCodec<R>::write_json(std::string& o, const R& v) {
  o += '{';
  // true: no member comes before the first one, so the writer adds no leading comma.
  write_members(o, v, true, [](std::string& out, const auto& f, const auto& m) {
    std::decay_t<decltype(f)>::codec::write_json(out, m);
  });
  o += '}';
}

template <class R>
template <class W>
void RecordCodec<R>::write_members(std::string& o, const R& v, bool first, W&& value) {
  each([&](auto, const auto& f) {
    const auto& m = v.*(f.member);
    // An omitted member writes neither key nor value; `first` is left unchanged, so commas still
    // fall only between members that were written.
    if (f.omit && is_absent(m)) return;
    if (!first) o += ',';
    first = false;
    json::write_str(o, f.key);
    o += ':';
    value(o, f, m);
  });
}

template <class R>
void RecordCodec<R>::read_elements(json::Cursor& c, R& v, std::size_t n, std::uint32_t end,
                                   std::string_view what) {
  each([&](auto idx, const auto& f) {
    constexpr std::size_t I = decltype(idx)::value;
    if (I < n) {
      std::decay_t<decltype(f)>::codec::read_json(c, v.*(f.member));
    } else if (!f.dflt) {
      // The position of the first missing required element, not the count read.
      c.fail_at("invalid length " + std::to_string(I) + ", expected " + with_elements(what, N), end);
    }
  });
}

template <class R>
template <std::size_t I>
void RecordCodec<R>::read_json_field(json::Cursor& c, R& v) {
  const auto& f = std::get<I>(D.fields);
  std::decay_t<decltype(f)>::codec::read_json(c, v.*(f.member));
}

template <class R>
void RecordCodec<R>::read_json(json::Cursor& c, R& v) {
  std::uint32_t end = 0;
  if (c.type() == json::Type::object) {
    const std::size_t n = c.enter_object(expecting(), &end);
    Seen seen;
    KeyIndex<N> index(keys);
    for (std::size_t i = 0; i < n; ++i) {
      std::uint32_t kend = 0;
      // The key is looked up through KeyIndex, which tries the next declared field first; a key
      // the record lacks is skipped together with its value.
      const int k = index.find(c.key(&kend));
      if (k < 0) {
        c.skip();
        continue;
      }
      // The duplicate error points at the end of the repeated key.
      if (seen.test(static_cast<std::size_t>(k)))
        c.fail_at("duplicate field `" + std::string(keys[k]) + "`", kend);
      seen.set(static_cast<std::size_t>(k));
      // One table per record type maps a field position to its reader, so dispatch costs one
      // indirect call.
      static constexpr auto readers = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<void (*)(json::Cursor&, R&), N>{&read_json_field<I>...};
      }
      (std::make_index_sequence<N>{});
      readers[static_cast<std::size_t>(k)](c, v);
    }
    // Fields that never appeared are settled after the whole object: optionals are reset, `dflt`
    // ones keep their value, and the first other one fails at the object's end.
    missing(v, seen, [&](const std::string& text) { c.fail_at(text, end); });
    return;
  }
  if (c.type() == json::Type::array) {
    const std::size_t n = c.enter_array(expecting(), &end);
    read_elements(c, v, n, end, expecting());
    // Extra elements are reported only after every field has been read; direct text reports
    // "trailing characters", while a parsed value reports the count, e.g. 5 elements for a 4-field
    // record.
    if (n > N) {
      c.fail(c.has_positions()
                 ? std::string("trailing characters")
                 : "invalid length " + std::to_string(n) + ", expected fewer elements in array");
    }
    return;
  }
  c.invalid_type(expecting());
}

// ---------------------------------------------------------------- entry points

// Compact JSON text.
template <class T>
std::string to_json(const T& v) {
  std::string o;
  Codec<T>::write_json(o, v);
  return o;
}

// Reads a value from a cursor of a parsed document (buffered content).
template <class T>
T from_json(json::Cursor& c) {
  // Starting from blank<T>() is what lets `dflt` fields that are not read keep their default.
  T v = blank<T>();
  Codec<T>::read_json(c, v);
  return v;
}

// Reads a value from JSON text. Throws DecodeError.
template <class T>
T from_json(std::string_view text) {
  // The document must outlive the cursor and the read, so both stay local to this call; a
  // malformed text throws before anything is read.
  const json::Doc d = json::Doc::parse(text);
  json::Cursor c(d);
  return from_json<T>(c);
}

}  // namespace data::util::record
