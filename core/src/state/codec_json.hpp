#pragma once
// The field codec of a value saved as one JSON text (the match settings):
// the value's own compact JSON form as a MessagePack str; on reading, the
// whole text must be that JSON form, with the JSON reader's errors. Kept out
// of codec.hpp because it needs the JSON side of the record codec; only the
// record that holds such a field includes it.

#include <string>
#include <string_view>

#include "core/src/state/codec.hpp"
#include "data/src/util/record_json.hpp"

namespace core::state::codec {

// Any type with JSON forms (a declared record, or a codec of its own).
template <class T>
struct json {
  static void write(msgpack::Writer& w, const T& v) { w.str(::data::util::record::to_json(v)); }
  static void read(msgpack::Reader& r, T& v) {
    const std::string_view text = r.str("a string");
    v = ::data::util::record::from_json<T>(text);
  }
};

}  // namespace core::state::codec
