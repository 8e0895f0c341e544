// The diplomat's meddling in other nations' affairs (recognition of
// breakaway states, wars over grievances, funding dissidents, spreading
// disinformation, choosing whose rebels to arm), its ransoms for its people
// held captive, and the union of a weak breakaway nation with another.

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include "core/src/ai/diplomacy.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/meddling.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/ticks.hpp"
#include "core/src/sim/unions.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::diplomacy {

namespace ticks = ::core::sim::ticks;

namespace js = ::data::util::js;
namespace cmds = ::core::sim::commands;
namespace meddling = ::core::sim::meddling;
using ::core::sim::diplomacy::DiploAction;
using ::core::sim::diplomacy::ProposalKind;
using ::core::sim::meddling::MeddleAction;
using Res = ::data::data::types::Res;

namespace {

// Opinions that decide recognition, grievance wars and the meddling target.
constexpr double RECOGNITION_PARENT_SPITE = -15;
constexpr double RECOGNITION_STATE_FLOOR = -20;
constexpr double GRIEVANCE_SPITE = -40;
constexpr double GRIEVANCE_WAR_CHANCE = 0.3;
constexpr double TARGET_BAR = -20;
constexpr double ENEMY_MALUS = 30;
// A temper below this never meddles in secret.
constexpr double SCHEMING_TEMPER = 0.35;
// Approval under which a nation's rebels are worth arming, and its
// dissidents worth funding.
constexpr double ARMING_APPROVAL = 35;
constexpr double FUNDING_APPROVAL = 45;
// Ransoms: ticks between offers to one nation, the most captives asked
// back, their price, and the least that must be paid for each.
constexpr double RANSOM_TICKS = 1800;
constexpr double MAX_CAPTIVES = 200;
constexpr double RANSOM_PER_HEAD = 80;
constexpr double LEAST_PER_HEAD = 40;
// The parent is preferred by a little over another nation of the union
// alignment.
constexpr double PARENT_BONUS = 0.05;

bool meddling_live(const Game& game, std::int32_t slot) {
  const auto* p = sim::game::find_player(game, slot);
  return p && p->alive;
}

}  // namespace

namespace {

// Recognises a breakaway state whose parent is an enemy or disliked, when
// the state is not disliked itself; whether it did.
bool recognize_state(Diplomat& d, const Game& game, DiplomatHooks& hooks) {
  ::data::util::LentList<std::int32_t> states = d.others(game);
  if (game.tactics_on()) {
    for (const auto& m : game.movements) {
      if (m.proclaimed && m.stage != sim::rebellion::MovementStage::done) states.push_back(m.slot);
    }
  }
  for (const std::int32_t r : states) {
    if (!meddling::can_recognize(game, d.index, r)) continue;
    const std::int32_t parent = sim::game::player_at(game, r).rebel_of;
    if (parent == d.index || !meddling_live(game, parent)) continue;
    if (game.relation(d.index, parent) != sim::game::WAR &&
        !(d.opinion(game, parent) < RECOGNITION_PARENT_SPITE))
      continue;
    if (!(d.opinion(game, r) > RECOGNITION_STATE_FLOOR)) continue;
    send_diplo(hooks, r, DiploAction::recognize);
    return true;
  }
  return false;
}

// Declares, by chance, a war over a grievance against a disliked nation no
// stronger than this one; whether it did.
bool grievance_war(Diplomat& d, const Game& game, DiplomatHooks& hooks) {
  const double now = game.tick;
  for (const auto& [t, until] : sim::game::player_at(game, d.index).casus_belli) {
    if (t < 0 || now >= until || !meddling_live(game, t) || t == d.index) continue;
    if (game.relation(d.index, t) != sim::game::PEACE || d.truce(t) > now) continue;
    if (d.opinion(game, t) > GRIEVANCE_SPITE) continue;
    const double mine = hooks.soldiers(game, d.index);
    if (mine < hooks.soldiers(game, t)) continue;
    if (d.rng.next() < GRIEVANCE_WAR_CHANCE) {
      send_diplo(hooks, t, DiploAction::war);
      return true;
    }
  }
  return false;
}

// The nation to meddle with in secret: the most disliked one met outside
// the own team and alliances (enemies count as more disliked), under the
// bar; -1 for none.
std::int32_t meddling_target(const Diplomat& d, const Game& game) {
  const auto& own = sim::game::player_at(game, d.index);
  std::int32_t target = -1;
  double lowest = TARGET_BAR;
  for (const std::int32_t t : d.others(game)) {
    const auto& them = sim::game::player_at(game, t);
    if (!own.alive || t == d.index || !them.alive || them.movement || own.movement) continue;
    if (game.same_team(d.index, t) || game.relation(d.index, t) == sim::game::ALLIANCE ||
        !game.has_met(d.index, t))
      continue;
    const double score =
        sim::opinion::opinion_of(game, d.index, t) - (game.is_enemy(d.index, t) ? ENEMY_MALUS : 0);
    if (score < lowest) {
      lowest = score;
      target = t;
    }
  }
  return target;
}

// Marks the target's rebels as worth arming, then funds its dissidents or,
// at war, spreads disinformation, whichever is allowed and paid for twice
// over above what the economy keeps back.
void scheme_against(Diplomat& d, const Game& game, DiplomatHooks& hooks, std::int32_t target) {
  const auto& own = sim::game::player_at(game, d.index);
  const auto& them = sim::game::player_at(game, target);
  bool rising = false;
  for (const auto& m : game.movements) {
    rising = rising || (m.parent == target && m.stage != sim::rebellion::MovementStage::done);
  }
  d.arms_target = rising || them.approval < ARMING_APPROVAL ? target : -1;

  const Cost kept = hooks.reserve(game);
  const auto allowed = [&](MeddleAction action) {
    if (meddling::meddle_blocker(game, d.index, target, action)) return false;
    const Cost& cost = meddling::meddle_spec(action).cost;
    for (std::size_t i = 0; i < 6; ++i) {
      if (!cost.slots[i]) continue;
      if (!(own.res[i] - kept.slots[i].value_or(0.0) >= 2 * *cost.slots[i])) return false;
    }
    return true;
  };
  if (them.approval < FUNDING_APPROVAL && allowed(MeddleAction::fund)) {
    hooks.issue(cmds::cmd::Meddle{.to = target, .action = MeddleAction::fund});
    return;
  }
  if (game.relation(d.index, target) == sim::game::WAR && allowed(MeddleAction::disinfo)) {
    hooks.issue(cmds::cmd::Meddle{.to = target, .action = MeddleAction::disinfo});
  }
}

}  // namespace

void Diplomat::meddle(const Game& game, DiplomatHooks& hooks) {
  const double now = game.tick;
  const double u = rng.next();
  next_meddle = now + ticks::seconds_to_ticks(std::floor(60 * u) + 60);
  arms_target = -1;
  const auto& own = sim::game::player_at(game, index);
  if (recognize_state(*this, game, hooks)) return;
  if (grievance_war(*this, game, hooks)) return;

  const auto& temper = own.temper;
  if (0.5 * temper.ambition + 0.5 * temper.ruthless - 0.3 * temper.honour < SCHEMING_TEMPER) return;
  const std::int32_t target = meddling_target(*this, game);
  if (target < 0) return;
  scheme_against(*this, game, hooks, target);
}

void Diplomat::seek_ransoms(const Game& game, DiplomatHooks& hooks) {
  const double now = game.tick;
  const auto& own = sim::game::player_at(game, index);
  const double level_of = js::round(js::min(25, own.captivity / 30));
  const double factor = level_of / 25 + 1;
  for (const std::int32_t t : others(game)) {
    if (!sim::game::player_at(game, t).alive || !met.contains(t)) continue;
    if (const auto at = ransom_at.find(t); at != ransom_at.end() && at->second > now) continue;
    double n = 0;
    for (const std::uint32_t id : game.units) {
      const auto& u = game.u(id);
      if (u.alive && u.owner == t && u.captured_at > 0 && u.origin == index) n += 1;
    }
    n = std::min(n, MAX_CAPTIVES);
    if (n < 1 || (n < 5 && level_of < 5)) continue;
    ransom_at[t] = now + RANSOM_TICKS;

    const double price = 5 * js::round(n * RANSOM_PER_HEAD * factor / 5);
    const double spare =
        5 * std::floor(
                (own.res[static_cast<std::size_t>(Res::wealth)] - hooks.reserve(game).at(Res::wealth)) / 5);
    const double pay = js::min(price, spare);
    const bool affordable = pay >= n * LEAST_PER_HEAD;
    ProposalKind kind = ProposalKind::trade;
    bool gives = affordable;
    if (game.relation(index, t) == sim::game::WAR) {
      const double theirs = hooks.soldiers(game, t);
      const bool outnumbered = theirs > hooks.soldiers(game, index) * THREAT_RATIO;
      if (!affordable && !outnumbered) continue;
      kind = outnumbered ? ProposalKind::peace : ProposalKind::trade;
    } else if (!affordable) {
      continue;
    }
    hooks.issue(
        cmds::cmd::Deal{.to = t,
                        .kind = kind,
                        .give = gives ? std::optional<Cost>(Cost::of(Res::wealth, pay)) : std::nullopt,
                        .ask = std::nullopt,
                        .caravans = std::nullopt,
                        .people = std::make_pair(0.0, n),
                        .cities = std::nullopt});
  }
}

void Diplomat::seek_union(const Game& game, DiplomatHooks& hooks) {
  const auto& own = sim::game::player_at(game, index);
  if (!own.alive || own.movement || own.rebel_of < 0) return;
  if (live_cities(game, index) == 0 || !weak_breakaway(index, game)) return;
  for (const auto& p : game.proposals) {
    if (p.from == index) return;
  }
  const std::int32_t parent = own.rebel_of;
  if (meddling_live(game, parent) && game.is_enemy(index, parent)) {
    send_diplo(hooks, parent, DiploAction::peace);
    return;
  }
  std::int32_t best = -1;
  double top = -std::numeric_limits<double>::infinity();
  const auto n = static_cast<std::int32_t>(game.players.size());
  for (std::int32_t j = 0; j < n; ++j) {
    if (sim::unions::why_not(game, index, j)) continue;
    const double a = sim::unions::alignment(game, index, j);
    if (j != parent && !(a >= UNION_ALIGNMENT)) continue;
    const double value = a + (j == parent ? PARENT_BONUS : 0);
    if (value > top) {
      top = value;
      best = j;
    }
  }
  if (best < 0) return;
  hooks.issue(cmds::cmd::Deal{.to = best, .kind = ProposalKind::union_});
}

}  // namespace core::ai::diplomacy
