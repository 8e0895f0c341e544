// Moving idle citizens to a land mass of the player with free work.

#include "core/src/ai/ai.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::ai {

void AiCore::resettle(Game&, const Ids&) {
  // pending: resettling, from "Resource, deposit, coastal and overseas city sites, the overseas expansion
  // decision and resettling"
}

}  // namespace core::ai::ai
