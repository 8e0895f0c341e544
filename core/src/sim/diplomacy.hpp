#pragma once
// Diplomacy between nations: relations, proposals and deals, the notices
// they give and the tribute a nation sends another.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/sim/diplomacy_kinds.hpp"
#include "data/src/data/types_base.hpp"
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

using Cost = data::data::types::Cost;
// Captives set free by each side, and cities handed over by each side.
using People = std::pair<double, double>;
using CityLists = std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>;

// An open proposal of one player to another. Every term is cleaned before a
// proposal is stored: whole amounts in 1..100000 without knowledge, people
// in 0..200 (not both 0), at most five distinct cities a side.
struct Proposal {
  std::int32_t from = 0;  // the proposer's slot
  std::int32_t to = 0;    // the receiver's slot
  ProposalKind kind = ProposalKind::peace;
  double tick = 0;                   // when it was made
  std::optional<Cost> give{};        // what the proposer hands over (per trip for a pact)
  std::optional<Cost> ask{};         // what the proposer asks for (per trip for a pact)
  std::optional<double> caravans{};  // a pact's caravans, 1 to 20
  // Captives set free: of the receiver's nation held by the proposer, of
  // the proposer's held by the receiver.
  std::optional<People> people{};
  // Cities the proposer cedes, cities it asks for.
  std::optional<CityLists> cities{};
  friend bool operator==(const Proposal&, const Proposal&) = default;
};

constexpr auto record_of(const Proposal*) {
  namespace rec = data::util::record;
  return rec::fields("Proposal", rec::field("from", &Proposal::from), rec::field("to", &Proposal::to),
                     rec::field("kind", &Proposal::kind), rec::field("tick", &Proposal::tick),
                     rec::field("give", &Proposal::give, rec::omit_absent_msgpack),
                     rec::field("ask", &Proposal::ask, rec::omit_absent_msgpack),
                     rec::field("caravans", &Proposal::caravans, rec::omit_absent_msgpack),
                     rec::field("people", &Proposal::people, rec::omit_absent_msgpack),
                     rec::field("cities", &Proposal::cities, rec::omit_absent_msgpack));
}

// Tells `player` something went wrong: a "warn" notice straight into the
// tick's events, with no key and no cooldown.
void note(game::Game& game, std::int32_t player, std::string text);
// Tells `player` it has not met `other` yet. `other` must be a slot of the
// player list.
void unmet(game::Game& game, std::int32_t player, std::int32_t other);

// The tribute, diplomacy and deal commands of a player, with their own
// checks and notices.
void gift_command(game::Game& game, std::int32_t player, const commands::cmd::Tribute& command);
void diplomacy_command(game::Game& game, std::int32_t player, const commands::cmd::Diplo& command);
void deal_command(game::Game& game, std::int32_t player, const commands::cmd::Deal& command);

// The terms of an offer as a proposal keeps them.
struct Terms {
  std::optional<Cost> give{};
  std::optional<Cost> ask{};
  std::optional<double> caravans{};
  std::optional<People> people{};
  std::optional<CityLists> cities{};
};

// Makes an offer of `from` to `to` (valid, distinct, living players) with
// cleaned terms: refused with a notice, carried out when it mirrors the
// other side's open proposal, or stored.
void propose(game::Game& game, std::int32_t from, std::int32_t to, ProposalKind kind, const Terms& terms);

// The text naming an offer, under which a decline blocks the same offer.
std::string cooldown_key(std::int32_t from, std::int32_t to, ProposalKind kind,
                         const std::optional<Cost>& give, const std::optional<Cost>& ask,
                         const std::optional<People>& people, const std::optional<CityLists>& cities);

// Offered terms cleaned: whole amounts 1..100000 without knowledge; people
// counts whole in 0..200; cities alive, finished, not capitals, of their
// side, distinct, at most five a side. None when nothing is left.
std::optional<Cost> clean_bag(const std::optional<Cost>& bag);
std::optional<People> clean_people(const std::optional<People>& people);
std::optional<CityLists> clean_cities(const game::Game& game, const std::optional<CityLists>& cities,
                                      std::int32_t from, std::int32_t to);

// Equal amounts per resource, absent counting as 0 (NaN equals nothing).
bool bag_equals(const std::optional<Cost>& a, const std::optional<Cost>& b);
// The same length and every id of `a` in `b`; absent is empty.
bool same_list(const std::optional<std::vector<std::uint32_t>>& a,
               const std::optional<std::vector<std::uint32_t>>& b);

// Carries out an accepted proposal (a copy of a list entry, which is
// removed here) or lets it fall through when a side can no longer deliver.
void accept_proposal(game::Game& game, const Proposal& proposal);

// Moves a bag from one stock to another; a tenth is lost on the way.
void send(game::Game& game, std::int32_t from, std::int32_t to, const std::optional<Cost>& bag);
// The words for a bag as sent, or as received (after the loss).
std::string bag_text(const std::optional<Cost>& bag, bool received);

// Removes the proposals that have expired or lost a side, and the decline
// blocks that block nothing any more.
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
