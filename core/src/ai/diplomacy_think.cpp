// The diplomat's turn: it brings its picture of the world up to date (blows,
// allies, foes, meetings) and then takes each initiative whose timer has run
// out. The peace and alliance initiatives live here; the others have files
// of their own.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/src/ai/diplomacy.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/diplomacy.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/ticks.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::diplomacy {

namespace ticks = ::core::sim::ticks;

namespace js = ::data::util::js;
namespace cmds = ::core::sim::commands;
using ::core::sim::diplomacy::DiploAction;
using ::core::sim::diplomacy::ProposalKind;

namespace {

// Ticks between peace checks once a war could end; approval below which a
// nation wants any peace.
constexpr double PEACE_EVERY_TICKS = 300;
constexpr double UNREST_APPROVAL = 40;
// Ticks before an alliance round without candidates is tried again.
constexpr double NO_CANDIDATE_TICKS = 100;

// The alliance filters of an acquaintance's standing.
constexpr double MAX_BLOC = 3;
constexpr double MIN_OPINION = -10;

// Makes the kept set hold `now`, in its order; a set that already does is
// left alone, and one that changes keeps its storage.
void think_refill(SlotSet& kept, const ::data::util::LentList<std::int32_t>& now) {
  if (std::equal(kept.begin(), kept.end(), now.begin(), now.end())) return;
  kept.clear();
  for (const std::int32_t p : now) kept.insert(p);
}

}  // namespace

void send_diplo(DiplomatHooks& hooks, std::int32_t to, DiploAction action) {
  hooks.issue(cmds::cmd::Diplo{.to = to, .action = action, .why = std::nullopt});
}

void Diplomat::think(const Game& game, DiplomatHooks& hooks, bool attack_under_way) {
  const double now = game.tick;
  const DiplomacyParams params = diplomacy_params(level);
  const sim::player::Player& me = sim::game::player_at(game, index);

  promised = 0;

  const double sum = me.stats.kills + me.stats.losses;
  if (sum != blows) {
    blows = sum;
    last_blow = now;
  }

  // Each slot comes once from `others`, so these lists are sets in the
  // order of first insertion, as the kept sets are.
  ::data::util::LentList<std::int32_t> now_allies;
  ::data::util::LentList<std::int32_t> now_foes;
  const ::data::util::LentList<std::int32_t> all = others(game);
  for (const std::int32_t p : all) {
    const std::uint8_t r = game.relation(index, p);
    if (r == sim::game::WAR) {
      now_foes.push_back(p);
    } else if (r == sim::game::ALLIANCE && !game.same_team(index, p)) {
      now_allies.push_back(p);
    }
  }
  const auto holds = [](const ::data::util::LentList<std::int32_t>& list, std::int32_t p) {
    return std::find(list.begin(), list.end(), p) != list.end();
  };
  for (const std::int32_t p : allies) {
    if (!holds(now_allies, p) && sim::game::player_at(game, p).alive) shun(p, now, params.cooldown);
  }
  for (const std::int32_t p : foes) {
    if (holds(now_foes, p) || !sim::game::player_at(game, p).alive) continue;
    truces[p] = now + ticks::seconds_to_ticks(params.truce);
    shun(p, now, params.truce);
  }
  think_refill(allies, now_allies);
  think_refill(foes, now_foes);

  // Contact is taken in once in five turns, spread over the slots.
  if (std::fmod(ticks::turn_of(now), 5) == static_cast<double>(index % 5)) {
    for (const std::int32_t p : all) {
      if (met.contains(p) || !game.has_met(index, p)) continue;
      met.insert(p);
      if (!met_at.contains(p)) met_at[p] = now;
    }
  }

  if (!attack_under_way && now >= next_peace) seek_peace(game, hooks);
  if (now >= next_offer) seek_alliance(game, hooks);
  if (now >= next_pact) seek_pact(game, hooks);
  if (now >= next_coalition) seek_coalition(game, hooks);
  if (now >= next_stall) break_deadlock(game, hooks);
  if (game.rebellions != sim::game::Rebellions::off && now >= next_meddle) meddle(game, hooks);
  // Ransoms come round once in ten turns and unions once in sixty, each
  // spread over the slots.
  if (game.tactics_on()) {
    const double turn = ticks::turn_of(now);
    if (std::fmod(turn, 10) == static_cast<double>(index % 10)) seek_ransoms(game, hooks);
    if (std::fmod(turn, 60) == static_cast<double>((7 * index) % 60)) seek_union(game, hooks);
  }
}

void Diplomat::seek_peace(const Game& game, DiplomatHooks& hooks) {
  const double now = game.tick;
  Slots candidates;
  for (const std::int32_t p : others(game)) {
    // Not resting without asking: no rest running, no open proposal and no
    // queued diplo or deal command between the two.
    if (game.relation(index, p) == sim::game::WAR && !resting(game, p, false)) candidates.push_back(p);
  }
  if (candidates.empty()) return;

  next_peace = now + PEACE_EVERY_TICKS;
  std::vector<Standing> views;
  views.reserve(candidates.size());
  for (const std::int32_t p : candidates) views.push_back(standing(game, hooks, p));

  const Standing* best = nullptr;
  double longest = -1;
  for (const Standing& s : views) {
    if (peace_ripe(game, s) && s.relation_age > longest) {
      longest = s.relation_age;
      best = &s;
    }
  }
  if (!best) return;
  send_diplo(hooks, best->player, DiploAction::peace);
  rest[best->player] = now + ticks::seconds_to_ticks(diplomacy_params(level).cooldown);
}

bool Diplomat::peace_ripe(const Game& game, const Standing& s) const {
  const double approval = sim::game::player_at(game, index).approval;
  const bool unrest = approval < UNREST_APPROVAL;
  const double patience =
      unrest ? diplomacy_params(level).war_patience / 2 : diplomacy_params(level).war_patience;
  // Under unrest any long war will do, however fresh its blows.
  const double quiet =
      unrest ? std::numeric_limits<double>::infinity() : ticks::ticks_to_seconds(game.tick - last_blow);
  if (s.relation != sim::game::WAR || s.resting || !(s.relation_age >= patience)) return false;
  return !(patience > quiet) || s.overseas;
}

void Diplomat::seek_alliance(const Game& game, DiplomatHooks& hooks) {
  const double now = game.tick;
  for (const auto& p : game.proposals) {
    if (p.from == index && p.kind == ProposalKind::alliance) return;
  }
  const DiplomacyParams params = diplomacy_params(level);
  if (static_cast<double>(allies.size()) >= cap(game.players)) {
    next_offer = now + ticks::seconds_to_ticks(params.offer_every);
    return;
  }
  Slots candidates;
  for (const std::int32_t p : others(game)) {
    if (!met.contains(p)) continue;
    const auto at = met_at.find(p);
    if (at == met_at.end() || !(now - at->second >= ticks::seconds_to_ticks(ALLIANCE_TIMING.acquaintance)))
      continue;
    if (game.relation(index, p) != sim::game::PEACE || game.same_team(index, p)) continue;
    if (resting(game, p, true)) continue;
    candidates.push_back(p);
  }
  if (candidates.empty()) {
    next_offer = now + NO_CANDIDATE_TICKS;
    return;
  }
  next_offer = now + ticks::seconds_to_ticks(params.offer_every);
  const double u = rng.next();
  if (!(u < params.offer_chance * (1 - crowd(game)))) return;

  std::vector<Standing> views;
  views.reserve(candidates.size());
  for (const std::int32_t p : candidates) views.push_back(standing(game, hooks, p));
  const std::int32_t target = hooks.war_target(game, *this);
  const double scale = js::hypot(static_cast<double>(game.map.w), static_cast<double>(game.map.h)) / 4;

  const Standing* best = nullptr;
  double top = -std::numeric_limits<double>::infinity();
  for (const Standing& s : views) {
    if (s.teammate || s.relation != sim::game::PEACE || !s.met || s.resting || s.unites_all) continue;
    if (!(s.bloc <= MAX_BLOC) || !(s.opinion >= MIN_OPINION)) continue;
    if (s.player == target && !s.shared_enemy) continue;
    double base = 0;
    if (s.shared_fear && s.shared_enemy) {
      base = 5;
    } else if (s.shared_fear) {
      base = 2;
    } else if (s.shared_enemy) {
      base = 3;
    }
    const double score =
        base + s.opinion / 25 + (s.overseas ? 1.2 : 0) + js::min(1.2, s.distance / scale) + (s.human ? 1 : 0);
    const double total = score + 0.4 * rng.next();
    if (total > top) {
      top = total;
      best = &s;
    }
  }
  if (!best) return;
  send_diplo(hooks, best->player, DiploAction::alliance);
  rest[best->player] = now + ticks::seconds_to_ticks(params.cooldown);
  if (best->human) hooks.hush(best->player, now + HUSH_TICKS);
}

}  // namespace core::ai::diplomacy
