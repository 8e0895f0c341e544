// Engine API 4.4 stand-in: the behaviour shared by the nine packed arrays.
// Values with copy-on-write: a copy shares the elements until one side
// writes. The sharing count is atomic, so that an array built on a worker
// thread can be handed to the main thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace godot {

namespace packed_internal {
void index_error(const char* p_function, int64_t p_index, int64_t p_size);
// The engine crashes on an index outside the array given to operator[]: the
// stand-in prints the fault and aborts rather than reading out of bounds.
[[noreturn]] void index_fatal(int64_t p_index, int64_t p_size);
}  // namespace packed_internal

template <class T>
class PackedArrayBase {
 public:
  using value_type = T;

  PackedArrayBase() = default;
  PackedArrayBase(std::initializer_list<T> p_init) : data_(std::make_shared<std::vector<T>>(p_init)) {}

  int64_t size() const { return data_ ? static_cast<int64_t>(data_->size()) : 0; }
  bool is_empty() const { return size() == 0; }
  int64_t resize(int64_t p_size) {
    if (p_size < 0) {
      packed_internal::index_error("resize", p_size, size());
      return 31;  // ERR_INVALID_PARAMETER
    }
    own().resize(static_cast<size_t>(p_size));
    return 0;
  }
  bool push_back(const T& v) {
    own().push_back(v);
    return true;
  }
  bool append(const T& v) { return push_back(v); }
  void append_array(const PackedArrayBase& o) {
    if (o.is_empty()) return;
    const std::vector<T> add = *o.data_;  // o may be this array
    own().insert(own().end(), add.begin(), add.end());
  }
  T get(int64_t i) const {
    if (i < 0 || i >= size()) {
      packed_internal::index_error("get", i, size());
      return T();
    }
    return (*data_)[static_cast<size_t>(i)];
  }
  void set(int64_t i, const T& v) {
    if (i < 0 || i >= size()) {
      packed_internal::index_error("set", i, size());
      return;
    }
    own()[static_cast<size_t>(i)] = v;
  }
  const T& operator[](int64_t i) const {
    if (i < 0 || i >= size()) packed_internal::index_fatal(i, size());
    return (*data_)[static_cast<size_t>(i)];
  }
  T& operator[](int64_t i) {
    if (i < 0 || i >= size()) packed_internal::index_fatal(i, size());
    return own()[static_cast<size_t>(i)];
  }
  const T* ptr() const { return data_ ? data_->data() : nullptr; }
  T* ptrw() { return data_ ? own().data() : nullptr; }
  void clear() { data_.reset(); }
  void fill(const T& v) {
    if (!is_empty()) std::fill(own().begin(), own().end(), v);
  }
  bool has(const T& v) const {
    if (!data_) return false;
    for (const T& e : *data_)
      if (e == v) return true;
    return false;
  }

  bool operator==(const PackedArrayBase& o) const {
    if (size() != o.size()) return false;
    return size() == 0 || data_ == o.data_ || *data_ == *o.data_;
  }
  bool operator!=(const PackedArrayBase& o) const { return !(*this == o); }

  // Read-only iteration over the elements (a range for loop).
  const T* begin() const { return ptr(); }
  const T* end() const { return ptr() + size(); }

 private:
  std::vector<T>& own() {
    if (!data_) {
      data_ = std::make_shared<std::vector<T>>();
    } else if (data_.use_count() > 1) {
      data_ = std::make_shared<std::vector<T>>(*data_);
    }
    return *data_;
  }

  std::shared_ptr<std::vector<T>> data_;
};

}  // namespace godot
