// The military turn's diplomacy step and the choice of whom to go to war
// with.

#include <cstddef>
#include <limits>
#include <utility>

#include "core/src/ai/ai.hpp"
#include "core/src/ai/stable_sort.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/diplomacy.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/ticks.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::ai {

namespace ticks = ::core::sim::ticks;

namespace js = ::data::util::js;
namespace cmds = ::core::sim::commands;
using ::core::sim::diplomacy::DiploAction;
using ::core::sim::diplomacy::Proposal;
using ::core::sim::diplomacy::ProposalKind;

namespace {

// A proposal is left this many ticks before it is answered.
constexpr double ANSWER_AFTER_TICKS = 20;
// A peace proposal is weighed only once the relation has held this many
// seconds; below this many soldiers it is taken at once.
constexpr double PEACE_MIN_SECS = 60;
constexpr double PEACE_OUTRIGHT_SOLDIERS = 4;
// The bounds of the peace chance's opinion multiplier.
constexpr double PEACE_MULT_LOW = 0.3;
constexpr double PEACE_MULT_HIGH = 1.2;
// A beaten player (at most this many soldiers) offers peace after a war of
// this many ticks, and again only after the pause.
constexpr double OFFER_MAX_SOLDIERS = 2;
constexpr double OFFER_AFTER_TICKS = 1200;
constexpr double OFFER_PAUSE_TICKS = 900;
// War candidate scores: a nation with nothing on the home land counts as
// this much farther; opinion weighs per point; a feared nation is nearer.
constexpr double OVERSEAS_PENALTY = 100000;
constexpr double LIKED_WEIGHT = 10;
constexpr double DISLIKED_WEIGHT = 6;
constexpr double FEARED_BONUS = 150;

cmds::Command diplo_to(std::int32_t to, DiploAction action) {
  return cmds::cmd::Diplo{.to = to, .action = action, .why = std::nullopt};
}

double since_of(const Game& game, std::int32_t a, std::int32_t b) {
  const std::size_t n = game.players.size();
  const std::size_t at = static_cast<std::size_t>(a) * n + static_cast<std::size_t>(b);
  return static_cast<double>(::data::util::at(game.relation_since, at));
}

// A proposal that trades only peace or an alliance: nothing given or asked,
// no captives freed and no city handed over, all of which only the deal
// valuation prices.
bool plain_proposal(const Proposal& p) {
  return (p.kind == ProposalKind::peace || p.kind == ProposalKind::alliance) && !p.give && !p.ask &&
         !p.people && !p.cities;
}

}  // namespace

double peace_chance(sim::player::AiLevel level, double opinion) {
  return js::max(PEACE_MULT_LOW, js::min(PEACE_MULT_HIGH, 1 + opinion / 100)) *
         diplomacy::peace_factor(level);
}

double war_score(double distance, bool neighbour, double opinion, bool feared) {
  double score = distance + (neighbour ? 0 : OVERSEAS_PENALTY);
  score += opinion >= 0 ? opinion * LIKED_WEIGHT : opinion * DISLIKED_WEIGHT;
  return feared ? score - FEARED_BONUS : score;
}

bool AiCore::assaulting() const { return !attackers.empty() || muster.has_value(); }

void AiCore::reply_to_deal(const Game& game, diplomacy::Diplomat& diplomat, const Proposal& proposal) {
  CoreHooks hooks(*this);
  const deals::Answer a = diplomat.answer_proposal(game, hooks, proposal, assaulting());
  if (a.counter) {
    // The counter-terms are the proposer's side of the deal; proposed back,
    // what it would give is what this player asks and what it asked is
    // what this player gives.
    const bool trips = proposal.caravans && *proposal.caravans != 0;
    cmd(cmds::cmd::Deal{.to = proposal.from,
                        .kind = proposal.kind,
                        .give = a.counter->ask,
                        .ask = a.counter->give,
                        .caravans = trips ? proposal.caravans : std::nullopt,
                        .people = std::nullopt,
                        .cities = std::nullopt});
  } else if (a.accept) {
    cmd(diplo_to(proposal.from, DiploAction::accept));
  } else {
    cmd(cmds::cmd::Diplo{.to = proposal.from, .action = DiploAction::decline, .why = a.why});
  }
}

void AiCore::diplomatic_turn(const Game& game, diplomacy::Diplomat& diplomat, const Ids& army) {
  CoreHooks hooks(*this);
  const double now = game.tick;
  const double soldiers_now = static_cast<double>(army.size());
  // A copy: answering queues commands, which must not touch what is walked.
  const std::vector<Proposal> open = game.proposals;
  for (const Proposal& p : open) {
    if (p.to != index) continue;
    if (now - p.tick < ANSWER_AFTER_TICKS) continue;
    if (!plain_proposal(p)) {
      reply_to_deal(game, diplomat, p);
      continue;
    }
    bool yes = false;
    if (p.kind == ProposalKind::peace) {
      if (ticks::ticks_to_seconds(now - since_of(game, index, p.from)) < PEACE_MIN_SECS) {
        yes = false;
      } else if (soldiers_now < PEACE_OUTRIGHT_SOLDIERS) {
        yes = true;
      } else {
        const double u = rng.next();
        yes = peace_chance(level, diplomat.opinion(game, p.from)) > u ||
              diplomat.wants_peace(game, hooks, p.from, assaulting());
      }
    } else {
      yes = diplomat.accepts(game, hooks, p.from);
    }
    cmd(diplo_to(p.from, yes ? DiploAction::accept : DiploAction::decline));
  }

  // A mustering army does not hold the offer back; soldiers under way do.
  if (now >= next_peace_offer && soldiers_now <= OFFER_MAX_SOLDIERS && attackers.empty()) {
    for (const std::int32_t c : alive(game)) {
      if (game.relation(index, c) != sim::game::WAR) continue;
      if (!(now - since_of(game, index, c) >= OFFER_AFTER_TICKS)) continue;
      next_peace_offer = now + OFFER_PAUSE_TICKS;
      cmd(diplo_to(c, DiploAction::peace));
      break;
    }
  }

  diplomat.think(game, hooks, assaulting());
}

Slots AiCore::war_candidates(const Game& game, const diplomacy::Diplomat& diplomat) {
  double hx = static_cast<double>(game.map.w) / 2;
  double hz = static_cast<double>(game.map.h) / 2;
  if (const auto cap = capital(game)) {
    hx = game.b(*cap).x;
    hz = game.b(*cap).z;
  }
  const std::int32_t home = geography(game).mass;
  ::data::util::OrderedSet<std::int32_t> neighbours;
  for (std::size_t i = 0; i < game.buildings.size(); ++i) {
    const std::uint32_t id = game.buildings[i];
    const auto& b = game.b(id);
    if (b.alive && mass_of(game, id) == home) neighbours.insert(b.owner);
  }
  const Slots feared = diplomat.feared(game);

  std::vector<std::pair<std::int32_t, double>> ranked;
  for (const std::int32_t c : alive(game)) {
    if (game.relation(index, c) != sim::game::PEACE) continue;
    if (diplomat.truce(c) > game.tick) continue;
    double distance = std::numeric_limits<double>::infinity();
    if (const auto theirs = home_city(game, c))
      distance = js::hypot(game.b(*theirs).x - hx, game.b(*theirs).z - hz);
    bool dreaded = false;
    for (const std::int32_t f : feared) dreaded = dreaded || f == c;
    ranked.emplace_back(c, war_score(distance, neighbours.contains(c), diplomat.opinion(game, c), dreaded));
  }
  core::ai::stable_sort(ranked, [](const auto& a, const auto& b) { return num_ord(a.second, b.second) < 0; });
  Slots out;
  out.reserve(ranked.size());
  for (const auto& [c, score] : ranked) out.push_back(c);
  return out;
}

void AiCore::declare_war(const Game& game, const diplomacy::Diplomat& diplomat) {
  for (const std::int32_t c : war_candidates(game, diplomat)) {
    if (!game.has_met(index, c)) continue;
    cmd(diplo_to(c, DiploAction::war));
    return;
  }
}

}  // namespace core::ai::ai
