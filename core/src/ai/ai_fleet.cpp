// The player's warships and their orders.

#include "core/src/ai/ai.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::ai {

void AiCore::navy(Game&, const Ids&) {
  // pending: "Fleets, raids and sea landings"
}

Ids AiCore::fleet(const Game&) const {
  // pending: "Fleets, raids and sea landings"
  return {};
}

}  // namespace core::ai::ai
