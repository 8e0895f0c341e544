#include "core/src/ai/ai.hpp"

namespace core::ai::ai {

void AiCore::economy(sim::game::Game&, diplomacy::Diplomat&, expedition::Expeditions&) {
  // pending: the economy turn (planner queries, building sites, worker assignment) is not built yet
}

}  // namespace core::ai::ai
