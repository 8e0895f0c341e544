// How the diplomat answers what other nations propose: plain alliances, the
// wish for peace, and every deal that carries goods, people or cities,
// whose political side is priced here and whose goods core::ai::deals
// weighs.

#include <cmath>
#include <cstddef>
#include <string>

#include "core/src/ai/deals.hpp"
#include "core/src/ai/diplomacy.hpp"
#include "core/src/sim/diplomacy.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/ticks.hpp"
#include "core/src/sim/unions.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::diplomacy {

namespace ticks = ::core::sim::ticks;

namespace js = ::data::util::js;
using ::core::sim::diplomacy::DeclineWhy;
using ::core::sim::diplomacy::Proposal;
using ::core::sim::diplomacy::ProposalKind;

namespace {

// Below this opinion no alliance is accepted; at or below the second the
// nation says why it will not deal at all.
constexpr double ALLY_OPINION_FLOOR = -20;
constexpr double SPITE_OPINION = -45;
// Seconds a relation must have lasted before the nation makes friends, and
// a war before it hears of peace.
constexpr double SETTLED_SECS = 120;
constexpr double YOUNG_WAR_SECS = 60;
// An army this large, or this many times the own, commands respect.
constexpr double STRONG_ARMY = 8;
constexpr double DEMAND_THREAT_RATIO = 1.5;
// Ticks a counter-offer is remembered, and counter-offers allowed in it.
constexpr double COUNTER_TICKS = 1200;
constexpr double MAX_COUNTERS = 2;
// Worth of a person set free, and of each city tier handed over.
constexpr double PERSON_GIVEN = 80;
constexpr double PERSON_ASKED = 40;
constexpr double CITY_ASKED_FACTOR = 1.5;

double answer_city_worth(const Game& game, std::uint32_t id) {
  const sim::entities::Building* b = game.ents.find_building(id);
  if (!b || !b->alive) return 1200;
  return b->tier == 0 ? 1200 : b->tier == 1 ? 2500 : 4000;
}

// The multiplier of the chance of an alliance by opinion: from 0.2 to 2.
double answer_liking(double opinion) { return js::min(2, js::max(0.2, opinion / 40 + 1)); }

// Alliances held, promised, and asked for by the nation itself.
double answer_alliance_count(const Diplomat& d, const Game& game) {
  double count = static_cast<double>(d.allies.size()) + d.promised;
  for (const Proposal& p : game.proposals) {
    if (p.from == d.index && p.kind == ProposalKind::alliance) return count + 1;
  }
  return count;
}

void answer_meet(Diplomat& d, const Game& game, std::int32_t other) {
  d.met.insert(other);
  if (!d.met_at.contains(other)) d.met_at[other] = game.tick;
}

}  // namespace

deals::Market market_of(Game& game, DiplomatHooks& hooks, std::int32_t slot) {
  deals::Market market{};
  const Cost kept = hooks.reserve(game);
  const auto& own = sim::game::player_at(game, slot);
  for (std::size_t i = 0; i < 6; ++i) {
    market.prices[i] = game.prices[i];
    market.stock[i] = own.res[i];
    market.reserve[i] = kept.slots[i].value_or(0.0);
  }
  return market;
}

bool union_stand(const Game& game, std::int32_t own, std::int32_t parent) {
  for (const auto& p : game.players) {
    if (p.alive && p.index != own && game.is_ally(own, p.index) && game.is_enemy(p.index, parent))
      return true;
  }
  return false;
}

bool Diplomat::accepts(Game& game, DiplomatHooks& hooks, std::int32_t from) {
  answer_meet(*this, game, from);
  const Standing s = standing(game, hooks, from);
  const double theirs = hooks.soldiers(game, from);
  const double mine = hooks.soldiers(game, index);
  const double foes = foes_army(game, hooks);
  const DiplomacyParams params = diplomacy(level);

  const auto decline = [&] {
    if (!s.refusing && !(s.relation_age < SETTLED_SECS)) shun(from, game.tick, params.cooldown);
    return false;
  };
  if (answer_alliance_count(*this, game) >= cap(game.players) || s.opinion <= ALLY_OPINION_FLOOR)
    return decline();
  bool yes = s.shared_enemy || s.shared_fear;
  if (!yes) {
    if (s.unites_all) return decline();
    yes = !std::isnan(mine) && foes > THREAT_RATIO * mine && theirs >= js::max(STRONG_ARMY, mine);
  }
  if (!yes) {
    if (s.refusing || s.bloc > 3 || from == hooks.war_target(game, *this) || s.relation_age < SETTLED_SECS)
      return decline();
    const double p = params.accept_chance * (1 - crowd(game)) * answer_liking(s.opinion);
    if (!(rng.next() < p)) return decline();
  }
  promised += 1;
  return true;
}

bool Diplomat::wants_peace(Game& game, DiplomatHooks& hooks, std::int32_t with, bool attack_under_way) {
  const Standing s = standing(game, hooks, with);
  if (attack_under_way) return false;
  return peace_ripe(game, s);
}

deals::Answer Diplomat::answer_deal(Game& game, DiplomatHooks& hooks, const Proposal& proposal,
                                    bool attack_under_way) {
  const std::int32_t from = proposal.from;
  const double now = game.tick;
  answer_meet(*this, game, from);
  const Standing s = standing(game, hooks, from);
  const double theirs = hooks.soldiers(game, from);
  const double mine = hooks.soldiers(game, index);
  const DiplomacyParams params = diplomacy(level);

  // What the proposal holds besides goods.
  const bool gives_people = proposal.people && proposal.people->first != 0;
  const bool asks_people = proposal.people && proposal.people->second != 0;
  const bool gives_cities = proposal.cities && !proposal.cities->first.empty();
  const bool asks_cities = proposal.cities && !proposal.cities->second.empty();
  const bool demand =
      !proposal.give && !gives_people && !gives_cities && (proposal.ask || asks_people || asks_cities);
  const double op = s.opinion;
  const double opinion_term = op < 0 ? -12 * op : js::max(-300, -6 * op);

  double price = 0;
  std::optional<DeclineWhy> why;
  bool yields = false;
  switch (proposal.kind) {
    case ProposalKind::alliance: {
      const double foes = foes_army(game, hooks);
      std::optional<double> k;
      if (answer_alliance_count(*this, game) >= cap(game.players)) {
        why = DeclineWhy::allies;
      } else if (op <= SPITE_OPINION) {
        why = Diplomat::why(index, game, from);
      } else if (s.shared_enemy || s.shared_fear) {
        k = 1;
      } else if (s.unites_all) {
        why = DeclineWhy::no;
      } else if (!std::isnan(mine) && foes > THREAT_RATIO * mine && theirs >= js::max(STRONG_ARMY, mine)) {
        k = 1;
      } else if (s.bloc > 3 || from == hooks.war_target(game, *this)) {
        why = DeclineWhy::no;
      } else if (op <= ALLY_OPINION_FLOOR || s.refusing || s.relation_age < SETTLED_SECS) {
        k = 0.1;
      } else {
        k = js::min(1, params.accept_chance * (1 - crowd(game)) * answer_liking(op));
      }
      if (k) price = (1 - *k) * 800 + opinion_term;
      break;
    }
    case ProposalKind::trade: {
      const auto& sender = sim::game::player_at(game, from);
      if (demand && game.tactics_on() && sender.movement && sender.pop < 60 && sender.rebel_of >= 0) {
        // A small rising asks for help against its parent: granted by an
        // enemy or a detractor of the parent who does not dislike it.
        if (game.is_enemy(index, sender.rebel_of) ||
            sim::opinion::opinion_of(game, index, sender.rebel_of) < -15)
          yields = op > ALLY_OPINION_FLOOR;
      }
      if (!demand) price = opinion_term;
      if (theirs >= js::max(STRONG_ARMY, DEMAND_THREAT_RATIO * mine)) yields = true;
      if (!demand && op <= SPITE_OPINION) {
        why = Diplomat::why(index, game, from);
        yields = false;
      }
      if (!proposal.ask && !asks_people && !asks_cities) return deals::Answer{.accept = true};
      break;
    }
    case ProposalKind::pact:
      break;
    case ProposalKind::union_: {
      const auto& own = sim::game::player_at(game, index);
      if (own.alive && !own.movement && own.rebel_of >= 0 && live_cities(game, index) > 0) {
        if (!(weak_breakaway(index, game) && sim::unions::alignment(game, index, from) >= UNION_ALIGNMENT))
          why = DeclineWhy::no;
        break;
      }
      const std::int32_t parent = sim::game::player_at(game, from).rebel_of;
      if (parent == index) {
        price = -1000;
      } else if (sim::unions::alignment(game, index, from) < 0.5) {
        why = DeclineWhy::distrust;
      } else {
        const int r = sim::unions::split_of(game, parent, from);
        const auto* p = sim::game::find_player(game, parent);
        if (p && p->alive && r == 2 && !game.is_enemy(index, parent) && !union_stand(game, index, parent) &&
            mine < hooks.soldiers(game, parent)) {
          why = DeclineWhy::fear;
        } else {
          price = -800 * static_cast<double>(live_cities(game, from)) + (r == 2 ? 700 : r == 1 ? 300 : 0);
        }
      }
      break;
    }
    case ProposalKind::peace: {
      const std::size_t n = game.players.size();
      (void)sim::game::player_at(game, from);  // fatal outside the player list
      const double since = ::data::util::at(
          game.relation_since, static_cast<std::size_t>(index) * n + static_cast<std::size_t>(from));
      if (ticks::ticks_to_seconds(now - since) < YOUNG_WAR_SECS) {
        why = DeclineWhy::young;
      } else {
        price = mine < 4 || wants_peace(game, hooks, from, attack_under_way)
                    ? 0
                    : (1 - peace_factor(level)) * 500;
        price += opinion_term;
      }
      break;
    }
  }

  double v = 0;
  if (proposal.people) v += PERSON_GIVEN * proposal.people->first - PERSON_ASKED * proposal.people->second;
  if (proposal.cities) {
    for (const std::uint32_t id : proposal.cities->first) v += answer_city_worth(game, id);
    for (const std::uint32_t id : proposal.cities->second)
      v -= CITY_ASKED_FACTOR * answer_city_worth(game, id);
  }
  if (demand && asks_cities && !yields) {
    why = DeclineWhy::bullied;
    price = 0;
  }
  bool demand_on = demand;
  if (!why) {
    price -= v;
    demand_on = demand && v >= 0;
  }

  const std::string key =
      js::num_to_string(from) + ":" + std::string(::data::util::record::name_of(proposal.kind));
  const auto entry = counters.find(key);
  const double rounds = entry != counters.end() && !(entry->second.until < now) ? entry->second.n : 0;
  const bool may_counter = rounds < MAX_COUNTERS;

  const deals::Market market = market_of(game, hooks, index);
  const deals::Terms terms{.give = proposal.give, .ask = proposal.ask};
  const deals::Answer answer =
      proposal.kind == ProposalKind::pact
          ? deals::answer_pact(terms, market, may_counter)
          : deals::answer_deal(
                terms, deals::Appraisal{.price = price, .why = why, .yields = yields, .demand = demand_on},
                market, may_counter);
  if (proposal.kind == ProposalKind::alliance && answer.accept) promised += 1;
  if (answer.counter) counters[key] = Countered{.n = rounds + 1, .until = now + COUNTER_TICKS};
  return answer;
}

}  // namespace core::ai::diplomacy
