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
  thread_local Variant value;
  value = p_value;
  return value;
}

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

Dictionary::Dictionary() : data_(std::make_shared<Data>()) {}

int64_t Dictionary::size() const { return static_cast<int64_t>(data_->entries.size()); }

void Dictionary::clear() {
  if (refuse_read_only(data_->read_only, "Dictionary::clear", "Dictionary")) return;
  data_->index.clear();
  data_->entries.clear();
}

bool Dictionary::has(const Variant& p_key) const { return data_->index.count(p_key) != 0; }

bool Dictionary::erase(const Variant& p_key) {
  if (refuse_read_only(data_->read_only, "Dictionary::erase", "Dictionary")) return false;
  auto it = data_->index.find(p_key);
  if (it == data_->index.end()) return false;
  data_->entries.erase(it->second);
  data_->index.erase(it);
  return true;
}

Variant Dictionary::get(const Variant& p_key, const Variant& p_default) const {
  auto it = data_->index.find(p_key);
  return it == data_->index.end() ? p_default : it->second->second;
}

Variant Dictionary::get(const Variant& p_key) const { return get(p_key, Variant()); }

bool Dictionary::set(const Variant& p_key, const Variant& p_value) {
  if (refuse_read_only(data_->read_only, "Dictionary::set", "Dictionary")) return false;
  (*this)[p_key] = p_value;
  return true;
}

const Variant& Dictionary::operator[](const Variant& p_key) const {
  auto it = data_->index.find(p_key);
  if (it == data_->index.end()) {
    host::engine_error("Dictionary::operator[]",
                       "Bug: Dictionary::operator[] used when there was no value for the "
                       "given key, please report.");
    return scratch();
  }
  return it->second->second;
}

Variant& Dictionary::operator[](const Variant& p_key) {
  auto it = data_->index.find(p_key);
  if (data_->read_only) {
    if (it != data_->index.end()) return scratch(it->second->second);
    refuse_read_only(true, "Dictionary::operator[]", "Dictionary");
    return scratch();
  }
  if (it != data_->index.end()) return it->second->second;
  data_->entries.emplace_back(p_key, Variant());
  auto last = std::prev(data_->entries.end());
  data_->index.emplace(p_key, last);
  return last->second;
}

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
  for (const auto& [k, v] : data_->entries) copy[k] = v;
  return copy;
}

void Dictionary::make_read_only() { data_->read_only = true; }

bool Dictionary::is_read_only() const { return data_->read_only; }

bool Dictionary::operator==(const Dictionary& p_other) const { return Variant(*this) == Variant(p_other); }

}  // namespace godot
