#pragma once
// The computer players' one stable sort. Their comparisons are computed as a
// difference of two numbers, under which a NaN compares equal to everything;
// such a "less" is no strict weak order, and std::sort or std::stable_sort
// may then give any order (or worse). A bottom-up merge sort that takes from
// the right run only when "less" says strictly less gives one fixed result
// for any "less" on every platform, and the plain stable result for a sound
// one.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "data/src/util/lent_list.hpp"

namespace core::ai {

// Sorts `items` stably by `less(a, b)` (true when a goes strictly before b).
template <class T, class Less>
void stable_sort(std::vector<T>& items, Less&& less) {
  const std::size_t n = items.size();
  if (n < 2) return;
  // The second run buffer is lent, so that a steady turn sorts without
  // allocating.
  ::data::util::LentList<T> buffer;
  buffer->resize(n);
  std::vector<T>* from = &items;
  std::vector<T>* to = &*buffer;
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, n);
      const std::size_t hi = std::min(lo + 2 * width, n);
      std::size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        // Equal, or not comparable: the left run keeps its place.
        if (less((*from)[j], (*from)[i])) {
          (*to)[k++] = std::move((*from)[j++]);
        } else {
          (*to)[k++] = std::move((*from)[i++]);
        }
      }
      while (i < mid) (*to)[k++] = std::move((*from)[i++]);
      while (j < hi) (*to)[k++] = std::move((*from)[j++]);
    }
    std::swap(from, to);
  }
  if (from != &items) items.swap(*from);
}

}  // namespace core::ai
