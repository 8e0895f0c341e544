#pragma once
// A short-lived list whose storage is lent by this thread's pool of spare
// lists and goes back to it when the list goes out of scope, so that the
// many throw-away lists of a steady tick (a computer player's own units and
// buildings, the cities a placement measures from, the trees of a
// woodcutter's camp) allocate nothing once the pool is warm. Only storage is
// recycled: a list always starts empty, so what it holds never depends on
// the list it replaced, on this thread or any other.
//
// It reads as a `std::vector<T>`: range-for, size, indexing, `*list` for the
// vector itself (to erase from it) and a conversion to `const std::vector<T>&`
// for functions that take one.

#include <cstddef>
#include <utility>
#include <vector>

namespace data::util {

template <class T>
class LentList {
 public:
  using value_type = T;
  using vector_type = std::vector<T>;
  using const_iterator = typename vector_type::const_iterator;
  using iterator = typename vector_type::iterator;

  // An empty list on storage from this thread's pool.
  LentList() {
    auto& spare = pool();
    if (!spare.empty()) {
      items_ = std::move(spare.back());
      spare.pop_back();
    }
  }
  ~LentList() { give_back(); }
  LentList(LentList&& other) noexcept : items_(std::move(other.items_)) { other.items_ = vector_type{}; }
  LentList& operator=(LentList&& other) noexcept {
    if (this != &other) {
      give_back();
      items_ = std::move(other.items_);
      other.items_ = vector_type{};
    }
    return *this;
  }
  LentList(const LentList&) = delete;
  LentList& operator=(const LentList&) = delete;

  vector_type& operator*() { return items_; }
  const vector_type& operator*() const { return items_; }
  vector_type* operator->() { return &items_; }
  const vector_type* operator->() const { return &items_; }
  operator const vector_type&() const { return items_; }  // NOLINT: reads as the vector
  // A copy is spelt `*list`, so that none is made unseen.
  operator vector_type() const = delete;

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const T& front() const { return items_.front(); }
  const T& back() const { return items_.back(); }
  const T& operator[](std::size_t i) const { return items_[i]; }
  void push_back(const T& v) { items_.push_back(v); }

  friend bool operator==(const LentList& a, const vector_type& b) { return a.items_ == b; }

 private:
  // Spare storage of this thread; a list handed back keeps its capacity.
  static std::vector<vector_type>& pool() {
    thread_local std::vector<vector_type> spare;
    return spare;
  }
  void give_back() noexcept {
    if (items_.capacity() == 0) return;
    items_.clear();
    try {
      pool().push_back(std::move(items_));
    } catch (...) {
      // A pool that cannot grow lets the storage go.
    }
    items_ = vector_type{};
  }

  vector_type items_{};
};

}  // namespace data::util
