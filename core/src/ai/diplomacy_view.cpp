// The diplomat's view of the other players: whom it deals with, how its
// nation regards them, the standing each decision is made from, whom it
// leaves alone, how many alliances it may hold, how crowded the alliances
// are, whom it fears, why it declines, how strong its enemies are and
// whether a nation is weak.

#include <cmath>
#include <cstddef>
#include <vector>

#include "core/src/ai/diplomacy.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/diplomacy.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/ticks.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::diplomacy {

namespace ticks = ::core::sim::ticks;

namespace js = ::data::util::js;
namespace opinion = ::core::sim::opinion;
namespace cmds = ::core::sim::commands;
using ::core::sim::diplomacy::DeclineWhy;

namespace {

// A conqueror grievance at least this deep makes a nation feared.
constexpr double FEAR_GRIEVANCE = 15;
// Reasons looked at when a decline is explained.
constexpr std::size_t WHY_REASONS = 5;

std::size_t view_n(const Game& game) { return game.players.size(); }

bool view_in_range(const Game& game, std::int32_t s) {
  return s >= 0 && static_cast<std::size_t>(s) < view_n(game);
}

// The relation byte of a to b; `fallback` when either slot is outside the
// table. Read straight from the table, as the rules below name it.
std::uint8_t view_rel(const Game& game, std::int32_t a, std::int32_t b) {
  if (!view_in_range(game, a) || !view_in_range(game, b)) return 0xff;
  return ::data::util::at(game.relations,
                          static_cast<std::size_t>(a) * view_n(game) + static_cast<std::size_t>(b));
}

// How deeply `a` resents `b` as a conqueror: the negated sum of the present
// weights of a's conqueror memories of b.
double view_conqueror_grievance(const Game& game, std::int32_t a, std::int32_t b) {
  double sum = 0;
  for (const opinion::Memory& m : game.memories) {
    if (m.observer == a && m.subject == b && m.kind == opinion::MemoryKind::conqueror) {
      sum += opinion::weight(m, game.tick);
    }
  }
  return -sum;
}

// Whether a queued command of `from` is a diplo or deal command to `to`.
bool view_queued_to(const Game& game, std::int32_t from, std::int32_t to) {
  for (const auto& pc : game.pending_commands) {
    if (pc.player != from) continue;
    if (const auto* d = std::get_if<cmds::cmd::Diplo>(&pc.command); d && d->to == to) return true;
    if (const auto* d = std::get_if<cmds::cmd::Deal>(&pc.command); d && d->to == to) return true;
  }
  return false;
}

// Whether an open proposal runs between the two, either way.
bool view_proposal_between(const Game& game, std::int32_t a, std::int32_t b) {
  for (const auto& p : game.proposals) {
    if ((p.from == a && p.to == b) || (p.from == b && p.to == a)) return true;
  }
  return false;
}

// The slots of the living players, in player order.
std::vector<std::int32_t> view_living(const Game& game) {
  std::vector<std::int32_t> out;
  for (const auto& p : game.players) {
    if (p.alive) out.push_back(p.index);
  }
  return out;
}

}  // namespace

::data::util::LentList<std::int32_t> Diplomat::others(const std::vector<sim::player::Player>& players) const {
  ::data::util::LentList<std::int32_t> out;
  for (const auto& p : players) {
    if (p.alive && p.index != index && !p.movement) out.push_back(p.index);
  }
  return out;
}

::data::util::LentList<std::int32_t> Diplomat::others(const Game& game) const { return others(game.players); }

double Diplomat::opinion(const Game& game, std::int32_t other) const {
  return opinion::opinion_of(game, index, other);
}

Slots Diplomat::feared(const Game& game) const {
  Slots out;
  for (const std::int32_t p : others(game)) {
    if (game.same_team(index, p)) continue;
    if (view_conqueror_grievance(game, index, p) >= FEAR_GRIEVANCE) out.push_back(p);
  }
  return out;
}

double Diplomat::truce(std::int32_t slot) const {
  const auto it = truces.find(slot);
  return it == truces.end() ? 0 : it->second;
}

bool Diplomat::resting(const Game& game, std::int32_t other, bool ask) const {
  const auto r = rest.find(other);
  if ((r == rest.end() ? 0.0 : r->second) > game.tick) return true;
  if (view_proposal_between(game, index, other)) return true;
  if (view_queued_to(game, index, other)) return true;
  if (ask && !sim::game::player_at(game, other).ai) {
    const auto h = game.ai_hush.find(other);
    if ((h == game.ai_hush.end() ? 0.0 : h->second) > game.tick) return true;
  }
  return false;
}

Standing Diplomat::standing(const Game& game, DiplomatHooks& hooks, std::int32_t other) const {
  const std::int32_t me = index;
  (void)sim::game::player_at(game, me);  // fatal outside the player list
  Standing s{};
  const Home home = hooks.home(game, other);
  s.distance = home.distance;
  s.overseas = home.overseas;
  s.relation =
      me != other && view_in_range(game, me) && view_in_range(game, other) ? view_rel(game, me, other) : 0;
  s.human = !sim::game::player_at(game, other).ai.has_value();
  s.teammate = game.same_team(me, other);
  s.met = met.contains(other);

  const ::data::util::LentList<std::int32_t> mine = others(game);
  if (view_in_range(game, other)) {
    for (const std::int32_t e : mine) {
      if (e == other || view_rel(game, me, e) != sim::game::WAR) continue;
      if (view_rel(game, other, e) == sim::game::WAR) {
        s.shared_enemy = true;
        break;
      }
    }
  }
  // `human` above has read the other's record, so both slots are players.
  const std::size_t since = static_cast<std::size_t>(me) * view_n(game) + static_cast<std::size_t>(other);
  s.relation_age =
      ticks::ticks_to_seconds(game.tick - static_cast<double>(::data::util::at(game.relation_since, since)));
  s.resting = resting(game, other, s.relation == sim::game::PEACE);
  const auto refusal = refused.find(other);
  s.refusing = (refusal == refused.end() ? 0.0 : refusal->second) > game.tick;

  const std::vector<std::int32_t> living = view_living(game);
  s.unites_all = true;
  for (const std::int32_t a : living) {
    for (const std::int32_t b : living) {
      if (a == b) continue;
      if ((a == me && b == other) || (a == other && b == me)) continue;
      if (view_rel(game, a, b) != sim::game::ALLIANCE) {
        s.unites_all = false;
        break;
      }
    }
    if (!s.unites_all) break;
  }

  // The bloc the two would form: everyone allied, directly or through
  // others, with either of them.
  std::vector<std::int32_t> bloc{me};
  if (other != me) bloc.push_back(other);
  std::vector<std::int32_t> work{me, other};
  while (!work.empty()) {
    const std::int32_t x = work.back();
    work.pop_back();
    for (const std::int32_t y : living) {
      if (view_rel(game, x, y) != sim::game::ALLIANCE) continue;
      bool known = false;
      for (const std::int32_t z : bloc) known = known || z == y;
      if (known) continue;
      bloc.push_back(y);
      work.push_back(y);
    }
  }
  s.bloc = static_cast<double>(bloc.size());
  s.soldiers = 0;
  s.opinion = opinion(game, other);
  s.player = other;
  for (const std::int32_t f : feared(game)) {
    if (f != other && view_conqueror_grievance(game, other, f) >= FEAR_GRIEVANCE) {
      s.shared_fear = true;
      break;
    }
  }
  return s;
}

double Diplomat::cap(const std::vector<sim::player::Player>& players) const {
  const auto team_of = [&](std::int32_t slot) {
    return ::data::util::slot_at(players, static_cast<std::size_t>(slot)).team;
  };
  double rivals = 0;
  for (const std::int32_t p : others(players)) {
    // A negative slot on either side is on another team.
    const bool team = index >= 0 && p >= 0 && (p == index || team_of(p) == team_of(index));
    if (!team) rivals += 1;
  }
  return js::max(1, js::min(diplomacy_params(level).max_allies, std::ceil(rivals / 5)));
}

double Diplomat::crowd(const Game& game) {
  const std::vector<std::int32_t> living = view_living(game);
  double allied = 0;
  for (const std::int32_t a : living) {
    const std::int32_t team_a = sim::game::player_at(game, a).team;
    for (const std::int32_t b : living) {
      if (a != b && sim::game::player_at(game, b).team != team_a &&
          view_rel(game, a, b) == sim::game::ALLIANCE) {
        allied += 1;
        break;
      }
    }
  }
  return allied / static_cast<double>(living.size());
}

void Diplomat::shun(std::int32_t other, double now, double seconds) {
  const double until = now + ticks::seconds_to_ticks(seconds);
  const auto r = rest.find(other);
  rest[other] = js::max(r == rest.end() ? 0.0 : r->second, until);
  const auto f = refused.find(other);
  refused[other] = js::max(f == refused.end() ? 0.0 : f->second, until);
}

DeclineWhy Diplomat::why(std::int32_t observer, const Game& game, std::int32_t subject) {
  for (const opinion::Reason& r : opinion::reasons(game, observer, subject, WHY_REASONS)) {
    if (!(r.weight < 0)) continue;
    switch (r.kind) {
      case opinion::MemoryKind::betrayal:
      case opinion::MemoryKind::oathbreaker:
        return DeclineWhy::distrust;
      case opinion::MemoryKind::conqueror:
        return DeclineWhy::fear;
      default:
        return DeclineWhy::grudge;
    }
  }
  return DeclineWhy::grudge;
}

double Diplomat::foes_army(const Game& game, DiplomatHooks& hooks) const {
  double most = 0;
  for (const std::int32_t e : others(game)) {
    if (e == index || view_rel(game, index, e) != sim::game::WAR) continue;
    most = js::max(most, hooks.soldiers(game, e));
  }
  return most;
}

std::size_t live_cities(const Game& game, std::int32_t slot) {
  std::size_t n = 0;
  for (const std::uint32_t id : game.buildings) {
    const auto& b = game.b(id);
    if (b.alive && b.owner == slot && b.typ.view() == "city") ++n;
  }
  return n;
}

bool Diplomat::weak_breakaway(std::int32_t slot, const Game& game) {
  if (live_cities(game, slot) < 3) return true;
  double strongest = 0;
  for (const auto& p : game.players) {
    if (!p.alive || p.index == slot || view_rel(game, slot, p.index) != sim::game::WAR) continue;
    if (p.pop > strongest) strongest = p.pop;  // a NaN population never wins
  }
  return 0.5 * strongest > sim::game::player_at(game, slot).pop;
}

}  // namespace core::ai::diplomacy
