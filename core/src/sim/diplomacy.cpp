#include "core/src/sim/diplomacy.hpp"

namespace core::sim::diplomacy {

// pending: the diplomacy rules (diplomacy, deal and gift commands, proposals, relations, notices) are not
// built yet.

void gift_command(game::Game&, std::int32_t, const commands::cmd::Tribute&) {
  // pending: tribute is not paid until the diplomacy rules are built
}

void diplomacy_command(game::Game&, std::int32_t, const commands::cmd::Diplo&) {
  // pending: relations do not change by command until the diplomacy rules are built
}

void deal_command(game::Game&, std::int32_t, const commands::cmd::Deal&) {
  // pending: no deal is offered until the diplomacy rules are built
}

void expire_proposals(game::Game&) {
  // pending: proposals never expire until diplomacy proposals are built
}

}  // namespace core::sim::diplomacy
