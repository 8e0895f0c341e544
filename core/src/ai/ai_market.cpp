// The economy's sales and purchases on the market.

#include "core/src/ai/ai.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::ai {

void AiCore::trade(Game&) {
  // pending: market trade, from "Market trade, specialists, trade pacts, fishing, captives, custody, strays
  // and scouting"
}

}  // namespace core::ai::ai
