#include "core/src/ai/ai.hpp"

namespace core::ai::ai {

AiPlayer AiPlayer::create(const sim::game::Game&, std::int32_t slot, sim::player::AiLevel level) {
  return AiPlayer{.slot = slot, .level = level, .expeditions = expedition::Expeditions(slot, level)};
}

void AiPlayer::tick(sim::game::Game&) {
  // pending: computer players do not think until the computer player core is built
}

}  // namespace core::ai::ai
