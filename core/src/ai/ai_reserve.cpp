// What the economy keeps back, and whether it can pay a cost and still keep
// it.

#include "core/src/ai/ai.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::ai {

Cost AiCore::age_reserve(Game&, bool, bool) {
  // pending: "Reserve and age readiness, citizen training, research, government and the building plan"
  return {};
}

bool AiCore::afford_with_reserve(std::int32_t, const std::vector<sim::player::Player>&, const Cost&,
                                 const Cost&) {
  // pending: "Reserve and age readiness, citizen training, research, government and the building plan"
  return false;
}

bool AiCore::saving(Game&) {
  // pending: "Reserve and age readiness, citizen training, research, government and the building plan"
  return false;
}

}  // namespace core::ai::ai
