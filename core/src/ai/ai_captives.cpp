// Captives, custody, strays and scouting.

#include "core/src/ai/ai.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::ai {

Ids AiCore::refusers(const Game&) const {
  // pending: captured citizens that refuse to work, from "Market trade, specialists, trade pacts, fishing,
  // captives, custody, strays and scouting"
  return {};
}

void AiCore::captives(Game&, diplomacy::Diplomat&) {
  // pending: captives, from "Market trade, specialists, trade pacts, fishing, captives, custody, strays and
  // scouting"
}

void AiCore::custody(Game&) {
  // pending: custody, from "Market trade, specialists, trade pacts, fishing, captives, custody, strays and
  // scouting"
}

void AiCore::strays(Game&, expedition::Expeditions&) {
  // pending: strays, from "Market trade, specialists, trade pacts, fishing, captives, custody, strays and
  // scouting"
}

void AiCore::scout(Game&) {
  // pending: scouting, from "Market trade, specialists, trade pacts, fishing, captives, custody, strays and
  // scouting"
}

}  // namespace core::ai::ai
