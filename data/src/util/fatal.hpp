#pragma once
// Broken invariants. A fatal error carries a short English text that names
// what broke; commands, restores and the simulation thread catch it at their
// own boundary. Checked access turns an out-of-range index into this error
// instead of undefined behaviour.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace data::util {

class Fatal : public std::runtime_error {
 public:
  explicit Fatal(const std::string& text) : std::runtime_error(text) {}
};

[[noreturn]] inline void fatal(const std::string& text) { throw Fatal(text); }

// Checked element access for any container with size() and operator[].
template <class C>
decltype(auto) at(C& c, std::size_t i) {
  if (i >= c.size()) {
    fatal("index " + std::to_string(i) + " out of range (size " + std::to_string(c.size()) + ")");
  }
  return c[i];
}

// Checked access to a player slot, with the text the simulation uses for it.
template <class C>
decltype(auto) slot_at(C& c, std::size_t slot) {
  if (slot >= c.size()) {
    fatal("slot " + std::to_string(slot) + " out of range (" + std::to_string(c.size()) + " players)");
  }
  return c[slot];
}

// Checked lookup of a key that must be in a map (any container with find()
// and end() whose elements are key and value pairs).
template <class M, class K>
const auto& at_key(const M& m, const K& key) {
  const auto it = m.find(key);
  if (it == m.end()) {
    if constexpr (std::is_arithmetic_v<K>) {
      fatal("key " + std::to_string(key) + " not found");
    } else {
      fatal("key not found");
    }
  }
  return it->second;
}

}  // namespace data::util
