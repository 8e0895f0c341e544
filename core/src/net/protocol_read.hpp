#pragma once
// The reading entry points of core::net::protocol, for its own sources only:
// each topic's source instantiates them for its records, beside their codecs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/src/net/protocol.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/record_json.hpp"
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

// The nodes as tuples of exactly six integers [u32, i32, i32, i32, i32, i32]:
// fewer is "invalid length N, expected ...", more "trailing characters".
struct NodeTupleCodec {
  using Tuple =
      std::tuple<std::uint32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t>;
  using Codec = data::util::record::Codec<std::vector<Tuple>>;

  static std::vector<Tuple> tuples(const std::vector<NodeInfo>& v) {
    std::vector<Tuple> out;
    out.reserve(v.size());
    for (const NodeInfo& n : v) out.emplace_back(n.id, n.kind, n.tx, n.tz, n.size, n.rare);
    return out;
  }
  static void write_json(std::string& o, const std::vector<NodeInfo>& v) { Codec::write_json(o, tuples(v)); }
  static void read_json(data::util::json::Cursor& c, std::vector<NodeInfo>& v) {
    std::vector<Tuple> t;
    Codec::read_json(c, t);
    v.clear();
    v.reserve(t.size());
    for (const auto& [id, kind, tx, tz, size, rare] : t)
      v.push_back({.id = id, .kind = kind, .tx = tx, .tz = tz, .size = size, .rare = rare});
  }
  static nlohmann::json to_value(const std::vector<NodeInfo>& v) { return Codec::to_value(tuples(v)); }
};

// Reading the elements of a positional record, whose array holds `count`
// elements and closes at `end`. `need`: the next element, required; when the
// array has ended, the invalid-length error with the number of elements read
// and the record's expectation text.
template <class C, class T>
void need(data::util::json::Cursor& c, std::size_t count, std::uint32_t end, std::string_view expecting,
          std::size_t index, T& v) {
  if (index >= count)
    c.fail_at("invalid length " + std::to_string(index) + ", expected " + std::string(expecting), end);
  C::read_json(c, v);
}
// `opt`: the next element as an optional value; none when the array has
// ended or the element is null.
template <class C, class T>
void opt(data::util::json::Cursor& c, std::size_t count, std::size_t index, std::optional<T>& v) {
  if (index >= count) {
    v.reset();
    return;
  }
  C::read_json(c, v);
}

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
