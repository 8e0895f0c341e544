// The per-tick update of a unit and the Idle order.
#include "core/src/sim/behavior.hpp"

namespace core::sim::behavior {

void update_unit(game::Game&, std::uint32_t) {
  // pending: units stand still until their orders, targeting and movement are built
}

}  // namespace core::sim::behavior
