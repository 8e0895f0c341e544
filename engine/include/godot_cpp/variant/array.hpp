// Engine API 4.4 stand-in: Array. Copies are handles to one shared list
// (the sharing count is atomic); duplicate() makes a separate one.
#pragma once

#include <cstdint>
#include <memory>

namespace engine {
struct ValueAccess;  // the stand-in's own reach into the values
}  // namespace engine

namespace godot {

class Variant;

class Array {
 public:
  Array();

  int64_t size() const;
  bool is_empty() const { return size() == 0; }
  int64_t resize(int64_t p_size);
  void clear();
  void push_back(const Variant& p_value);
  void append(const Variant& p_value) { push_back(p_value); }
  void append_array(const Array& p_array);

  // An index outside the array prints an error: a read gives nil, a write
  // changes nothing.
  Variant get(int64_t p_index) const;
  void set(int64_t p_index, const Variant& p_value);
  const Variant& operator[](int64_t p_index) const;
  // Writes through the reference reach the array unless it is read-only (or
  // the index is outside it): then they land in a scratch copy.
  Variant& operator[](int64_t p_index);

  bool has(const Variant& p_value) const;
  Array duplicate(bool p_deep = false) const;
  void make_read_only();
  bool is_read_only() const;

  bool operator==(const Array& p_other) const;
  bool operator!=(const Array& p_other) const { return !(*this == p_other); }

 private:
  // The shared list (the stand-in's own walks and tests read it).
  friend struct ::engine::ValueAccess;
  struct Data;

  std::shared_ptr<Data> data_;
};

}  // namespace godot
