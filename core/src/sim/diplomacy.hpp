#pragma once
// Diplomacy between nations: relations, proposals and deals. Today only the
// vocabulary that commands and events carry; the rules come with the
// diplomacy module itself.

#include <cstdint>

#include "data/src/util/fields.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::commands::cmd {
struct Tribute;
struct Diplo;
struct Deal;
}  // namespace core::sim::commands::cmd

namespace core::sim::diplomacy {

// The action of a diplomacy command.
enum class DiploAction : std::uint8_t { war, break_, peace, alliance, accept, decline, recognize };

// The reason a nation gives when it declines a proposal.
enum class DeclineWhy : std::uint8_t { no, worth, afford, allies, young, bullied, grudge, distrust, fear };

// What a proposal offers.
enum class ProposalKind : std::uint8_t { peace, alliance, trade, pact, union_ };

// An open proposal of one player to another.
// pending: the offer itself (kind, tick, what is given and asked) comes with the diplomacy rules.
struct Proposal {
  std::int32_t from = 0;  // the proposer's slot
  std::int32_t to = 0;    // the receiver's slot
};

constexpr auto enum_of(const DiploAction*) {
  namespace rec = data::util::record;
  return rec::names("DiploAction", rec::names_only,
                    {"war", "break", "peace", "alliance", "accept", "decline", "recognize"});
}
constexpr auto enum_of(const DeclineWhy*) {
  namespace rec = data::util::record;
  return rec::names("DeclineWhy", rec::names_only,
                    {"no", "worth", "afford", "allies", "young", "bullied", "grudge", "distrust", "fear"});
}
constexpr auto enum_of(const ProposalKind*) {
  namespace rec = data::util::record;
  return rec::names("ProposalKind", rec::names_only, {"peace", "alliance", "trade", "pact", "union"});
}

// The tribute, diplomacy and deal commands of a player, with their own
// checks and notices.
void gift_command(game::Game& game, std::int32_t player, const commands::cmd::Tribute& command);
void diplomacy_command(game::Game& game, std::int32_t player, const commands::cmd::Diplo& command);
void deal_command(game::Game& game, std::int32_t player, const commands::cmd::Deal& command);

// Removes the proposals that have expired.
void expire_proposals(game::Game& game);

}  // namespace core::sim::diplomacy

namespace data::util::msgpack {
class Writer;
class Reader;
}  // namespace data::util::msgpack

// The saved form of a proposal in the game record's "proposals" (in diplomacy.cpp).
template <>
struct data::util::record::Codec<core::sim::diplomacy::Proposal> {
  static void write(msgpack::Writer& w, const core::sim::diplomacy::Proposal& v);
  static void read(msgpack::Reader& r, core::sim::diplomacy::Proposal& v);
};
