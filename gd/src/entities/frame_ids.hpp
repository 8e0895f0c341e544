#pragma once
// Tables keyed by unit id that live for one frame: filled while the units are
// drawn, read by the later stages and layers, emptied when the next frame
// starts. A node map would allocate once per inserted unit every frame; these
// keep their storage across frames, so a frame in steady state allocates
// nothing for them.
//
// Entries sit in a dense vector in insertion order (iteration is
// deterministic); an open-addressing index of that vector finds them. An
// index slot counts only when it carries the current stamp, so emptying the
// table is a stamp increment, not a sweep of the index. No erase: a frame
// table only grows until it is cleared. Like every vector-backed map, a
// pointer from `find` or a reference from `[]` is void after the next insert.

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace gd::entities {

template <class V>
class FrameIdMap {
 public:
  using value_type = std::pair<std::uint32_t, V>;
  using iterator = value_type*;
  using const_iterator = const value_type*;

  iterator begin() { return entries_.data(); }
  iterator end() { return entries_.data() + entries_.size(); }
  const_iterator begin() const { return entries_.data(); }
  const_iterator end() const { return entries_.data() + entries_.size(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  void clear() {
    entries_.clear();
    if (++stamp_ == 0) {  // after 2^32 frames the old stamps could match again
      for (Slot& s : index_) s.stamp = 0;
      stamp_ = 1;
    }
  }

  iterator find(std::uint32_t id) {
    const std::size_t at = locate(id);
    return at == NONE ? end() : begin() + at;
  }
  const_iterator find(std::uint32_t id) const {
    const std::size_t at = locate(id);
    return at == NONE ? end() : begin() + at;
  }
  bool contains(std::uint32_t id) const { return locate(id) != NONE; }

  V& at(std::uint32_t id) { return const_cast<V&>(std::as_const(*this).at(id)); }
  const V& at(std::uint32_t id) const {
    const std::size_t at = locate(id);
    if (at == NONE) throw std::out_of_range("FrameIdMap::at: no such id");
    return entries_[at].second;
  }

  // The entry of `id`, made with a value-initialised V when missing; true
  // when it was made.
  std::pair<iterator, bool> insert(std::uint32_t id) {
    if (2 * (entries_.size() + 1) > index_.size()) grow();
    const std::size_t mask = index_.size() - 1;
    for (std::size_t i = home(id);; i = (i + 1) & mask) {
      Slot& s = index_[i];
      if (s.stamp != stamp_) {
        entries_.emplace_back(id, V{});
        s = Slot{stamp_, std::uint32_t(entries_.size() - 1)};
        return {end() - 1, true};
      }
      if (entries_[s.entry].first == id) return {begin() + s.entry, false};
    }
  }
  V& operator[](std::uint32_t id) { return insert(id).first->second; }

 private:
  struct Slot {
    std::uint32_t stamp = 0;
    std::uint32_t entry = 0;
  };
  static constexpr std::size_t NONE = ~std::size_t(0);
  static constexpr std::size_t MIN_SLOTS = 64;

  // Fibonacci hashing: the top bits of the product spread consecutive ids.
  std::size_t home(std::uint32_t id) const {
    return std::size_t((std::uint64_t(id) * 0x9E3779B97F4A7C15ULL) >> shift_);
  }

  std::size_t locate(std::uint32_t id) const {
    if (index_.empty()) return NONE;
    const std::size_t mask = index_.size() - 1;
    for (std::size_t i = home(id);; i = (i + 1) & mask) {
      const Slot& s = index_[i];
      if (s.stamp != stamp_) return NONE;
      if (entries_[s.entry].first == id) return s.entry;
    }
  }

  // Doubles the index (at most half full keeps the probes short) and puts
  // the live entries back; the entries themselves stay where they are.
  void grow() {
    const std::size_t n = index_.empty() ? MIN_SLOTS : 2 * index_.size();
    index_.assign(n, Slot{});
    stamp_ = 1;
    shift_ = 64;
    for (std::size_t k = n; k > 1; k >>= 1) --shift_;
    const std::size_t mask = n - 1;
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      std::size_t i = home(entries_[e].first);
      while (index_[i].stamp == stamp_) i = (i + 1) & mask;
      index_[i] = Slot{stamp_, std::uint32_t(e)};
    }
  }

  std::vector<value_type> entries_;
  std::vector<Slot> index_;  // a power of two long, or empty
  std::uint32_t stamp_ = 1;
  unsigned shift_ = 64;
};

// Nothing stored: the table used as a set of ids.
struct Present {};
using FrameIdSet = FrameIdMap<Present>;
// Each drawn unit's drawn x, y, z this frame.
using DrawnPositions = FrameIdMap<std::array<double, 3>>;

}  // namespace gd::entities
