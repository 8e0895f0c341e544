#pragma once
// Broken invariants. A fatal error carries a short English text that names
// what broke; commands, restores and the simulation thread catch it at their
// own boundary. Checked access turns an out-of-range index into this error
// instead of undefined behaviour.

#include <cstddef>
#include <stdexcept>
#include <string>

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

}  // namespace data::util
