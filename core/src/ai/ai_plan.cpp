// The building plan: which building the player puts up next.

#include "core/src/ai/ai.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::ai {

void AiCore::plan_buildings(Game&, const Ids&) {
  // pending: the building plan, from "Reserve and age readiness, citizen training, research, government and
  // the building plan"
}

}  // namespace core::ai::ai
