// Hits: shots in flight land on their tick, on the target and around it.
#include "core/src/sim/game.hpp"
#include "core/src/sim/systems.hpp"

namespace core::sim::systems {

void resolve_hits(game::Game&) {
  // pending: queued hits stay unlanded until damage is built
}

}  // namespace core::sim::systems
