// Attacks over water: the plan of a landing, its muster and its crossing.

#include "core/src/ai/ai.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::ai {

void AiCore::sea_attack(Game&, const Ids&) {
  // pending: "Fleets, raids and sea landings"
}

void AiCore::push_sea_wave(Game&) {
  // pending: "Fleets, raids and sea landings"
}

std::optional<SeaPlan> AiCore::sea_plan(Game&) {
  // pending: "Fleets, raids and sea landings"
  return std::nullopt;
}

}  // namespace core::ai::ai
