// The attack order: keep the target valid, walk into reach, stop, turn and
// fire when reloaded; with line tactics also volleys, held fire by company,
// rear-rank reach, bayonets and charges.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <variant>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/naval.hpp"
#include "core/src/sim/path_store.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/stealth.hpp"
#include "core/src/sim/tactics.hpp"
#include "core/src/sim/ticks.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::behavior {

namespace js = ::data::util::js;
namespace ok = entities::order_kind;
using types::Domain;
using types::UnitClass;

namespace {

// An automatic attack gives up this many sight radii from where it started.
constexpr double LEASH = 1.8;
// Capturers hold a razed city from this close.
constexpr double HOLD_CITY = 1.2;
// Line state (volleys, bayonets) lapses after this long without attacking.
constexpr double TACTICS_MEMORY = 60;
// A company keeps firing at full range this long after one of its members
// had an enemy within its hold-fire range.
constexpr double COMPANY_FIRE = 15;
constexpr double REAR_RANK_REACH = 1.1;
constexpr double BACKOFF = 3;

// The living unit or building `target` while the attacker may still attack
// it, else null.
const entities::Entity* attackable(const game::Game& g, const entities::Unit& u, std::uint32_t target) {
  const entities::Entity* e = g.ents.get(target);
  if (e == nullptr) return nullptr;
  std::int32_t owner = -1;
  if (const auto* t = std::get_if<entities::Box<entities::Unit>>(e)) {
    if (!(*t)->alive || (*t)->inside != 0) return nullptr;
    owner = (*t)->owner;
  } else if (const auto* b = std::get_if<entities::Box<entities::Building>>(e)) {
    if (!(*b)->alive) return nullptr;
    owner = (*b)->owner;
  } else {
    return nullptr;
  }
  if (owner == u.owner || !valid_slot(g, owner) || !valid_slot(g, u.owner) || !g.is_enemy(u.owner, owner))
    return nullptr;
  if (!can_target(*u.def, *e) || !g.can_see_entity(u.owner, *e)) return nullptr;
  return e;
}

const entities::Unit* unit_of(const entities::Entity& e) {
  const auto* t = std::get_if<entities::Box<entities::Unit>>(&e);
  return t != nullptr ? t->get() : nullptr;
}

// How the unit will hit this tick, worked out before it closes in.
struct Reach {
  double reach = 0;
  double base = 0;      // the reach before the rear-rank extension
  bool strike = false;  // a bayonet strike instead of a shot
};

// The line-tactics part of the reach: bayonets, held fire by company and
// rear ranks; none when the battle line moved the unit this tick.
std::optional<Reach> drill_reach(game::Game& g, entities::Unit& u, const tactics::Drill& drill,
                                 const entities::Unit& target, double d, Reach r) {
  const types::UnitDef& def = *u.def;
  const bool melee = g.stats(u).range <= MELEE_RANGE;
  if (drill.fixes_bayonets) {
    if (u.bayonet)
      return Reach{.reach = def.radius + 1 + 0.25, .base = def.radius + 1 + 0.25, .strike = true};
    const UnitClass c = target.def->cls;
    const bool shooters = c == UnitClass::rangedInf || c == UnitClass::gunInf || c == UnitClass::siege;
    if ((drill.bayonet_after > 0 && u.volleys >= drill.bayonet_after && shooters) ||
        target.def->radius + def.radius + 0.8 >= d) {
      u.bayonet = true;
      tactics::leave_line(g, u.id);
      return Reach{.reach = def.radius + 1.25, .base = def.radius + 1.25, .strike = true};
    }
  } else if (u.bayonet) {
    return Reach{.reach = def.radius + 1.25, .base = def.radius + 1.25, .strike = true};
  }
  if (!melee && drill.range_factor < 1) {
    const double held = drill.range_factor * g.stats(u).range;
    const std::int64_t company = tactics::company(g, u.id);
    if (held >= d) g.tac_engaged.insert_or_assign(company, g.tick);
    const auto it = g.tac_engaged.find(company);
    const bool firing = it != g.tac_engaged.end() && g.tick - it->second <= COMPANY_FIRE;
    if (!firing) r.reach = held;
  }
  r.base = r.reach;
  if (drill.max_ranks > 0) {
    if (drill.pike) {
      const std::optional<double> rank = tactics::rank_of(g, u.id);
      if (rank && *rank > 0) r.reach += REAR_RANK_REACH;
    }
    const std::uint8_t stepped = tactics::line_step(
        g, u.id, {.target = target.id, .tx = target.x, .tz = target.z, .dist = d, .reach = r.reach});
    if (stepped == tactics::LINE_WALKS || stepped == tactics::LINE_WAITS) return std::nullopt;
  }
  return r;
}

// Closes in on the target; a cavalry charge counts the ground it covers.
void close_in(game::Game& g, std::uint32_t unit, std::uint32_t target, std::uint32_t oid,
              const entities::Entity& e, double d, double reach) {
  entities::Unit& u = g.um(unit);
  if (!(g.tactics_on() && tactics::drill(*u.def).charge_factor > 0)) {
    chase(g, unit, target, oid);
    return;
  }
  const entities::Unit* t = unit_of(e);
  u.charging = u.charge_run > 0.5 && d - reach < 5 && t != nullptr && t->alive;
  const double x = u.x, z = u.z;
  chase(g, unit, target, oid);
  entities::Unit& after = g.um(unit);
  after.charge_run += js::hypot(after.x - x, after.z - z);
}

// Steps back from a target inside the minimum range, then fires again.
void back_off(game::Game& g, std::uint32_t unit, double tx, double tz) {
  entities::Unit& u = g.um(unit);
  if (!std::holds_alternative<entities::path_for::Backoff>(u.path_for)) {
    u.path_for = entities::path_for::Backoff{};
    const double dx = u.x - tx, dz = u.z - tz;
    double len = std::sqrt(dx * dx + dz * dz);
    if (len == 0) len = 1;
    g.request_path(unit, game::point_goal(u.x + BACKOFF * dx / len, u.z + BACKOFF * dz / len));
  }
  follow_path(g, unit);
}

// The shot or strike itself and the reload, animation and line state after
// it.
void deliver(game::Game& g, std::uint32_t unit, std::uint32_t target, const Reach& r, double d) {
  entities::Unit& u = g.um(unit);
  const types::UnitDef& def = *u.def;
  const player::UnitStats stats = g.stats(u);
  const bool tactics = g.tactics_on();
  const tactics::Drill drill = tactics ? tactics::drill(def) : tactics::Drill{};
  const bool melee = stats.range <= MELEE_RANGE;
  double m = 1.0;
  const bool volley = tactics && drill.volley_fire;
  if (volley) {
    if (!tactics::volley_now(g, unit, drill, stats.attack_rate)) return;
    m = drill.volley_factor;
  }
  if (melee && d > r.base) m *= 0.6;
  const entities::Entity& e = *g.ents.get(target);
  if (tactics && drill.charge_factor > 0 && u.charge_run >= 2.5) {
    const entities::Unit* t = unit_of(e);
    if (!(t != nullptr && t->alive && tactics::drill(*t->def).pike)) m *= drill.charge_factor;
  }
  const double x = u.x, z = u.z;
  if (r.strike) {
    apply_damage(g, target, u.owner, static_cast<std::int32_t>(unit),
                 compute_damage(g, def.bonus, e, 0.7 * stats.attack));
  } else {
    fire_at_mult(g, unit, target, m);
  }
  entities::Unit& after = g.um(unit);
  if (volley) {
    after.cooldown = (tactics::volley_ticks(drill, stats.attack_rate) - 1) * ticks::TICK_SECONDS;
  } else {
    after.cooldown = r.strike ? 1.5 : stats.attack_rate;
  }
  after.anim_until = g.tick + std::clamp(js::round(stats.attack_rate * 10 * 0.6), 3.0, 8.0);
  if (!tactics) return;
  after.tac_last = g.tick;
  after.charge_run = 0;
  if (volley && after.volleys < 255) ++after.volleys;
  if (melee || r.strike)
    g.events.emplace_back(commands::ev::Blow{.from = unit, .to = target, .x = x, .z = z});
}

}  // namespace

namespace {

// A razed city (cities stop at 0 hit points) is held by capturers, who close
// in and stand on it; others give up. Whether the target was one.
bool razed_city(game::Game& g, std::uint32_t unit, std::uint32_t oid, const entities::Entity& e, double d) {
  const auto* b = std::get_if<entities::Box<entities::Building>>(&e);
  if (b == nullptr || (*b)->typ != "city" || (*b)->hp > 0) return false;
  entities::Unit& u = g.um(unit);
  if (!u.def->can_capture.value_or(false)) {
    finish_order(g, unit);
  } else if (d > HOLD_CITY) {
    chase(g, unit, (*b)->id, oid);
  } else {
    path_store::drop(u.path);
    u.moving = false;
    u.anim = entities::ANIM_ATTACKING;
  }
  return true;
}

// The reach the unit fights at this tick; none when its battle line moved
// it.
std::optional<Reach> reach_of(game::Game& g, entities::Unit& u, const entities::Unit* victim, double d) {
  const player::UnitStats stats = g.stats(u);
  const double base = stats.range <= MELEE_RANGE ? u.def->radius + 0.25 + stats.range : stats.range;
  const Reach r{.reach = base, .base = base, .strike = false};
  if (!g.tactics_on()) return r;
  u.charging = false;
  if (g.tick - u.tac_last > TACTICS_MEMORY) {
    u.volleys = 0;
    u.bayonet = false;
  }
  // Drill counts only against soldiers on the ground.
  if (victim == nullptr || victim->def->domain != Domain::land) return r;
  return drill_reach(g, u, tactics::drill(*u.def), *victim, d, r);
}

// In reach: stop, face the target and strike or fire when reloaded (jammed
// units hold their fire at aircraft).
void engage(game::Game& g, std::uint32_t unit, std::uint32_t target, const Reach& r, double d) {
  entities::Unit& u = g.um(unit);
  const entities::Entity& e = *g.ents.get(target);
  const entities::Unit* victim = unit_of(e);
  const double tx = std::visit([](const auto& box) { return box->x; }, e);
  const double tz = std::visit([](const auto& box) { return box->z; }, e);
  if (victim != nullptr && u.def->min_range > 0 && d < u.def->min_range) {
    back_off(g, unit, tx, tz);
    return;
  }
  path_store::drop(u.path);
  u.moving = false;
  u.path_for = entities::path_for::None{};
  u.stuck = 0;
  u.facing = js::atan2(tx - u.x, tz - u.z);
  if (victim != nullptr && victim->def->domain == Domain::air && stealth::jammed(g, u.owner, u.x, u.z)) {
    u.anim = entities::ANIM_STANDING;
    return;
  }
  u.anim = entities::ANIM_ATTACKING;
  if (u.cooldown > 0) return;
  deliver(g, unit, target, r, d);
}

}  // namespace

void do_attack(game::Game& game, std::uint32_t unit) {
  entities::Unit& u = game.um(unit);
  const auto* order = std::get_if<ok::Attack>(&u.order.kind);
  if (order == nullptr) return;
  const std::uint32_t oid = u.order.oid, target = order->target;
  const entities::Entity* e = attackable(game, u, target);
  if (e == nullptr) {
    finish_order(game, unit);
    game.um(unit).scan_at = game.tick;
    return;
  }
  if (order->auto_.value_or(false) && order->ox && order->oz &&
      js::hypot(u.x - *order->ox, u.z - *order->oz) > LEASH * game.stats(u).los) {
    finish_order(game, unit);
    return;
  }
  const double d = game::dist_to(u, *e);
  if (razed_city(game, unit, oid, *e, d)) return;
  if (game.tactics_on() && u.def->domain == Domain::sea) {
    if (const naval::Drill gunnery = naval::drill(*u.def); gunnery.kind != naval::DrillKind::none) {
      naval::attack_step(game, unit, oid, target, gunnery);
      return;
    }
  }
  const std::optional<Reach> r = reach_of(game, u, unit_of(*e), d);
  if (!r) return;
  if (r->reach < d) {
    close_in(game, unit, target, oid, *e, d, r->reach);
    return;
  }
  engage(game, unit, target, *r, d);
}

}  // namespace core::sim::behavior
