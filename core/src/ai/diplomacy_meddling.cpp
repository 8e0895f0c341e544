// The diplomat's meddling in other nations' affairs, its ransoms for its
// people held captive, and unions of breakaway nations.

#include "core/src/ai/diplomacy.hpp"
#include "core/src/sim/game.hpp"

namespace core::ai::diplomacy {

void Diplomat::meddle(Game&, DiplomatHooks&) {
  // pending: meddling, from "Deal valuation, answers to proposals, and the diplomat's pacts, ..."
}

void Diplomat::seek_ransoms(Game&, DiplomatHooks&) {
  // pending: ransom offers, from "Deal valuation, answers to proposals, and the diplomat's pacts, ..."
}

void Diplomat::seek_union(Game&, DiplomatHooks&) {
  // pending: union offers, from "Deal valuation, answers to proposals, and the diplomat's pacts, ..."
}

}  // namespace core::ai::diplomacy
