// Context orders: what a unit does when its player points it at a unit, a
// building or a resource node. The first rule that fits decides.

#include <cstdint>
#include <string>
#include <variant>

#include "core/src/sim/air.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/exec.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/raft.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/types.hpp"

namespace core::sim::exec {

namespace {

namespace types = ::data::data::types;
namespace ok = entities::order_kind;
using NodeKind = ::data::map::terrain::NodeKind;

// One context order: the acting unit, the target and how to give orders.
struct Context {
  // Context holds the unit and target as ids and re-reads the world through g on each access, so
  // it sees changes made by earlier rules.
  game::Game& g;
  std::uint32_t unit;
  std::uint32_t target;
  // Handed to every order given through give, and used by land_first to choose between a deferred
  // move and an immediate crossing.
  bool queue;
  // Held by reference, so it must outlive the Context; it is passed on to raft landings and to the
  // nested smart_order call in at_node.
  const entities::SharedMemo& memo;

  const entities::Unit& u() const { return g.u(unit); }
  const types::UnitDef& def() const { return def_of(u()); }
  bool tactics() const { return g.tactics_on(); }
  void give(entities::OrderKind kind) const {
    behavior::set_order(g, unit, entities::Order(std::move(kind)), queue);
  }
  void walk(double x, double z) const { give(ok::Move{.x = x, .z = z}); }
  void warn(std::int32_t player, std::string_view key, std::string_view text, double cooldown) const {
    g.notice(player, key, text, cooldown, commands::NoticeLevel::warn);
  }
  // A rebel HQ counts as a prison only while tactics are on.
  bool prison_like(const entities::Building& b) const {
    return b.typ == "prison" || (b.typ == "rebel_hq" && tactics());
  }
};

// The owner, position and liveness every kind of entity has.
struct TargetView {
  std::int32_t owner = -1;
  double x = 0;
  double z = 0;
  bool alive = false;
};

TargetView view_of(const entities::Entity& e) {
  // Each alternative of the entity variant is a box pointing at a type with owner, x, z and alive,
  // which this lambda reads alike.
  return std::visit([](const auto& box) { return TargetView{box->owner, box->x, box->z, box->alive}; }, e);
}

// An own aircraft sent to a carrier or an airport of its owner rebases there.
bool rebase(const Context& c, const entities::Entity& e) {
  // Only air units rebase, and smart_order calls this only for targets of the unit's own owner. A
  // base is a unit whose hangar is nonzero or a building typed airport.
  if (c.def().domain != types::Domain::air) return false;
  const auto* tu = c.g.ents.find_unit(c.target);
  const auto* tb = c.g.ents.find_building(c.target);
  const bool base = (tu && def_of(*tu).hangar.value_or(0) != 0) || (tb && tb->typ == "airport");
  if (!base || std::holds_alternative<entities::Box<entities::ResourceNode>>(e)) return false;
  air::rebase_aircraft(c.g, c.unit, c.target);
  return true;
}

// A boat sent onto something ashore lands first and then takes it on.
bool land_first(const Context& c, const TargetView& t) {
  // Applies only to a unit riding a raft whose target lies ashore. A queued order carries the memo
  // and leaves the landing for later. An immediate order needs a landing now; without one the
  // owner is told and true is still returned, so no later rule gives the boat another order.
  if (!c.u().raft_of || !raft::goes_ashore(c.g, c.unit, c.target)) return false;
  if (c.queue) {
    c.give(ok::Move{.x = t.x, .z = t.z, .memo = c.memo, .then = c.target});
    return true;
  }
  const auto cross = raft::landing_for(c.g, c.unit, c.target, c.memo);
  if (!cross) {
    raft::cant_reach(c.g, c.u().owner);
    return true;
  }
  c.give(ok::Move{.x = t.x, .z = t.z, .cross = *cross, .then = c.target});
  return true;
}

// A ship sent to its own finished dock sails to the water beside it.
bool to_dock(const Context& c, const entities::Building* b, bool own) {
  if (c.def().domain != types::Domain::sea || !b || !own || !b->built || b->typ != "dock") return false;
  // The search radius is the dock's size plus 6, truncated to whole tiles. The tile index is
  // row-major over the map width, so with w = 100 tile 1234 becomes the point (34.5, 12.5), the
  // tile's centre.
  const std::int32_t t =
      c.g.nav.nearest_passable(types::Domain::sea, 0, static_cast<std::int32_t>(b->size + 6.0), b->x, b->z);
  // With no sea tile in reach, the later rules decide instead.
  if (t < 0) return false;
  const auto w = static_cast<std::int32_t>(c.g.map.w);
  c.walk(static_cast<double>(t % w) + 0.5, static_cast<double>(t / w) + 0.5);
  return true;
}

// A captive who refuses to work under free labour is not sent to work.
bool refused(const Context& c, const entities::Building* b, bool node) {
  const entities::Unit& u = c.u();
  // Only refusers under the free labour policy are stopped.
  if (!u.refuser || game::player_at(c.g, u.owner).labour != player::LabourPolicy::free) {
    return false;
  }
  // Working means any resource node, or a building that is not an enemy's and not a prison. Such
  // an order is dropped with a notice repeated at most every 20 ticks. Other targets fall through.
  const bool work = node || (b && !c.g.is_enemy(u.owner, b->owner) && b->typ != "prison");
  if (!work) return false;
  c.warn(u.owner, "refuser",
         "A captive refuses to work for you. Put captives to forced labour, imprison or release them.", 20);
  return true;
}

// A captive sent to its owner's finished prison goes in, escorted under
// line tactics.
bool to_prison(const Context& c, const entities::Building* b, bool own) {
  // A unit counts as a captive when captured_at is above 0. Without tactics it enters the prison
  // itself. With tactics it needs an escort, and true is returned even when none is found, so the
  // captive is not given another order.
  if (!b || !own || !b->built || !c.prison_like(*b) || !(c.u().captured_at > 0)) return false;
  if (!c.tactics()) {
    c.give(ok::Enter{.target = c.target});
  } else if (!people::escort_to_prison(c.g, c.unit, c.target)) {
    c.warn(b->owner, "no-escort", "No soldier or prisoner transport is near to take this captive to prison.",
           10);
  }
  return true;
}

// Only under tactics. Before a Board order the unit stops leading, so the leading state does not
// go aboard with it.
bool custody(const Context& c) {
  if (!c.tactics()) return false;
  auto order = people::smart_custody(c.g, c.unit, c.target);
  if (!order) return false;
  if (std::holds_alternative<ok::Board>(*order)) people::unlead(c.g, c.unit);
  c.give(std::move(*order));
  return true;
}

// A metal or oil node that already carries a building hands the whole decision to that building,
// with the same queue and memo. The order is dropped if the building is gone. Fish are gathered
// only by fishing boats and rare nodes only by merchants. Anything else walks just past the node's
// far edge: size 4 at z = 10 gives z = 13.
void at_node(const Context& c, const entities::ResourceNode& n) {
  const std::string& line = c.def().line;
  if ((n.node_kind == NodeKind::metal || n.node_kind == NodeKind::oil) && n.building_id != 0) {
    const auto* b = c.g.ents.find_building(n.building_id);
    if (b && b->alive) smart_order(c.g, c.unit, n.building_id, c.queue, c.memo);
    return;
  }
  if ((n.node_kind == NodeKind::fish && line == "fishing_boat") ||
      (n.node_kind == NodeKind::rare && line == "merchant")) {
    c.give(ok::Gather{.target = c.target});
    return;
  }
  c.walk(n.x, n.z + n.size * 0.5 + 1.0);
}

// Against an enemy, an armed non-civilian land unit captures when capture is possible and
// otherwise attacks if it can target; if neither applies, no order is given. A support land unit
// follows an allied land unit other than itself. Every other friendly case just walks to the
// target.
void at_unit(const Context& c, const entities::Unit& t, const entities::Entity& e) {
  const types::UnitDef& def = c.def();
  const std::int32_t owner = c.u().owner;
  if (c.g.is_enemy(owner, t.owner)) {
    if (def.domain == types::Domain::land && def.cls != types::UnitClass::civilian && def.attack > 0 &&
        people::can_capture(c.g, owner, c.target)) {
      c.give(ok::Capture{.target = c.target});
    } else if (behavior::can_target(def, e)) {
      c.give(ok::Attack{.target = c.target});
    }
    return;
  }
  if (def.domain == types::Domain::land && c.target != c.unit && def.cls == types::UnitClass::support &&
      def_of(t).domain == types::Domain::land && c.g.is_ally(owner, t.owner)) {
    c.give(ok::Follow{.target = c.target});
    return;
  }
  c.walk(t.x, t.z);
}

// Whether a land unit can walk to the building; the unreachable notice when
// it cannot.
bool walkable_to(const Context& c, const entities::Building& b) {
  // Only land units going to buildings that are not offshore are checked for a path.
  if (c.def().domain != types::Domain::land || b.offshore) return true;
  if (c.g.reachable_by_land(c.unit, true, c.target, b.x, b.z)) return true;
  unreachable_notice(c.g, c.u().owner);
  return false;
}

// Build or repair, a trade route, work, or a walk up to the building.
void at_friendly_building(const Context& c, const entities::Building& b, bool own) {
  const entities::Unit& u = c.u();
  // Building is judged by the unit's land definition, so a unit riding a raft keeps its builder
  // ability, but on a raft it may work only on offshore buildings. Repair starts when hit points
  // are more than 0.5 below maximum: 499.6 of 500 does not qualify.
  const types::UnitDef& land = raft::land_def_of(c.g, c.unit);
  if (land.can_build.value_or(false) && (!b.built || b.max_hp - 0.5 > b.hp) && (!u.raft_of || b.offshore)) {
    if (walkable_to(c, b)) c.give(ok::Build{.target = c.target});
    return;
  }
  // A caravan at a market or city sets up a route whoever owns the building.
  if (c.def().line == "caravan" && (b.typ == "market" || b.typ == "city")) {
    setup_trade_route(c.g, c.unit, c.target);
    return;
  }
  // A citizen on a raft may also work at an offshore building when its land definition allows it.
  const bool works = behavior::can_work_at(c.def(), b) ||
                     (u.raft_of && *u.raft_of == "citizen" && b.offshore && behavior::can_work_at(land, b));
  if (own && works) {
    if (walkable_to(c, b)) c.give(ok::Gather{.target = c.target});
    return;
  }
  // Walks to a point 1.2 tiles past the building's far edge in z.
  c.walk(b.x, b.z + b.size * 0.5 + 1.2);
}

void at_building(const Context& c, const entities::Building& b, const entities::Entity& e, bool own) {
  // Under tactics, a unit leading captives delivers them to its own finished prison before any
  // other rule for buildings applies.
  if (c.tactics() && own && c.prison_like(b) && b.built && !c.u().leading.empty()) {
    c.give(ok::Deliver{.target = c.target});
    return;
  }
  if (c.g.is_enemy(c.u().owner, b.owner)) {
    if (behavior::can_target(c.def(), e)) c.give(ok::Attack{.target = c.target});
    return;
  }
  at_friendly_building(c, b, own);
}

}  // namespace

// The rules run in a fixed priority order and the first that returns true ends the order. A
// missing or dead target gives no order. What remains after nodes and units is treated as a
// building.
void smart_order(game::Game& game, std::uint32_t unit, std::uint32_t target, bool queue,
                 const entities::SharedMemo& memo) {
  const entities::Entity* e = game.ents.get(target);
  if (!e) return;
  const TargetView t = view_of(*e);
  if (!t.alive) return;
  const Context c{game, unit, target, queue, memo};
  const bool own = t.owner == c.u().owner;
  const auto* tb = game.ents.find_building(target);
  const auto* tn = game.ents.find_node(target);
  if (own && rebase(c, *e)) return;
  if (land_first(c, t)) return;
  if (to_dock(c, tb, own)) return;
  if (refused(c, tb, tn != nullptr)) return;
  if (to_prison(c, tb, own)) return;
  if (custody(c)) return;
  if (tn) {
    at_node(c, *tn);
  } else if (const auto* tu = game.ents.find_unit(target)) {
    at_unit(c, *tu, *e);
  } else {
    at_building(c, *tb, *e, own);
  }
}

}  // namespace core::sim::exec
