// The diplomat's trade pacts, coalition wars and deadlock breaking.

#include "core/src/ai/diplomacy.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::diplomacy {

void Diplomat::seek_pact(Game&, DiplomatHooks&) {
  // pending: trade pact offers, from "Deal valuation, answers to proposals, and the diplomat's pacts, ..."
}

void Diplomat::seek_coalition(Game&, DiplomatHooks&) {
  // pending: coalition wars, from "Deal valuation, answers to proposals, and the diplomat's pacts, ..."
}

void Diplomat::break_deadlock(Game&, DiplomatHooks&) {
  // pending: deadlock breaking, from "Deal valuation, answers to proposals, and the diplomat's pacts, ..."
}

}  // namespace core::ai::diplomacy
