// Whether the player's enemies can reach it with missiles.

#include "core/src/ai/ai.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::ai {

bool AiCore::missile_threat(std::int32_t, const Game&) const {
  // pending: enemy silos and missiles in flight, from "Threat and home defence, rebel hunting, smuggling,
  // calls for help, missiles, air strikes and the patriot"
  return false;
}

void AiCore::missiles(Game&) {
  // pending: "Threat and home defence, rebel hunting, smuggling, calls for help, missiles, air strikes and
  // the patriot"
}

void AiCore::air_strike(Game&, const Ids&) {
  // pending: "Threat and home defence, rebel hunting, smuggling, calls for help, missiles, air strikes and
  // the patriot"
}

void AiCore::patriot(Game&) {
  // pending: "Threat and home defence, rebel hunting, smuggling, calls for help, missiles, air strikes and
  // the patriot"
}

}  // namespace core::ai::ai
