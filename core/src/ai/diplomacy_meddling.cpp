// The diplomat's meddling in other nations' affairs, its ransoms for its
// people held captive, and unions of breakaway nations.

#include "core/src/ai/diplomacy.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::diplomacy {

void Diplomat::meddle(Game&, DiplomatHooks&) {
  // pending: recognition, grievance wars, funding and disinformation come with "Deal valuation, answers to proposals, and the diplomat's pacts, coalitions, deadlocks, meddling, ransoms and unions"
}

void Diplomat::seek_ransoms(Game&, DiplomatHooks&) {
  // pending: ransom offers come with "Deal valuation, answers to proposals, and the diplomat's pacts, coalitions, deadlocks, meddling, ransoms and unions"
}

void Diplomat::seek_union(Game&, DiplomatHooks&) {
  // pending: union offers come with "Deal valuation, answers to proposals, and the diplomat's pacts, coalitions, deadlocks, meddling, ransoms and unions"
}

}  // namespace core::ai::diplomacy
