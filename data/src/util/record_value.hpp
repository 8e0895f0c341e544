#pragma once
// The JSON values of the record codec (record_msgpack.hpp declares the
// codecs): generic JSON trees for the interface scripts, objects with their
// keys sorted. Numbers that are not finite become null.

#include <string>

#include <nlohmann/json.hpp>

#include "data/src/util/record_json.hpp"

namespace data::util::record {

template <class T>
nlohmann::json IntCodec<T>::to_value(T v) {
  return v;
}

template <class T>
nlohmann::json OptionalCodec<T>::to_value(const std::optional<T>& v) {
  return v ? C::to_value(*v) : nlohmann::json();
}

template <class T>
nlohmann::json VectorCodec<T>::to_value(const std::vector<T>& v) {
  nlohmann::json a = nlohmann::json::array();
  for (const auto& e : v) a.push_back(C::to_value(e));
  return a;
}

template <class Tup>
nlohmann::json TupleCodec<Tup>::to_value(const Tup& t) {
  nlohmann::json a = nlohmann::json::array();
  each(t, [&](const auto& e) { a.push_back(Codec<std::decay_t<decltype(e)>>::to_value(e)); });
  return a;
}

template <class M>
nlohmann::json MapCodec<M>::to_value(const M& m) {
  nlohmann::json o = nlohmann::json::object();
  for (const auto& [k, v] : m) o[json_key_text(k)] = Codec<V>::to_value(v);
  return o;
}

template <class E>
nlohmann::json EnumCodec<E>::to_value(E v) {
  return std::string(name_of(v));
}

template <class V>
nlohmann::json VariantCodec<V>::to_value(const V& v) {
  nlohmann::json out;
  held(v, [&]<std::size_t I>(std::integral_constant<std::size_t, I>, const Alt<I>& a) {
    if constexpr (is_unit<Alt<I>>) {
      out = std::string(D.names[I]);
    } else {
      out = nlohmann::json::object();
      out[std::string(D.names[I])] = Codec<Alt<I>>::to_value(a);
    }
  });
  return out;
}

template <class R>
nlohmann::json RecordCodec<R>::to_value(const R& v) {
  nlohmann::json o = nlohmann::json::object();
  each([&](auto, const auto& f) {
    const auto& m = v.*(f.member);
    if (f.omit && is_absent(m)) return;
    o[std::string(f.key)] = std::decay_t<decltype(f)>::codec::to_value(m);
  });
  return o;
}

// A JSON value for the interface scripts (objects keep their keys sorted).
template <class T>
nlohmann::json to_value(const T& v) {
  return Codec<T>::to_value(v);
}

// Reads a value from a generic JSON value, such as one the engine-facing
// layer built (buffered content: no positions in errors). Throws DecodeError.
template <class T>
T from_value(const nlohmann::json& v) {
  const json::Doc d = json::Doc::from_value(v);
  json::Cursor c(d);
  return from_json<T>(c);
}

}  // namespace data::util::record
