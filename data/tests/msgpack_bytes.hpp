#pragma once
// Test helpers for spelling out MessagePack input byte by byte.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/src/util/decode_error.hpp"
#include "data/src/util/msgpack.hpp"

namespace testing_bytes {

// The text of the decode error `f` stops with; empty when it reads.
inline std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const data::util::DecodeError& e) {
    return e.what();
  }
  return "";
}

using Bytes = std::vector<std::uint8_t>;

// The bytes a writer produces when `f` writes into it.
inline Bytes build(const std::function<void(data::util::msgpack::Writer&)>& f) {
  data::util::msgpack::Writer w;
  f(w);
  return w.take();
}

// Lower-case hexadecimal of the bytes, two digits each.
inline std::string hex(const Bytes& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (auto c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

// A text as the writer writes it, in hexadecimal: "a4666f6f64" for "food"
// (a fixstr header and the text).
inline std::string str_hex(const std::string& s) {
  return hex(build([&](data::util::msgpack::Writer& w) { w.str(s); }));
}

// A key and its 64-bit float value, as a record's named form writes them.
inline void put(data::util::msgpack::Writer& w, const char* key, double v) {
  w.str(key);
  w.f64(v);
}

// A record's named form (a map, as the record's codec writes it) with some
// keys left out (nullopt) or given another value; the other entries keep
// their bytes and their order. Works on the bytes, so that a test edits a
// record's saved form without compiling the record's codec again.
using Changes = std::map<std::string, std::optional<std::function<void(data::util::msgpack::Writer&)>>>;
inline Bytes edit_map(const Bytes& named, const Changes& changes) {
  data::util::msgpack::Reader r(named);
  const std::size_t n = r.enter_map("record");
  std::size_t left_out = 0;
  for (const auto& [k, c] : changes) left_out += !c;
  return build([&](data::util::msgpack::Writer& w) {
    w.map(n - left_out);
    for (std::size_t i = 0; i < n; ++i) {
      const std::string key(r.str());
      const std::size_t from = r.pos();
      r.skip();
      const auto it = changes.find(key);
      if (it != changes.end() && !it->second) continue;
      w.str(key);
      if (it != changes.end()) {
        (*it->second)(w);
      } else {
        w.raw(data::util::msgpack::Bytes(named.data() + from, r.pos() - from));
      }
    }
  });
}

// The key/value entries of a written map, each value as its own bytes, to
// take apart and put together again.
using Entries = std::vector<std::pair<std::string, Bytes>>;

inline Entries entries_of(const Bytes& map) {
  data::util::msgpack::Reader r(map);
  const std::size_t n = r.enter_map("a map");
  Entries out;
  for (std::size_t i = 0; i < n; ++i) {
    std::string key(r.str());
    const std::size_t from = r.pos();
    r.skip();
    out.emplace_back(std::move(key), Bytes(map.begin() + static_cast<std::ptrdiff_t>(from),
                                           map.begin() + static_cast<std::ptrdiff_t>(r.pos())));
  }
  return out;
}

}  // namespace testing_bytes
