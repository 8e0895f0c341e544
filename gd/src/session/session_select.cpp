// Selection, control groups, camera helpers and the hover marker, and the
// queries of what the selection holds. Most methods hand on to the game
// session; the idle tests, group members, hosted aircraft, silos and
// prisons are decided here over the mirror.
//
// "Hidden" for a member of a group means inside a building or a vessel
// (the mirror's `inside`), as the selection upkeep drops such units: a spy
// hiding from enemies is still visible to its owner and stays in its group.

#include <optional>
#include <string_view>

#include <godot_cpp/variant/array.hpp>

#include "client/src/game/session/mod.hpp"
#include "core/src/net/client_world.hpp"
#include "data/src/data/units.hpp"
#include "gd/src/session/convert.hpp"
#include "gd/src/session/defs.hpp"
#include "gd/src/session/session.hpp"

namespace gd::session {

using namespace godot;
namespace cw = core::net::client_world;
namespace types = ::data::data::types;

namespace {

// The rider's definition when the unit carries a known rider type, else
// the unit's own.
const types::UnitDef* effective_def(const cw::CUnit& u) {
  // An empty rider type is ignored. A rider type the unit table does not know also falls back to
  // the unit's own definition.
  if (u.rider_type && !u.rider_type->empty()) {
    const auto& table = ::data::data::units::UNIT_DEFS();
    if (auto it = table.find(std::string(*u.rider_type)); it != table.end()) return &it->second;
  }
  return u.def;
}

// A unit counts as an idle citizen when its effective line is "citizen" and its task is 0.
bool idle_citizen(const cw::CUnit& u) {
  const types::UnitDef* d = effective_def(u);
  return d != nullptr && d->line == "citizen" && u.task == 0;
}

// Idle military means any non-civilian that is not a scout and not a unit that always hides, with
// task 0; a unit with no known definition never counts.
bool idle_soldier(const cw::CUnit& u) {
  const types::UnitDef* d = effective_def(u);
  return d != nullptr && d->cls != types::UnitClass::civilian && d->line != "scout" &&
         d->hide != types::Hide::always && u.task == 0;
}

}  // namespace

// ---------------------------------------------------------------- queries

Array Session::selected_units() const {
  // Every selection query returns an empty array without a game. The units are converted through
  // the cached unit lookup.
  if (!game) return Array();
  return units_var(Defs(def_cache).unit_lookup(), game->selected_units());
}

Array Session::selected_own_units() const {
  if (!game) return Array();
  return units_var(Defs(def_cache).unit_lookup(), game->selected_own_units());
}

Array Session::selected_captives() const {
  if (!game) return Array();
  return units_var(Defs(def_cache).unit_lookup(), game->selected_captives());
}

Variant Session::selected_building() const {
  if (!game) return Variant();
  const cw::CBuilding* b = game->selected_building();
  return b ? Variant(building_var(Defs(def_cache).building_lookup(), *b)) : Variant();
}

// Empty unless the session reports a primary selected building, even if other building selections
// exist.
Array Session::selected_buildings() const {
  if (!game || game->selected_building() == nullptr) return Array();
  return buildings_var(Defs(def_cache).building_lookup(), game->selected_buildings());
}

Array Session::selected_silos() const {
  if (!game) return Array();
  return buildings_var(Defs(def_cache).building_lookup(), game->selected_silos());
}

// Units are listed in the order `my_units` yields them, filtered by the idle test above.
Array Session::idle_citizens() const {
  if (!game) return Array();
  std::vector<const cw::CUnit*> out;
  for (const cw::CUnit* u : game->world.my_units())
    if (idle_citizen(*u)) out.push_back(u);
  return units_var(Defs(def_cache).unit_lookup(), out);
}

// The same walk as for idle citizens, using the soldier test; rider definitions decide for mounted
// units.
Array Session::idle_military() const {
  if (!game) return Array();
  std::vector<const cw::CUnit*> out;
  for (const cw::CUnit* u : game->world.my_units())
    if (idle_soldier(*u)) out.push_back(u);
  return units_var(Defs(def_cache).unit_lookup(), out);
}

std::int64_t Session::selected_group() const { return game ? std::int64_t(game->selected_group()) : 0; }

// The id passes through uint32 into int32 so that it matches the mirror's signed group field; for
// example, 4294967295 becomes -1. Group 0 means no group and gives an empty list. Units with
// `inside` set are left out.
Array Session::group_members(std::int64_t gid) const {
  const auto g = static_cast<std::int32_t>(static_cast<std::uint32_t>(gid));
  if (!game || g == 0) return Array();
  std::vector<const cw::CUnit*> out;
  for (const cw::CUnit* u : game->world.my_units())
    if (u->group == g && !u->inside) out.push_back(u);
  return units_var(Defs(def_cache).unit_lookup(), out);
}

String Session::group_name(std::int64_t gid) const {
  return game ? gstr(game->group_name(static_cast<std::uint32_t>(gid))) : String();
}

// The base id is narrowed the same way as a group id. A unit is hosted when its air record's home
// is the base and its own definition, not its rider's, has the air domain.
Array Session::hosted_at(std::int64_t base_id) const {
  if (!game) return Array();
  const auto base = static_cast<std::int32_t>(static_cast<std::uint32_t>(base_id));
  std::vector<const cw::CUnit*> out;
  for (const cw::CUnit* u : game->world.my_units())
    if (u->air && u->air->home == base && u->def != nullptr && u->def->domain == types::Domain::air)
      out.push_back(u);
  return units_var(Defs(def_cache).unit_lookup(), out);
}

// Only a finished prison counts; one still under construction does not.
bool Session::has_prison() const {
  if (!game) return false;
  for (const cw::CBuilding* b : game->world.my_buildings())
    if (b->type_id == "prison" && b->built) return true;
  return false;
}

// An id not found in the mirror gives false.
bool Session::can_interact(std::int64_t building_id) const {
  if (!game) return false;
  const cw::CBuilding* b = game->world.buildings.get(static_cast<std::uint32_t>(building_id));
  return b != nullptr && game->can_interact(*b);
}

// With no readable pick, the session is asked with kind -1 and id 0, the same "nothing picked"
// form that `select_pick` uses.
bool Session::can_drag_formation(const Variant& pick) const {
  if (!game) return false;
  const auto p = pick_of(pick);
  return p ? game->can_drag_formation(static_cast<std::int32_t>(p->kind), p->id)
           : game->can_drag_formation(-1, 0);
}

// ---------------------------------------------------------------- changes

void Session::select(const Variant& ids, bool additive, bool whole) {
  // The ids variant is converted before selecting; with no game, nothing happens.
  if (game) game->select(ids_of(ids), additive, whole);
}

void Session::select_pick(const Variant& pick, bool additive) {
  if (!game) return;
  const auto p = pick_of(pick);
  if (p) {
    game->select_pick(static_cast<std::int32_t>(p->kind), p->id, additive);
  } else {
    game->select_pick(-1, 0, additive);
  }
}

// Clearing is a whole, non-additive select of no ids.
void Session::clear_selection() {
  if (game) game->select({}, false, true);
}

void Session::set_group(std::int32_t n) {
  if (game) game->set_group(n);
}

// Returns false without a game; otherwise it returns the session's own answer.
bool Session::recall_group(std::int32_t n) { return game && game->recall_group(n); }

void Session::center_on_selection() {
  if (game) game->center_on_selection();
}

void Session::select_buildings_near(std::int64_t building_id) {
  if (game) game->select_buildings_near(static_cast<std::uint32_t>(building_id));
}

// A nil `visible_ids` leaves the search unrestricted. Any other value, even an empty list, limits
// it to those ids, so an empty list can match nothing.
void Session::select_same_type(std::int64_t unit_id, const Variant& visible_ids) {
  if (!game) return;
  std::optional<::data::util::OrderedSet<std::uint32_t>> within;
  if (visible_ids.get_type() != Variant::NIL) {
    within.emplace();
    for (std::uint32_t id : ids_of(visible_ids)) within->insert(id);
  }
  game->select_same_type(static_cast<std::uint32_t>(unit_id), within);
}

void Session::select_all_military() {
  if (game) game->select_all_military();
}

void Session::select_idle_military() {
  if (game) game->select_idle_military();
}

void Session::cycle_idle_citizen() {
  if (game) game->cycle_idle_citizen();
}

void Session::select_all_silos() {
  if (game) game->select_all_silos();
}

void Session::goto_capital() {
  if (game) game->goto_capital();
}

void Session::goto_alert() {
  // Only the camera moves: nothing the panels show changes.
  if (game && game->last_alert) game->camera_request = game->last_alert;
}

void Session::form_group() {
  if (game) game->form_group();
}

void Session::ungroup_selected() {
  if (game) game->ungroup_selected();
}

// A node id below 1 means no node and is stored as an empty optional. Only a change bumps
// `version`: hovering node 5 twice raises it once.
void Session::set_hover_node(std::int64_t node_id) {
  if (!game) return;
  const std::uint32_t old = game->hover_node.value_or(0);
  const std::uint32_t next = node_id < 1 ? 0 : static_cast<std::uint32_t>(node_id);
  if (old == next) return;
  // Scripts call this on every pointer move: only a real change is news.
  game->hover_node = next != 0 ? std::optional<std::uint32_t>(next) : std::nullopt;
  ++game->version;
}

// The camera request marks the session `dirty` instead of bumping `version`, which leaves the
// panel state unchanged.
void Session::jump_camera(double x, double z) {
  if (!game) return;
  game->camera_request = client::game::session::Point{x, z};
  game->dirty = true;
}

}  // namespace gd::session
