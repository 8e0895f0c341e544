// Training citizens up to the level's target.

#include "core/src/ai/ai.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::ai {

void AiCore::train_citizens(Game&, double) {
  // pending: citizen training, from "Reserve and age readiness, citizen training, research, government and
  // the building plan"
}

}  // namespace core::ai::ai
