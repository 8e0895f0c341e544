#pragma once
// The reading entry points of core::net::protocol, for its own sources only:
// each topic's source instantiates them for its records, beside their codecs.

#include <nlohmann/json.hpp>

#include "core/src/net/protocol.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/record_value.hpp"

namespace core::net::protocol {

template <class E>
struct NameText : data::util::record::Codec<E> {
  static void read_json(data::util::json::Cursor& c, E& v) {
    if (c.type() != data::util::json::Type::str)
      c.invalid_type(data::util::record::EnumCodec<E>::expecting());
    data::util::record::EnumCodec<E>::read_json(c, v);
  }
};

template <class E>
struct NameText<std::optional<E>> : data::util::record::Codec<std::optional<E>> {
  static void read_json(data::util::json::Cursor& c, std::optional<E>& v) {
    if (c.null()) {
      v.reset();
    } else {
      NameText<E>::read_json(c, v.emplace());
    }
  }
};

template <class T>
Read<T> read_json(std::string_view text) {
  try {
    return {data::util::record::from_json<T>(text), {}};
  } catch (const data::util::DecodeError& e) {
    return {std::nullopt, e.what()};
  }
}

template <class T>
Read<T> read_value(const nlohmann::json& value) {
  try {
    return {data::util::record::from_value<T>(value), {}};
  } catch (const data::util::DecodeError& e) {
    return {std::nullopt, e.what()};
  }
}

}  // namespace core::net::protocol
