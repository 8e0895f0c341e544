#pragma once
// The reading entry points of core::net::protocol, for its own sources only:
// each topic's source instantiates them for its records, beside their codecs.

#include <nlohmann/json.hpp>

#include "core/src/net/protocol.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/record_value.hpp"

namespace core::net::protocol {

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
