// Hidden agents at work: the craft they gather, the abilities they spend it
// on, the informers they plant and clear out, and what their deaths give
// away.

#include "core/src/sim/covert.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/camp.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/meddling.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/positions.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::covert {

namespace {

namespace js = data::util::js;
namespace ents = core::sim::entities;
namespace types = data::data::types;
using types::AbilityId;

// How long an agent that acted stays in everyone's sight, and the pause
// before it looks for a new path to a unit or a building.
constexpr double ACTED_REVEAL = 100;
// A unit target may move, so approach renews the path to it sooner: after 8 ticks for a unit, 30
// for a building.
constexpr double REPATH_UNIT = 8;
constexpr double REPATH_BUILDING = 30;
// A sniper must come this near a vehicle.
constexpr double SNIPE_VEHICLE_REACH = 1.5;
// Sabotage takes half the hit points, and at least this much.
constexpr double SABOTAGE_LEAST = 200;
// Craft gained per pass when the type names no rate.
constexpr double CRAFT_RATE = 10;

// Used to check both the acting nation and the other side before any relation or war test reads
// them.
bool agent_valid(const game::Game& g, std::int32_t p) { return game::valid_slot(g, p); }

// The owner of a live unit or building, or none.
std::optional<std::int32_t> target_owner(const game::Game& g, std::uint32_t target) {
  // A dead unit or building counts as having no owner, so can_use refuses it as a target.
  if (const ents::Unit* u = g.ents.find_unit(target); u != nullptr && u->alive) return u->owner;
  if (const ents::Building* b = g.ents.find_building(target); b != nullptr && b->alive) return b->owner;
  return std::nullopt;
}

// can_use refuses a second informer by the same nation in the same host.
bool informer_of(const game::Game& g, std::uint32_t host, std::int32_t by) {
  return std::any_of(g.informers.begin(), g.informers.end(),
                     [&](const game::Informer& i) { return i.host == host && i.by == by; });
}

// Whether an informer of a nation other than `nation` and its allies sits in `host`.
bool foreign_informer_in(const game::Game& g, std::uint32_t host, std::int32_t nation) {
  // Counterintelligence on an own or allied host is usable only when this finds such an informer
  // to clear.
  return std::any_of(g.informers.begin(), g.informers.end(), [&](const game::Informer& i) {
    return i.host == host && i.by != nation && !g.is_ally(i.by, nation);
  });
}

// An id with no entity is never seen.
bool sees(const game::Game& g, std::int32_t nation, std::uint32_t target) {
  const ents::Entity* e = g.ents.get(target);
  return e != nullptr && g.can_see_entity(nation, *e);
}

// Whether the bribe may win the unit over for `nation`.
bool bribable(const game::Game& g, std::int32_t nation, const ents::Unit& t) {
  // Only a land, non-civilian unit with an aura, not on a raft, not a scout or rebel and not
  // always hidden, owned by a valid nation at war with the briber, can be won over.
  if (nation == t.owner || !agent_valid(g, nation) || !agent_valid(g, t.owner)) return false;
  if (g.relation(nation, t.owner) != game::WAR) return false;
  const types::UnitDef& d = entities::def_of(t);
  return d.cls != types::UnitClass::civilian && d.domain == types::Domain::land && !t.raft_of &&
         d.line != "scout" && d.hide != types::Hide::always && d.aura.has_value() && d.line != "rebel";
}

// The text events show for a target: a city's name, else its type's name.
std::string label_of(const game::Game& g, std::uint32_t target) {
  // A building is looked up before a unit; an unnamed city falls back to its type's name, and an
  // unknown id gives an empty detail.
  if (const ents::Building* b = g.ents.find_building(target)) {
    if (b->typ == "city" && !b->name.empty()) return b->name;
    return entities::def_of(*b).name;
  }
  if (const ents::Unit* u = g.ents.find_unit(target)) return entities::def_of(*u).name;
  return {};
}

// True only when the unit's current path was asked for by this very order.
bool covert_serving(const ents::PathFor& p, std::uint32_t oid) {
  const auto* o = std::get_if<ents::path_for::Order>(&p);
  return o != nullptr && o->oid == oid;
}

}  // namespace

bool known_building(const game::Game& game, std::int32_t player, std::uint32_t target) {
  // With tactics off no building is known by exploration; callers then rely on sight alone.
  if (!game.tactics_on()) return false;
  const ents::Building* b = game.ents.find_building(target);
  if (b == nullptr) return false;
  // A live player always has its team's grid; without one (a broken world)
  // the building is simply not known, rather than stopping the match.
  const auto grid = game.vision.find(game::player_at(game, player).team);
  if (grid == game.vision.end()) return false;
  const vision::VisionGrid& v = grid->second;
  // The position is floored to its tile, e.g. (12.7, 4.2) on a grid 64 wide reads cell 4*64+12 =
  // 268; a tile outside the grid is unknown.
  const double tx = std::floor(b->x), tz = std::floor(b->z);
  if (!(tx >= 0 && tz >= 0 && tx < static_cast<double>(v.w) && tz < static_cast<double>(v.h))) return false;
  // A zero cell means the team has never had that tile in view.
  if (v.data[static_cast<std::size_t>(tz) * v.w + static_cast<std::size_t>(tx)] == 0) return false;
  // Even an explored building stays unknown while a rebel camp conceals it from this player.
  return !camp::concealed(game, player, target);
}

bool can_use(const game::Game& game, std::uint32_t unit, AbilityId ability, std::uint32_t target) {
  const ents::Unit& spy = game.u(unit);
  // The target must still exist and the spy must be alive and not inside anything.
  if (game.ents.get(target) == nullptr) return false;
  if (!spy.alive || spy.inside != 0) return false;
  const auto& list = entities::def_of(spy).abilities;
  // The ability must appear in the spy's unit type's list; a type with no list can use none.
  if (!list || std::find(list->begin(), list->end(), ability) == list->end()) return false;
  const std::optional<std::int32_t> owner = target_owner(game, target);
  if (!owner) return false;
  const std::int32_t nation = spy.owner;
  const ents::Unit* tu = game.ents.find_unit(target);
  switch (ability) {
    case AbilityId::counterintel:
      // On an own or allied target counterintelligence only clears foreign informers; on a foreign
      // target it works only against an always-hidden unit in sight.
      if (*owner == nation || game.is_ally(*owner, nation)) return foreign_informer_in(game, target, nation);
      return tu != nullptr && entities::def_of(*tu).hide == types::Hide::always && sees(game, nation, target);
    // Sniping needs an enemy land unit that is not civilian, not on a raft, and in sight.
    case AbilityId::snipe: {
      if (tu == nullptr || !game.is_enemy(nation, *owner)) return false;
      const types::UnitDef& d = entities::def_of(*tu);
      return d.cls != types::UnitClass::civilian && d.domain == types::Domain::land && !tu->raft_of &&
             sees(game, nation, target);
    }
    // Sabotage needs a finished enemy building that is in sight or known from exploration.
    case AbilityId::sabotage: {
      const ents::Building* b = game.ents.find_building(target);
      return b != nullptr && game.is_enemy(nation, *owner) && b->built &&
             (sees(game, nation, target) || known_building(game, nation, target));
    }
    case AbilityId::bribe:
      return tu != nullptr && bribable(game, nation, *tu) && sees(game, nation, target);
    // An informer goes into any foreign, non-civilian host, unit or building, that is seen or
    // known, once per nation.
    case AbilityId::informer:
      if (*owner == nation || game.is_ally(*owner, nation)) return false;
      if (tu != nullptr && entities::def_of(*tu).cls == types::UnitClass::civilian) return false;
      if (informer_of(game, target, nation)) return false;
      return sees(game, nation, target) || known_building(game, nation, target);
  }
  // Reached only for an ability id outside the five handled cases.
  return false;
}

std::uint8_t approach(game::Game& game, std::uint32_t unit, std::uint32_t target, std::uint32_t oid) {
  ents::Unit& u = game.um(unit);
  // A new path is asked for unless this order already owns the path and one is pending or the
  // repath pause has not run out, so a chasing agent does not request a path every tick.
  if (!(covert_serving(u.path_for, oid) && (u.path_pending || game.tick < u.repath_at))) {
    u.path_for = ents::path_for::Order{oid};
    u.repath_at = game.tick + (game.ents.find_unit(target) != nullptr ? REPATH_UNIT : REPATH_BUILDING);
    // The goal is the target entity with the value 1 passed to entity_goal.
    game.request_path(unit, game.entity_goal(target, 1));
  }
  // The path is followed on every call, whether or not a new one was requested.
  return behavior::follow_path(game, unit);
}

void perform(game::Game& game, std::uint32_t unit, AbilityId ability, std::uint32_t target) {
  const ents::Entity* e = game.ents.get(target);
  // Returns before spending anything when the target is gone or is found as a node.
  if (e == nullptr || game.ents.find_node(target) != nullptr) return;
  const AbilitySpec& spec = ABILITIES().at(ability);
  ents::Unit& spy = game.um(unit);
  // Craft is spent before the effect, so callers check that craft covers the cost first;
  // do_ability and covert_periodic both do.
  spy.craft -= spec.cost;
  // The acting agent stays revealed to all for ACTED_REVEAL ticks.
  spy.reveal_until = game.tick + ACTED_REVEAL;
  spy.still_since = game.tick;
  const std::int32_t nation = spy.owner;
  const ents::Unit* tu = game.ents.find_unit(target);
  const ents::Building* tb = game.ents.find_building(target);
  // Victim and position come from the unit when the target is one, else from the building.
  const std::int32_t victim = tu != nullptr ? tu->owner : tb->owner;
  const double x = tu != nullptr ? tu->x : tb->x, z = tu != nullptr ? tu->z : tb->z;
  const std::string label = label_of(game, target);
  switch (ability) {
    case AbilityId::counterintel:
      // Counterintelligence kills a foreign hidden unit outright; on anything else it removes the
      // informers of non-allied nations from the target.
      if (tu != nullptr && victim != nation && !game.is_ally(victim, nation)) {
        game.kill_unit(target, nation);
      } else {
        const std::size_t before = game.informers.size();
        std::erase_if(game.informers, [&](const game::Informer& i) {
          return i.host == target && i.by != nation && !game.is_ally(i.by, nation);
        });
        // When no informer was removed no event is reported, though the craft and reveal above
        // stay applied.
        if (game.informers.size() == before) return;
      }
      break;
    case AbilityId::snipe:
      if (tu != nullptr) game.kill_unit(target, nation);
      break;
    case AbilityId::sabotage:
      // The damage is half the current hit points with a floor: 300 hp takes 200, 1000 hp takes
      // 500.
      if (tb != nullptr)
        behavior::apply_damage(game, target, nation, static_cast<std::int32_t>(unit),
                               js::max(tb->hp * 0.5, SABOTAGE_LEAST));
      break;
    case AbilityId::bribe:
      if (tu != nullptr) people::transfer_unit(game, target, nation);
      break;
    case AbilityId::informer:
      // A fresh informer starts not turned.
      game.informers.push_back(game::Informer{.host = target, .by = nation, .turned = false});
      break;
  }
  // The event's kind is the ability id converted as a number, and its detail is the target's label
  // read before the effect.
  game.events.emplace_back(commands::ev::Covert{.kind = static_cast<commands::CovertKind>(ability),
                                                .actor = nation,
                                                .victim = victim,
                                                .x = x,
                                                .z = z,
                                                .detail = label});
}

void do_ability(game::Game& game, std::uint32_t unit, entities::Order order) {
  const auto* ab = std::get_if<ents::order_kind::Ability>(&order.kind);
  // Only Ability orders are handled here.
  if (ab == nullptr) return;
  const ents::Entity* e = game.ents.get(ab->target);
  // A target that is gone or no longer valid for this ability ends the order instead of chasing
  // it.
  if (e == nullptr || !can_use(game, unit, ab->ability, ab->target)) {
    behavior::finish_order(game, unit);
    return;
  }
  const AbilitySpec& spec = ABILITIES().at(ab->ability);
  const ents::Unit& spy = game.u(unit);
  // A building's reach adds half its size: sabotage at range 1.5 on a size-4 building reaches 3.5.
  double reach = spec.range;
  double tx = 0, tz = 0;
  if (const ents::Building* b = game.ents.find_building(ab->target)) {
    reach = b->size * 0.5 + spec.range;
    tx = b->x;
    tz = b->z;
  } else {
    const ents::Unit& t = game.u(ab->target);
    const types::UnitClass cls = entities::def_of(t).cls;
    // Sniping siege or armour needs SNIPE_VEHICLE_REACH (1.5) instead of the ability's range of 7.
    if (ab->ability == AbilityId::snipe && (cls == types::UnitClass::siege || cls == types::UnitClass::armor))
      reach = SNIPE_VEHICLE_REACH;
    tx = t.x;
    tz = t.z;
  }
  const double d = js::hypot(spy.x - tx, spy.z - tz);
  // Written as !(d <= reach) so a NaN distance also means approaching.
  if (!(d <= reach)) {
    approach(game, unit, ab->target, order.oid);
    return;
  }
  ents::Unit& agent = game.um(unit);
  // The agent halts once in reach, even if it cannot yet pay.
  agent.moving = false;
  // Short of craft, the order stays open and is tried again next tick while craft accrues.
  if (agent.craft < spec.cost) return;
  perform(game, unit, ab->ability, ab->target);
  behavior::finish_order(game, unit);
}

void covert_periodic(game::Game& game) {
  // Informers are pruned before any sweep reads them.
  game.prune_informers();
  const AbilitySpec& ci = ABILITIES().at(AbilityId::counterintel);
  const std::size_t count = game.units.size();
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t id = game.units[k];
    ents::Unit& u = game.um(id);
    const types::UnitDef& def = entities::def_of(u);
    // A type with no craft cap holds no craft and takes no part in the pass.
    const double most = def.craft.value_or(0);
    if (most == 0 || !u.alive) continue;
    // Craft grows by the type's rate or CRAFT_RATE, capped: 495 + 10 with a cap of 500 gives 500.
    u.craft = js::min(most, u.craft + def.craft_rate.value_or(CRAFT_RATE));
    // Agents inside something, too poor for counterintelligence, or busy with an ability order
    // make no automatic sweep.
    if (u.inside != 0 || u.craft < ci.cost || std::holds_alternative<ents::order_kind::Ability>(u.order.kind))
      continue;
    const auto& list = def.abilities;
    if (!list || std::find(list->begin(), list->end(), AbilityId::counterintel) == list->end()) continue;
    const std::int32_t nation = u.owner;
    const double ux = u.x, uz = u.z;
    std::optional<std::uint32_t> agent;
    // The callback returns true to keep looking and false to stop at the first eligible foreign
    // hidden unit.
    game.unit_hash.query(ux, uz, ci.range, game::unit_position(game), [&](std::uint32_t other) {
      const ents::Unit* o = game.unit(other);
      if (o == nullptr || o->inside != 0 || entities::def_of(*o).hide != types::Hide::always) return true;
      if (o->owner == nation || game.is_ally(o->owner, nation)) return true;
      // A foreign hidden unit is fair game on this nation's territory, or anywhere while the two
      // are at war.
      const bool on_land = game.territory_owner(o->x, o->z) == nation;
      const bool at_war =
          agent_valid(game, nation) && agent_valid(game, o->owner) && game.is_enemy(nation, o->owner);
      if (!on_land && !at_war) return true;
      if (!sees(game, nation, other)) return true;
      agent = other;
      return false;
    });
    if (agent) {
      perform(game, id, AbilityId::counterintel, *agent);
      continue;
    }
    // Only units of the "spy" line go on to clear informers.
    if (def.line != "spy") continue;
    for (const game::Informer& inf : game.informers) {
      double hx = 0, hz = 0, half = 0;
      std::int32_t owner = -1;
      if (const ents::Unit* hu = game.ents.find_unit(inf.host)) {
        hx = hu->x, hz = hu->z, owner = hu->owner;
      } else if (const ents::Building* hb = game.ents.find_building(inf.host)) {
        hx = hb->x, hz = hb->z, owner = hb->owner, half = hb->size * 0.5;
      } else {
        continue;
      }
      // Only informers in own or allied hosts are cleared, and only within range plus half a host
      // building's size.
      if (owner != nation && !game.is_ally(owner, nation)) continue;
      if (!(js::hypot(ux - hx, uz - hz) <= ci.range + half)) continue;
      perform(game, id, AbilityId::counterintel, inf.host);
      // At most one informer host is cleared per agent per pass.
      break;
    }
  }
}

void covert_death(game::Game& game, std::uint32_t unit, std::int32_t killer) {
  const ents::Unit& u = game.u(unit);
  const std::int32_t owner = u.owner;
  // Nothing is given away without a valid killer that is neither the owner nor its ally.
  if (killer < 0 || !agent_valid(game, killer) || killer == owner || game.is_ally(killer, owner)) return;
  const types::UnitDef& def = entities::def_of(u);
  // A smuggler is exposed when it was carrying to a building of the killer's, or otherwise died on
  // the killer's land; either way the spy rule below is skipped.
  if (def.smuggler.value_or(false)) {
    bool exposes = false;
    if (const auto* s = std::get_if<ents::order_kind::Smuggle>(&u.order.kind)) {
      const ents::Building* b = game.ents.find_building(s->target);
      exposes = b != nullptr && b->alive && b->owner == killer;
    } else {
      exposes = game.territory_owner(std::floor(u.x), std::floor(u.z)) == killer;
    }
    if (exposes) meddling::exposed(game, owner, killer, "smuggling arms to rebels in");
    return;
  }
  // A spy killed by a nation at war with its owner gives nothing away; otherwise it is exposed
  // only when it died on the killer's land.
  if (def.line != "spy" || game.relation(killer, owner) == game::WAR) return;
  if (game.territory_owner(std::floor(u.x), std::floor(u.z)) == killer)
    meddling::exposed(game, owner, killer, "spying in");
}

}  // namespace core::sim::covert
