// Damage and its consequences: armour, firing and projectiles, strike-back,
// calls for aid and under-attack alerts, and the gathering multipliers of
// boosters, refineries and booms.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/sim/air.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/crowd.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/positions.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/tactics.hpp"
#include "data/src/data/cities.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::behavior {

namespace js = ::data::util::js;
namespace ok = entities::order_kind;
using types::Domain;
using types::ProjectileKind;
using types::UnitClass;

namespace {

// Armour never stops more than this share of a hit, and a hit that gets
// through does at least MIN_DAMAGE.
constexpr double MAX_ARMOR = 0.85;
constexpr double MIN_DAMAGE = 0.5;
// How long a stealthy unit stays revealed after it fires; set before the shot is delivered, so a
// suicide attacker is marked too.
constexpr double REVEAL_TICKS = 60;
// How long a land unit hit by a machine-gun drill stays pinned, counted from the moment of firing,
// not from when the hit lands.
constexpr double PIN_TICKS = 25;
// Once a unit has called for aid, it cannot call again until this many ticks have passed.
constexpr double AID_PAUSE = 10;
// Helpers within this distance of the caller always answer; a caller in a group also searches the
// wider radius below, but beyond this one only members of its own group answer.
constexpr double AID_RADIUS = 12;
constexpr double GROUP_AID_RADIUS = 22;

// Cities take their armour from their tier, other buildings from their definition; a temporary
// boost adds to it only while its end tick is still ahead.
double building_armor(const game::Game& g, const entities::Building& b) {
  double a = b.typ == "city" ? data::data::cities::city_tier(b.tier).armor : entities::def_of(b).armor;
  if (b.boost_until > g.tick) a += b.boost_armor;
  return a;
}

// The bonuses simply add up and can pass MAX_ARMOR; compute_damage applies the cap.
double unit_armor(const game::Game& g, const entities::Unit& u) {
  double a = g.stats(u).armor;
  if (g.tick < u.inspired_until) a += 0.1;
  if (u.rally_until > g.tick) a += u.rally_armor;
  if (g.tactics_on()) a += tactics::close_order_armor(g, u.id);
  return a;
}

// An idle or attack-moving unit turns on `enemy`: a move goes back to the
// front of the queue under its own id, to resume when the fight ends.
void turn_on(entities::Unit& u, std::uint32_t enemy) {
  // Only a move is requeued; any other order, such as idle, is replaced outright.
  if (std::holds_alternative<ok::Move>(u.order.kind)) u.queue.insert(u.queue.begin(), u.order);
  u.order = entities::Order(ok::Attack{.target = enemy, .auto_ = true, .ox = u.x, .oz = u.z, .leaflets = {}});
  u.path_for = entities::path_for::None{};
}

// Whether the order lets a struck or called unit take up the fight.
bool free_to_fight(const entities::Order& order) {
  if (std::holds_alternative<ok::Idle>(order.kind)) return true;
  const auto* move = std::get_if<ok::Move>(&order.kind);
  return move != nullptr && move->attack_move;
}

std::pair<double, double> position_of(const entities::Entity& e) {
  return std::visit([](const auto& box) { return std::pair{box->x, box->z}; }, e);
}

std::int32_t owner_of(const entities::Entity& e) {
  return std::visit([](const auto& box) -> std::int32_t { return box->owner; }, e);
}

// Queues a hit that lands at tick `due` on the target's position as it was when fired; `d` is the
// damage after armour and `raw` the attack before it, carried for splash.
void push_hit(game::Game& g, const entities::Unit& s, std::uint32_t target, double due, double d, double raw,
              std::pair<double, double> aim) {
  g.hits.push_back(game::PendingHit{.tick = due,
                                    .attacker = s.id,
                                    .owner = s.owner,
                                    .unit_type = s.typ,
                                    .building_type = std::nullopt,
                                    .target = target,
                                    .damage = d,
                                    .atk = raw,
                                    .splash = s.def->splash,
                                    .x = aim.first,
                                    .z = aim.second,
                                    .air = std::nullopt,
                                    .aim = std::nullopt});
}

// The shooters whose hits on cities are scaled by CITY_SHOT_FACTOR when line tactics are on.
bool siege_like(const types::UnitDef& def) {
  return def.cls == UnitClass::siege || def.cls == UnitClass::bombardShip || def.line == "bomber";
}

}  // namespace

// Raw damage times the class bonus (1 if none), times what armour lets through, floored at
// MIN_DAMAGE. For example, raw 10, bonus 1.5 and armour 0.9 capped to 0.85 give 10 × 1.5 × 0.15 =
// 2.25; raw 2 against the same armour gives 0.3, raised to 0.5.
double compute_damage(const game::Game& game, const types::Bonus& bonus, const entities::Entity& target,
                      double raw) {
  double armor = 0;
  std::optional<double> mult;
  if (const auto* b = std::get_if<entities::Box<entities::Building>>(&target)) {
    armor = building_armor(game, **b);
    // Every building uses the single building slot of the bonus table, whatever its type.
    mult = bonus.slots[types::TargetClass::BUILDING_IDX];
  } else if (const auto* u = std::get_if<entities::Box<entities::Unit>>(&target)) {
    armor = unit_armor(game, **u);
    mult = bonus.get(types::TargetClass::unit((*u)->def->cls));
  } else {
    // A target that is neither a unit nor a building takes nothing, not even the floor.
    return 0;
  }
  const double d = raw * mult.value_or(1.0) * (1 - js::min(armor, MAX_ARMOR));
  return js::max(d, MIN_DAMAGE);
}

// An id that no longer resolves to an entity yields 0.
double compute_damage(const game::Game& game, const types::Bonus& bonus, std::uint32_t target, double raw) {
  const entities::Entity* e = game.ents.get(target);
  return e == nullptr ? 0 : compute_damage(game, bonus, *e, raw);
}

bool city_reduced(const game::Game& game, const types::UnitDef& type, const entities::Entity& target) {
  const auto* b = std::get_if<entities::Box<entities::Building>>(&target);
  return b != nullptr && game.tactics_on() && siege_like(type) && (*b)->typ == "city";
}

void fire_at_mult(game::Game& game, std::uint32_t shooter, std::uint32_t target, double mult) {
  entities::Unit& s = game.um(shooter);
  const types::UnitDef& def = *s.def;
  const player::UnitStats stats = game.stats(s);
  // The order is fixed: the caller's multiplier, then inspiration ×1.2, then rally, then armour in
  // compute_damage, then the city factor, which comes after the MIN_DAMAGE floor.
  double raw = mult * stats.attack;
  if (game.tick < s.inspired_until) raw *= 1.2;
  if (s.rally_until > game.tick) raw *= 1 + s.rally_attack;
  const entities::Entity* t = game.ents.get(target);
  if (t == nullptr) return;
  double d = compute_damage(game, def.bonus, *t, raw);
  if (city_reduced(game, def, *t)) d *= CITY_SHOT_FACTOR;
  const auto aim = position_of(*t);
  if (def.stealth.value_or(false)) s.reveal_until = game.tick + REVEAL_TICKS;
  // A suicide attacker's hit is queued for the next tick, and the shooter dies at once with no
  // killer (-1).
  if (def.suicide.value_or(false)) {
    push_hit(game, s, target, game.tick + 1, d, raw, aim);
    game.kill_unit(shooter, -1);
    return;
  }
  // Bombers hand the already armoured damage to the air code, which drops the bombs.
  if (def.projectile == ProjectileKind::bomb) {
    air::drop_stick(game, shooter, target, d, raw);
    return;
  }
  // Without a projectile, or at melee range, damage is applied at once with no Shot event.
  if (def.projectile == ProjectileKind::none || stats.range <= MELEE_RANGE) {
    apply_damage(game, target, s.owner, static_cast<std::int32_t>(shooter), d);
    return;
  }
  // Flight time comes from the distance to the target at firing; a target that moves still takes
  // the hit queued for that tick.
  const double flight = commands::flight_ticks(def.projectile, js::hypot(aim.first - s.x, aim.second - s.z));
  const auto* victim = std::get_if<entities::Box<entities::Unit>>(t);
  if (game.tactics_on() && victim != nullptr && tactics::drill(def).machine_gun && (*victim)->alive &&
      (*victim)->def->domain == Domain::land) {
    (*victim)->pinned_until = game.tick + PIN_TICKS;
  }
  push_hit(game, s, target, game.tick + flight, d, raw, aim);
  // The shot counts as aerial when either the shooter or a unit target is in the air.
  const bool air = def.domain == Domain::air || (victim != nullptr && (*victim)->def->domain == Domain::air);
  game.events.emplace_back(commands::ev::Shot{.from = shooter,
                                              .to = target,
                                              .kind = static_cast<double>(static_cast<int>(def.projectile)),
                                              .x0 = s.x,
                                              .z0 = s.z,
                                              .x1 = aim.first,
                                              .z1 = aim.second,
                                              .dur = flight,
                                              .air = air,
                                              .gun = std::nullopt,
                                              .miss = std::nullopt});
}

// Buildings are looked up first, then units; a dead target of either kind takes nothing.
void apply_damage(game::Game& game, std::uint32_t target, std::int32_t by, std::int32_t attacker,
                  double damage) {
  if (entities::Building* b = game.ents.find_building(target)) {
    if (!b->alive) return;
    b->hp -= damage;
    b->last_attacked_tick = game.tick;
    const std::int32_t owner = b->owner;
    const double x = b->x, z = b->z;
    // Cities never die here: hit points stop at 0, which is the razed state that capturers hold in
    // behavior_attack.cpp.
    if (b->typ == "city") {
      if (b->hp < 0) b->hp = 0;
    } else if (b->hp <= 0) {
      game.destroy_building(target, by);
    }
    // The owner is alerted even when the building was just destroyed, using the position saved
    // before destruction.
    attack_notice(game, owner, x, z);
    return;
  }
  entities::Unit* v = game.ents.find_unit(target);
  if (v == nullptr || !v->alive) return;
  v->hp -= damage;
  v->last_hit_by = attacker;
  v->last_hit_tick = game.tick;
  // A killed unit returns early, so it neither strikes back nor calls for aid, and its owner gets
  // no alert from this hit.
  if (v->hp <= 0) {
    game.kill_unit(target, by);
    return;
  }
  // Only a positive attacker id leads to strike-back; 0 and -1 skip it.
  if (attacker > 0) {
    const auto from = static_cast<std::uint32_t>(attacker);
    const entities::Unit* a = game.unit(from);
    // The victim turns on the attacker only when its own order leaves it free and it can
    // auto-attack and target that unit.
    if (a != nullptr && free_to_fight(v->order) && can_auto_attack(*v->def) &&
        can_target(*v->def, *game.ents.get(from))) {
      turn_on(*v, from);
    }
    if (game.tactics_on()) {
      // Aid is called both ways: the victim's side rallies against the attacker, and the
      // attacker's side against the victim.
      call_aid(game, target, from);
      call_aid(game, from, target);
    }
  }
  const entities::Unit& victim = game.u(target);
  attack_notice(game, victim.owner, victim.x, victim.z);
}

// commands::under_attack decides whether an alert is due for this seat and tick; a missing player
// or no alert adds no event.
void attack_notice(game::Game& game, std::int32_t player, double x, double z) {
  player::Player* seat = game::find_player(game, player);
  if (seat == nullptr) return;
  auto alert = commands::under_attack(*seat, player, x, z, game.tick);
  if (alert) game.events.emplace_back(*alert);
}

// The pause is checked before anything else, so a caller hit many times in one tick calls at most
// once.
void call_aid(game::Game& game, std::uint32_t caller, std::uint32_t enemy) {
  if (auto it = game.aid_at.find(caller); it != game.aid_at.end() && it->second > game.tick) return;
  const entities::Unit* c = game.unit(caller);
  const entities::Entity* e = game.ents.get(enemy);
  if (c == nullptr || e == nullptr) return;
  if (const auto* u = std::get_if<entities::Box<entities::Unit>>(e)) {
    // A civilian enemy or a dead enemy raises no call.
    if (!(*u)->alive || (*u)->def->cls == UnitClass::civilian) return;
  } else if (const auto* b = std::get_if<entities::Box<entities::Building>>(e)) {
    if (!(*b)->alive) return;
  } else {
    return;
  }
  const std::int32_t side = c->owner, other = owner_of(*e);
  if (!valid_slot(game, side) || !valid_slot(game, other) || side == other || !game.is_enemy(side, other))
    return;
  // The pause starts before the search, so it holds even when no one answers.
  game.aid_at.insert_or_assign(caller, game.tick + AID_PAUSE);

  const double cx = c->x, cz = c->z;
  const std::uint32_t group = c->group;
  const double radius = group != 0 ? GROUP_AID_RADIUS : AID_RADIUS;
  const auto position = game::unit_position(game);
  game.unit_hash.query(cx, cz, radius, position, [&](std::uint32_t id) {
    if (id == caller) return;
    entities::Unit* r = game.ents.find_unit(id);
    if (r == nullptr || !r->alive || r->inside != 0 || r->raft_of || r->owner != side) return;
    const types::UnitDef& def = *r->def;
    const auto cls = static_cast<std::uint8_t>(def.cls);
    // Helpers must be on the ground or sea, have a class code from 1 to 14, have an attack, and
    // not belong to the scout line.
    if (def.domain == Domain::air || cls < 1 || cls > 14 || !(def.attack > 0) || def.line == "scout") return;
    if ((group == 0 || r->group != group) && !(js::hypot(r->x - cx, r->z - cz) <= AID_RADIUS)) return;
    // Like strike-back, a helper joins only from idle or an attack-move, and only against an enemy
    // its side can see.
    if (!free_to_fight(r->order) || !can_target(def, *e) || !game.can_see_entity(side, *e)) return;
    turn_on(*r, enemy);
  });
}

namespace {

// The buildings whose type boosts gatherers, listed again only when the
// roster has changed or a type was converted since: every gatherer asks
// each tick, and the whole building list is long.
const std::vector<std::uint32_t>& booster_sites(game::Game& game) {
  // The cached list is reused until `fresh` is cleared or the roster version changes; the scan
  // then lists only boosters, and callers still check each one for life, ownership and city.
  crowd::Boosters& cache = game.boosters;
  if (cache.fresh && cache.roster == game.roster_version) return cache.ids;
  cache.ids.clear();
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& o = game.b(id);
    if (o.typ == "granary" || o.typ == "smelter" || o.typ == "lumber_mill") cache.ids.push_back(id);
  }
  cache.roster = game.roster_version;
  cache.fresh = true;
  return cache.ids;
}

}  // namespace

double booster_mult(game::Game& game, std::uint32_t building) {
  const entities::Building& b = game.b(building);
  // Oil wells gain 10% per built refinery of their owner, so 3 refineries give 1.3.
  if (b.typ == "oil_well") return 1 + 0.1 * refineries(game, b.owner);
  std::string_view booster;
  if (b.typ == "farm") {
    booster = "granary";
  } else if (b.typ == "mine") {
    booster = "smelter";
  } else if (b.typ == "woodcutter") {
    booster = "lumber_mill";
  } else {
    return 1;
  }
  // A building with no city (city_id 0) never gets the booster bonus.
  if (b.city_id == 0) return 1;
  for (const std::uint32_t id : booster_sites(game)) {
    const entities::Building* o = game.ents.find_building(id);
    // One matching, built, living booster in the same city owned by the same player gives +15%; a
    // second does not stack.
    if (o != nullptr && o->alive && o->built && o->owner == b.owner && o->city_id == b.city_id &&
        o->typ == booster)
      return 1.15;
  }
  return 1;
}

double refineries(game::Game& game, std::int32_t player) {
  // Counts of built refineries per player index are rebuilt on the first call of each tick and
  // reused for the rest of it.
  auto& cache = game.refinery_count;
  if (!cache || cache->first != game.tick) {
    if (!cache) cache.emplace();
    cache->first = game.tick;
    cache->second.assign(game.players.size(), 0.0);
    for (const std::uint32_t id : game.buildings) {
      const entities::Building& b = game.b(id);
      if (b.alive && b.built && b.typ == "refinery" && b.owner >= 0)
        data::util::at(cache->second, static_cast<std::size_t>(b.owner)) += 1;
    }
  }
  // A negative or out-of-range player counts as having none.
  if (player < 0 || static_cast<std::size_t>(player) >= cache->second.size()) return 0;
  return cache->second[static_cast<std::size_t>(player)];
}

double boom_mult(const game::Game& game, std::uint32_t building) {
  const entities::Building& b = game.b(building);
  // Oil wells are never boomed; a city uses its own boom, other buildings use that of their city.
  if (b.typ == "oil_well") return 1;
  const entities::Building* city = &b;
  if (b.typ != "city") {
    city = game.ents.find_building(b.city_id);
    if (city == nullptr || !city->alive) return 1;
  }
  // The boom adds its share while its end tick is ahead; a boom of 0.25 gives 1.25.
  return city->boom_until > game.tick ? 1 + city->boom : 1;
}

}  // namespace core::sim::behavior
