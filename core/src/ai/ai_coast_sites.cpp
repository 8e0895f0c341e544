// Sites by the sea and across it.

#include "core/src/ai/ai.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::ai {

std::optional<Pt> AiCore::dock_spot(Game&, const Ids&) {
  // pending: dock sites, from "Resource, deposit, coastal and overseas city sites, the overseas ..."
  return std::nullopt;
}

}  // namespace core::ai::ai
