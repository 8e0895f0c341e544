// Whether the player should expand to another land mass.

#include "core/src/ai/ai.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::ai {

bool AiCore::wants_abroad(Game&) {
  // pending: the overseas expansion decision, from "Resource, deposit, coastal and overseas city sites, the
  // overseas expansion decision and resettling"
  return false;
}

}  // namespace core::ai::ai
