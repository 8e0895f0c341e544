// The age-readiness questions the market and the specialists ask, until the
// reserve's own module answers them.

#include "core/src/ai/ai.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::ai {

std::string next_age_id(double) {
  // pending: "Reserve and age readiness, citizen training, research, government and the building plan"
  return {};
}

bool AiCore::next_age_needs(std::int32_t, const std::vector<sim::player::Player>&, ::data::data::types::Res) {
  // pending: "Reserve and age readiness, citizen training, research, government and the building plan"
  return false;
}

bool AiCore::saving(Game&) {
  // pending: "Reserve and age readiness, citizen training, research, government and the building plan"
  return false;
}

std::optional<Cost> AiCore::next_library_cost(std::int32_t, const std::vector<sim::player::Player>&) {
  // pending: "Reserve and age readiness, citizen training, research, government and the building plan"
  return std::nullopt;
}

Cost AiCore::expansion_cost(Game&) {
  // pending: "Reserve and age readiness, citizen training, research, government and the building plan"
  return {};
}

}  // namespace core::ai::ai
