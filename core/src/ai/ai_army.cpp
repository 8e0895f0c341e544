// The army roster of a player.

#include "core/src/ai/ai.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::ai {

Ids AiCore::soldiers(const Game&, std::int32_t) const {
  // pending: "Military turn, army training, unit upgrades, war choice and attack waves"
  return {};
}

}  // namespace core::ai::ai
