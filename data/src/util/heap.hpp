#pragma once
// A binary min-heap of (key, payload) entries for the path searches, the
// water-crossing searches and the street router. Its owner creates it once,
// clears it before each search and reuses it: the storage starts at 1024
// entries and only ever grows, by doubling, so searches do not allocate.
//
// Ties are broken by position, which keeps searches reproducible: a new entry
// stops below a parent with an equal key, the left child wins between equal
// children, and a sifted entry stops above a child with an equal key.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/src/util/fatal.hpp"

namespace data::util::heap {

class MinHeap {
 public:
  struct Entry {
    double key = 0.0;
    std::uint32_t payload = 0;
  };

  MinHeap() : entries_(1024) {}

  // Forgets every entry; the storage stays allocated.
  void clear() { size_ = 0; }

  std::size_t size() const { return size_; }

  // Length of the storage (never less than the size).
  std::size_t capacity() const { return entries_.size(); }

  void push(double key, std::uint32_t payload) {
    if (size_ == entries_.size()) entries_.resize(entries_.empty() ? 1 : entries_.size() * 2);
    std::size_t i = size_++;
    Entry* e = entries_.data();
    while (i > 0) {
      const std::size_t p = (i - 1) / 2;
      if (key >= e[p].key) break;
      e[i] = e[p];
      i = p;
    }
    e[i] = Entry{key, payload};
  }

  // Removes an entry with the smallest key and returns its payload.
  std::uint32_t pop() {
    if (size_ == 0) fatal("pop from an empty heap");
    Entry* e = entries_.data();
    const std::uint32_t result = e[0].payload;
    const std::size_t n = --size_;
    if (n == 0) return result;
    const Entry last = e[n];
    std::size_t i = 0;
    while (2 * i + 1 < n) {
      std::size_t child = 2 * i + 1;
      if (child + 1 < n && e[child + 1].key < e[child].key) ++child;
      if (e[child].key >= last.key) break;
      e[i] = e[child];
      i = child;
    }
    e[i] = last;
    return result;
  }

  // The smallest key, nothing removed.
  double peek_key() const {
    if (size_ == 0) fatal("peek_key of an empty heap");
    return entries_[0].key;
  }

 private:
  std::vector<Entry> entries_;
  std::size_t size_ = 0;
};

}  // namespace data::util::heap
