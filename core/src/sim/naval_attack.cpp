// One tick of a ship's attack by its drill: depth charges on a submarine,
// a ram, or closing to range and firing by the kind of its guns.

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <variant>

#include "core/src/sim/angles.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/naval_detail.hpp"
#include "core/src/sim/path_store.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::naval {

namespace {

namespace js = ::data::util::js;
namespace types = ::data::data::types;
using ::data::util::at;
using types::Domain;
using types::ProjectileKind;
using types::UnitClass;

// An engagement lapses after this many ticks without firing: the ram may
// strike again and turret salvos start over.
constexpr double ENGAGEMENT = 60;
// Depth charges: dropped this close (beyond the two radii), this often, at
// this much of the attack rate, landing this many ticks later and this far
// apart; the effect `struck` names and the tolerance of each charge.
constexpr double DEPTH_CONTACT = 0.4;
constexpr double DEPTH_EVERY = 60;
constexpr double DEPTH_FALL = 15;
constexpr double DEPTH_GAP = 0.6;
constexpr double DEPTH_EFFECT = 9;
constexpr double DEPTH_REACH = 1.3;
// A ram strikes this close (beyond the two radii) with this many times the
// attack.
constexpr double RAM_CONTACT = 0.35;
constexpr double RAM_FORCE = 3;
// How far off their bearing the guns of each kind still fire.
constexpr double FLAME_ARC = 0.6108652381980153;      // 35 degrees
constexpr double MORTAR_ARC = 0.4363323129985824;     // 25 degrees
constexpr double BROADSIDE_ARC = 0.5235987755982988;  // 30 degrees
constexpr double TURRET_ARC = 1.0471975511965976;     // 60 degrees: all turrets bear
constexpr double TORPEDO_ARC = 0.6981317007977318;    // 40 degrees
// A broadside silent this long is restaggered over this many ticks.
constexpr double BROADSIDE_REST = 5;
constexpr std::size_t BROADSIDE_RIPPLE = 5;
// Heavy guns hit harder and miss more.
constexpr double HEAVY_MULT = 1.3;
// Turret salvos at one target grow more accurate.
constexpr double SALVO_CHANCE[] = {0.3, 0.5, 0.7, 0.8};
// The destroyer's spread: its multiplier and the ticks between two.
constexpr double SPREAD_MULT = 1.5;
constexpr double SPREAD_EVERY = 250;
// Salts of the reload rolls: the salvo's, and the slot's from here up.
constexpr std::uint32_t RELOAD_SALT = 1000;
constexpr double FLAME_SPEED = 9;

// What the attack step reads once: the shooter's statistics and place, the
// target's place and nature, and the geometry between them.
struct Sight {
  player::UnitStats stats{};
  double x = 0, z = 0, facing = 0, r1 = 0;
  double tx = 0, tz = 0, r2 = 0;
  bool naval = false, sub = false, building = false;
  double dist = 0, bearing = 0, off = 0;
};

Sight sight_of(const game::Game& g, std::uint32_t unit, std::uint32_t target) {
  const entities::Unit& u = g.u(unit);
  const entities::Entity* e = g.ents.get(target);
  if (e == nullptr) ::data::util::fatal("no entity " + std::to_string(target));
  Sight s{.stats = g.stats(u), .x = u.x, .z = u.z, .facing = u.facing, .r1 = u.def->radius};
  std::tie(s.tx, s.tz) = *position_of(g, target);
  if (const auto* t = std::get_if<entities::Box<entities::Unit>>(e)) {
    s.r2 = (*t)->def->radius;
    s.naval = (*t)->def->domain == Domain::sea;
    s.sub = (*t)->def->cls == UnitClass::submarine;
  }
  s.building = std::holds_alternative<entities::Box<entities::Building>>(*e);
  s.dist = game::dist_to(u, *e);
  s.bearing = js::atan2(s.tx - s.x, s.tz - s.z);
  s.off = angles::wrap(s.bearing - s.facing);
  return s;
}

// The chance of an aimed heavy gun at a ship or soldier: `best` at point
// blank, 0.4 less at full range.
double gun_chance(const Sight& s, double best) {
  return best - 0.4 * js::min(s.dist / js::max(s.stats.range, 1), 1);
}

bool target_gone(const game::Game& g, std::uint32_t target) { return g.ents.get(target) == nullptr; }

void stop(game::Game& g, std::uint32_t unit) {
  entities::Unit& u = g.um(unit);
  path_store::drop(u.path);
  u.moving = false;
  u.path_for = entities::path_for::None{};
  u.stuck = 0;
  u.anim = entities::ANIM_ATTACKING;
}

// The battery the step made at its start.
Battery& battery_of(game::Game& g, std::uint32_t unit) {
  auto it = g.batteries.find(unit);
  if (it == g.batteries.end()) ::data::util::fatal("no battery " + std::to_string(unit));
  return it.value();
}

// ---------------------------------------------------------------- the branches

void depth_charges(game::Game& g, std::uint32_t unit, std::uint32_t oid, std::uint32_t target,
                   const Sight& s) {
  if (s.dist > s.r1 + s.r2 + DEPTH_CONTACT) {
    behavior::chase(g, unit, target, oid);
    return;
  }
  if (g.tick < battery_of(g, unit).depth_at) {
    stop(g, unit);
    return;
  }
  const entities::Unit& u = g.u(unit);
  const double base = s.stats.attack / s.stats.attack_rate * 6 / 3;
  const double c = js::cos(s.facing), sn = js::sin(s.facing);
  std::int32_t gun = 1;
  for (const double k : {1.0, 0.0, -1.0}) {
    if (target_gone(g, target)) break;
    const double px = s.tx - DEPTH_GAP * k * c, pz = s.tz + DEPTH_GAP * k * sn;
    const double damage = behavior::compute_damage(g, u.def->bonus, target, base);
    g.hits.push_back(game::PendingHit{.tick = g.tick + DEPTH_FALL,
                                      .attacker = unit,
                                      .owner = u.owner,
                                      .unit_type = u.typ,
                                      .building_type = std::nullopt,
                                      .target = target,
                                      .damage = damage,
                                      .atk = base,
                                      .splash = 0,
                                      .x = px,
                                      .z = pz,
                                      .air = std::nullopt,
                                      .aim = std::pair{DEPTH_REACH, DEPTH_EFFECT}});
    g.events.emplace_back(
        commands::ev::Shot{.from = unit,
                           .to = target,
                           .kind = static_cast<double>(static_cast<int>(ProjectileKind::depthCharge)),
                           .x0 = s.x,
                           .z0 = s.z,
                           .x1 = px,
                           .z1 = pz,
                           .dur = DEPTH_FALL,
                           .air = false,
                           .gun = gun++,
                           .miss = std::nullopt});
  }
  battery_of(g, unit).depth_at = g.tick + DEPTH_EVERY;
  fired(g, unit, s.stats.attack_rate);
  stop(g, unit);
}

void ram(game::Game& g, std::uint32_t unit, std::uint32_t oid, std::uint32_t target, const Sight& s) {
  if (s.dist > s.r1 + s.r2 + RAM_CONTACT) {
    g.um(unit).charging = s.stats.range > s.dist;
    behavior::chase(g, unit, target, oid);
    return;
  }
  g.um(unit).charging = false;
  stop(g, unit);
  const entities::Unit& u = g.u(unit);
  const std::int32_t owner = u.owner;
  const double damage = behavior::compute_damage(g, u.def->bonus, target, s.stats.attack * RAM_FORCE);
  behavior::apply_damage(g, target, owner, static_cast<std::int32_t>(unit), damage);
  g.events.emplace_back(commands::ev::Blow{.from = unit, .to = target, .x = s.x, .z = s.z});
  battery_of(g, unit).rammed = true;
  fired(g, unit, s.stats.attack_rate);
  g.um(unit).cooldown = s.stats.attack_rate;
}

// Fire ships and mortar ships: turn to the target, then one aimed shot per
// reload, the guns taking turns.
void aimed_shot(game::Game& g, std::uint32_t unit, std::uint32_t target, const Sight& s, const Drill& d) {
  const bool flame = d.kind == DrillKind::flame;
  if (turn_to(g, unit, s.bearing, d.turn) > (flame ? FLAME_ARC : MORTAR_ARC)) return;
  if (g.u(unit).cooldown > 0) return;
  Round round{.kind = ProjectileKind::flame};
  if (flame) {
    round.speed = FLAME_SPEED;
  } else {
    if (target_gone(g, target)) return;
    round.kind = g.u(unit).def->projectile;
    round.chance = s.building ? 1 : gun_chance(s, 0.92);
  }
  Battery& b = battery_of(g, unit);
  const std::uint32_t guns = d.guns > 0 ? d.guns : 1;
  round.gun = static_cast<std::int32_t>(at(b.shots, 0) % guns + 1);
  round.mult = round.chance < 1 ? HEAVY_MULT : 1;
  shoot(g, unit, target, round);
  ++at(battery_of(g, unit).shots, 0);
  g.um(unit).cooldown = s.stats.attack_rate;
  fired(g, unit, s.stats.attack_rate);
}

// Any ship of one gun, and a rammer still engaged: a shot whenever
// reloaded, whatever its heading.
void single_shot(game::Game& g, std::uint32_t unit, std::uint32_t target, const Sight& s) {
  if (g.u(unit).cooldown > 0 || target_gone(g, target)) return;
  Round round{.kind = g.u(unit).def->projectile};
  if (round.kind == ProjectileKind::shell) {
    round.mult = HEAVY_MULT;
    round.chance = s.building ? 1 : gun_chance(s, 0.92);
  }
  shoot(g, unit, target, round);
  g.um(unit).cooldown = s.stats.attack_rate;
  fired(g, unit, s.stats.attack_rate);
}

// Sailing warships: turn the nearer side to the target and ripple its
// guns, each gun on its own reload.
void broadside(game::Game& g, std::uint32_t unit, std::uint32_t target, const Sight& s, const Drill& d) {
  const bool right = js::sin(s.off) >= 0;
  const std::size_t k = d.guns;
  const std::size_t j = right ? 0 : k;
  const std::int32_t sign = right ? 1 : -1;
  const double facing = right ? s.bearing - angles::PI / 2 : s.bearing + angles::PI / 2;
  if (turn_to(g, unit, facing, d.turn) > BROADSIDE_ARC) return;
  const double now = g.tick;
  Battery& b = battery_of(g, unit);
  bool silent = true;
  for (std::size_t i = 0; i < k; ++i) silent = silent && at(b.ready, j + i) <= now - BROADSIDE_REST;
  if (silent) {
    for (std::size_t i = 0; i < k; ++i)
      at(b.ready, j + i) = now + static_cast<double>(i * BROADSIDE_RIPPLE / k);
  }
  const double rate = s.stats.attack_rate;
  const double reload = d.reload_time > 0 ? d.reload_time : rate * static_cast<double>(k) * 0.5;
  const double mult = reload / rate / static_cast<double>(k) * HEAVY_MULT;
  const double chance = s.building ? 1 : gun_chance(s, 0.92);
  const ProjectileKind kind = g.u(unit).def->projectile;
  for (std::size_t i = 0; i < k; ++i) {
    if (at(battery_of(g, unit).ready, j + i) > now) continue;
    if (target_gone(g, target)) return;
    const auto gun = sign * static_cast<std::int32_t>(i + 1);
    shoot(g, unit, target, Round{.kind = kind, .gun = gun, .mult = mult, .chance = chance});
    Battery& after = battery_of(g, unit);
    const auto salt = RELOAD_SALT + static_cast<std::uint32_t>(j + i);
    at(after.ready, j + i) = now + reload_ticks(unit, now, reload, salt);
    ++at(after.shots, j + i);
    fired(g, unit, rate);
  }
}

// Ironclads and battleships: bring the turrets to bear (half of them while
// still turning) and fire salvos that grow more accurate on one target.
void turret(game::Game& g, std::uint32_t unit, std::uint32_t target, const Sight& s, const Drill& d) {
  const double facing = js::sin(s.off) >= 0 ? s.bearing - angles::PI / 2 : s.bearing + angles::PI / 2;
  const double left = turn_to(g, unit, facing, d.turn);
  const std::int32_t bearing_guns = left <= TURRET_ARC ? d.guns : std::max(1, d.guns / 2);
  const double now = g.tick;
  Battery& b = battery_of(g, unit);
  if (at(b.ready, 0) > now) return;
  const double chance = s.building ? 1 : SALVO_CHANCE[std::min<std::uint32_t>(b.salvos, 3)];
  const double rate = s.stats.attack_rate;
  const double reload = d.reload_time > 0 ? d.reload_time : rate * 2;
  const double mult = reload / rate / d.guns * HEAVY_MULT;
  const ProjectileKind kind = g.u(unit).def->projectile;
  for (std::int32_t gun = 1; gun <= bearing_guns; ++gun) {
    shoot(g, unit, target, Round{.kind = kind, .gun = gun, .mult = mult, .chance = chance});
  }
  Battery& after = battery_of(g, unit);
  at(after.ready, 0) = now + reload_ticks(unit, now, reload, RELOAD_SALT);
  if (after.salvos < UINT32_MAX) ++after.salvos;
  fired(g, unit, rate);
}

// A destroyer's torpedoes go only to large ships, at most every 250 ticks.
void torpedo_spread(game::Game& g, std::uint32_t unit, std::uint32_t target, const Drill& d) {
  const entities::Unit* victim = g.ents.find_unit(target);
  if (victim == nullptr || d.torpedoes == 0) return;
  const UnitClass c = victim->def->cls;
  if (c != UnitClass::ship && c != UnitClass::heavyShip && c != UnitClass::bombardShip) return;
  if (g.tick < battery_of(g, unit).torpedo_at) return;
  spread(g, unit, target, d.torpedoes, false, SPREAD_MULT);
  battery_of(g, unit).torpedo_at = g.tick + SPREAD_EVERY;
}

// Cruisers and destroyers: every barrel on its own quick reload, then the
// destroyer's torpedo spread.
void rapid_fire(game::Game& g, std::uint32_t unit, std::uint32_t target, const Sight& s, const Drill& d) {
  const std::size_t k = d.guns;
  const double now = g.tick;
  const double chance = s.building ? 1 : js::min(1, gun_chance(s, 0.97));
  const double rate = s.stats.attack_rate;
  const ProjectileKind kind = g.u(unit).def->projectile;
  for (std::size_t i = 0; i < k; ++i) {
    if (at(battery_of(g, unit).ready, i) > now) continue;
    if (target_gone(g, target)) return;
    const auto gun = static_cast<std::int32_t>(i + 1);
    shoot(g, unit, target, Round{.kind = kind, .gun = gun, .mult = HEAVY_MULT, .chance = chance});
    const auto salt = RELOAD_SALT + static_cast<std::uint32_t>(i);
    at(battery_of(g, unit).ready, i) = now + reload_ticks(unit, now, static_cast<double>(k) * rate, salt);
    fired(g, unit, rate);
  }
  torpedo_spread(g, unit, target, d);
}

// Submarines: turn onto the target (unless the torpedoes home) and launch
// a spread from all tubes.
void torpedo_attack(game::Game& g, std::uint32_t unit, std::uint32_t target, const Sight& s, const Drill& d) {
  if (!d.homing && turn_to(g, unit, s.bearing, d.turn) > TORPEDO_ARC) return;
  const double now = g.tick;
  if (at(battery_of(g, unit).ready, 0) > now) return;
  const double rate = s.stats.attack_rate;
  const double reload = d.reload_time > 0 ? d.reload_time : rate * 2;
  double mult = reload / rate / js::max(d.guns, 1);
  if (!d.homing) mult *= HEAVY_MULT;
  spread(g, unit, target, d.guns, d.homing, mult);
  at(battery_of(g, unit).ready, 0) = now + reload_ticks(unit, now, reload, RELOAD_SALT);
}

// In range: stop and fire by the drill's kind.
void fire(game::Game& g, std::uint32_t unit, std::uint32_t target, const Sight& s, const Drill& d) {
  switch (d.kind) {
    case DrillKind::flame:
    case DrillKind::mortar:
      aimed_shot(g, unit, target, s, d);
      return;
    case DrillKind::broadside:
      broadside(g, unit, target, s, d);
      return;
    case DrillKind::turret:
      turret(g, unit, target, s, d);
      return;
    case DrillKind::rapid:
      rapid_fire(g, unit, target, s, d);
      return;
    case DrillKind::torpedo:
      torpedo_attack(g, unit, target, s, d);
      return;
    case DrillKind::none:
    case DrillKind::ram:
    case DrillKind::single:
    case DrillKind::guided:
      single_shot(g, unit, target, s);
      return;
  }
}

std::size_t slots_of(const Drill& d) {
  if (d.kind == DrillKind::broadside) return 2 * std::size_t{d.guns};
  return d.guns > 0 ? d.guns : 1;
}

}  // namespace

void attack_step(game::Game& game, std::uint32_t unit, std::uint32_t oid, std::uint32_t target,
                 const Drill& drill) {
  const Sight s = sight_of(game, unit, target);
  Battery& b = battery(game, unit, slots_of(drill));
  if (game.tick - b.fired > ENGAGEMENT) {
    b.rammed = false;
    b.salvos = 0;
  }
  if (b.target != target) {
    b.target = target;
    b.salvos = 0;
  }
  if (drill.asw && s.sub) {
    depth_charges(game, unit, oid, target, s);
    return;
  }
  if (drill.kind == DrillKind::ram && s.naval && !b.rammed) {
    ram(game, unit, oid, target, s);
    return;
  }
  const double reach = drill.kind == DrillKind::flame ? 0.5 * s.stats.range : s.stats.range;
  if (s.dist > reach) {
    behavior::chase(game, unit, target, oid);
    return;
  }
  stop(game, unit);
  fire(game, unit, target, s, drill);
}

}  // namespace core::sim::naval
