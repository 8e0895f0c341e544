// A rising in the open: its proclamation, its answers to offers, its
// caravans, its pleas, demands and ultimatum, and its betrayals. Every act
// goes through the ordinary commands and diplomacy rules, from its slot.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/camp.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/diplomacy.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/pacts.hpp"
#include "core/src/sim/player.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/rebels.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/rng.hpp"

namespace core::sim::rebels {

namespace {

namespace js = data::util::js;
namespace types = ::data::data::types;
namespace order_kind = entities::order_kind;
using diplomacy::DiploAction;
using diplomacy::ProposalKind;

// Proclamation needs either population of at least 60 together with summed resources of at least
// 600, or at least 2 backers, whichever comes first.
constexpr double PROCLAIM_POP = 60;
constexpr double PROCLAIM_STOCK = 600;
constexpr std::size_t PROCLAIM_BACKERS = 2;
// Gap in game.tick units between asks; each ask, and the proclamation, pushes asked_at this far
// ahead.
constexpr double ASK_EVERY = 1800;
// Population below 60 pleads, 60 to 120 inclusive demands, and above 120 issues the ultimatum.
constexpr double DEMAND_POP = 60, ULTIMATUM_POP = 120;
constexpr double ULTIMATUM_RUNS = 1800;
// A caravan is trained only if every nonzero cost resource covers the cost plus 50; for example, a
// cost of 80 timber needs at least 130 timber.
constexpr double CARAVAN_MARGIN = 50;
// Parent buildings other than cities within this distance of the headquarters, inclusive, are
// seized when the ultimatum falls due.
constexpr double SEIZE_REACH = 22;
constexpr double PROCLAIMED_RUMOUR = 7.5;
// Risings with honour at or above this never betray; below it, the draw must fall under (0.35 -
// honour) * 1.5, so honour 0.1 gives 0.375.
constexpr double HONOUR_BOUND = 0.35;
constexpr double BETRAYAL_SIZE = -40, BETRAYAL_FADE_S = 2700;
constexpr double BACKER_BONUS = 100;
// Pleas go to the lowest score, so these subtractions favour players at war with the parent and,
// under a faith cause, those of the rising's faith.
constexpr double AT_WAR_PLEA = 50, SAME_FAITH_PLEA = 40;

// An absent bag counts 0, and so does each empty slot.
double total(const std::optional<types::Cost>& bag) {
  double sum = 0;
  if (!bag) return 0;
  for (const auto& amount : bag->slots) sum += amount.value_or(0);
  return sum;
}

// The rising's headquarters, when it stands finished.
const entities::Building* standing_hq(const game::Game& game, const rebellion::Movement& m) {
  // A missing, dead or unfinished headquarters counts as none, which holds back proclamation and
  // caravans.
  const entities::Building* hq = game.ents.find_building(m.hq);
  return hq != nullptr && hq->alive && hq->built ? hq : nullptr;
}

// The backer list is recomputed on every call.
bool is_backer(const game::Game& game, const rebellion::Movement& m, std::int32_t slot) {
  const std::vector<std::int32_t> now = camp::backers(game, m);
  return std::find(now.begin(), now.end(), slot) != now.end();
}

// Both helpers act through the ordinary diplomacy commands from the rising's own slot, so the same
// rules apply as for any player.
void answer(game::Game& game, const rebellion::Movement& m, std::int32_t to, DiploAction action) {
  diplomacy::diplomacy_command(game, m.slot, commands::cmd::Diplo{.to = to, .action = action});
}

void offer(game::Game& game, const rebellion::Movement& m, commands::cmd::Deal deal) {
  diplomacy::deal_command(game, m.slot, deal);
}

// Pacts are accepted from anyone but the parent; every other kind apart from trade is declined. A
// trade is accepted when what is given sums to at least what is asked, or when people are given.
// With 50 given against 60 asked and no people, it is declined.
DiploAction verdict(const rebellion::Movement& m, const diplomacy::Proposal& p) {
  switch (p.kind) {
    case ProposalKind::pact:
      return p.from == m.parent ? DiploAction::decline : DiploAction::accept;
    case ProposalKind::trade: {
      const bool asks_people = p.people && p.people->second > 0;
      // A threatening voice refuses any request for people before the balance is weighed, even for
      // a generous offer.
      if (asks_people && voice(m.traits) == "threat") return DiploAction::decline;
      const bool gives_people = p.people && p.people->first > 0;
      return total(p.give) - total(p.ask) >= 0 || gives_people ? DiploAction::accept : DiploAction::decline;
    }
    default:
      return DiploAction::decline;
  }
}

// The players a rising may ask: alive, neither itself nor its parent nor a
// rising, met, and not at war with it.
std::vector<std::int32_t> askable(const game::Game& game, const rebellion::Movement& m) {
  std::vector<std::int32_t> out;
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    const auto slot = static_cast<std::int32_t>(i);
    const player::Player& p = game.players[i];
    if (!p.alive || slot == m.slot || slot == m.parent || p.movement) continue;
    if (!game.has_met(slot, m.slot) || game.relation(slot, m.slot) == game::WAR) continue;
    out.push_back(slot);
  }
  return out;
}

bool propose_pact(game::Game& game, const rebellion::Movement& m) {
  // Highest score wins: the player's opinion of the rising, plus 100 for a backer. Only a strictly
  // greater key replaces the best, so ties keep the earlier slot; for example, a backer at opinion
  // -20 (80) beats a non-backer at 30.
  std::int32_t best = -1;
  std::int64_t best_key = 0;
  for (const std::int32_t slot : askable(game, m)) {
    const double score =
        opinion::opinion_of(game, slot, m.slot) + (is_backer(game, m, slot) ? BACKER_BONUS : 0);
    const std::int64_t key = js::total_order_key(score);
    if (best >= 0 && !(key > best_key)) continue;
    best = slot;
    best_key = key;
  }
  if (best < 0) return false;
  // Returning true tells ask that this round is spent on the pact.
  offer(game, m,
        commands::cmd::Deal{.to = best,
                            .kind = ProposalKind::pact,
                            .give = types::Cost::of(types::Res::timber, 10),
                            .ask = types::Cost::of(types::Res::wealth, 10),
                            .caravans = 3});
  return true;
}

// Lowest score wins, and ties keep the earlier slot; for example, a player with opinion 10 of the
// parent who is at war with it scores -40 and beats one at 0.
void plead(game::Game& game, const rebellion::Movement& m) {
  const std::string own_faith(game::player_at(game, m.slot).faith);
  std::int32_t best = -1;
  std::int64_t best_key = 0;
  for (const std::int32_t slot : askable(game, m)) {
    double score = opinion::opinion_of(game, slot, m.parent);
    if (game.relation(slot, m.parent) == game::WAR) score -= AT_WAR_PLEA;
    if (game.tactics_on() && m.cause == Cause::faith && !own_faith.empty() &&
        std::string_view(game::player_at(game, slot).faith) == own_faith)
      score -= SAME_FAITH_PLEA;
    const std::int64_t key = js::total_order_key(score);
    if (best >= 0 && !(key < best_key)) continue;
    best = slot;
    best_key = key;
  }
  if (best < 0) return;
  // The plea asks 100 food and 100 wealth and gives nothing.
  types::Cost ask = types::Cost::of(types::Res::food, 100);
  ask.set(types::Res::wealth, 100);
  offer(game, m, commands::cmd::Deal{.to = best, .kind = ProposalKind::trade, .ask = ask});
  // The event and speech follow only once a recipient has been found.
  rebellion::rebel_event(game, m.slot, m.parent, rebellion::RebelEventKind::plea, m.leader, {}, best);
  say(game, m, m.leader, "plead");
}

// Counts the parent's units that carry a capture time and originate from the rising's slot, then
// asks for them back as people in a trade.
void demand(game::Game& game, const rebellion::Movement& m) {
  double held = 0;
  for (const std::uint32_t id : game.units) {
    const entities::Unit* u = game.unit(id);
    if (u != nullptr && u->owner == m.parent && u->captured_at > 0 && u->origin == m.slot) ++held;
  }
  if (held > 0) {
    offer(game, m,
          commands::cmd::Deal{.to = m.parent, .kind = ProposalKind::trade, .people = std::pair{0.0, held}});
  }
  // The event is raised even when nothing is held, tagged "persecution" instead of "people".
  rebellion::rebel_event(game, m.slot, m.parent, rebellion::RebelEventKind::demand, m.leader,
                         held > 0 ? "people" : "persecution", m.parent);
  say(game, m, m.leader, "threat");
}

void ultimatum(game::Game& game, rebellion::Movement& m) {
  // A set ultimatum_at makes every later ultimatum a no-op, so it is issued once.
  if (m.ultimatum_at != 0) return;
  m.ultimatum_at = game.tick + ULTIMATUM_RUNS;
  rebellion::rebel_event(game, m.slot, m.parent, rebellion::RebelEventKind::ultimatum, m.leader, {},
                         m.parent);
  say(game, m, m.leader, "threat");
  // Every living, non-rising ally of the parent receives a "help" demand event.
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    const auto slot = static_cast<std::int32_t>(i);
    const player::Player& p = game.players[i];
    if (!p.alive || slot == m.parent || slot == m.slot || p.movement) continue;
    if (game.relation(slot, m.parent) != game::ALLIANCE) continue;
    rebellion::rebel_event(game, m.slot, m.parent, rebellion::RebelEventKind::demand, m.leader, "help", slot);
  }
}

// Runs only once game.tick reaches asked_at, then reschedules. Every other round, a rising without
// pact partners first tries a pact and stops there if one was offered; otherwise population picks
// plea, demand or ultimatum.
void ask(game::Game& game, rebellion::Movement& m) {
  if (!(game.tick >= m.asked_at)) return;
  m.asked_at = game.tick + ASK_EVERY;
  const bool pact_turn = m.pact_turn;
  m.pact_turn = !pact_turn;
  if (!pact_turn && partners(game, m.slot).empty() && propose_pact(game, m)) return;
  const double pop = game::player_at(game, m.slot).pop;
  if (pop < DEMAND_POP) {
    plead(game, m);
  } else if (pop <= ULTIMATUM_POP) {
    demand(game, m);
  } else if (pop > ULTIMATUM_POP) {
    ultimatum(game, m);
  }
}

}  // namespace

// ---------------------------------------------------------------- the step

void public_step(game::Game& game, rebellion::Movement& m) {
  // Before proclamation, the step only checks the conditions, and that needs the camp stage and a
  // standing headquarters. For example, population 70 with stock 500 proclaims only if there are 2
  // backers.
  if (!m.proclaimed) {
    if (m.stage != rebellion::MovementStage::camp || standing_hq(game, m) == nullptr) return;
    const player::Player& p = game::player_at(game, m.slot);
    double stock = 0;
    for (const double amount : p.res) stock += amount;
    if ((p.pop >= PROCLAIM_POP && stock >= PROCLAIM_STOCK) ||
        camp::backers(game, m).size() >= PROCLAIM_BACKERS)
      proclaim(game, m);
    return;
  }
  // Offers are answered before caravans and asks, both of which read the pact list.
  answer_offers(game, m);
  caravans_step(game, m);
  ask(game, m);
}

// A copy is iterated because answers go through diplomacy commands that may change game.proposals.
void answer_offers(game::Game& game, rebellion::Movement& m) {
  std::vector<diplomacy::Proposal> open;
  for (const diplomacy::Proposal& p : game.proposals) {
    if (p.to == m.slot) open.push_back(p);
  }
  for (const diplomacy::Proposal& p : open) {
    const DiploAction action = verdict(m, p);
    answer(game, m, p.from, action);
    if (action != DiploAction::accept || !p.give) continue;
    // An accepted offer that gives something counts as sponsorship only if no proposal from that
    // sender to the rising remains afterwards.
    const bool still_open =
        std::any_of(game.proposals.begin(), game.proposals.end(),
                    [&](const diplomacy::Proposal& q) { return q.from == p.from && q.to == m.slot; });
    if (still_open) continue;
    // The sponsor's tick is refreshed on each sponsorship, while the reveal list stays free of
    // duplicates.
    m.sponsors.insert_or_assign(p.from, game.tick);
    if (std::find(m.revealed.begin(), m.revealed.end(), p.from) == m.revealed.end())
      m.revealed.push_back(p.from);
    maybe_betray(game, m, p.from);
  }
}

void caravans_step(game::Game& game, rebellion::Movement& m) {
  // Runs only when floor(tick / 10) is a multiple of 5: ticks 50 to 59 run, and tick 60 skips.
  if (std::fmod(std::floor(game.tick / 10), 5) != 0) return;
  const std::vector<std::int32_t> with = partners(game, m.slot);
  const entities::Building* hq = standing_hq(game, m);
  if (with.empty() || hq == nullptr) return;
  const std::uint32_t hq_id = hq->id;
  const double hx = hq->x, hz = hq->z;

  // Training waits for an empty headquarters queue and for caravans not being refused.
  if (hq->queue.empty() && !caravan_refused(game, m.slot)) {
    const player::Player& p = game::player_at(game, m.slot);
    const types::Cost cost = p.unit_cost(p.variant_for("caravan"));
    bool affordable = true;
    // The index r addresses both the cost slots and p.res, so they share one resource order.
    for (std::size_t r = 0; r < cost.slots.size(); ++r) {
      const double amount = cost.slots[r].value_or(0);
      if (amount != 0 && !(p.res[r] >= amount + CARAVAN_MARGIN)) affordable = false;
    }
    if (affordable) game.issue(m.slot, commands::cmd::Train{.building = hq_id, .unit = "caravan"});
  }

  // The target is the nearest living, finished city of any partner; ties keep the one earlier in
  // game.buildings.
  std::optional<std::uint32_t> target;
  std::int64_t best_key = 0;
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (!b.alive || !b.built || b.typ != "city" || std::find(with.begin(), with.end(), b.owner) == with.end())
      continue;
    const std::int64_t key = js::total_order_key(js::hypot(b.x - hx, b.z - hz));
    if (target && !(key < best_key)) continue;
    target = id;
    best_key = key;
  }
  if (!target) return;
  // Every idle, stationary caravan of the rising is sent to trade between its headquarters and the
  // target.
  for (const std::uint32_t id : game.units) {
    const entities::Unit* u = game.unit(id);
    if (u == nullptr || u->owner != m.slot || u->def == nullptr || u->def->line != "caravan" || u->moving)
      continue;
    if (!std::holds_alternative<order_kind::Idle>(u->order.kind)) continue;
    behavior::set_order(game, id, entities::Order(order_kind::Trade{.market = hq_id, .dest = *target}),
                        false);
  }
}

// A pact counts in either orientation, and dead players are skipped.
std::vector<std::int32_t> partners(const game::Game& game, std::int32_t slot) {
  std::vector<std::int32_t> out;
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    const auto other = static_cast<std::int32_t>(i);
    if (other == slot || !game.players[i].alive) continue;
    const bool pact = std::any_of(game.pacts.begin(), game.pacts.end(), [&](const pacts::Pact& p) {
      return (p.a == slot && p.b == other) || (p.a == other && p.b == slot);
    });
    if (pact) out.push_back(other);
  }
  return out;
}

// ---------------------------------------------------------------- proclamation, ultimatum, betrayal

void proclaim(game::Game& game, rebellion::Movement& m) {
  // Nothing happens outside the camp stage, after a proclamation, or without a standing
  // headquarters; the first ask then waits a full ASK_EVERY.
  if (m.stage != rebellion::MovementStage::camp || m.proclaimed) return;
  const entities::Building* hq = standing_hq(game, m);
  if (hq == nullptr) return;
  const double hx = hq->x, hz = hq->z;
  m.proclaimed = true;
  m.asked_at = game.tick + ASK_EVERY;
  // The rising meets every living player that is not itself a rising.
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    const auto slot = static_cast<std::int32_t>(i);
    if (slot != m.slot && game.players[i].alive && !game.players[i].movement) game.meet(slot, m.slot);
  }
  if (player::Player* parent = game::find_player(game, m.parent)) {
    // Only the first rumour of this rising wider than 7.5 is narrowed. A rumour at (100, 40) with
    // radius 20 and a headquarters at (60, 80) becomes (80, 60) with radius 7.5.
    for (auto& [slot, x, z, radius] : parent->rumours) {
      if (slot != m.slot || !(radius > PROCLAIMED_RUMOUR)) continue;
      x = (x + hx) / 2;
      z = (z + hz) / 2;
      radius = PROCLAIMED_RUMOUR;
      break;
    }
  }
  const std::string_view v = voice(m.traits);
  // The event text joins the cause name and the voice with ':'.
  rebellion::rebel_event(game, m.slot, m.parent, rebellion::RebelEventKind::proclaimed, m.leader,
                         std::string(data::util::record::name_of(m.cause)) + ":" + std::string(v));
  say(game, m, m.leader, v == "threat" ? "threat" : "speech");
  game.players_version += 1;
}

// A living headquarters is enough here, finished or not. Its position and the parent are read
// before camp::declare, so the seizure uses the values from before the declaration.
void ultimatum_due(game::Game& game, rebellion::Movement& m) {
  const entities::Building* hq = game.ents.find_building(m.hq);
  if (hq == nullptr || !hq->alive) return;
  const double hx = hq->x, hz = hq->z;
  const std::int32_t parent = m.parent;
  camp::declare(game, m);
  // No seizure follows if the rising's player has died or the movement is a liberation.
  if (!game::player_at(game, m.slot).alive || m.liberation) return;
  // The loop runs over a copy, so changes that seize_building makes to game.buildings do not
  // affect it.
  const std::vector<std::uint32_t> around = game.buildings;
  for (const std::uint32_t id : around) {
    const entities::Building& b = game.b(id);
    if (!b.alive || b.owner != parent || b.typ == "city") continue;
    if (js::hypot(b.x - hx, b.z - hz) <= SEIZE_REACH) rebellion::seize_building(game, id, m.slot);
  }
}

// Honourable risings, the parent, sponsors already betrayed, and missing or dead sponsors are all
// skipped.
void maybe_betray(game::Game& game, rebellion::Movement& m, std::int32_t sponsor) {
  if (m.traits.honour >= HONOUR_BOUND || sponsor == m.parent) return;
  if (std::find(m.betrayed.begin(), m.betrayed.end(), sponsor) != m.betrayed.end()) return;
  const player::Player* backer = game::find_player(game, sponsor);
  if (backer == nullptr || !backer->alive) return;
  // Its own generator: the match's sequence is not disturbed.
  auto own = data::util::rng::Rng::create(game.settings.seed * 37 + static_cast<double>(m.slot) * 5 +
                                          static_cast<double>(sponsor) * 3 + game.tick);
  if (!((HONOUR_BOUND - m.traits.honour) * 1.5 > own.next())) return;
  // Recording the sponsor keeps it from being betrayed twice; it also loses sponsor status and
  // goes to war with the rising.
  m.betrayed.push_back(sponsor);
  m.sponsors.erase(sponsor);
  game.set_relation(m.slot, sponsor, game::WAR);
  opinion::remember(game, sponsor, m.slot, opinion::MemoryKind::betrayal, std::nullopt, BETRAYAL_SIZE,
                    BETRAYAL_FADE_S);
  rebellion::rebel_event(game, m.slot, m.parent, rebellion::RebelEventKind::betrayed, m.leader, {}, sponsor);
}

}  // namespace core::sim::rebels
