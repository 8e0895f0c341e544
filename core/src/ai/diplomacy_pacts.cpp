// The diplomat's trade pacts, coalition wars and deadlock breaking.

#include "core/src/ai/diplomacy.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::diplomacy {

void Diplomat::seek_pact(Game&, DiplomatHooks&) {
  // pending: trade pact offers come with "Deal valuation, answers to proposals, and the diplomat's pacts, coalitions, deadlocks, meddling, ransoms and unions"
}

void Diplomat::seek_coalition(Game&, DiplomatHooks&) {
  // pending: coalition wars come with "Deal valuation, answers to proposals, and the diplomat's pacts, coalitions, deadlocks, meddling, ransoms and unions"
}

void Diplomat::break_deadlock(Game&, DiplomatHooks&) {
  // pending: deadlock breaking comes with "Deal valuation, answers to proposals, and the diplomat's pacts, coalitions, deadlocks, meddling, ransoms and unions"
}

}  // namespace core::ai::diplomacy
