// The player's civilians other than citizens: scholars, merchants, caravans
// and fishing boats.

#include "core/src/ai/ai.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::ai {

Ids AiCore::pact_cities(Game&, std::int32_t) {
  // pending: "Market trade, specialists, trade pacts, fishing, captives, custody, strays and scouting"
  return {};
}

void AiCore::civilians(Game&) {
  // pending: specialists, trade pacts and fishing, from "Market trade, specialists, trade pacts, fishing,
  // captives, custody, strays and scouting"
}

}  // namespace core::ai::ai
