#include "core/src/ai/ai.hpp"

namespace core::ai::ai {

void AiCore::military(sim::game::Game&, diplomacy::Diplomat&, expedition::Expeditions&) {
  // pending: the military turn (army training, upgrades, war choice, attack waves) is not built yet
}

}  // namespace core::ai::ai
