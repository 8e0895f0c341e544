#include "core/src/sim/behavior.hpp"

namespace core::sim::behavior {

std::span<const double> spots_of(const entities::Entities& ents, std::uint32_t id) {
  if (const auto* node = ents.find_node(id); node && node->spots) return *node->spots;
  if (const auto* b = ents.find_building(id); b && b->spots) return *b->spots;
  return {};
}

void update_unit(game::Game&, std::uint32_t) {
  // pending: units stand still until their orders, targeting and movement are built
}

void separate(game::Game&) {
  // pending: units are not pushed apart until separation is built
}

}  // namespace core::sim::behavior
