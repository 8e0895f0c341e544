/*
 * Implements Array and Dictionary as handles onto a shared Data block, so each call works on the
 * list behind the handle. Each mutator first checks the block's read_only flag through
 * refuse_read_only, which reports an error and turns the call into a no-op. Accessors that return
 * a reference but have no real element to give return the per-thread scratch value instead.
 * Dictionary::Data keeps its entries in insertion order. Past LINEAR_MOST entries it adds a
 * linear-probing slot table of iterators into those entries, kept at most half full.
 */
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "engine/src/host/host.hpp"
#include "engine/src/variant/walk.hpp"

namespace godot {

namespace host = engine::host;
namespace walk = engine::variant_walk;

namespace {

// Where a write that must not land goes (a read-only container, an index
// outside an array): a per-thread value that is reset at each use.
Variant& scratch(const Variant& p_value = Variant()) {
  // There is one value per thread, and each call overwrites it, so a write through a reference
  // handed out earlier is lost at the next use.
  thread_local Variant value;
  value = p_value;
  return value;
}

// Reports only when the flag is set and hands the flag back, so a caller can test and return in
// one line.
bool refuse_read_only(bool p_read_only, const char* p_function, const char* p_what) {
  if (p_read_only) host::engine_error(p_function, std::string(p_what) + " is in read-only state.");
  return p_read_only;
}

void index_error(const char* p_function, int64_t p_index, int64_t p_size) {
  host::engine_error(p_function, "Index p_index = " + std::to_string(p_index) +
                                     " is out of bounds (size() = " + std::to_string(p_size) + ").");
}

}  // namespace

// --- Array --------------------------------------------------------------------

Array::Array() : data_(std::make_shared<Data>()) {}

int64_t Array::size() const { return static_cast<int64_t>(data_->items.size()); }

int64_t Array::resize(int64_t p_size) {
  if (refuse_read_only(data_->read_only, "Array::resize", "Array")) return ERR_LOCKED;
  if (p_size < 0) {
    host::engine_error("Array::resize", "Size must not be negative.");
    return ERR_INVALID_PARAMETER;
  }
  data_->items.resize(static_cast<size_t>(p_size));
  return OK;
}

void Array::clear() {
  if (refuse_read_only(data_->read_only, "Array::clear", "Array")) return;
  data_->items.clear();
}

void Array::push_back(const Variant& p_value) {
  if (refuse_read_only(data_->read_only, "Array::push_back", "Array")) return;
  data_->items.push_back(p_value);
}

void Array::append_array(const Array& p_array) {
  if (refuse_read_only(data_->read_only, "Array::append_array", "Array")) return;
  // Copying first means appending an array to itself doubles it once: [1, 2] becomes [1, 2, 1, 2].
  const std::vector<Variant> add = p_array.data_->items;  // p_array may be this array
  data_->items.insert(data_->items.end(), add.begin(), add.end());
}

Variant Array::get(int64_t p_index) const {
  if (p_index < 0 || p_index >= size()) {
    index_error("Array::get", p_index, size());
    return Variant();
  }
  return data_->items[static_cast<size_t>(p_index)];
}

void Array::set(int64_t p_index, const Variant& p_value) {
  if (refuse_read_only(data_->read_only, "Array::set", "Array")) return;
  if (p_index < 0 || p_index >= size()) {
    index_error("Array::set", p_index, size());
    return;
  }
  data_->items[static_cast<size_t>(p_index)] = p_value;
}

const Variant& Array::operator[](int64_t p_index) const {
  if (p_index < 0 || p_index >= size()) {
    index_error("Array::operator[]", p_index, size());
    return scratch();
  }
  return data_->items[static_cast<size_t>(p_index)];
}

Variant& Array::operator[](int64_t p_index) {
  if (p_index < 0 || p_index >= size()) {
    index_error("Array::operator[]", p_index, size());
    return scratch();
  }
  // When the array is read-only the element can still be read, but only through a scratch copy, so
  // writes are dropped and no error is reported.
  if (data_->read_only) return scratch(data_->items[static_cast<size_t>(p_index)]);
  return data_->items[static_cast<size_t>(p_index)];
}

bool Array::has(const Variant& p_value) const {
  for (const Variant& v : data_->items)
    if (v == p_value) return true;
  return false;
}

Array Array::duplicate(bool p_deep) const {
  if (p_deep) {
    // Deep copies go through walk::deep_copy on the array wrapped as a Variant. The shallow path
    // below gives a new list holding the same Variants.
    walk::Walk w{"Array::duplicate"};
    return static_cast<Array>(walk::deep_copy(Variant(*this), w));
  }
  Array copy;
  copy.data_->items = data_->items;
  return copy;
}

void Array::make_read_only() { data_->read_only = true; }

bool Array::is_read_only() const { return data_->read_only; }

bool Array::operator==(const Array& p_other) const { return Variant(*this) == Variant(p_other); }

// --- Dictionary ---------------------------------------------------------------

Dictionary::Data::Entries::iterator Dictionary::Data::find(const Variant& p_key) {
  // Small dictionaries have no slot table and are searched in order with KeyEqual. Otherwise
  // probing starts at the key's home slot and wraps with the mask, which relies on the table size
  // being a power of two. The stored hash is compared before the keys, and because the table is at
  // most half full, the probe always reaches an unused slot.
  const walk::KeyEqual same;
  if (slots_.empty()) {
    for (auto it = entries.begin(); it != entries.end(); ++it)
      if (same(it->first, p_key)) return it;
    return entries.end();
  }
  const size_t h = walk::KeyHash()(p_key);
  for (size_t i = home(h);; i = (i + 1) & (slots_.size() - 1)) {
    const Slot& s = slots_[i];
    if (!s.used) return entries.end();
    if (s.hash == h && same(s.entry->first, p_key)) return s.entry;
  }
}

Dictionary::Data::Entries::const_iterator Dictionary::Data::find(const Variant& p_key) const {
  return const_cast<Data*>(this)->find(p_key);
}

void Dictionary::Data::place(Entries::iterator p_entry, size_t p_hash) {
  size_t i = home(p_hash);
  while (slots_[i].used) i = (i + 1) & (slots_.size() - 1);
  slots_[i] = Slot{p_entry, p_hash, true};
}

void Dictionary::Data::rehash(size_t p_count) {
  // The table size is the smallest power of two from 16 that is at least twice p_count: for 9
  // entries, 16 < 18, so it gets 32 slots.
  size_t n = 16;
  while (n < p_count * 2) n *= 2;
  slots_.assign(n, Slot{});
  for (auto it = entries.begin(); it != entries.end(); ++it) place(it, walk::KeyHash()(it->first));
}

Dictionary::Data::Entries::iterator Dictionary::Data::insert(const Variant& p_key) {
  // Appends without checking whether the key is already present, so callers look it up first, as
  // operator[] does.
  entries.emplace_back(p_key, Variant());
  const auto last = std::prev(entries.end());
  // A linear dictionary switches to a table once it holds more than LINEAR_MOST entries. A table
  // that would pass half full is rebuilt instead, and the rebuild places the new entry too.
  if (slots_.empty()) {
    if (entries.size() > LINEAR_MOST) rehash(entries.size());
  } else if (entries.size() * 2 > slots_.size()) {
    rehash(entries.size());
  } else {
    place(last, walk::KeyHash()(p_key));
  }
  return last;
}

void Dictionary::Data::erase(Entries::iterator p_entry) {
  if (!slots_.empty()) {
    // Backward shift: the entries probed past the freed slot move up, so
    // that no search stops early at it.
    const size_t mask = slots_.size() - 1;
    size_t i = home(walk::KeyHash()(p_entry->first));
    while (slots_[i].entry != p_entry) i = (i + 1) & mask;
    // Example with 16 slots and a hole at 3: the entry at 4 with home 4 stays, since 4 lies in (3,
    // 4]. The entry at 5 with home 3 moves to 3, and slot 5 becomes the hole. The scan ends at the
    // first unused slot.
    for (size_t j = (i + 1) & mask; slots_[j].used; j = (j + 1) & mask) {
      const size_t k = home(slots_[j].hash);
      // Slot j's entry may fill the hole at i unless its home lies
      // cyclically in (i, j].
      const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
      if (stays) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = Slot{};
  }
  // The slot is cleared before the entry is dropped, because finding the slot reads the entry's
  // key. Erase never leaves table mode; only clear does.
  entries.erase(p_entry);
}

void Dictionary::Data::clear() {
  slots_.clear();
  entries.clear();
}

Dictionary::Dictionary() : data_(std::make_shared<Data>()) {}

int64_t Dictionary::size() const { return static_cast<int64_t>(data_->entries.size()); }

void Dictionary::clear() {
  if (refuse_read_only(data_->read_only, "Dictionary::clear", "Dictionary")) return;
  data_->clear();
}

bool Dictionary::has(const Variant& p_key) const { return data_->find(p_key) != data_->entries.end(); }

bool Dictionary::erase(const Variant& p_key) {
  if (refuse_read_only(data_->read_only, "Dictionary::erase", "Dictionary")) return false;
  auto it = data_->find(p_key);
  if (it == data_->entries.end()) return false;
  data_->erase(it);
  return true;
}

Variant Dictionary::get(const Variant& p_key, const Variant& p_default) const {
  auto it = data_->find(p_key);
  return it == data_->entries.end() ? p_default : it->second;
}

// Goes through operator[], which adds an absent key at the end of the insertion order; an existing
// key keeps its place.
bool Dictionary::set(const Variant& p_key, const Variant& p_value) {
  if (refuse_read_only(data_->read_only, "Dictionary::set", "Dictionary")) return false;
  (*this)[p_key] = p_value;
  return true;
}

const Variant& Dictionary::operator[](const Variant& p_key) const {
  auto it = data_->find(p_key);
  if (it == data_->entries.end()) {
    host::engine_error("Dictionary::operator[]",
                       "Bug: Dictionary::operator[] used when there was no value for the "
                       "given key, please report.");
    return scratch();
  }
  return it->second;
}

// Read-only: an existing key yields a scratch copy silently, a missing one reports and yields nil,
// and the dictionary is unchanged. Writable: a missing key is inserted with a nil value, so merely
// indexing adds it.
Variant& Dictionary::operator[](const Variant& p_key) {
  auto it = data_->find(p_key);
  if (data_->read_only) {
    if (it != data_->entries.end()) return scratch(it->second);
    refuse_read_only(true, "Dictionary::operator[]", "Dictionary");
    return scratch();
  }
  if (it != data_->entries.end()) return it->second;
  return data_->insert(p_key)->second;
}

// keys and values both walk entries, so they share insertion order, index by index.
Array Dictionary::keys() const {
  Array a;
  for (const auto& e : data_->entries) a.push_back(e.first);
  return a;
}

Array Dictionary::values() const {
  Array a;
  for (const auto& e : data_->entries) a.push_back(e.second);
  return a;
}

Dictionary Dictionary::duplicate(bool p_deep) const {
  if (p_deep) {
    walk::Walk w{"Dictionary::duplicate"};
    return static_cast<Dictionary>(walk::deep_copy(Variant(*this), w));
  }
  Dictionary copy;
  // Re-inserts each pair, in order, into a fresh dictionary, which builds its own slot table as it
  // grows.
  for (const auto& [k, v] : data_->entries) copy[k] = v;
  return copy;
}

void Dictionary::make_read_only() { data_->read_only = true; }

bool Dictionary::is_read_only() const { return data_->read_only; }

bool Dictionary::operator==(const Dictionary& p_other) const { return Variant(*this) == Variant(p_other); }

}  // namespace godot
