// The diplomat's trade pacts, coalition wars and deadlock breaking. None of
// them draws; each moves its timer whether or not it offers anything.

#include <algorithm>
#include <limits>
#include <vector>

#include "core/src/ai/deals.hpp"
#include "core/src/ai/diplomacy.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/ticks.hpp"
#include "data/src/util/fatal.hpp"

namespace core::ai::diplomacy {

namespace ticks = ::core::sim::ticks;

namespace cmds = ::core::sim::commands;
using ::core::sim::diplomacy::DiploAction;
using ::core::sim::diplomacy::ProposalKind;

namespace {

// Ticks until the next pact, coalition and deadlock checks, and the caravans that go with each
// pact offer.
constexpr double PACT_EVERY_TICKS = 900;
constexpr double COALITION_EVERY_TICKS = 200;
constexpr double STALL_EVERY_TICKS = 100;
constexpr double PACT_CARAVANS = 3;
// How much farther an ally overseas counts when a deadlock is broken.
constexpr double OVERSEAS_PENALTY = 100000;

// True when any pact joins the two nations, whichever of them is stored as a.
bool pacts_bound(const Game& game, std::int32_t a, std::int32_t b) {
  for (const auto& p : game.pacts) {
    if ((p.a == a && p.b == b) || (p.a == b && p.b == a)) return true;
  }
  return false;
}

}  // namespace

// Picks the non-team ally to break with: the nearest, where an overseas ally counts
// OVERSEAS_PENALTY farther, with ties going to the older alliance; -1 when no standing is a
// non-team alliance. For example, an overseas ally at distance 40 (key 100040) loses to one at 300
// by land.
std::int32_t break_with(const std::vector<Standing>& standings) {
  std::int32_t best = -1;
  double best_key = std::numeric_limits<double>::infinity();
  double best_age = -1;
  for (const Standing& s : standings) {
    if (s.teammate || s.relation != sim::game::ALLIANCE) continue;
    const double key = s.distance + (s.overseas ? OVERSEAS_PENALTY : 0);
    if (key < best_key || (key == best_key && s.relation_age > best_age)) {
      best = s.player;
      best_key = key;
      best_age = s.relation_age;
    }
  }
  return best;
}

void Diplomat::seek_pact(const Game& game, DiplomatHooks& hooks) {
  const double now = game.tick;
  // Set before any early return, so a round that finds no partner or no terms still waits the full
  // interval.
  next_pact = now + PACT_EVERY_TICKS;
  std::int32_t partner = -1;
  // The first acquaintance in the order of `others` that passes every filter is taken, not the
  // best one.
  for (const std::int32_t p : others(game)) {
    if (game.relation(index, p) == sim::game::WAR || !game.has_met(index, p)) continue;
    if (pacts_bound(game, index, p) || resting(game, p, true) || !hooks.trades_with(game, p)) continue;
    partner = p;
    break;
  }
  if (partner < 0) return;
  const std::optional<deals::Terms> terms =
      deals::pact_terms(market_of(game, hooks, index), sim::game::player_at(game, index).age);
  // No pact is offered when the market yields no terms, and no rest is then set for the partner.
  if (!terms) return;
  hooks.issue(cmds::cmd::Deal{.to = partner,
                              .kind = ProposalKind::pact,
                              .give = terms->give,
                              .ask = terms->ask,
                              .caravans = PACT_CARAVANS,
                              .people = std::nullopt,
                              .cities = std::nullopt});
  rest[partner] = now + ticks::seconds_to_ticks(diplomacy_params(level).cooldown);
  // Only a partner that is not an AI is hushed.
  if (!sim::game::player_at(game, partner).ai) hooks.hush(partner, now + HUSH_TICKS);
}

// Declares war on the first feared nation that this one is at peace with, has met and holds no
// truce against, provided a non-team ally is already at war with it. At most one war is declared
// per call.
void Diplomat::seek_coalition(const Game& game, DiplomatHooks& hooks) {
  const double now = game.tick;
  next_coalition = now + COALITION_EVERY_TICKS;
  const ::data::util::LentList<std::int32_t> all = others(game);
  for (const std::int32_t f : feared(game)) {
    if (game.relation(index, f) != sim::game::PEACE || truce(f) > now || !game.has_met(index, f)) continue;
    for (const std::int32_t t : all) {
      if (t == index || t == f || game.same_team(index, t)) continue;
      if (game.relation(index, t) != sim::game::ALLIANCE || game.relation(t, f) != sim::game::WAR) continue;
      send_diplo(hooks, f, DiploAction::war);
      rest[f] = now + ticks::seconds_to_ticks(diplomacy_params(level).cooldown);
      return;
    }
  }
}

// Acts only when every live outsider is an ally and no live pair is at war. Once the level's
// deadlock time has passed since the latest relation change among live pairs, it breaks with the
// ally chosen by break_with and declares war on it.
void Diplomat::break_deadlock(const Game& game, DiplomatHooks& hooks) {
  const double now = game.tick;
  next_stall = now + STALL_EVERY_TICKS;
  Slots live;
  Slots outsiders;
  for (const auto& p : game.players) {
    if (!p.alive) continue;
    live.push_back(p.index);
    if (p.index != index && !game.same_team(index, p.index)) outsiders.push_back(p.index);
  }
  // With no outsiders there is no one to break with, and any outsider who is not an ally means
  // there is no deadlock.
  if (outsiders.empty()) return;
  for (const std::int32_t o : outsiders) {
    if (game.relation(index, o) != sim::game::ALLIANCE) return;
  }
  const std::size_t n = game.players.size();
  double last = 0;
  for (const std::int32_t a : live) {
    for (const std::int32_t b : live) {
      if (!(a < b)) continue;
      if (game.relation(a, b) == sim::game::WAR) return;
      // relation_since is read as a players-by-players table in row order, with the smaller slot
      // as the row.
      const auto since = ::data::util::at(game.relation_since,
                                          static_cast<std::size_t>(a) * n + static_cast<std::size_t>(b));
      last = std::max(last, static_cast<double>(since));
    }
  }
  // The deadlock setting is in seconds and is converted to ticks before it is compared.
  if (ticks::seconds_to_ticks(diplomacy_params(level).deadlock) > now - last) return;
  std::vector<Standing> views;
  views.reserve(outsiders.size());
  for (const std::int32_t o : outsiders) views.push_back(standing(game, hooks, o));
  const std::int32_t p = break_with(views);
  if (p < 0) return;
  // The break is queued before the declaration, so the two arrive in that order.
  send_diplo(hooks, p, DiploAction::break_);
  send_diplo(hooks, p, DiploAction::war);
}

}  // namespace core::ai::diplomacy
