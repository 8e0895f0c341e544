#pragma once
// Test helpers for spelling out MessagePack input byte by byte.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/src/util/msgpack.hpp"

namespace testing_bytes {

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

}  // namespace testing_bytes
