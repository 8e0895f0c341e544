// Walking a solved path one tick at a time, with stuck detection and
// repair, and the steering that keeps a path aimed at a moving or fixed
// target.
#include <cmath>
#include <variant>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/behavior_route.hpp"
#include "core/src/sim/convoy.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/path_store.hpp"
#include "core/src/sim/pocket.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::behavior {

bool serves(const entities::Unit& u, std::uint32_t oid) {
  const auto* o = std::get_if<entities::path_for::Order>(&u.path_for);
  return o != nullptr && o->oid == oid;
}

bool path_left(const entities::Unit& u) {
  return u.path && static_cast<double>(u.path_idx) * 2 < static_cast<double>(u.path->size());
}

namespace {

namespace js = ::data::util::js;
namespace ok = entities::order_kind;
using types::Domain;

// Most continuation requests of one order for paths that stop short.
constexpr double MAX_LEGS = 12;
// On a large match a short path is continued this many waypoints early.
constexpr std::uint64_t EARLY_WAYPOINTS = 3;
// A remaining step below this is nothing.
constexpr double STEP_EPS = 1e-6;
// A waypoint closer than this gives no heading.
constexpr double SNAP = 1e-4;
constexpr double PROGRESS_TICKS = 10;
constexpr double PROGRESS_SHARE = 0.25;
// Failed progress checks that give up on the path.
constexpr double GIVE_UP = 6;

void ask_again(game::Game& game, std::uint32_t id) {
  const entities::Unit& u = game.u(id);
  if (!u.goal) return;
  const nav::Goal goal = *u.goal;
  game.request_path(id, goal);
}

// The speed the unit walks at this tick: its stats speed under its order's
// pace, a charge and being pinned.
double effective_speed(const game::Game& game, const entities::Unit& u) {
  const double speed = game.stats(u).speed;
  double e = speed;
  if (const auto* m = std::get_if<ok::Move>(&u.order.kind)) {
    if (m->fid) {
      if (const auto it = game.formations.find(*m->fid); it != game.formations.end()) {
        e = march_speed(speed, it->second.typical);
      }
    }
    if (m->speed && *m->speed != 0) e = js::min(e, *m->speed);
  } else if (const auto* f = std::get_if<ok::Follow>(&u.order.kind)) {
    if (f->speed && *f->speed != 0) e = js::min(speed, *f->speed);
  }
  if (u.charging) e *= 1.25;
  if (game.tick < u.pinned_until) e *= 0.65;
  return e;
}

// Whether a partial step from the unit to q may be taken: on the tile
// grid, a step that changes both column and row needs one open corner.
bool step_open(const nav::NavGrid& nav, Domain dom, double x, double z, double qx, double qz) {
  if (dom == Domain::air) return true;
  const bool diagonal = std::floor(qx) != std::floor(x) && std::floor(qz) != std::floor(z);
  if (diagonal && !nav.passable_at(dom, qx, z) && !nav.passable_at(dom, x, qz)) return false;
  return nav.passable_at(dom, qx, qz);
}

enum class Stepped { on, blocked };

// Spends the tick's step budget along the path.
Stepped walk_steps(game::Game& game, std::uint32_t id, double budget) {
  entities::Unit& u = game.um(id);
  const Domain dom = u.def->domain;
  const std::vector<double>& p = *u.path;
  double s = budget;
  while (s > STEP_EPS && 2 * u.path_idx < p.size()) {
    const double wx = p[2 * u.path_idx], wz = p[2 * u.path_idx + 1];
    const double dx = wx - u.x, dz = wz - u.z;
    const double d = std::sqrt(dx * dx + dz * dz);
    if (d > SNAP) u.facing = js::atan2(dx, dz);
    if (d <= s) {
      u.x = wx;
      u.z = wz;
      u.path_idx += 1;
      s -= d;
      continue;
    }
    const double qx = u.x + s * dx / d, qz = u.z + s * dz / d;
    if (step_open(game.nav, dom, u.x, u.z, qx, qz) || !game.nav.passable_at(dom, u.x, u.z)) {
      u.x = qx;
      u.z = qz;
      break;
    }
    if (game.nav.passable_at(dom, qx, u.z)) {
      u.x = qx;
    } else if (game.nav.passable_at(dom, u.x, qz)) {
      u.z = qz;
    } else {
      ask_again(game, id);
      game.um(id).moving = false;
      return Stepped::blocked;
    }
    if (u.goal && !game.nav.clear_line(dom, u.x, u.z, wx, wz, 0)) ask_again(game, id);
    break;
  }
  return Stepped::on;
}

enum class Progress { fine, gave_up, unstuck };

// Every 10 ticks: too little ground covered counts the unit stuck, and the
// walker asks again, frees it from a pocket, or gives up.
Progress check_progress(game::Game& game, std::uint32_t id, double e) {
  entities::Unit& u = game.um(id);
  if (!(game.tick >= u.progress_check_at)) return Progress::fine;
  const double moved = js::hypot(u.x - u.last_x, u.z - u.last_z);
  u.last_x = u.x;
  u.last_z = u.z;
  u.progress_check_at = game.tick + PROGRESS_TICKS;
  // A unit that cannot move at all (speed 0) makes no progress either,
  // so that its order still ends.
  const bool stalled = moved < PROGRESS_SHARE * e || (moved == 0 && e == 0);
  if (!stalled) {
    u.stuck = 0;
    return Progress::fine;
  }
  u.stuck += 1;
  if (u.stuck >= GIVE_UP) {
    path_store::drop(u.path);
    u.moving = false;
    return Progress::gave_up;
  }
  if (u.stuck == 2) {
    ask_again(game, id);
  } else if (u.stuck == 4 && u.def->domain == Domain::land && u.goal) {
    if (pocket::unstick(game, id)) return Progress::unstuck;
    ask_again(game, id);
  }
  return Progress::fine;
}

}  // namespace

bool plan_on(game::Game& game, std::uint32_t unit) {
  entities::Unit& u = game.um(unit);
  if (!u.path_partial || u.path_pending || !(u.path_legs < MAX_LEGS) || !u.goal) return false;
  u.path_legs += 1;
  u.path_partial = false;
  ask_again(game, unit);
  return true;
}

std::uint8_t follow_path(game::Game& game, std::uint32_t unit) {
  entities::Unit& u = game.um(unit);
  if (convoy::applies(game) && u.path && u.path->size() / 2 <= u.path_idx + EARLY_WAYPOINTS)
    plan_on(game, unit);
  if (!path_left(u)) {
    u.moving = false;
    if (u.path_pending) return WAITING;
    return plan_on(game, unit) ? WAITING : ARRIVED;
  }
  const double e = effective_speed(game, u);
  if (walk_steps(game, unit, 0.1 * e) == Stepped::blocked) return WAITING;
  entities::Unit& v = game.um(unit);
  v.moving = true;
  v.anim = entities::ANIM_MOVING;
  switch (check_progress(game, unit, e)) {
    case Progress::gave_up:
      return ARRIVED;
    case Progress::unstuck:
      return WAITING;
    case Progress::fine:
      break;
  }
  if (path_left(game.u(unit)) || plan_on(game, unit)) return WALKING;
  game.um(unit).moving = false;
  return ARRIVED;
}

std::uint8_t chase(game::Game& game, std::uint32_t unit, std::uint32_t target, std::uint32_t oid) {
  entities::Unit& u = game.um(unit);
  const bool keep = serves(u, oid) && game.tick < u.repath_at && (u.path || u.path_pending);
  if (!keep) {
    u.path_for = entities::path_for::Order{oid};
    if (const entities::Unit* t = game.ents.find_unit(target)) {
      u.repath_at = game.tick + 8;
      game.request_path(unit, game::point_goal(t->x, t->z));
    } else {
      u.repath_at = game.tick + 40;
      game.request_path(unit, game.entity_goal(target, 1));
    }
  }
  return follow_path(game, unit);
}

std::uint8_t walk_to_unit(game::Game& game, std::uint32_t unit, std::uint32_t oid, double x, double z) {
  entities::Unit& u = game.um(unit);
  if (!serves(u, oid) || (!u.path_pending && game.tick >= u.repath_at)) {
    game.request_path(unit, game::point_goal(x, z));
    entities::Unit& v = game.um(unit);
    v.path_for = entities::path_for::Order{oid};
    v.repath_at = game.tick + 8;
  }
  return follow_path(game, unit);
}

double walk_left(const entities::Unit& unit, double x, double z) {
  const bool left = path_left(unit);
  if (!unit.path || (unit.path_pending && !left)) return 1.15 * js::hypot(x - unit.x, z - unit.z);
  if (!left) return 0;
  const std::vector<double>& p = *unit.path;
  double px = unit.x, pz = unit.z, sum = 0;
  for (std::size_t i = 2 * unit.path_idx; i + 1 < p.size(); i += 2) {
    sum += js::hypot(p[i] - px, p[i + 1] - pz);
    px = p[i];
    pz = p[i + 1];
  }
  return sum;
}

void stand_still(entities::Unit& unit) {
  path_store::drop(unit.path);
  unit.path_for = entities::path_for::None{};
  unit.moving = false;
  unit.stuck = 0;
  if (unit.anim_until == 0) unit.anim = entities::ANIM_STANDING;
}

}  // namespace core::sim::behavior
