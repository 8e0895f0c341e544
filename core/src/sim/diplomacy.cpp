#include "core/src/sim/diplomacy.hpp"

#include "data/src/util/decode_error.hpp"
#include "data/src/util/fatal.hpp"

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

namespace data::util::record {

// pending: a proposal is saved and read once the diplomacy rules give it its fields; until then "proposals" stays empty
void Codec<core::sim::diplomacy::Proposal>::write(msgpack::Writer&, const core::sim::diplomacy::Proposal&) {
  fatal("proposals: a proposal has no saved form in this version");
}
void Codec<core::sim::diplomacy::Proposal>::read(msgpack::Reader&, core::sim::diplomacy::Proposal&) {
  decode_fail("proposals: a saved proposal cannot be read by this version");
}

}  // namespace data::util::record
