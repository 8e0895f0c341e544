// The entities of a restored world, checked once: every system after this
// takes an entity's owner as a player slot, its definition as the one its
// type names, its footprint as tiles of the map and the ids it holds as
// entities of the store, without asking again. A save that breaks one is
// refused with a text naming the entity and the field.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/src/sim/air.hpp"
#include "core/src/sim/game.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/data/types.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::game {

namespace {

namespace js = ::data::util::js;
namespace ok = entities::order_kind;

// One entity under check: how the texts name it, and the world it lives in.
struct Checked {
  const Game& g;
  std::string name;  // "unit 12"

  [[noreturn]] void refuse(std::string_view field, const std::string& why) const {
    ::data::util::fatal(name + ": " + std::string(field) + " " + why);
  }

  // A player slot.
  void player(std::string_view field, std::int32_t v) const {
    if (v < 0 || static_cast<std::size_t>(v) >= g.players.size()) {
      refuse(field, std::to_string(v) + " is no player (" + std::to_string(g.players.size()) + " players)");
    }
  }
  // A player slot, or -1 for none (an unclaimed node, no captor, ...).
  void slot(std::string_view field, std::int32_t v) const {
    if (v != -1) player(field, v);
  }

  void finite(std::string_view field, double v) const {
    if (!std::isfinite(v)) refuse(field, js::num_to_string(v) + " is not a finite number");
  }

  // A corner of a footprint of `size` tiles: whole tiles, all on the map.
  void footprint(double tx, double tz, double size) const {
    const auto fits = [](double at, double n, std::size_t limit) {
      return at >= 0 && at == std::floor(at) && at + n <= static_cast<double>(limit);
    };
    if (!fits(tx, size, g.map.w)) refuse("tx", js::num_to_string(tx) + " puts the footprint off the map");
    if (!fits(tz, size, g.map.h)) refuse("tz", js::num_to_string(tz) + " puts the footprint off the map");
  }

  // An id held by an entity: 0 for none, an entity of the store of the
  // kind the field takes, or one that has been removed since. Entities
  // leave the store at the end of the tick they die in, and a unit that
  // aimed at one lets go at its next update, so a save may hold such an id;
  // every system looks these ids up and takes a miss for gone. An id never
  // handed out is damage.
  template <class Kind>
  void id(std::string_view field, std::uint32_t v, const char* kind, Kind of_kind) const {
    if (v == 0) return;
    const entities::Entity* e = g.ents.get(v);
    if (e == nullptr ? v < g.next_id : of_kind(*e)) return;
    refuse(field, "names " + std::to_string(v) + ", which is no " + kind);
  }
  void entity(std::string_view field, std::uint32_t v) const {
    id(field, v, "entity", [](const entities::Entity&) { return true; });
  }
  void unit(std::string_view field, std::uint32_t v) const {
    id(field, v, "unit",
       [](const entities::Entity& e) { return std::holds_alternative<entities::Box<entities::Unit>>(e); });
  }
  void building(std::string_view field, std::uint32_t v) const {
    id(field, v, "building", [](const entities::Entity& e) {
      return std::holds_alternative<entities::Box<entities::Building>>(e);
    });
  }
  void node(std::string_view field, std::uint32_t v) const {
    id(field, v, "node", [](const entities::Entity& e) {
      return std::holds_alternative<entities::Box<entities::ResourceNode>>(e);
    });
  }
  void units(std::string_view field, const std::vector<std::uint32_t>& ids) const {
    for (const std::uint32_t v : ids) {
      if (v == 0) refuse(field, "names 0, which is no unit");
      unit(field, v);
    }
  }
};

// The entity an order aims at, for the kinds that aim at one.
std::uint32_t order_target(const entities::Order& order) {
  return std::visit(
      [](const auto& k) -> std::uint32_t {
        if constexpr (requires { k.target; }) {
          return k.target;
        } else {
          return 0;
        }
      },
      order.kind);
}

// A production queue's entries name unit types and technologies the tables
// hold: each step looks the head up and takes a miss for a broken world.
void check_queue(const Checked& c, std::string_view field, const std::vector<entities::QueueItem>& queue) {
  for (const entities::QueueItem& item : queue) {
    if (const auto* unit = std::get_if<entities::queue_item::Unit>(&item)) {
      if (!::data::data::units::UNIT_DEFS().contains(unit->unit.view())) {
        c.refuse(field, "holds \"" + std::string(unit->unit.view()) + "\", which is no unit type");
      }
      c.finite(field, unit->progress);
    } else {
      const auto& tech = std::get<entities::queue_item::Tech>(item);
      if (!::data::data::techs::TECH_DEFS().contains(tech.tech.view())) {
        c.refuse(field, "holds \"" + std::string(tech.tech.view()) + "\", which is no technology");
      }
      c.finite(field, tech.progress);
    }
  }
}

void check_orders(const Checked& c, const entities::Unit& u) {
  c.entity("order target", order_target(u.order));
  for (const entities::Order& queued : u.queue) c.entity("queued order target", order_target(queued));
  if (u.resume) c.entity("resume target", order_target(*u.resume));
  if (const auto* trade = std::get_if<ok::Trade>(&u.order.kind)) {
    c.building("trade market", trade->market);
    c.building("trade dest", trade->dest);
  }
}

void check_unit(const Game& g, const entities::Unit& u) {
  const Checked c{g, "unit " + std::to_string(u.id)};
  // Every unit and building belongs to a player; only nodes lie unclaimed.
  c.player("owner", u.owner);
  if (u.def == nullptr || u.typ != u.def->id) {
    c.refuse("typ", "\"" + std::string(u.typ.view()) + "\" is not its def \"" +
                        (u.def ? u.def->id : std::string()) + "\"");
  }
  c.finite("x", u.x);
  c.finite("z", u.z);
  c.finite("hp", u.hp);
  if (u.anim > entities::ANIM_BUILDING) c.refuse("anim", std::to_string(u.anim) + " is no animation code");
  c.slot("origin", u.origin);
  c.slot("rebel", u.rebel);
  c.entity("target_id", u.target_id);
  c.entity("work_id", u.work_id);
  c.entity("inside", u.inside);
  // A home is an airport or a carrier.
  c.entity("home_id", u.home_id);
  // The ground phases index the deck's slots by it.
  if (u.home_id != 0 && u.def->domain == data::data::types::Domain::air &&
      !(u.slot >= 0 && u.slot < static_cast<double>(air::DECK_SLOTS) && u.slot == std::floor(u.slot))) {
    ::data::util::fatal("units: aircraft " + std::to_string(u.id) + " has parking slot " +
                        js::num_to_string(u.slot));
  }
  c.unit("wing_leader", u.wing_leader);
  c.unit("arrested_by", u.arrested_by);
  c.unit("led_by", u.led_by);
  c.units("leading", u.leading);
  c.units("aboard", u.aboard);
  if (u.escort) c.units("escort", *u.escort);
  if (u.group != 0 && !g.groups.contains(u.group)) {
    c.refuse("group", "names " + std::to_string(u.group) + ", which is no group");
  }
  check_orders(c, u);
  check_queue(c, "prod", u.prod);
}

void check_building(const Game& g, const entities::Building& b) {
  const Checked c{g, "building " + std::to_string(b.id)};
  c.player("owner", b.owner);
  if (b.def == nullptr || b.typ != b.def->id) {
    c.refuse("typ", "\"" + std::string(b.typ.view()) + "\" is not its def \"" +
                        (b.def ? b.def->id : std::string()) + "\"");
  }
  // Every footprint, grid update and exit search takes the size as a count
  // of tiles: it is the definition's.
  if (b.size != b.def->size) {
    c.refuse("size",
             js::num_to_string(b.size) + " is not its definition's " + js::num_to_string(b.def->size));
  }
  c.footprint(b.tx, b.tz, b.size);
  c.finite("x", b.x);
  c.finite("z", b.z);
  c.finite("hp", b.hp);
  c.slot("founder", b.founder);
  c.slot("capture_by", b.capture_by);
  c.units("workers", b.workers);
  c.units("prisoners", b.prisoners);
  check_queue(c, "queue", b.queue);
  c.entity("rally_target", b.rally_target);
  c.entity("target_id", b.target_id);
  c.building("city_id", b.city_id);
  c.node("node_id", b.node_id);
}

void check_node(const Game& g, const entities::ResourceNode& n) {
  const Checked c{g, "node " + std::to_string(n.id)};
  c.slot("owner", n.owner);
  if (!(n.size >= 1 && n.size <= static_cast<double>(std::max(g.map.w, g.map.h)))) {
    c.refuse("size", js::num_to_string(n.size) + " is no footprint of the map");
  }
  c.footprint(n.tx, n.tz, n.size);
  c.finite("x", n.x);
  c.finite("z", n.z);
  c.building("building_id", n.building_id);
  c.units("workers", n.workers);
}

void check_groups(const Game& g) {
  for (const auto& [key, group] : g.groups) {
    const Checked c{g, "group " + std::to_string(key)};
    if (group.id != key) c.refuse("id", std::to_string(group.id) + " is not its key");
    c.player("owner", group.owner);
    c.building("guard", group.guard);
    for (const auto& [member, post] : group.posts) c.unit("posts", member);
  }
}

}  // namespace

// Each entity against the players, the definitions, the map and the store;
// then the groups the units name.
void check_entities(const Game& g) {
  if (g.seats > g.players.size()) {
    ::data::util::fatal("seats: " + std::to_string(g.seats) + " seats for " +
                        std::to_string(g.players.size()) + " players");
  }
  for (const auto& slot : g.ents.slots()) {
    if (!slot) continue;
    std::visit(
        [&](const auto& box) {
          using T = std::decay_t<decltype(*box)>;
          if constexpr (std::is_same_v<T, entities::Unit>) {
            check_unit(g, *box);
          } else if constexpr (std::is_same_v<T, entities::Building>) {
            check_building(g, *box);
          } else {
            check_node(g, *box);
          }
        },
        *slot);
  }
  check_groups(g);
}

}  // namespace core::sim::game
