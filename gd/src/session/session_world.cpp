// Single entities and map cells of the running match, and the queues the
// session fills for the scripts (sounds, effects, missiles, the camera
// request). An id whose slot in the mirror is vacant is unknown everywhere.
//
// The sound, effect and missile queues have a second reader: the game view
// empties them in each of its frames while this Session is attached to it.
// Whichever reader comes first in a frame gets the entries.

#include <cmath>
#include <cstdint>
#include <utility>
#include <variant>

#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include "client/src/game/session/mod.hpp"
#include "core/src/net/client_world.hpp"
#include "core/src/sim/depletion.hpp"
#include "gd/src/session/convert.hpp"
#include "gd/src/session/defs.hpp"
#include "gd/src/session/session.hpp"

namespace gd::session {

using namespace godot;
namespace cw = core::net::client_world;
namespace gs = client::game::session;
namespace depletion = core::sim::depletion;

namespace {

// The tile index of a map point, or none outside a w × h grid. Floored
// first; a NaN, an infinity or a number past any map compares false against
// the bounds and never reaches the integer conversion.
std::optional<std::size_t> tile_at(double x, double z, std::uint64_t w, std::uint64_t h) {
  // Flooring, not truncating, sends -0.5 to -1, which the bounds reject; x = 3.7 and z = 2.2 on a
  // 10-wide map give tile 2 * 10 + 3 = 23.
  const double tx = std::floor(x);
  const double tz = std::floor(z);
  if (!(tx >= 0 && tz >= 0 && tx < static_cast<double>(w) && tz < static_cast<double>(h)))
    return std::nullopt;
  return static_cast<std::size_t>(tz) * static_cast<std::size_t>(w) + static_cast<std::size_t>(tx);
}

// Takes the events by value so that each can be moved into a ClientEvent; the callers hand over a
// queue they have just emptied.
Array events_var(std::vector<core::sim::commands::GameEvent> events) {
  Array out;
  for (auto& e : events) out.push_back(event_var(core::net::protocol::ClientEvent(std::move(e))));
  return out;
}

}  // namespace

// ---------------------------------------------------------------- entities

Variant Session::unit(std::int64_t id) const {
  if (!game) return Variant();
  // Defs is built from def_cache on each call to supply the type lookup for the conversion.
  const cw::CUnit* u = game->world.units.get(static_cast<std::uint32_t>(id));
  return u ? Variant(unit_var(Defs(def_cache).unit_lookup(), *u)) : Variant();
}

Variant Session::building(std::int64_t id) const {
  if (!game) return Variant();
  const cw::CBuilding* b = game->world.buildings.get(static_cast<std::uint32_t>(id));
  return b ? Variant(building_var(Defs(def_cache).building_lookup(), *b)) : Variant();
}

Variant Session::node(std::int64_t id) const {
  if (!game) return Variant();
  const auto& nodes = game->world.nodes;
  const auto it = nodes.find(static_cast<std::uint32_t>(id));
  return it != nodes.end() ? Variant(node_var(it->second)) : Variant();
}

Array Session::units(const Variant& ids) const {
  if (!game) return Array();
  std::vector<const cw::CUnit*> found;
  for (std::uint32_t id : ids_of(ids)) {
    // Ids with no unit are dropped, so the result can be shorter than the input while keeping its
    // order.
    if (const cw::CUnit* u = game->world.units.get(id)) found.push_back(u);
  }
  return units_var(Defs(def_cache).unit_lookup(), found);
}

Array Session::buildings(const Variant& ids) const {
  if (!game) return Array();
  std::vector<const cw::CBuilding*> found;
  for (std::uint32_t id : ids_of(ids)) {
    if (const cw::CBuilding* b = game->world.buildings.get(id)) found.push_back(b);
  }
  return buildings_var(Defs(def_cache).building_lookup(), found);
}

Array Session::my_units() const {
  if (!game) return Array();
  return units_var(Defs(def_cache).unit_lookup(), game->world.my_units());
}

Array Session::my_buildings() const {
  if (!game) return Array();
  return buildings_var(Defs(def_cache).building_lookup(), game->world.my_buildings());
}

Array Session::cities() const {
  if (!game) return Array();
  std::vector<const cw::CBuilding*> found;
  for (const cw::CBuilding& b : game->world.buildings) {
    // Scans every building and keeps those whose type is exactly "city".
    if (b.type_id == "city") found.push_back(&b);
  }
  return buildings_var(Defs(def_cache).building_lookup(), found);
}

// ---------------------------------------------------------------- the forest and the map

std::int64_t Session::camp_trees(std::int64_t building_id) const {
  if (!game) return -1;
  const auto& w = game->world;
  const cw::CBuilding* b = w.buildings.get(static_cast<std::uint32_t>(building_id));
  // -1 stands for no game, no such building, or a building that is not a woodcutter camp.
  if (b == nullptr || b->type_id != "woodcutter") return -1;
  const depletion::Camp camp{.id = static_cast<double>(b->id), .x = b->x, .z = b->z};
  // Counts the trees that depletion assigns to this camp when every camp in the world competes for
  // the map's forest.
  return static_cast<std::int64_t>(depletion::camp_trees(w.map, w.camp_list(), camp)->size());
}

Dictionary Session::forest_at(double x, double z) const {
  if (!game) return Dictionary();
  return forest_var(game->forest_at(x, z));
}

bool Session::deep_water(double x, double z) const {
  if (!game) return false;
  const auto& map = game->world.map;
  const auto tile = tile_at(x, z, map.w, map.h);
  // A point inside the grid but past the tile list is not deep water; only a tile value of 0
  // counts.
  return tile && *tile < map.tiles.size() && map.tiles[*tile] == 0;
}

std::int64_t Session::territory_owner(double tx, double tz) const {
  if (!game) return -1;
  const auto& w = game->world;
  const auto tile = tile_at(tx, tz, w.map.w, w.map.h);
  if (!tile || *tile >= w.territory.size()) return -1;
  // Territory stores owner plus one, so 0 (unowned) becomes -1 and a stored 3 becomes slot 2.
  return std::int64_t{w.territory[*tile]} - 1;
}

// ---------------------------------------------------------------- drawing

Variant Session::render_pos(std::int64_t id) const {
  if (!game) return Variant();
  const cw::CUnit* u = game->world.units.get(static_cast<std::uint32_t>(id));
  if (u == nullptr) return Variant();
  const auto [x, z] = game->world.render_pos(*u, now());
  return Vector2(static_cast<real_t>(x), static_cast<real_t>(z));
}

Array Session::bubbles() const {
  Array out;
  if (!game) return out;
  const double at = now();
  for (const gs::Bubble& b : game->bubbles) {
    // Skips bubbles that are not strictly before their expiry and those whose unit is gone from
    // the mirror.
    if (!(at < b.expiry) || game->world.units.get(b.unit) == nullptr) continue;
    Dictionary d;
    d["unit"] = std::int64_t{b.unit};
    d["text"] = gstr(b.text);
    // The remaining time divided by 1000: an expiry 2500 ahead of now gives 2.5.
    d["left"] = (b.expiry - at) / 1000;
    out.push_back(d);
  }
  return out;
}

// ---------------------------------------------------------------- the drains

Variant Session::take_camera_request() {
  if (!game || !game->camera_request) return Variant();
  // std::exchange clears the request as it is read, so each request is handed out exactly once.
  const gs::Point p = *std::exchange(game->camera_request, std::nullopt);
  return Vector2(static_cast<real_t>(p.first), static_cast<real_t>(p.second));
}

void Session::set_camera_focus(double x, double z) {
  if (game) game->camera_focus = gs::Point{x, z};
}

Array Session::take_sounds() {
  Array out;
  if (!game) return out;
  // The queue is swapped for an empty one before iterating, so these entries are not seen again by
  // the other reader.
  for (gs::Sound& s : std::exchange(game->sounds, {})) {
    Dictionary d;
    if (auto* named = std::get_if<gs::sound::Named>(&s))
      d["id"] = gstr(named->name);
    else
      d["battle"] = event_var(std::get<gs::sound::Battle>(s).event);
    out.push_back(d);
  }
  return out;
}

Array Session::take_fx() {
  if (!game) return Array();
  // The same swap-and-take as the sounds, so each effect is delivered once.
  return events_var(std::exchange(game->effects, {}));
}

Array Session::take_missile_fx() {
  if (!game) return Array();
  return events_var(std::exchange(game->missiles, {}));
}

}  // namespace gd::session
