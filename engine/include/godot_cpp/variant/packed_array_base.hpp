// Engine API 4.4 stand-in: the behaviour shared by the nine packed arrays.
// Values with copy-on-write: a copy shares the elements until one side
// writes. The sharing count is atomic, so that an array built on a worker
// thread can be handed to the main thread.
//
// Each packed array inherits this body privately and re-declares its
// members, so that, as with the engine's own, the nine share no base that a
// function could take. Their iterators wrap an element pointer and carry no
// iterator traits: a range for loop works, the standard library's range
// constructors and algorithms do not.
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

// E is T or const T.
template <class E>
class ElementIterator {
 public:
  explicit ElementIterator(E* p_ptr) : elem_ptr_(p_ptr) {}

  E& operator*() const { return *elem_ptr_; }
  E* operator->() const { return elem_ptr_; }
  ElementIterator& operator++() {
    ++elem_ptr_;
    return *this;
  }
  ElementIterator& operator--() {
    --elem_ptr_;
    return *this;
  }
  bool operator==(const ElementIterator& o) const { return elem_ptr_ == o.elem_ptr_; }
  bool operator!=(const ElementIterator& o) const { return elem_ptr_ != o.elem_ptr_; }

 private:
  E* elem_ptr_;
};

// D is the packed array that inherits this body (privately: it names this
// body a friend, so that the body can see its own part of another D).
template <class T, class D>
class PackedArray {
 public:
  class Iterator : public ElementIterator<T> {
   public:
    using ElementIterator<T>::ElementIterator;
  };
  class ConstIterator : public ElementIterator<const T> {
   public:
    using ElementIterator<const T>::ElementIterator;
  };

  PackedArray() = default;
  PackedArray(std::initializer_list<T> p_init) : data_(std::make_shared<std::vector<T>>(p_init)) {}

  int64_t size() const { return data_ ? static_cast<int64_t>(data_->size()) : 0; }
  bool is_empty() const { return size() == 0; }
  int64_t resize(int64_t p_size) {
    if (p_size < 0) {
      index_error("resize", p_size, size());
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
  void append_array(const D& p_other) {
    const PackedArray& o = p_other;
    if (o.is_empty()) return;
    const std::vector<T> add = *o.data_;  // o may be this array
    own().insert(own().end(), add.begin(), add.end());
  }
  T get(int64_t i) const {
    if (i < 0 || i >= size()) {
      index_error("get", i, size());
      return T();
    }
    return (*data_)[static_cast<size_t>(i)];
  }
  void set(int64_t i, const T& v) {
    if (i < 0 || i >= size()) {
      index_error("set", i, size());
      return;
    }
    own()[static_cast<size_t>(i)] = v;
  }
  const T& operator[](int64_t i) const {
    if (i < 0 || i >= size()) index_fatal(i, size());
    return (*data_)[static_cast<size_t>(i)];
  }
  T& operator[](int64_t i) {
    if (i < 0 || i >= size()) index_fatal(i, size());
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

  bool operator==(const D& p_other) const {
    const PackedArray& o = p_other;
    if (size() != o.size()) return false;
    return size() == 0 || data_ == o.data_ || *data_ == *o.data_;
  }
  bool operator!=(const D& p_other) const { return !(*this == p_other); }

  // Writing iteration copies shared elements first, as ptrw() does.
  Iterator begin() { return Iterator(ptrw()); }
  Iterator end() { return Iterator(ptrw() + size()); }
  ConstIterator begin() const { return ConstIterator(ptr()); }
  ConstIterator end() const { return ConstIterator(ptr() + size()); }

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
}  // namespace packed_internal

// The members of packed array m_class of m_type, declared in its body.
#define GODOT_PACKED_ARRAY_MEMBERS(m_class, m_type)                    \
 private:                                                              \
  using Body = ::godot::packed_internal::PackedArray<m_type, m_class>; \
  friend Body;                                                         \
                                                                       \
 public:                                                               \
  using Body::Body;                                                    \
  using Body::Iterator;                                                \
  using Body::ConstIterator;                                           \
  using Body::size;                                                    \
  using Body::is_empty;                                                \
  using Body::resize;                                                  \
  using Body::push_back;                                               \
  using Body::append;                                                  \
  using Body::append_array;                                            \
  using Body::get;                                                     \
  using Body::set;                                                     \
  using Body::operator[];                                              \
  using Body::ptr;                                                     \
  using Body::ptrw;                                                    \
  using Body::clear;                                                   \
  using Body::fill;                                                    \
  using Body::has;                                                     \
  using Body::operator==;                                              \
  using Body::operator!=;                                              \
  using Body::begin;                                                   \
  using Body::end;

}  // namespace godot
