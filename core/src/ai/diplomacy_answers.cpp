// How the diplomat answers what other nations propose: plain alliances, the
// wish for peace, and every deal that carries goods, people or cities,
// whose political side is priced here and whose goods core::ai::deals
// weighs.

#include <cmath>
#include <cstddef>
#include <optional>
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

deals::Market market_of(const Game& game, DiplomatHooks& hooks, std::int32_t slot) {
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

bool Diplomat::accepts(const Game& game, DiplomatHooks& hooks, std::int32_t from) {
  answer_meet(*this, game, from);
  const Standing s = standing(game, hooks, from);
  const double theirs = hooks.soldiers(game, from);
  const double mine = hooks.soldiers(game, index);
  const double foes = foes_army(game, hooks);
  const DiplomacyParams params = diplomacy_params(level);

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

bool Diplomat::wants_peace(const Game& game, DiplomatHooks& hooks, std::int32_t with, bool attack_under_way) {
  const Standing s = standing(game, hooks, with);
  if (attack_under_way) return false;
  return peace_ripe(game, s);
}

namespace {

// The political price of each kind of proposal, in the goods' currency: a
// positive price is what the goods must bring besides, a negative one what
// the nation would give to have it.

// An alliance taken on no wish of the nation's own costs up to this.
constexpr double ALLIANCE_DOUBT = 800;
// The worth of a breakaway coming home to its parent, and of each city a
// breakaway brings to another union.
constexpr double HOMECOMING_PRICE = -1000;
constexpr double UNION_CITY_WORTH = 800;
// The extra asked of a union by how it splits the parent's realm: 2 (a bitter
// split) or 1 (a strained one).
constexpr double BITTER_UNION_PRICE = 700;
constexpr double STRAINED_UNION_PRICE = 300;
// Below this alignment no union is made with another than the parent.
constexpr double UNION_DISTRUST_ALIGNMENT = 0.5;
// The most a peace unwanted by the nation is priced at, scaled by how
// reluctantly the level makes peace; an army this small takes any peace.
constexpr double PEACE_RELUCTANCE = 500;
constexpr double PEACE_ANY_ARMY = 4;
// A rising this small asking for help against its parent is helped by its
// parent's enemies and by those who think this little of the parent.
constexpr double SMALL_RISING_POP = 60;
constexpr double PATRON_OPINION = -15;
// The price of the opinion of the sender: per point of dislike, per point of
// liking (as a discount), and the largest discount.
constexpr double DISLIKE_PRICE = 12;
constexpr double LIKING_DISCOUNT = 6;
constexpr double MAX_LIKING_DISCOUNT = 300;

// What a proposal holds besides goods, and how the nation stands to its
// sender.
struct Asked {
  const Proposal& proposal;
  const Standing& standing;
  double theirs = 0;  // the sender's soldiers
  double mine = 0;    // the own soldiers
  bool asks_people = false;
  bool asks_cities = false;
  // The sender offers nothing (no goods, people or cities) and asks something.
  bool demand = false;
  // The price of the nation's opinion of the sender.
  double opinion_term = 0;
};

Asked asked_of(const Proposal& proposal, const Standing& standing, double theirs, double mine) {
  const bool gives_people = proposal.people && proposal.people->first != 0;
  const bool asks_people = proposal.people && proposal.people->second != 0;
  const bool gives_cities = proposal.cities && !proposal.cities->first.empty();
  const bool asks_cities = proposal.cities && !proposal.cities->second.empty();
  const double op = standing.opinion;
  return Asked{
      .proposal = proposal,
      .standing = standing,
      .theirs = theirs,
      .mine = mine,
      .asks_people = asks_people,
      .asks_cities = asks_cities,
      .demand =
          !proposal.give && !gives_people && !gives_cities && (proposal.ask || asks_people || asks_cities),
      .opinion_term = op < 0 ? -DISLIKE_PRICE * op : js::max(-MAX_LIKING_DISCOUNT, -LIKING_DISCOUNT * op)};
}

// The political side of one proposal as its kind prices it.
struct Pricing {
  double price = 0;
  std::optional<DeclineWhy> why{};
  bool yields = false;
  // A gift asking nothing: taken before any weighing.
  bool accept_now = false;
};

Pricing price_alliance(Diplomat& d, const Game& game, DiplomatHooks& hooks, const Asked& a) {
  const Standing& s = a.standing;
  const std::int32_t from = a.proposal.from;
  const double op = s.opinion;
  const double foes = d.foes_army(game, hooks);
  // The nation's own wish for the alliance, 0 to 1; none where it declines.
  std::optional<double> k;
  Pricing out;
  if (answer_alliance_count(d, game) >= d.cap(game.players)) {
    out.why = DeclineWhy::allies;
  } else if (op <= SPITE_OPINION) {
    out.why = Diplomat::why(d.index, game, from);
  } else if (s.shared_enemy || s.shared_fear) {
    k = 1;
  } else if (s.unites_all) {
    out.why = DeclineWhy::no;
  } else if (!std::isnan(a.mine) && foes > THREAT_RATIO * a.mine &&
             a.theirs >= js::max(STRONG_ARMY, a.mine)) {
    k = 1;
  } else if (s.bloc > 3 || from == hooks.war_target(game, d)) {
    out.why = DeclineWhy::no;
  } else if (op <= ALLY_OPINION_FLOOR || s.refusing || s.relation_age < SETTLED_SECS) {
    k = 0.1;
  } else {
    k = js::min(1, diplomacy_params(d.level).accept_chance * (1 - Diplomat::crowd(game)) * answer_liking(op));
  }
  if (k) out.price = (1 - *k) * ALLIANCE_DOUBT + a.opinion_term;
  return out;
}

Pricing price_trade(const Diplomat& d, const Game& game, const Asked& a) {
  const std::int32_t from = a.proposal.from;
  const double op = a.standing.opinion;
  Pricing out;
  const auto& sender = sim::game::player_at(game, from);
  if (a.demand && game.tactics_on() && sender.movement && sender.pop < SMALL_RISING_POP &&
      sender.rebel_of >= 0) {
    // A small rising asks for help against its parent: granted by an
    // enemy or a detractor of the parent who does not dislike it.
    if (game.is_enemy(d.index, sender.rebel_of) ||
        sim::opinion::opinion_of(game, d.index, sender.rebel_of) < PATRON_OPINION)
      out.yields = op > ALLY_OPINION_FLOOR;
  }
  if (!a.demand) out.price = a.opinion_term;
  if (a.theirs >= js::max(STRONG_ARMY, DEMAND_THREAT_RATIO * a.mine)) out.yields = true;
  if (!a.demand && op <= SPITE_OPINION) {
    out.why = Diplomat::why(d.index, game, from);
    out.yields = false;
  }
  out.accept_now = !a.proposal.ask && !a.asks_people && !a.asks_cities;
  return out;
}

Pricing price_union(const Diplomat& d, const Game& game, DiplomatHooks& hooks, const Asked& a) {
  const std::int32_t index = d.index, from = a.proposal.from;
  Pricing out;
  const auto& own = sim::game::player_at(game, index);
  if (own.alive && !own.movement && own.rebel_of >= 0 && live_cities(game, index) > 0) {
    // The nation is a breakaway itself: it unites only while weak, and
    // with a nation it is aligned with.
    if (!(Diplomat::weak_breakaway(index, game) &&
          sim::unions::alignment(game, index, from) >= UNION_ALIGNMENT))
      out.why = DeclineWhy::no;
    return out;
  }
  const std::int32_t parent = sim::game::player_at(game, from).rebel_of;
  if (parent == index) {
    out.price = HOMECOMING_PRICE;
  } else if (sim::unions::alignment(game, index, from) < UNION_DISTRUST_ALIGNMENT) {
    out.why = DeclineWhy::distrust;
  } else {
    const int r = sim::unions::split_of(game, parent, from);
    const auto* p = sim::game::find_player(game, parent);
    if (p && p->alive && r == 2 && !game.is_enemy(index, parent) && !union_stand(game, index, parent) &&
        a.mine < hooks.soldiers(game, parent)) {
      out.why = DeclineWhy::fear;
    } else {
      out.price =
          -UNION_CITY_WORTH * static_cast<double>(live_cities(game, from)) + (r == 2   ? BITTER_UNION_PRICE
                                                                              : r == 1 ? STRAINED_UNION_PRICE
                                                                                       : 0);
    }
  }
  return out;
}

Pricing price_peace(Diplomat& d, const Game& game, DiplomatHooks& hooks, const Asked& a,
                    bool attack_under_way) {
  const std::int32_t from = a.proposal.from;
  Pricing out;
  const std::size_t n = game.players.size();
  (void)sim::game::player_at(game, from);  // fatal outside the player list
  const double since = ::data::util::at(
      game.relation_since, static_cast<std::size_t>(d.index) * n + static_cast<std::size_t>(from));
  if (ticks::ticks_to_seconds(game.tick - since) < YOUNG_WAR_SECS) {
    out.why = DeclineWhy::young;
    return out;
  }
  out.price = a.mine < PEACE_ANY_ARMY || d.wants_peace(game, hooks, from, attack_under_way)
                  ? 0
                  : (1 - peace_factor(d.level)) * PEACE_RELUCTANCE;
  out.price += a.opinion_term;
  return out;
}

// What the people and cities of the proposal are worth to the nation: those
// it gets less those it gives up.
double sides_worth(const Game& game, const Proposal& proposal) {
  double v = 0;
  if (proposal.people) v += PERSON_GIVEN * proposal.people->first - PERSON_ASKED * proposal.people->second;
  if (proposal.cities) {
    for (const std::uint32_t id : proposal.cities->first) v += answer_city_worth(game, id);
    for (const std::uint32_t id : proposal.cities->second)
      v -= CITY_ASKED_FACTOR * answer_city_worth(game, id);
  }
  return v;
}

// The pricing with the people and cities weighed in: a demand for cities the
// nation does not yield to is declined as bullying, and a demand that hands
// over as much as it takes is no demand.
deals::Appraisal appraise(const Game& game, const Asked& a, Pricing pricing) {
  const double v = sides_worth(game, a.proposal);
  if (a.demand && a.asks_cities && !pricing.yields) {
    pricing.why = DeclineWhy::bullied;
    pricing.price = 0;
  }
  bool demand = a.demand;
  if (!pricing.why) {
    pricing.price -= v;
    demand = a.demand && v >= 0;
  }
  return deals::Appraisal{
      .price = pricing.price, .why = pricing.why, .yields = pricing.yields, .demand = demand};
}

}  // namespace

deals::Answer Diplomat::answer_proposal(const Game& game, DiplomatHooks& hooks, const Proposal& proposal,
                                        bool attack_under_way) {
  const std::int32_t from = proposal.from;
  const double now = game.tick;
  answer_meet(*this, game, from);
  const Standing s = standing(game, hooks, from);
  const double theirs = hooks.soldiers(game, from);
  const double mine = hooks.soldiers(game, index);
  const Asked asked = asked_of(proposal, s, theirs, mine);

  Pricing pricing;
  switch (proposal.kind) {
    case ProposalKind::alliance:
      pricing = price_alliance(*this, game, hooks, asked);
      break;
    case ProposalKind::trade:
      pricing = price_trade(*this, game, asked);
      break;
    case ProposalKind::pact:
      break;
    case ProposalKind::union_:
      pricing = price_union(*this, game, hooks, asked);
      break;
    case ProposalKind::peace:
      pricing = price_peace(*this, game, hooks, asked, attack_under_way);
      break;
  }
  if (pricing.accept_now) return deals::Answer{.accept = true};
  const deals::Appraisal appraisal = appraise(game, asked, pricing);

  const std::string key =
      js::num_to_string(from) + ":" + std::string(::data::util::record::name_of(proposal.kind));
  const auto entry = counters.find(key);
  const double rounds = entry != counters.end() && !(entry->second.until < now) ? entry->second.n : 0;
  const bool may_counter = rounds < MAX_COUNTERS;

  const deals::Market market = market_of(game, hooks, index);
  const deals::Terms terms{.give = proposal.give, .ask = proposal.ask};
  const deals::Answer answer = proposal.kind == ProposalKind::pact
                                   ? deals::weigh_pact(terms, market, may_counter)
                                   : deals::weigh_deal(terms, appraisal, market, may_counter);
  if (proposal.kind == ProposalKind::alliance && answer.accept) promised += 1;
  if (answer.counter) counters[key] = Countered{.n = rounds + 1, .until = now + COUNTER_TICKS};
  return answer;
}

}  // namespace core::ai::diplomacy
