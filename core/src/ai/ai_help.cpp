// Calls for help between allies, and the answers to them.

#include "core/src/ai/ai.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::ai {

void AiCore::call_for_help(Game&) {
  // pending: "Threat and home defence, rebel hunting, smuggling, calls for help, missiles, air strikes and
  // the patriot"
}

void AiCore::answer_help(Game&, const Ids&, expedition::Expeditions&) {
  // pending: "Threat and home defence, rebel hunting, smuggling, calls for help, missiles, air strikes and
  // the patriot"
}

}  // namespace core::ai::ai
