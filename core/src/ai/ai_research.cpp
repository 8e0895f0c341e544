// Research, government and the next age.

#include "core/src/ai/ai.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::ai {

void AiCore::research(Game&) {
  // pending: research, government and ages, from "Reserve and age readiness, citizen training, research,
  // government and the building plan"
}

}  // namespace core::ai::ai
