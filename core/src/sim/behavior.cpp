/*
 * Looks up the cached work spots of a node first, then a building, giving an empty span when
 * neither holds a list.
 */
#include "core/src/sim/behavior.hpp"

namespace core::sim::behavior {

std::span<const double> spots_of(const entities::Entities& ents, std::uint32_t id) {
  if (const auto* node = ents.find_node(id); node && node->spots) return *node->spots;
  if (const auto* b = ents.find_building(id); b && b->spots) return *b->spots;
  return {};
}

}  // namespace core::sim::behavior
