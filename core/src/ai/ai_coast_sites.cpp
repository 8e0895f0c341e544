// Sites by the sea and across it.

#include "core/src/ai/ai.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::ai {

std::optional<Pt> AiCore::dock_spot(Game&, const Ids&) {
  // pending: the dock site search comes with "Resource, deposit, coastal and overseas city sites, the overseas expansion decision and resettling"
  return std::nullopt;
}

}  // namespace core::ai::ai
