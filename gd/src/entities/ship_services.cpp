#include <limits>

#include "gd/src/entities/mod.hpp"

namespace gd::entities {

// pending: shot notes, shot origins, hull marks, blows and unit smoke points are not built yet
void EntityLayer::note_shot(std::uint32_t, bool, double, double) {}
std::optional<ShotOrigin> EntityLayer::shot_origin(std::uint32_t, std::uint8_t, std::optional<std::int32_t>) {
  return std::nullopt;
}
double EntityLayer::mark_hull(std::uint32_t, double, double, double) {
  return std::numeric_limits<double>::quiet_NaN();
}
void EntityLayer::note_blow(std::uint32_t) {}
void EntityLayer::hull_mark_points(std::vector<std::array<double, 3>>& into) const { into.clear(); }
std::optional<std::span<const double>> EntityLayer::unit_smoke_points(meshes::ModelLibrary&,
                                                                      std::string_view) {
  return std::nullopt;
}

}  // namespace gd::entities
