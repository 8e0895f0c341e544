#include "core/src/sim/path_store.hpp"

#include <cstddef>
#include <utility>

namespace core::sim::path_store {

namespace {

// Enough for every unit of the largest matches to drop its route at once;
// routes beyond it are freed.
constexpr std::size_t MAX_SPARE = 4096;

// Per thread, like the pathfinders: worlds stepped on one thread share it.
// It holds empty storage only, never a route, so no world sees another's.
std::vector<std::vector<double>>& spare() {
  static thread_local std::vector<std::vector<double>> s = [] {
    std::vector<std::vector<double>> v;
    v.reserve(MAX_SPARE);
    return v;
  }();
  return s;
}

}  // namespace

void drop(Path& path) {
  if (path && path->capacity() > 0) {
    auto& s = spare();
    if (s.size() < MAX_SPARE) {
      path->clear();
      s.push_back(std::move(*path));
    }
  }
  path.reset();
}

std::vector<double>& fresh(Path& path, std::size_t size) {
  if (!path) {
    auto& s = spare();
    if (s.empty()) {
      path.emplace();
    } else {
      path.emplace(std::move(s.back()));
      s.pop_back();
    }
  }
  path->clear();
  if (path->capacity() < size) path->reserve(2 * size);
  return *path;
}

}  // namespace core::sim::path_store
