// Engine API 4.4 stand-in: Dictionary. Copies are handles to one shared,
// insertion-ordered table (the sharing count is atomic). Keys compare by
// type and value: 5, 5.0, "5" and StringName("5") are four keys, and a NaN
// key equals itself.
#pragma once

#include <cstdint>
#include <memory>

namespace engine {
struct ValueAccess;  // the stand-in's own reach into the values
}  // namespace engine

namespace godot {

class Array;
class Variant;

class Dictionary {
 public:
  Dictionary();

  int64_t size() const;
  bool is_empty() const { return size() == 0; }
  void clear();
  bool has(const Variant& p_key) const;
  // Returns whether the key was there. A key inserted again goes to the end.
  bool erase(const Variant& p_key);
  Variant get(const Variant& p_key, const Variant& p_default) const;
  // Returns false (with an error print) on a read-only table.
  bool set(const Variant& p_key, const Variant& p_value);
  // A missing key prints an error and reads nil.
  const Variant& operator[](const Variant& p_key) const;
  // Inserts nil under a missing key. On a read-only table writes land in a
  // scratch copy, and a missing key prints an error.
  Variant& operator[](const Variant& p_key);

  Array keys() const;
  Array values() const;
  Dictionary duplicate(bool p_deep = false) const;
  void make_read_only();
  bool is_read_only() const;

  bool operator==(const Dictionary& p_other) const;
  bool operator!=(const Dictionary& p_other) const { return !(*this == p_other); }

 private:
  // The shared list (the stand-in's own walks and tests read it).
  friend struct ::engine::ValueAccess;
  struct Data;

  std::shared_ptr<Data> data_;
};

}  // namespace godot
