#include "core/src/sim/path_store.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <utility>

namespace core::sim::path_store {

namespace {

// Enough for every unit of the largest matches to drop its route at once;
// routes beyond it are freed.
constexpr std::size_t MAX_SPARE = 4096;

// Storage by class: class k holds capacities from 2^k to 2^(k+1) - 1, so
// that a long route finds storage long enough without a search.
constexpr std::size_t CLASSES = 64;

struct Spare {
  std::array<std::vector<std::vector<double>>, CLASSES> by_class;
  std::size_t count = 0;
};

// Per thread, like the pathfinders: worlds stepped on one thread share it.
// It holds empty storage only, never a route, so no world sees another's.
Spare& spare() {
  static thread_local Spare s;
  return s;
}

std::size_t class_of(std::size_t capacity) { return static_cast<std::size_t>(std::bit_width(capacity)) - 1; }

// Spare storage with room for `size` values, the smallest class first;
// none (empty storage) when there is no such storage.
std::vector<double> take(std::size_t size) {
  Spare& s = spare();
  const std::size_t first = size <= 1 ? 0 : static_cast<std::size_t>(std::bit_width(size - 1));
  for (std::size_t k = first; k < CLASSES; ++k) {
    auto& list = s.by_class[k];
    if (list.empty()) continue;
    std::vector<double> out = std::move(list.back());
    list.pop_back();
    --s.count;
    return out;
  }
  return {};
}

}  // namespace

void drop(Path& path) {
  if (path && path->capacity() > 0) {
    Spare& s = spare();
    if (s.count < MAX_SPARE) {
      path->clear();
      s.by_class[class_of(path->capacity())].push_back(std::move(*path));
      ++s.count;
    }
  }
  path.reset();
}

std::vector<double>& fresh(Path& path, std::size_t size) {
  if (!path || path->capacity() < size) {
    // Storage too short for the route goes back for a shorter one.
    drop(path);
    path.emplace(take(size));
  }
  path->clear();
  if (path->capacity() < size) path->reserve(2 * size);
  return *path;
}

}  // namespace core::sim::path_store
