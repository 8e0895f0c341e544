#pragma once
// Storage of unit routes, recycled. A unit drops its route whenever an order
// ends or changes and asks for a new one soon after; without recycling each
// new route would be a fresh allocation in every tick of a busy match.

#include <cstddef>
#include <optional>
#include <vector>

namespace core::sim::path_store {

using Path = std::optional<std::vector<double>>;

// Leaves `path` without a route, keeping its storage for a later one.
void drop(Path& path);

// Makes `path` an empty route with room for at least `size` values, in
// recycled storage with that room when there is some (storage of its own
// too short for it is recycled), and returns it. Storage that must
// grow grows to twice the size, so that the next longer route of the same
// unit finds room.
std::vector<double>& fresh(Path& path, std::size_t size = 0);

}  // namespace core::sim::path_store
