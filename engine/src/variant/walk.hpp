#pragma once
// The recursive walks over values (comparison, hashing, text, deep copy),
// shared by Variant, Array and Dictionary. A walk stops with one error print
// at a depth limit, at a container that it is already inside (a container
// holding itself, which would otherwise be walked once per path: twice per
// level for [a, a]) and after a budget of containers, so that no value
// overflows the stack or takes exponential time.

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <godot_cpp/variant/variant.hpp>

namespace engine::variant_walk {

constexpr int MAX_DEPTH = 100;
constexpr int64_t MAX_CONTAINERS = int64_t(1) << 22;

struct Walk {
  explicit Walk(const char* p_function) : function(p_function) {}

  const char* function;
  int depth = 0;
  bool overflow = false;
  int64_t containers = 0;
  std::vector<const void*> path;  // the containers the walk is inside

  // Enters p_container (null for one that cannot hold itself); false, after
  // one print per walk, when the walk must stop there.
  bool enter(const void* p_container);
  void leave() {
    --depth;
    path.pop_back();
  }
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
  Entries entries;  // in insertion order; an entry stays put until erased
  bool read_only = false;

  Data() = default;
  // The index points into this table's own entries.
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;

  // The entry of a key, or entries.end().
  Entries::iterator find(const Variant& p_key);
  Entries::const_iterator find(const Variant& p_key) const;
  // Appends (p_key, nil); the key must be absent.
  Entries::iterator insert(const Variant& p_key);
  void erase(Entries::iterator p_entry);
  void clear();

 private:
  // Where each key's entry is, by the key's hash: open addressing with
  // linear probing, made once the table holds more than LINEAR_MOST entries
  // (a small table is searched in order). The key itself is kept once, in
  // its entry, so that an entry costs one allocation of its own.
  static constexpr size_t LINEAR_MOST = 8;
  struct Slot {
    Entries::iterator entry;
    size_t hash = 0;
    bool used = false;
  };
  std::vector<Slot> slots_;

  size_t home(size_t p_hash) const { return p_hash & (slots_.size() - 1); }
  void place(Entries::iterator p_entry, size_t p_hash);
  void rehash(size_t p_count);
};

}  // namespace godot
