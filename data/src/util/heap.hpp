#pragma once
// A binary min-heap of (key, payload) entries for the path searches, the
// water-crossing searches and the street router. Its owner creates it once,
// clears it before each search and reuses it: the storage starts at 1024
// entries and only ever grows, by doubling, so searches do not allocate.
//
// Ties are broken by position, which keeps searches reproducible: a new entry
// stops below a parent with an equal key, the left child wins between equal
// children, and a sifted entry stops above a child with an equal key.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "data/src/util/fatal.hpp"

namespace data::util::heap {

class MinHeap {
 public:
  struct alignas(16) Entry {
    double key = 0.0;
    std::uint32_t payload = 0;
  };

  MinHeap() { grow(1024); }
  // Copies get storage of their own, laid out for it.
  MinHeap(const MinHeap& o) {
    grow(o.capacity_);
    std::copy(o.e_, o.e_ + o.size_, e_);
    size_ = o.size_;
  }
  MinHeap& operator=(const MinHeap& o) {
    if (this != &o) {
      size_ = 0;
      capacity_ = 0;
      grow(o.capacity_);
      std::copy(o.e_, o.e_ + o.size_, e_);
      size_ = o.size_;
    }
    return *this;
  }
  MinHeap(MinHeap&& o) noexcept { swap(o); }
  MinHeap& operator=(MinHeap&& o) noexcept {
    swap(o);
    return *this;
  }

  // Forgets every entry; the storage stays allocated.
  void clear() { size_ = 0; }

  std::size_t size() const { return size_; }

  // Length of the storage (never less than the size).
  std::size_t capacity() const { return capacity_; }

  void push(double key, std::uint32_t payload) {
    if (size_ == capacity_) grow(capacity_ == 0 ? 1 : capacity_ * 2);
    std::size_t i = size_++;
    Entry* e = e_;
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
    Entry* e = e_;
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

  // `pop` for keys that are never NaN, with the same result and the same
  // entries left in the same places. The hole left at the root walks down to
  // a leaf along the smaller children (the left one on a tie), with one
  // comparison per level and no early exit; the last entry then climbs back
  // while its parent's key is not below its own. Along that path the keys
  // grow downwards, so it comes to rest where `pop` would have stopped it
  // (above the first child whose key is not below its own). Under NaN keys
  // the orders differ, hence the precondition.
  std::uint32_t pop_total_order() {
    if (size_ == 0) fatal("pop from an empty heap");
    Entry* e = e_;
    const std::uint32_t result = e[0].payload;
    const std::size_t n = --size_;
    if (n == 0) return result;
    const Entry last = e[n];
    std::size_t i = 0;
    // Two levels a step while all four grandchildren exist: the child pair
    // and the grandchild quad are each one cache line, read together, so the
    // walk waits on memory once per two levels. The lines of the next step
    // are fetched ahead.
    while (4 * i + 6 < n) {
      if (16 * i + 30 < capacity_) {
        __builtin_prefetch(e + 8 * i + 7);
        __builtin_prefetch(e + 8 * i + 11);
        __builtin_prefetch(e + 16 * i + 15);
        __builtin_prefetch(e + 16 * i + 19);
        __builtin_prefetch(e + 16 * i + 23);
        __builtin_prefetch(e + 16 * i + 27);
      }
      const Entry* c = e + 2 * i + 1;
      const Entry* g = e + 4 * i + 3;
      const auto right = static_cast<std::size_t>(c[1].key < c[0].key);
      const auto left_pick = static_cast<std::size_t>(g[1].key < g[0].key);
      const auto right_pick = static_cast<std::size_t>(g[3].key < g[2].key);
      const std::size_t child = 2 * i + 1 + right;
      const std::size_t grand = 4 * i + 3 + (right != 0 ? 2 + right_pick : left_pick);
      e[i] = e[child];
      e[child] = e[grand];
      i = grand;
    }
    while (2 * i + 2 < n) {
      const std::size_t child = 2 * i + 1 + static_cast<std::size_t>(e[2 * i + 2].key < e[2 * i + 1].key);
      e[i] = e[child];
      i = child;
    }
    if (2 * i + 1 < n) {
      e[i] = e[2 * i + 1];
      i = 2 * i + 1;
    }
    while (i > 0) {
      const std::size_t p = (i - 1) / 2;
      if (e[p].key < last.key) break;
      e[i] = e[p];
      i = p;
    }
    e[i] = last;
    return result;
  }

  // The smallest key, nothing removed.
  double peek_key() const {
    if (size_ == 0) fatal("peek_key of an empty heap");
    return e_[0].key;
  }

 private:
  // The entries start 16 bytes into a cache line, so that the two children
  // of an entry (2i + 1, 2i + 2) share a line, and so do its four
  // grandchildren: a pop reads one line per level.
  static constexpr std::size_t LINE = 64;
  static constexpr std::size_t PAD = LINE / sizeof(Entry);

  void grow(std::size_t capacity) {
    std::vector<Entry> next(capacity + PAD);
    const auto addr = reinterpret_cast<std::uintptr_t>(next.data());
    const std::size_t skip = ((sizeof(Entry) - addr % LINE) % LINE + LINE) % LINE / sizeof(Entry);
    Entry* e = next.data() + skip % PAD;
    std::copy(e_, e_ + size_, e);
    storage_.swap(next);
    e_ = e;
    capacity_ = capacity;
  }
  void swap(MinHeap& o) noexcept {
    storage_.swap(o.storage_);
    std::swap(e_, o.e_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
  }

  std::vector<Entry> storage_;
  Entry* e_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The same heap for keys that are never NaN, with keys and payloads in two
// arrays: a key is 8 bytes, so that the eight great-grandchildren of an
// entry share one cache line, its four grandchildren and its two children
// half and a quarter of one. Every push and pop puts the entries where
// MinHeap's push and pop put them, so both pop equal keys in the same
// order. A pop walks the hole at the root three levels a step, choosing
// among the candidates of all three levels at once, so that the step waits
// on memory once.
//
// A key is held as an unsigned integer that orders as the double does
// (`ordered`): without NaN, doubles compare as these integers do once -0 is
// made +0, so each comparison of the walk is one integer compare, which
// shortens the chain of dependent work from level to level.
class SplitMinHeap {
 public:
  SplitMinHeap() { grow(1024); }
  SplitMinHeap(const SplitMinHeap& o) { *this = o; }
  SplitMinHeap& operator=(const SplitMinHeap& o) {
    if (this != &o) {
      size_ = 0;
      capacity_ = 0;
      grow(o.capacity_);
      std::copy(o.k_, o.k_ + o.size_, k_);
      std::copy(o.p_, o.p_ + o.size_, p_);
      size_ = o.size_;
    }
    return *this;
  }
  SplitMinHeap(SplitMinHeap&& o) noexcept { swap(o); }
  SplitMinHeap& operator=(SplitMinHeap&& o) noexcept {
    swap(o);
    return *this;
  }

  void clear() { size_ = 0; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }

  void push(double key_value, std::uint32_t payload) {
    if (size_ == capacity_) grow(capacity_ == 0 ? 1 : capacity_ * 2);
    const std::uint64_t key = ordered(key_value);
    std::size_t i = size_++;
    std::uint64_t* k = k_;
    std::uint32_t* p = p_;
    while (i > 0) {
      const std::size_t up = (i - 1) / 2;
      if (key >= k[up]) break;
      k[i] = k[up];
      p[i] = p[up];
      i = up;
    }
    k[i] = key;
    p[i] = payload;
  }

  // Removes an entry with the smallest key and returns its payload: the
  // hole at the root walks down to a leaf along the smaller children (the
  // left one on a tie), then the last entry climbs back while its parent's
  // key is not below its own, which is where MinHeap::pop stops it (see
  // MinHeap::pop_total_order).
  std::uint32_t pop() {
    if (size_ == 0) fatal("pop from an empty heap");
    std::uint64_t* k = k_;
    std::uint32_t* p = p_;
    const std::uint32_t result = p[0];
    const std::size_t n = --size_;
    if (n == 0) return result;
    const std::uint64_t last = k[n];
    const std::uint32_t last_p = p[n];
    std::size_t i = 0;
    while (8 * i + 14 < n) {
      const std::uint64_t* c = k + 2 * i + 1;
      const std::uint64_t* g = k + 4 * i + 3;
      const std::uint64_t* o = k + 8 * i + 7;
      // Each pair's choice as one bit; the path picks its bits by shifts,
      // all in registers.
      const auto r1 = static_cast<std::size_t>(c[1] < c[0]);
      const std::size_t q = static_cast<std::size_t>(g[1] < g[0]) | static_cast<std::size_t>(g[3] < g[2])
                                                                        << 1;
      const std::size_t s =
          static_cast<std::size_t>(o[1] < o[0]) | static_cast<std::size_t>(o[3] < o[2]) << 1 |
          static_cast<std::size_t>(o[5] < o[4]) << 2 | static_cast<std::size_t>(o[7] < o[6]) << 3;
      const std::size_t r2 = (q >> r1) & 1;
      const std::size_t r3 = (s >> (2 * r1 + r2)) & 1;
      const std::size_t child = 2 * i + 1 + r1;
      const std::size_t grand = 4 * i + 3 + 2 * r1 + r2;
      const std::size_t great = 8 * i + 7 + 4 * r1 + 2 * r2 + r3;
      k[i] = k[child];
      p[i] = p[child];
      k[child] = k[grand];
      p[child] = p[grand];
      k[grand] = k[great];
      p[grand] = p[great];
      i = great;
    }
    while (2 * i + 2 < n) {
      const std::size_t child = 2 * i + 1 + static_cast<std::size_t>(k[2 * i + 2] < k[2 * i + 1]);
      k[i] = k[child];
      p[i] = p[child];
      i = child;
    }
    if (2 * i + 1 < n) {
      k[i] = k[2 * i + 1];
      p[i] = p[2 * i + 1];
      i = 2 * i + 1;
    }
    while (i > 0) {
      const std::size_t up = (i - 1) / 2;
      if (k[up] < last) break;
      k[i] = k[up];
      p[i] = p[up];
      i = up;
    }
    k[i] = last;
    p[i] = last_p;
    return result;
  }

  double peek_key() const {
    if (size_ == 0) fatal("peek_key of an empty heap");
    return from_ordered(k_[0]);
  }
  // The payload the next pop returns; unchecked, for an owner that knows the
  // heap is not empty (a search fetching ahead what it will read next).
  std::uint32_t peek_payload() const { return p_[0]; }

 private:
  static constexpr std::size_t LINE = 64;
  static constexpr std::uint64_t SIGN = std::uint64_t{1} << 63;

  // Non-negative doubles get the sign bit set, so they order above the
  // negative ones, which are inverted so that a larger magnitude orders
  // lower. Adding +0 turns -0 into +0, the two being equal keys.
  static std::uint64_t ordered(double key) {
    const auto bits = std::bit_cast<std::uint64_t>(key + 0.0);
    return bits ^ (static_cast<std::uint64_t>(static_cast<std::int64_t>(bits) >> 63) | SIGN);
  }
  static double from_ordered(std::uint64_t key) {
    return std::bit_cast<double>((key & SIGN) != 0 ? key ^ SIGN : ~key);
  }

  // Keys start 8 bytes into a cache line, so that entries 8j + 7 .. 8j + 14
  // (the great-grandchildren of entry j) fill one line; payloads start 4
  // bytes into one, the same entries filling half a line.
  void grow(std::size_t capacity) {
    std::vector<std::uint64_t> keys(capacity + LINE / sizeof(std::uint64_t));
    std::vector<std::uint32_t> pays(capacity + LINE / sizeof(std::uint32_t));
    std::uint64_t* k = keys.data() + aligned_skip(keys.data(), sizeof(std::uint64_t));
    std::uint32_t* p = pays.data() + aligned_skip(pays.data(), sizeof(std::uint32_t));
    std::copy(k_, k_ + size_, k);
    std::copy(p_, p_ + size_, p);
    keys_.swap(keys);
    pays_.swap(pays);
    k_ = k;
    p_ = p;
    capacity_ = capacity;
  }
  // How many elements of `size` bytes to skip from `at` so that the next one
  // lies `size` bytes past a line boundary.
  static std::size_t aligned_skip(const void* at, std::size_t size) {
    const auto addr = reinterpret_cast<std::uintptr_t>(at);
    return ((size + LINE - addr % LINE) % LINE) / size;
  }
  void swap(SplitMinHeap& o) noexcept {
    keys_.swap(o.keys_);
    pays_.swap(o.pays_);
    std::swap(k_, o.k_);
    std::swap(p_, o.p_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
  }

  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> pays_;
  std::uint64_t* k_ = nullptr;
  std::uint32_t* p_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace data::util::heap
