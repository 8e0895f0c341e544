/*
 * Runs diplomacy between players: declaring and breaking relations, gifts, and proposals of peace,
 * alliance, trade, pact and union from offer to acceptance. Commands arrive through
 * diplomacy_command, deal_command and gift_command. deal_command cleans the terms, and propose
 * then runs staged checks: it either accepts a mirrored counter-offer at once or stores the offer,
 * replacing earlier offers between the pair. accept_proposal copies the proposal and clears all
 * pending offers between the two sides. It then rechecks relation, stocks, captives and cities
 * against the current world before any goods or cities move. diplo_version is bumped whenever the
 * proposal list or an outcome changes, and expire_proposals drops stale offers and spent decline
 * blocks.
 */
#include "core/src/sim/diplomacy.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <variant>

#include "core/src/sim/camp.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/pacts.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/systems.hpp"
#include "core/src/sim/unions.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace core::sim::diplomacy {

namespace js = data::util::js;
namespace ev = commands::ev;
namespace types = data::data::types;

namespace {

// Caps applied while cleaning: at most 100000 of each resource in a bag or gift, 200 people per
// side and 5 cities per list.
constexpr double MAX_AMOUNT = 100000;
constexpr double MAX_PEOPLE = 200;
constexpr std::size_t MAX_CITIES = 5;
// Times in ticks. The decline message divides by 10 to show seconds, so an offer lives 60 s and a
// decline blocks the same offer for 20 s.
constexpr double PROPOSAL_LIFE = 600;
constexpr double DECLINE_BLOCK = 200;
// Under `tactics`, a rising this small asks without humiliating anyone.
constexpr double SMALL_RISING = 60;
constexpr std::size_t RES_COUNT = types::enum_count<types::Res>;

std::string diplo_name(const game::Game& g, std::int32_t slot) { return game::player_at(g, slot).name; }

std::string diplo_res_name(std::size_t r) {
  return std::string(data::util::record::name_of(static_cast<types::Res>(r)));
}

// A missing bag and a missing slot both read as 0.
double amount_of(const std::optional<Cost>& bag, std::size_t r) {
  return bag ? bag->slots[r].value_or(0.0) : 0.0;
}

void tell(game::Game& g, std::int32_t player, std::string text, commands::NoticeLevel level) {
  g.events.emplace_back(ev::Notice{.player = player, .text = std::move(text), .level = level});
}

void push_diplo(game::Game& g, commands::DiploKind kind, std::int32_t a, std::int32_t b,
                std::optional<ProposalKind> proposal = std::nullopt,
                std::optional<commands::DiploWhy> why = std::nullopt) {
  g.events.emplace_back(ev::Diplo{.kind = kind, .a = a, .b = b, .proposal = proposal, .why = why});
}

// A living player of the match (reserve slots that are free are not alive).
bool live_slot(const game::Game& g, std::int32_t slot) {
  const player::Player* p = game::find_player(g, slot);
  return p != nullptr && p->alive;
}

double people_first(const std::optional<People>& p) { return p ? p->first : 0; }
double people_second(const std::optional<People>& p) { return p ? p->second : 0; }
// `second` selects the receiving side's list, and `false` the proposer's.
bool cities_empty(const std::optional<CityLists>& c, bool second) {
  if (!c) return true;
  return second ? c->second.empty() : c->first.empty();
}

// The rising that plays in `slot`, small enough that its asking is no insult.
bool small_rising(const game::Game& g, std::int32_t slot) {
  const player::Player* p = game::find_player(g, slot);
  // Requires tactics, a player marked as a movement, and a population below 60.
  return g.tactics_on() && p != nullptr && p->movement && p->pop < SMALL_RISING;
}

// At war only captives change hands, for wealth or captives, and only
// with `tactics` on.
bool war_trade_allowed(const game::Game& g, const std::optional<Cost>& ask,
                       const std::optional<People>& people, const std::optional<CityLists>& cities) {
  if (!g.tactics_on() || !people) return false;
  if (people->first == 0 && people->second == 0) return false;
  if (!cities_empty(cities, false) || !cities_empty(cities, true)) return false;
  // Any nonzero ask on slots 0–3 or 5 forbids the trade. Slot 4 may still be asked for, and the
  // give bag is not checked here.
  for (const std::size_t r : {0u, 1u, 2u, 3u, 5u}) {
    if (ask && ask->slots[r] && *ask->slots[r] != 0) return false;
  }
  return true;
}

// The first resource of the bag that the stock cannot cover. Only amounts
// the bag holds and above 0 are weighed: a stock a hair below zero (the
// payment tolerance allows it) must not block an offer that gives none of it.
std::optional<std::size_t> short_of(const player::Player& p, const std::optional<Cost>& bag) {
  if (!bag) return std::nullopt;
  for (std::size_t r = 0; r < RES_COUNT; ++r) {
    const std::optional<double>& a = bag->slots[r];
    // Written as !(a <= stock), so a NaN stock also counts as short.
    if (a && *a > 0 && !(*a <= p.res[r])) return r;
  }
  return std::nullopt;
}

// A city that a treaty may still hand over: alive, not a capital, of `owner`.
bool city_still_held(const game::Game& g, std::uint32_t id, std::int32_t owner) {
  const entities::Building* b = g.ents.find_building(id);
  // Unlike clean_city_list, this recheck at acceptance does not require the city to be built.
  return b != nullptr && b->alive && !b->capital && b->owner == owner && b->typ == "city";
}

void clean_city_list(const game::Game& g, const std::vector<std::uint32_t>& in, std::int32_t owner,
                     std::vector<std::uint32_t>& out) {
  // Keeps the input order and drops duplicates. The cap of 5 counts only cities that pass the
  // checks.
  for (const std::uint32_t id : in) {
    if (out.size() >= MAX_CITIES) return;
    if (std::find(out.begin(), out.end(), id) != out.end()) continue;
    const entities::Building* b = g.ents.find_building(id);
    if (b == nullptr || !b->alive || !b->built || b->typ != "city" || b->owner != owner || b->capital)
      continue;
    out.push_back(id);
  }
}

std::string num(double v) { return js::num_to_string(v); }

// Joins ids with '.', for example {3, 17} gives "3.17", because cooldown_key uses ',' to separate
// the two lists.
std::string id_list(const std::vector<std::uint32_t>& ids) {
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += '.';
    out += std::to_string(ids[i]);
  }
  return out;
}

// ---- propose, by stages; each returns false when the offer ends there

struct Offer {
  std::int32_t from;
  std::int32_t to;
  ProposalKind kind;
  const Terms& terms;
  std::uint8_t rel;
};

// Peace is accepted only at war and is silently dropped otherwise. An alliance that already exists
// is dropped silently, while one offered at war gets a note. A trade must give or ask something.
bool kind_rules(game::Game& g, const Offer& o) {
  const Terms& t = o.terms;
  switch (o.kind) {
    case ProposalKind::peace:
      return o.rel == game::WAR;
    case ProposalKind::alliance:
      if (o.rel == game::ALLIANCE) return false;
      if (o.rel == game::WAR) {
        note(g, o.from, "You are at war with " + diplo_name(g, o.to) + ". Make peace first.");
        return false;
      }
      return true;
    case ProposalKind::trade: {
      if (o.rel == game::WAR && !war_trade_allowed(g, t.ask, t.people, t.cities)) {
        note(g, o.from,
             "You are at war with " + diplo_name(g, o.to) + ": nothing is traded with an enemy" +
                 (g.tactics_on() ? " but people" : "") + ". Make peace first.");
        return false;
      }
      const bool gives = t.give || people_first(t.people) != 0 || !cities_empty(t.cities, false);
      const bool asks = t.ask || people_second(t.people) != 0 || !cities_empty(t.cities, true);
      return gives || asks;
    }
    case ProposalKind::pact:
    case ProposalKind::union_:
      return true;
  }
  return true;
}

// Only the people offered by the proposer are checked here. The people asked for are checked
// against current holdings when the deal is accepted.
bool captives_rule(game::Game& g, const Offer& o) {
  const double pa = people_first(o.terms.people);
  if (!o.terms.people || pa == 0) return true;
  const double held = people::held_by(g, o.from, o.to);
  if (pa > held) {
    note(g, o.from, "You hold only " + num(held) + " of " + diplo_name(g, o.to) + "'s people.");
    return false;
  }
  return true;
}

bool pact_rule(game::Game& g, const Offer& o) {
  if (o.rel == game::WAR) {
    note(g, o.from,
         "You are at war with " + diplo_name(g, o.to) + ": a trade pact needs peace. Make peace first.");
    return false;
  }
  // A pact with neither bag is dropped without a note.
  return o.terms.give || o.terms.ask;
}

// Returns (breakaway, other). Example: if both sides, or neither, are breakaways, `t` goes first.
std::pair<std::int32_t, std::int32_t> union_sides(const game::Game& g, std::int32_t f, std::int32_t t) {
  if (unions::is_breakaway(g, f) && !unions::is_breakaway(g, t)) return {f, t};
  return {t, f};
}

// propose calls this only for non-pact kinds, so pacts never check the proposer's stock. Every
// other kind is checked for the full give bag.
bool union_and_stock(game::Game& g, const Offer& o) {
  if (o.kind == ProposalKind::union_) {
    const auto [breakaway, other] = union_sides(g, o.from, o.to);
    if (std::optional<std::string> why = unions::why_not(g, breakaway, other)) {
      note(g, o.from, std::move(*why));
      return false;
    }
  }
  if (const std::optional<std::size_t> r = short_of(game::player_at(g, o.from), o.terms.give)) {
    note(g, o.from,
         "You do not have " + num(*o.terms.give->slots[*r]) + " " + diplo_res_name(*r) + " to offer " +
             diplo_name(g, o.to) + ".");
    return false;
  }
  return true;
}

// Whether q, the other side's open proposal, is exactly this offer turned round.
bool mirrors(const Proposal& q, const Offer& o) {
  // True only when kinds match and the people, city lists and bags of q are those of the offer
  // with the two sides swapped. City lists compare as sets, and missing caravans count as 0.
  const Terms& t = o.terms;
  if (q.kind != o.kind) return false;
  if (people_first(q.people) != people_second(t.people) || people_second(q.people) != people_first(t.people))
    return false;
  const auto list = [](const std::optional<CityLists>& c,
                       bool second) -> std::optional<std::vector<std::uint32_t>> {
    if (!c) return std::nullopt;
    return second ? c->second : c->first;
  };
  if (!same_list(list(q.cities, false), list(t.cities, true)) ||
      !same_list(list(q.cities, true), list(t.cities, false)))
    return false;
  if (!bag_equals(q.give, t.ask) || !bag_equals(q.ask, t.give)) return false;
  return q.caravans.value_or(0) == t.caravans.value_or(0);
}

bool cooldown_rule(game::Game& g, const Offer& o) {
  const Terms& t = o.terms;
  // The key includes the terms, so an offer with different terms is not blocked by an earlier
  // decline.
  const std::string key = cooldown_key(o.from, o.to, o.kind, t.give, t.ask, t.people, t.cities);
  const auto it = g.proposal_cooldown.find(key);
  const double until = it == g.proposal_cooldown.end() ? 0 : it->second;
  if (!(until > g.tick)) return true;
  // Example: a decline at tick 1000 blocks until 1200; at tick 1055 the note says "Try again in
  // 15s".
  note(g, o.from,
       diplo_name(g, o.to) + " recently declined. Try again in " + num(std::ceil((until - g.tick) / 10)) +
           "s" + (t.give || t.ask ? ", or change the offer" : "") + ".");
  return false;
}

void store_offer(game::Game& g, const Offer& o, const std::optional<Proposal>& countered) {
  const Terms& t = o.terms;
  // Drops the sender's earlier offer to the same target and, when countering, the other side's
  // open offer, so each direction holds at most one offer.
  std::erase_if(g.proposals, [&](const Proposal& p) {
    return (p.from == o.from && p.to == o.to) || (countered && p.from == o.to && p.to == o.from);
  });
  // Countering a pact costs a small negative haggle memory between the pair.
  if (countered && countered->kind == ProposalKind::pact)
    opinion::remember(g, o.to, o.from, opinion::MemoryKind::haggle, std::nullopt, -2, 300);
  // A demand is a trade that asks for something and gives nothing. Unless it comes from a small
  // rising, it leaves a −6 memory.
  const bool demand = o.kind == ProposalKind::trade && !t.give && people_first(t.people) == 0 &&
                      cities_empty(t.cities, false) &&
                      (t.ask || people_second(t.people) != 0 || !cities_empty(t.cities, true));
  std::optional<double> caravans = t.caravans;
  // A caravan count of 0 is stored as absent.
  if (caravans && *caravans == 0) caravans.reset();
  g.proposals.push_back(Proposal{.from = o.from,
                                 .to = o.to,
                                 .kind = o.kind,
                                 .tick = g.tick,
                                 .give = t.give,
                                 .ask = t.ask,
                                 .caravans = caravans,
                                 .people = t.people,
                                 .cities = t.cities});
  g.diplo_version += 1;
  if (demand && !small_rising(g, o.from))
    opinion::remember(g, o.to, o.from, opinion::MemoryKind::demand, std::nullopt, -6, 180);
  push_diplo(g, countered ? commands::DiploKind::counter : commands::DiploKind::propose, o.from, o.to,
             o.kind);
}

// ---- accept_proposal, by stages

void fell_through(game::Game& g, std::int32_t f, std::int32_t t, const std::string& to_f,
                  const std::string& to_t) {
  note(g, f, to_f);
  note(g, t, to_t);
  g.diplo_version += 1;
}

// Uses the relation at the moment of acceptance. For example, an alliance offer is refused if the
// pair went to war, or allied, after it was made.
bool accept_gates(const game::Game& g, const Proposal& p, std::uint8_t rel) {
  switch (p.kind) {
    case ProposalKind::peace:
      return rel == game::WAR;
    case ProposalKind::alliance:
      return rel == game::PEACE;
    case ProposalKind::trade:
      return rel != game::WAR || war_trade_allowed(g, p.ask, p.people, p.cities);
    case ProposalKind::pact:
      return rel != game::WAR;
    case ProposalKind::union_:
      return true;
  }
  return true;
}

// Checks the proposer's give bag first, then the receiver's ask bag, and reports only the first
// shortfall found. The short side reads "you", and the other side reads the short side's name.
bool accept_stocks(game::Game& g, const Proposal& p) {
  const std::int32_t f = p.from;
  const std::int32_t t = p.to;
  std::int32_t side = f;
  std::optional<std::size_t> r = short_of(game::player_at(g, f), p.give);
  const std::optional<Cost>* bag = &p.give;
  if (!r) {
    r = short_of(game::player_at(g, t), p.ask);
    side = t;
    bag = &p.ask;
  }
  if (!r) return true;
  const std::string head =
      "The deal between " + diplo_name(g, f) + " and " + diplo_name(g, t) + " fell through: ";
  const std::string tail = " could not cover " + num(amount_of(*bag, *r)) + " " + diplo_res_name(*r) + ".";
  const std::string named = diplo_name(g, side);
  fell_through(g, f, t, head + (side == f ? "you" : named) + tail, head + (side == t ? "you" : named) + tail);
  return false;
}

bool accept_captives(game::Game& g, const Proposal& p) {
  // Checks both directions, since captives may have been released or lost since the offer was
  // made.
  if (people::held_by(g, p.from, p.to) >= people_first(p.people) &&
      people::held_by(g, p.to, p.from) >= people_second(p.people))
    return true;
  const std::string text = "The deal between " + diplo_name(g, p.from) + " and " + diplo_name(g, p.to) +
                           " fell through: the people it promised are no longer held.";
  fell_through(g, p.from, p.to, text, text);
  return false;
}

bool accept_cities(game::Game& g, const Proposal& p) {
  bool held = true;
  if (p.cities) {
    // Once one city fails, the rest are not checked.
    for (const std::uint32_t id : p.cities->first) held = held && city_still_held(g, id, p.from);
    for (const std::uint32_t id : p.cities->second) held = held && city_still_held(g, id, p.to);
  }
  if (held) return true;
  const std::string text = "The deal between " + diplo_name(g, p.from) + " and " + diplo_name(g, p.to) +
                           " fell through: a city in it has changed hands.";
  fell_through(g, p.from, p.to, text, text);
  return false;
}

void accept_execute(game::Game& g, const Proposal& p) {
  const std::int32_t f = p.from;
  const std::int32_t t = p.to;
  // Goods go both ways through send, each losing 10% in transit. Cities are then ceded through
  // capture_city.
  send(g, f, t, p.give);
  send(g, t, f, p.ask);
  if (p.people) {
    if (p.people->first != 0) people::release_some(g, f, t, p.people->first);
    if (p.people->second != 0) people::release_some(g, t, f, p.people->second);
  }
  if (p.cities) {
    for (const std::uint32_t id : p.cities->first)
      systems::capture_city(g, id, t, systems::CaptureMode::ceded);
    for (const std::uint32_t id : p.cities->second)
      systems::capture_city(g, id, f, systems::CaptureMode::ceded);
  }
  // Tests only the presence of terms, not their amounts.
  if (p.give || p.ask || p.people || p.cities) opinion::deal_done(g, f, t);
}

void accept_tribute_and_backing(game::Game& g, const Proposal& p) {
  if (p.kind == ProposalKind::trade) {
    const bool gave = p.give || people_first(p.people) != 0 || !cities_empty(p.cities, false);
    const bool took = p.ask || people_second(p.people) != 0 || !cities_empty(p.cities, true);
    // A trade where the proposer only took leaves the giver humiliated, unless the taker is a
    // small rising.
    if (!gave && took && !small_rising(g, p.from)) game::player_at(g, p.to).humiliated_at = g.tick;
  }
  if (!p.ask || !g.tactics_on()) return;
  // Under tactics, a granted ask sponsors only the first movement of the proposer that is at the
  // camp stage.
  for (std::size_t i = 0; i < g.movements.size(); ++i) {
    const rebellion::Movement& m = g.movements[i];
    if (m.slot == p.from && m.stage == rebellion::MovementStage::camp) {
      camp::sponsored(g, i, p.to);
      return;
    }
  }
}

}  // namespace

void note(game::Game& game, std::int32_t player, std::string text) {
  tell(game, player, std::move(text), commands::NoticeLevel::warn);
}

void unmet(game::Game& game, std::int32_t player, std::int32_t other) {
  note(game, player, "You have not met " + diplo_name(game, other) + " yet: find them first.");
}

// Floors each amount, drops amounts that are zero, negative or NaN (v > 0 fails), caps the rest at
// 100000, and returns no bag if nothing is left. Example: 2.7 becomes 2, and 0.4 is dropped. The
// loop stops at knowledge's index, so no slot from that index on is kept.
std::optional<Cost> clean_bag(const std::optional<Cost>& bag) {
  if (!bag) return std::nullopt;
  Cost out{};
  for (std::size_t r = 0; r < types::idx(types::Res::knowledge); ++r) {  // knowledge is never traded
    const std::optional<double>& a = bag->slots[r];
    if (!a) continue;
    const double v = std::floor(*a);
    if (v > 0) out.slots[r] = js::min(v, MAX_AMOUNT);
  }
  if (out.present() == 0) return std::nullopt;
  return out;
}

std::optional<People> clean_people(const std::optional<People>& people) {
  if (!people) return std::nullopt;
  // Example: −3.5 floors to −4 and clamps to 0, and NaN becomes 0.
  const auto one = [](double v) {
    const double f = std::floor(v);
    if (std::isnan(f)) return 0.0;
    return std::clamp(f, 0.0, MAX_PEOPLE) + 0.0;  // + 0.0 turns -0 into 0
  };
  const People out{one(people->first), one(people->second)};
  if (out.first == 0 && out.second == 0) return std::nullopt;
  return out;
}

std::optional<CityLists> clean_cities(const game::Game& game, const std::optional<CityLists>& cities,
                                      std::int32_t from, std::int32_t to) {
  if (!cities) return std::nullopt;
  CityLists out;
  // The first list must hold the proposer's cities and the second the receiver's.
  clean_city_list(game, cities->first, from, out.first);
  clean_city_list(game, cities->second, to, out.second);
  if (out.first.empty() && out.second.empty()) return std::nullopt;
  return out;
}

bool bag_equals(const std::optional<Cost>& a, const std::optional<Cost>& b) {
  for (std::size_t r = 0; r < RES_COUNT; ++r) {
    // Absent amounts count as 0, so a missing bag equals an all-zero bag.
    if (!(amount_of(a, r) == amount_of(b, r))) return false;
  }
  return true;
}

bool same_list(const std::optional<std::vector<std::uint32_t>>& a,
               const std::optional<std::vector<std::uint32_t>>& b) {
  // A missing list equals an empty one. Lists compare by membership, in any order.
  const std::size_t na = a ? a->size() : 0;
  const std::size_t nb = b ? b->size() : 0;
  if (na != nb) return false;
  if (na == 0) return true;
  return std::all_of(a->begin(), a->end(),
                     [&](std::uint32_t id) { return std::find(b->begin(), b->end(), id) != b->end(); });
}

std::string cooldown_key(std::int32_t from, std::int32_t to, ProposalKind kind,
                         const std::optional<Cost>& give, const std::optional<Cost>& ask,
                         const std::optional<People>& people, const std::optional<CityLists>& cities) {
  // The key has the form "<from>:<to>:<kind name>". Bags then add every resource amount, with give
  // and ask separated by '>', and people and cities follow after '|' markers. Direction matters: a
  // decline stores the proposer's key, and cooldown_rule looks up the same proposer's key.
  std::string key =
      std::to_string(from) + ":" + std::to_string(to) + ":" + std::string(data::util::record::name_of(kind));
  if (give || ask) {
    key += ':';
    for (std::size_t r = 0; r < RES_COUNT; ++r) key += (r > 0 ? "," : "") + num(amount_of(give, r));
    key += '>';
    for (std::size_t r = 0; r < RES_COUNT; ++r) key += (r > 0 ? "," : "") + num(amount_of(ask, r));
  }
  if (people || cities) {
    key += '|';
    if (people) key += num(people->first) + "," + num(people->second);
    key += '|';
    if (cities) key += id_list(cities->first) + "," + id_list(cities->second);
  }
  return key;
}

void propose(game::Game& game, std::int32_t from, std::int32_t to, ProposalKind kind, const Terms& terms) {
  const Offer o{.from = from, .to = to, .kind = kind, .terms = terms, .rel = game.relation(from, to)};
  // Checks run in order: kind rules, offered captives, then either the pact rule or the union and
  // stock checks.
  if (!kind_rules(game, o) || !captives_rule(game, o)) return;
  if (kind == ProposalKind::pact) {
    if (!pact_rule(game, o)) return;
  } else if (!union_and_stock(game, o)) {
    return;
  }
  std::optional<Proposal> countered;
  // Only the first open offer from the other side is considered. If it mirrors this one it is
  // accepted at once, before and regardless of any decline block. Otherwise it is remembered as
  // the offer being countered.
  for (const Proposal& q : game.proposals) {
    if (q.from != to || q.to != from) continue;
    if (mirrors(q, o)) {
      // Passes a copy, because accept_proposal removes the list entry that q points into.
      accept_proposal(game, Proposal(q));
      return;
    }
    countered = q;
    break;
  }
  if (!cooldown_rule(game, o)) return;
  store_offer(game, o, countered);
}

void accept_proposal(game::Game& game, const Proposal& proposal) {
  const Proposal p = proposal;  // the caller may hand in a list entry, removed below
  const std::int32_t f = p.from;
  const std::int32_t t = p.to;
  const std::uint8_t rel = game.relation(f, t);
  // All offers between the pair, in both directions, are removed before any check, so a failed
  // acceptance also clears them.
  std::erase_if(game.proposals,
                [&](const Proposal& q) { return (q.from == f && q.to == t) || (q.from == t && q.to == f); });
  if (!live_slot(game, f) || !live_slot(game, t) || f == t || !accept_gates(game, p, rel)) {
    game.diplo_version += 1;
    return;
  }
  if (p.kind == ProposalKind::pact) {
    game.diplo_version += 1;
    // A pact whose offer had no caravan count gets 3 caravans.
    pacts::make_pact(game, f, t, p.give, p.ask, p.caravans.value_or(3));
    opinion::remember(game, f, t, opinion::MemoryKind::pact, std::nullopt, 8, 900);
    opinion::remember(game, t, f, opinion::MemoryKind::pact, std::nullopt, 4, 900);
    return;
  }
  const auto [breakaway, other] = union_sides(game, f, t);
  if (p.kind == ProposalKind::union_) {
    if (std::optional<std::string> why = unions::why_not(game, breakaway, other)) {
      fell_through(game, f, t, "The union fell through: " + *why, "The union fell through: " + *why);
      return;
    }
  }
  // Each failing stage has already notified both sides and bumped diplo_version.
  if (!accept_stocks(game, p) || !accept_captives(game, p) || !accept_cities(game, p)) return;
  accept_execute(game, p);
  accept_tribute_and_backing(game, p);
  switch (p.kind) {
    case ProposalKind::trade:
      game.diplo_version += 1;
      return;
    case ProposalKind::union_:
      unions::unite(game, breakaway, other);
      game.diplo_version += 1;
      return;
    case ProposalKind::peace:
      // Peace records its opinion effects before the relation changes to peace.
      opinion::made_peace(game, f, t);
      game.set_relation(f, t, game::PEACE);
      push_diplo(game, commands::DiploKind::peace, f, t);
      return;
    case ProposalKind::alliance:
      game.set_relation(f, t, game::ALLIANCE);
      push_diplo(game, commands::DiploKind::alliance, f, t);
      return;
    case ProposalKind::pact:
      return;
  }
}

// Lists positive amounts in resource order. The receiving side sees floor(a × 0.9), for example 15
// shown as 13. An empty result reads "nothing".
std::string bag_text(const std::optional<Cost>& bag, bool received) {
  std::string out;
  if (bag) {
    for (std::size_t r = 0; r < RES_COUNT; ++r) {
      const std::optional<double>& a = bag->slots[r];
      if (!a || !(*a > 0)) continue;
      if (!out.empty()) out += ", ";
      out += num(received ? std::floor(*a * 0.9) : *a) + " " + diplo_res_name(r);
    }
  }
  return out.empty() ? "nothing" : out;
}

// No stock check is done here: callers have checked stocks already. The sender loses the full
// amount, and the receiver gains floor(90%), for example 100 sent becomes 90 received.
void send(game::Game& game, std::int32_t from, std::int32_t to, const std::optional<Cost>& bag) {
  if (!bag) return;
  player::Player& pf = game::player_at(game, from);
  player::Player& pt = game::player_at(game, to);
  for (std::size_t r = 0; r < RES_COUNT; ++r) {
    const std::optional<double>& a = bag->slots[r];
    if (!a || !(*a > 0)) continue;
    pf.res[r] -= *a;
    pt.res[r] += std::floor(*a * 0.9);
  }
  tell(game, to, pf.name + " sent you " + bag_text(bag, true) + ".", commands::NoticeLevel::good);
  tell(game, from, "You sent " + pt.name + " " + bag_text(bag, false) + ".", commands::NoticeLevel::info);
}

void gift_command(game::Game& game, std::int32_t player, const commands::cmd::Tribute& command) {
  // Gifts to self, dead slots or enemies are ignored silently. Only a player not yet met gets a
  // note.
  const std::int32_t g = player;
  const std::int32_t r = command.to;
  if (g == r || !live_slot(game, g) || !live_slot(game, r)) return;
  if (game.is_enemy(g, r)) return;
  if (!game.has_met(g, r)) {
    unmet(game, g, r);
    return;
  }
  if (command.resource == types::Res::knowledge) return;
  const std::size_t k = static_cast<std::size_t>(command.resource);
  const double x = std::isnan(command.amount) ? 0.0 : command.amount;
  // A stock below zero sends nothing; NaN in a stock sends nothing either.
  const double amount = std::floor(js::min(js::min(x, game::player_at(game, g).res[k]), MAX_AMOUNT));
  if (!(amount > 0)) return;
  send(game, g, r, Cost::of(command.resource, amount));
  // The opinion gained scales with the amount times the resource's price, divided by 100.
  opinion::gifted(game, g, r, amount * game.prices[k] / 100);
}

void diplomacy_command(game::Game& game, std::int32_t player, const commands::cmd::Diplo& command) {
  const std::int32_t a = player;
  const std::int32_t t = command.to;
  if (a == t || !live_slot(game, a) || !live_slot(game, t)) return;
  if (!game.has_met(a, t)) {
    unmet(game, a, t);
    return;
  }
  const std::uint8_t rel = game.relation(a, t);
  // Accept and decline both act on the oldest pending offer from the target to this player.
  const auto first_from = [&]() -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < game.proposals.size(); ++i) {
      if (game.proposals[i].from == t && game.proposals[i].to == a) return i;
    }
    return std::nullopt;
  };
  switch (command.action) {
    case DiploAction::war:
      if (rel == game::WAR) return;
      if (rel == game::ALLIANCE) {
        note(game, a,
             "You are allied with " + diplo_name(game, t) + ". Break the alliance before declaring war.");
        return;
      }
      // Declaring war sets the relation, announces it, leaves a harm memory of 25, and stamps
      // attacked_at on the target.
      game.set_relation(a, t, game::WAR);
      push_diplo(game, commands::DiploKind::war, a, t);
      opinion::harm(game, a, t, opinion::MemoryKind::war, std::nullopt, 25, 900);
      game::player_at(game, t).attacked_at = game.tick;
      return;
    case DiploAction::break_:
      if (rel != game::ALLIANCE) return;
      game.set_relation(a, t, game::PEACE);
      push_diplo(game, commands::DiploKind::break_, a, t);
      opinion::broke_alliance(game, a, t);
      return;
    case DiploAction::peace:
      propose(game, a, t, ProposalKind::peace, Terms{});
      return;
    case DiploAction::alliance:
      propose(game, a, t, ProposalKind::alliance, Terms{});
      return;
    case DiploAction::accept: {
      const std::optional<std::size_t> i = first_from();
      if (i) accept_proposal(game, Proposal(game.proposals[*i]));
      return;
    }
    case DiploAction::decline: {
      const std::optional<std::size_t> i = first_from();
      if (!i) return;
      const Proposal p = game.proposals[*i];
      game.proposals.erase(game.proposals.begin() + static_cast<std::ptrdiff_t>(*i));
      // The block is keyed on the proposer's terms, so that same offer is refused for 200 ticks
      // (20 s).
      game.proposal_cooldown[cooldown_key(p.from, p.to, p.kind, p.give, p.ask, p.people, p.cities)] =
          game.tick + DECLINE_BLOCK;
      game.diplo_version += 1;
      std::optional<commands::DiploWhy> why;
      if (command.why) why = commands::DiploWhy(*command.why);
      push_diplo(game, commands::DiploKind::decline, a, t, p.kind, why);
      if (p.kind == ProposalKind::pact)
        opinion::remember(game, t, a, opinion::MemoryKind::snub, std::nullopt, -6, 600);
      return;
    }
    case DiploAction::recognize:
      // Recognition is not handled in this function.
      return;
  }
}

void deal_command(game::Game& game, std::int32_t player, const commands::cmd::Deal& command) {
  const std::int32_t p = player;
  const std::int32_t t = command.to;
  if (p == t || !live_slot(game, p) || !live_slot(game, t)) return;
  if (!game.has_met(p, t)) {
    unmet(game, p, t);
    return;
  }
  Terms terms;
  // A pact keeps only its bags, capped per trip, and a caravan limit. Other kinds take bags,
  // people and cities, with cities checked against current owners.
  if (command.kind == ProposalKind::pact) {
    terms.give = pacts::cap_per_trip(clean_bag(command.give));
    terms.ask = pacts::cap_per_trip(clean_bag(command.ask));
    terms.caravans = pacts::caravan_limit(command.caravans);
  } else {
    terms.give = clean_bag(command.give);
    terms.ask = clean_bag(command.ask);
    terms.people = clean_people(command.people);
    terms.cities = clean_cities(game, command.cities, p, t);
  }
  propose(game, p, t, command.kind, terms);
}

void expire_proposals(game::Game& game) {
  const double now = game.tick;
  const auto stale = [&](const Proposal& p) {
    // An offer goes stale when either slot is no longer alive or once 600 ticks have passed; at
    // exactly 600 it is already gone.
    return !live_slot(game, p.from) || !live_slot(game, p.to) || !(p.tick + PROPOSAL_LIFE > now);
  };
  // diplo_version is bumped only when something is actually removed.
  if (std::any_of(game.proposals.begin(), game.proposals.end(), stale)) {
    std::erase_if(game.proposals, stale);
    game.diplo_version += 1;
  }
  // A decline block whose time has passed refuses nothing any more; without
  // this the map would grow by one entry per decline for the whole match.
  const bool spent = std::any_of(game.proposal_cooldown.begin(), game.proposal_cooldown.end(),
                                 [&](const auto& e) { return !(e.second > now); });
  if (!spent) return;
  // The map is rebuilt instead of erased in place, which keeps the surviving keys in insertion
  // order, the order the world digest hashes.
  data::util::OrderedMap<std::string, double> kept;
  for (const auto& [key, until] : game.proposal_cooldown) {
    if (until > now) kept.insert({key, until});
  }
  game.proposal_cooldown = std::move(kept);
}

}  // namespace core::sim::diplomacy

namespace data::util::record {

using core::sim::diplomacy::Proposal;

// Proposal is written and read through the generic record codec, field by field.
void Codec<Proposal>::write(msgpack::Writer& w, const Proposal& v) { RecordCodec<Proposal>::write(w, v); }
void Codec<Proposal>::read(msgpack::Reader& r, Proposal& v) { RecordCodec<Proposal>::read(r, v); }

}  // namespace data::util::record
