// The military turn's diplomacy step and the choice of whom to go to war
// with.

#include "core/src/ai/ai.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::ai {

Slots AiCore::war_candidates(Game&, const diplomacy::Diplomat&) {
  // pending: "Military turn, army training, unit upgrades, war choice and attack waves"
  return {};
}

}  // namespace core::ai::ai
