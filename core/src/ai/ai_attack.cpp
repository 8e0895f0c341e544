// Attack waves and the choice of their target.

#include "core/src/ai/ai.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::ai {

std::optional<std::uint32_t> AiCore::pick_target(Game&, bool, std::int32_t) {
  // pending: "Military turn, army training, unit upgrades, war choice and attack waves"
  return std::nullopt;
}

}  // namespace core::ai::ai
