// The Move order: walking to a point, alone or in a formation, paced to an
// arrival tick, scanning on the way when it is an attack-move.
#include <cmath>
#include <variant>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/behavior_route.hpp"
#include "core/src/sim/explore.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/raft.hpp"
#include "core/src/sim/tactics.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::behavior {
namespace {

namespace js = ::data::util::js;
namespace ok = entities::order_kind;

// Most a paced speed changes in one tick.
constexpr double PACE_STEP = 0.12;
// The slowest share of its own pace a paced unit is held to.
constexpr double PACE_FLOOR = 0.3;
// An exploring move ends once less than this share around its point is
// unexplored.
constexpr double EXPLORED_ENOUGH = 0.2;

ok::Move* move_of(entities::Unit& u) { return std::get_if<ok::Move>(&u.order.kind); }

// Puts the move back at the front of the queue and takes up `kind` in
// its place; the move resumes when that order ends.
void interrupt(entities::Unit& u, entities::OrderKind kind) {
  u.queue.insert(u.queue.begin(), u.order);
  u.order = entities::Order(std::move(kind));
  u.path_for = entities::path_for::None{};
}

// The attack-move scan; whether it turned the unit to a target.
bool scan_on_the_way(game::Game& game, std::uint32_t unit) {
  entities::Unit& u = game.um(unit);
  u.scan_at = game.tick + 5;
  const double r = st(game, unit).los;
  if (const auto t = find_target(game, unit, r)) {
    interrupt(u, ok::Attack{.target = *t, .auto_ = true, .ox = u.x, .oz = u.z});
    return true;
  }
  if (!game.tactics_on()) return false;
  if (const auto s = people::find_seizable(game, unit, r)) {
    interrupt(game.um(unit), ok::Capture{.target = *s});
    return true;
  }
  return false;
}

// Paces a unit to arrive at the order's tick: the remaining route over the
// time left (at least half a second), between 0.3 and 1 times its speed.
void pace_arrival(game::Game& game, std::uint32_t unit) {
  entities::Unit& u = game.um(unit);
  ok::Move& m = *move_of(u);
  if (!m.arrive || !u.path || u.path_pending) return;
  const double remaining = walk_left(u, m.x, m.z);
  const double time = js::max((*m.arrive - game.tick) / 10, 0.5);
  const double speed = st(game, unit).speed;
  m.speed = js::min(speed, js::max(PACE_FLOOR * speed, remaining / time));
}

}  // namespace

double march_speed(double speed, double typical) { return js::max(speed, js::min(1.35 * speed, typical)); }

double group_eta(game::Game& game, const entities::Formation& formation) {
  double eta = 0;
  for (const auto& [id, slot] : formation.slots) {
    const entities::Unit* m = game.unit(id);
    if (m == nullptr || m->stuck >= 2) continue;
    const auto* move = std::get_if<ok::Move>(&m->order.kind);
    if (move == nullptr || move->fid != formation.id) continue;
    const double pace = march_speed(game.stats(*m).speed, formation.typical);
    eta = js::max(eta, walk_left(*m, move->x, move->z) / pace);
  }
  return eta;
}

void group_pace(game::Game& game, std::uint32_t unit) {
  entities::Unit& u = game.um(unit);
  ok::Move& m = *move_of(u);
  auto it = game.formations.find(*m.fid);
  if (it == game.formations.end()) {
    m.fid.reset();
    m.speed.reset();
    return;
  }
  entities::Formation& f = it.value();
  if (f.eta_tick != game.tick) {
    f.eta = group_eta(game, f);
    f.eta_tick = game.tick;
  }
  const double pace = march_speed(st(game, unit).speed, f.typical);
  const double target =
      f.eta > 0.05 ? js::min(pace, js::max(PACE_FLOOR * pace, walk_left(u, m.x, m.z) / f.eta)) : pace;
  const double current = m.speed.value_or(target);
  m.speed = current + js::min(PACE_STEP, js::max(-PACE_STEP, target - current));
}

void do_move(game::Game& game, std::uint32_t unit) {
  entities::Unit& u = game.um(unit);
  const types::UnitDef& def = *u.def;
  const ok::Move& m = *move_of(u);
  if (m.explore.value_or(false) && !m.raft.value_or(false) &&
      std::fmod(static_cast<double>(unit) + game.tick, 10) == 0 &&
      explore::unexplored_fraction(game.player_vision(u.owner), m.x, m.z) < EXPLORED_ENOUGH) {
    finish_order(game, unit);
    return;
  }
  const bool tactics = game.tactics_on();
  bool in_line = false;
  if (m.attack_move && tactics && tactics::drill(def).max_ranks > 0 && tactics::rank_of(game, unit)) {
    in_line = true;
    u.scan_at = game.tick;
  }
  if (m.attack_move && can_auto_attack(def) && game.tick >= u.scan_at && scan_on_the_way(game, unit)) return;
  if (in_line && tactics::keep_place(game, unit)) return;
  if (raft::cross_water(game, unit)) return;

  entities::Unit& v = game.um(unit);
  const ok::Move* now = move_of(v);
  if (now == nullptr) return;
  const std::uint32_t oid = v.order.oid;
  if (!serves(v, oid)) {
    v.path_for = entities::path_for::Order{oid};
    game.request_path(unit, game::point_goal(now->x, now->z));
  }
  if (now->fid) {
    group_pace(game, unit);
  } else {
    pace_arrival(game, unit);
  }
  if (follow_path(game, unit) != ARRIVED) return;
  entities::Unit& w = game.um(unit);
  if (const ok::Move* done = move_of(w); done != nullptr && done->face) w.facing = *done->face;
  finish_order(game, unit);
}

}  // namespace core::sim::behavior
