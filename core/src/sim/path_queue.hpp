#pragma once
// The queue of units waiting for a route, first come first served. It fills
// and drains every tick, so it lives in one vector: taking from the front
// moves a start index, and the taken front is reclaimed when the queue
// empties or when the vector is full and at least half taken. A queue no
// longer than before then never allocates.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace core::sim::game {

class PathQueue {
 public:
  using value_type = std::uint32_t;
  using const_iterator = std::vector<std::uint32_t>::const_iterator;

  bool empty() const { return head_ == ids_.size(); }
  std::size_t size() const { return ids_.size() - head_; }
  std::uint32_t front() const { return ids_[head_]; }
  const_iterator begin() const { return ids_.begin() + static_cast<std::ptrdiff_t>(head_); }
  const_iterator end() const { return ids_.end(); }

  void push_back(std::uint32_t id) {
    if (ids_.size() == ids_.capacity() && 2 * head_ >= ids_.size()) reclaim_front();
    ids_.push_back(id);
  }
  void pop_front() {
    if (++head_ == ids_.size()) clear();
  }
  void clear() {
    ids_.clear();
    head_ = 0;
  }
  // Puts [first, last) before the front, in their order.
  template <class It>
  void push_front(It first, It last) {
    const auto n = static_cast<std::size_t>(std::distance(first, last));
    if (n <= head_) {
      head_ -= n;
      std::copy(first, last, ids_.begin() + static_cast<std::ptrdiff_t>(head_));
    } else {
      ids_.insert(ids_.begin() + static_cast<std::ptrdiff_t>(head_), first, last);
    }
  }
  template <class It>
  void assign(It first, It last) {
    ids_.assign(first, last);
    head_ = 0;
  }
  void swap(PathQueue& other) noexcept {
    ids_.swap(other.ids_);
    std::swap(head_, other.head_);
  }

  friend bool operator==(const PathQueue& a, const PathQueue& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  void reclaim_front() {
    ids_.erase(ids_.begin(), ids_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }

  std::vector<std::uint32_t> ids_;
  std::size_t head_ = 0;  // ids_[0, head_) are taken
};

}  // namespace core::sim::game
