#pragma once
// The recursive walks over values (comparison, hashing, text, deep copy),
// shared by Variant, Array and Dictionary. A walk stops at a depth limit
// with one error print, so that a container holding itself ends instead of
// overflowing the stack.

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <godot_cpp/variant/variant.hpp>

namespace engine::variant_walk {

constexpr int MAX_DEPTH = 100;

struct Walk {
  const char* function;
  int depth = 0;
  bool overflow = false;

  // False (after one print per walk) when the limit is reached.
  bool enter();
  void leave() { --depth; }
};

bool equal(const godot::Variant& a, const godot::Variant& b, Walk& w);
bool same_key(const godot::Variant& a, const godot::Variant& b, Walk& w);
uint32_t hash(const godot::Variant& v, Walk& w);
void stringify(const godot::Variant& v, Walk& w, godot::String& out);
godot::Variant deep_copy(const godot::Variant& v, Walk& w);

struct KeyHash {
  size_t operator()(const godot::Variant& v) const { return v.hash(); }
};
struct KeyEqual {
  bool operator()(const godot::Variant& a, const godot::Variant& b) const { return a.hash_compare(b); }
};

}  // namespace engine::variant_walk

namespace godot {

struct Array::Data {
  std::vector<Variant> items;
  bool read_only = false;
};

struct Dictionary::Data {
  using Entries = std::list<std::pair<Variant, Variant>>;
  Entries entries;  // in insertion order
  std::unordered_map<Variant, Entries::iterator, engine::variant_walk::KeyHash,
                     engine::variant_walk::KeyEqual>
      index;
  bool read_only = false;
};

}  // namespace godot
