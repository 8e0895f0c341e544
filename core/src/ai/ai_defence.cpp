// Home defence, rebel and camp hunting, and smugglers.

#include "core/src/ai/ai.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::ai {

std::optional<std::uint32_t> AiCore::threat(const Game&) const {
  // pending: "Threat and home defence, rebel hunting, smuggling, calls for help, missiles, air strikes and
  // the patriot"
  return std::nullopt;
}

void AiCore::defend(Game&, const Ids&, expedition::Expeditions&) {
  // pending: "Threat and home defence, rebel hunting, smuggling, calls for help, missiles, air strikes and
  // the patriot"
}

void AiCore::hunt_rebels(Game&, const Ids&, expedition::Expeditions&) {
  // pending: "Threat and home defence, rebel hunting, smuggling, calls for help, missiles, air strikes and
  // the patriot"
}

void AiCore::hunt_camps(Game&, const Ids&) {
  // pending: "Threat and home defence, rebel hunting, smuggling, calls for help, missiles, air strikes and
  // the patriot"
}

void AiCore::smugglers(Game&, const diplomacy::Diplomat&) {
  // pending: "Threat and home defence, rebel hunting, smuggling, calls for help, missiles, air strikes and
  // the patriot"
}

}  // namespace core::ai::ai
