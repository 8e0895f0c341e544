// What the player has selected, the numbered control groups, the formed
// groups of the simulation, and the shortcuts that select or move the camera.
// Ids come from the scene and the scripts: every query looks them up in the
// mirror and skips what it does not hold.

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/src/game/session/mod.hpp"
#include "core/src/sim/groups.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/js.hpp"

namespace client::game::session {

namespace {

namespace units = data::data::units;

// The formed group a mirrored unit belongs to; 0 for none.
std::uint32_t sel_group_of(const cw::CUnit& u) {
  // Zero and negative group values both map to 0. Callers treat 0 as "no group" and never look it
  // up.
  return u.group > 0 ? static_cast<std::uint32_t>(u.group) : 0;
}

// The definition the unit fights as; null for a unit without one.
const types::UnitDef* sel_land_def(const cw::CUnit& u) {
  if (!u.def) return nullptr;
  // `land_def` returns a reference, so the result is non-null exactly when the unit has a
  // definition.
  return &units::land_def(*u.def, u.rider_type.value_or(std::string_view{}));
}

// A unit without a definition is never army.
bool sel_is_army(const cw::CUnit& u) {
  const types::UnitDef* d = sel_land_def(u);
  return d && units::is_army(*d);
}

// Keeps the list order. Every pointer in the list must be non-null.
std::vector<std::uint32_t> sel_ids(const std::vector<const cw::CUnit*>& list) {
  std::vector<std::uint32_t> out;
  out.reserve(list.size());
  for (const cw::CUnit* u : list) out.push_back(u->id);
  return out;
}

}  // namespace

// ---------------------------------------------------------------- picks and queries

std::pair<std::int32_t, std::uint32_t> GameSession::live_pick(std::int32_t kind, std::uint32_t id) const {
  // Kind -1 passes through unchanged. Kinds 1 and 2 are checked against buildings and nodes. Any
  // other kind, 0 included, is treated as a unit. A vanished target turns into -1 but keeps its
  // id. Example: (1, 42) after building 42 is gone gives (-1, 42).
  if (kind == -1) return {kind, id};
  if (kind == 1) return {world.buildings.contains(id) ? 1 : -1, id};
  if (kind == 2) return {world.nodes.contains(id) ? 2 : -1, id};
  return {world.units.contains(id) ? 0 : -1, id};
}

const cw::CUnit* GameSession::pick_unit(std::int32_t kind, std::uint32_t id) const {
  // Null unless the kind is 0 and the unit is still mirrored. Callers pass the output of
  // `live_pick`.
  return kind == 0 ? world.units.get(id) : nullptr;
}

const cw::CBuilding* GameSession::pick_building(std::int32_t kind, std::uint32_t id) const {
  return kind == 1 ? world.buildings.get(id) : nullptr;
}

const cw::CNode* GameSession::pick_node(std::int32_t kind, std::uint32_t id) const {
  if (kind != 2) return nullptr;
  const auto it = world.nodes.find(id);
  // Points into `world.nodes`, so the pointer must not be kept across changes to the mirror.
  return it == world.nodes.end() ? nullptr : &it->second;
}

std::vector<const cw::CUnit*> GameSession::selected_units() const {
  std::vector<const cw::CUnit*> out;
  // Ids that are gone or that name buildings are skipped, so the result can be shorter than
  // `selection`. Its order follows `selection`.
  for (std::uint32_t id : selection) {
    if (const cw::CUnit* u = world.units.get(id)) out.push_back(u);
  }
  return out;
}

std::vector<const cw::CUnit*> GameSession::selected_own_units() const {
  std::vector<const cw::CUnit*> out = selected_units();
  std::erase_if(out, [&](const cw::CUnit* u) { return u->owner != world.me; });
  return out;
}

const cw::CBuilding* GameSession::selected_building() const {
  // A single selected building is returned even if another player owns it. A longer selection must
  // be all own buildings of the first one's type. Example: one own barracks plus a unit gives
  // null.
  if (selection.empty() || world.buildings.empty()) return nullptr;
  const cw::CBuilding* first = world.buildings.get(selection.front());
  if (!first) return nullptr;
  if (selection.size() == 1) return first;
  for (std::uint32_t id : selection) {
    const cw::CBuilding* b = world.buildings.get(id);
    if (!b || b->owner != world.me || b->type_id != first->type_id) return nullptr;
  }
  return first;
}

std::vector<const cw::CBuilding*> GameSession::selected_buildings() const {
  std::vector<const cw::CBuilding*> out;
  // A mixed selection gives an empty list. A single foreign building passes the gate but fails the
  // owner filter, so that also gives an empty list.
  if (!selected_building()) return out;
  for (std::uint32_t id : selection) {
    const cw::CBuilding* b = world.buildings.get(id);
    if (b && b->owner == world.me) out.push_back(b);
  }
  return out;
}

std::vector<const cw::CUnit*> GameSession::group_members(std::uint32_t g) const {
  std::vector<const cw::CUnit*> out;
  // Scans every mirrored unit. Own units flagged `inside` are left out. Callers pass a non-zero
  // `g`.
  for (const cw::CUnit& u : world.units) {
    if (u.owner == world.me && sel_group_of(u) == g && !u.inside) out.push_back(&u);
  }
  return out;
}

// Non-zero only when every selected own unit shares one group and together they are all of its
// members that are not inside. Example: group 3 has 5 such members and 4 are selected, so the
// result is 0.
std::uint32_t GameSession::selected_group() const {
  const auto own = selected_own_units();
  if (own.empty()) return 0;
  const std::uint32_t g = sel_group_of(*own.front());
  if (g == 0) return 0;
  for (const cw::CUnit* u : own) {
    if (sel_group_of(*u) != g) return 0;
  }
  return own.size() == group_members(g).size() ? g : 0;
}

std::string GameSession::group_name(std::uint32_t g) const {
  // Names are derived for all of the player's groups at once, and the one for `g` is picked from
  // the result.
  const auto formed = world.groups.find(g);
  if (formed == world.groups.end()) return {};
  std::map<std::uint32_t, core::sim::groups::UnitDefs> members;  // ascending group ids
  for (const cw::CUnit& u : world.units) {
    if (u.owner != world.me || u.inside || sel_group_of(u) == 0) continue;
    if (const types::UnitDef* d = sel_land_def(u)) members[sel_group_of(u)].push_back(d);
  }
  std::vector<core::sim::groups::NameEntry> entries;
  for (auto& [id, defs] : members) {
    const auto known = world.groups.find(id);
    // A group id seen on units but not in `world.groups` is dropped.
    if (known == world.groups.end()) continue;
    entries.push_back(
        core::sim::groups::NameEntry{.id = id, .num = known->second.num, .defs = std::move(defs)});
  }
  const auto names = core::sim::groups::names_by_formation(entries);
  if (const auto named = names.find(g); named != names.end()) return named->second;
  // Used when `g` got no derived name. It passes no definitions and 0, together with the group's
  // `num`.
  return core::sim::groups::group_name({}, 0, formed->second.num);
}

// ---------------------------------------------------------------- selecting

void GameSession::select(std::vector<std::uint32_t> ids, bool toggle, bool expand) {
  // Ids that name neither a unit nor a building are dropped first, so node ids and stale ids never
  // reach `selection`.
  std::erase_if(ids,
                [&](std::uint32_t id) { return !world.units.contains(id) && !world.buildings.contains(id); });
  // Each own grouped unit brings in all members of its group, once per group. The ordered sets
  // keep the first-seen order without duplicates. Example: [5] where 5 is in group 2 with 5, 6 and
  // 7 gives [5, 6, 7].
  if (expand) {
    data::util::OrderedSet<std::uint32_t> list;
    data::util::OrderedSet<std::uint32_t> expanded;
    for (std::uint32_t id : ids) {
      list.insert(id);
      const cw::CUnit* u = world.units.get(id);
      if (!u || u->owner != world.me) continue;
      const std::uint32_t g = sel_group_of(*u);
      if (g == 0 || expanded.contains(g)) continue;
      expanded.insert(g);
      for (const cw::CUnit* m : group_members(g)) list.insert(m->id);
    }
    ids.assign(list.begin(), list.end());
  }
  // Starts from the selected own units and flips each unit id in or out; building ids are ignored.
  // Example: selected [4, 5] and ids [5, 9] give [4, 9].
  if (toggle) {
    std::vector<std::uint32_t> kept = sel_ids(selected_own_units());
    for (std::uint32_t id : ids) {
      if (!world.units.contains(id)) continue;
      const auto at = std::find(kept.begin(), kept.end(), id);
      if (at != kept.end()) {
        kept.erase(at);
      } else {
        kept.push_back(id);
      }
    }
    ids = std::move(kept);
  }
  selection = std::move(ids);
  // Every selection change closes the build menu and leaves any mode other than placement.
  build_menu = false;
  if (!std::holds_alternative<mode::Place>(mode)) mode = mode::Normal{};
  ++version;
}

void GameSession::clear_selection() { select({}, false, true); }

void GameSession::select_pick(std::int32_t kind, std::uint32_t id, bool additive) {
  const auto [k, picked] = live_pick(kind, id);
  switch (k) {
    case 0: {
      const cw::CUnit* u = world.units.get(picked);
      // An additive click toggles only own units. A unit of another player always replaces the
      // selection.
      select({picked}, additive && u && u->owner == world.me, true);
      return;
    }
    case 1: {
      const cw::CBuilding* b = world.buildings.get(picked);
      const auto chosen = selected_buildings();
      // An additive click on an own building of the type already selected toggles it within that
      // set. Removing the last one gives an empty list, which clears the selection.
      if (additive && b && b->owner == world.me && !chosen.empty() && b->type_id == chosen.front()->type_id) {
        std::vector<std::uint32_t> list;
        bool held = false;
        for (const cw::CBuilding* c : chosen) {
          if (c->id == picked) {
            held = true;
          } else {
            list.push_back(c->id);
          }
        }
        if (!held) list.push_back(picked);
        select(std::move(list), false, true);
        return;
      }
      select({picked}, false, true);
      return;
    }
    // Picking a node clears the selection. Picking nothing clears it unless the click was
    // additive.
    case 2:
      select({}, false, true);
      return;
    default:
      if (!additive) select({}, false, true);
      return;
  }
}

void GameSession::select_same_type(std::uint32_t id,
                                   const std::optional<data::util::OrderedSet<std::uint32_t>>& within) {
  const cw::CUnit* clicked = world.units.get(id);
  const types::UnitDef* type = clicked ? sel_land_def(*clicked) : nullptr;
  // Does nothing unless `id` is a unit with a definition. Matches by definition id, limited to
  // `within` when it is given.
  if (!type) return;
  std::vector<std::uint32_t> list;
  for (const cw::CUnit* u : world.my_units()) {
    const types::UnitDef* d = sel_land_def(*u);
    if (d && d->id == type->id && (!within || within->contains(u->id))) list.push_back(u->id);
  }
  select(std::move(list), false, true);
}

void GameSession::select_all_military() {
  std::vector<std::uint32_t> list;
  for (const cw::CUnit* u : world.my_units()) {
    if (sel_is_army(*u)) list.push_back(u->id);
  }
  select(std::move(list), false, true);
}

void GameSession::select_idle_military() {
  const auto mine = world.my_units();
  std::vector<std::uint32_t> list;
  for (const cw::CUnit* u : cw::ClientWorld::idle_military(mine)) list.push_back(u->id);
  // With nothing idle the selection and camera stay as they are, and only the notice is shown.
  if (list.empty()) {
    notice("No idle military units.", NoticeLevel::info);
    return;
  }
  select(std::move(list), false, true);
  center_on_selection();
}

void GameSession::cycle_idle_citizen() {
  std::vector<const cw::CUnit*> idle;
  for (const cw::CUnit* u : world.my_units()) {
    const types::UnitDef* d = sel_land_def(*u);
    // A citizen counts as idle when its `task` is 0.
    if (d && d->line == "citizen" && u->task == 0) idle.push_back(u);
  }
  if (idle.empty()) {
    notice("No idle citizens.", NoticeLevel::info);
    return;
  }
  // The list is rebuilt on each call, so the cursor is taken modulo its current size. Example: 3
  // idle citizens and cursor 4 give index 1.
  const cw::CUnit* next = idle[idle_cursor % idle.size()];
  ++idle_cursor;
  const Point at{next->x, next->z};
  select({next->id}, false, true);
  camera_request = at;
}

void GameSession::select_buildings_near(std::uint32_t id) {
  const cw::CBuilding* b = world.buildings.get(id);
  if (!b) return;
  std::vector<std::uint32_t> list = world.buildings_near(world.me, *b);
  // Moves the clicked id to the front, if it is present, and keeps the rest in order. That way
  // `selection.front()` is the clicked building.
  std::stable_partition(list.begin(), list.end(), [&](std::uint32_t x) { return x == id; });
  select(std::move(list), false, true);
}

// ---------------------------------------------------------------- the camera

void GameSession::goto_capital() {
  const auto mine = world.my_buildings();
  // Prefers a building flagged as capital, then the first "city". Nothing happens when neither
  // exists.
  auto found = std::find_if(mine.begin(), mine.end(), [](const cw::CBuilding* b) { return b->capital; });
  if (found == mine.end()) {
    found =
        std::find_if(mine.begin(), mine.end(), [](const cw::CBuilding* b) { return b->type_id == "city"; });
  }
  if (found == mine.end()) return;
  const std::uint32_t id = (*found)->id;
  const Point at{(*found)->x, (*found)->z};
  select({id}, false, true);
  camera_request = at;
}

void GameSession::goto_alert() {
  // Does nothing while no alert has been recorded.
  if (last_alert) camera_request = *last_alert;
}

void GameSession::center_on_selection() {
  const auto chosen = selected_units();
  // Centres on the mean position of the selected units. Example: units at (0, 0) and (10, 4) give
  // (5, 2). Without units it uses the selected building, and otherwise it leaves the camera alone.
  if (!chosen.empty()) {
    double x = 0;
    double z = 0;
    for (const cw::CUnit* u : chosen) {
      x += u->x;
      z += u->z;
    }
    const auto n = static_cast<double>(chosen.size());
    camera_request = Point{x / n, z / n};
    return;
  }
  if (const cw::CBuilding* b = selected_building()) camera_request = Point{b->x, b->z};
}

// ---------------------------------------------------------------- control groups

void GameSession::set_group(std::int32_t n) {
  // Own units come first. Only when there are none does a single own building take their place.
  std::vector<std::uint32_t> ids = sel_ids(selected_own_units());
  if (ids.empty()) {
    const cw::CBuilding* b = selected_building();
    if (b && b->owner == world.me) ids.push_back(b->id);
  }
  // With nothing suitable selected, group n is overwritten with an empty list, which
  // `recall_group` then refuses.
  control_groups.insert_or_assign(n, std::move(ids));
  notice("Group " + std::to_string(n) + " assigned.", NoticeLevel::info);
}

bool GameSession::recall_group(std::int32_t n) {
  const auto entry = control_groups.find(n);
  if (entry == control_groups.end()) return false;
  std::vector<std::uint32_t> ids;
  for (std::uint32_t id : entry->second) {
    // Members that are gone are skipped here but stay stored in the group.
    if (world.units.contains(id) || world.buildings.contains(id)) ids.push_back(id);
  }
  if (ids.empty()) return false;
  // Order does not matter here. A second recall of a group that is already selected centres the
  // camera on it.
  const bool again =
      ids.size() == selection.size() && std::all_of(ids.begin(), ids.end(), [&](std::uint32_t id) {
        return std::find(selection.begin(), selection.end(), id) != selection.end();
      });
  select(std::move(ids), false, true);
  if (again) center_on_selection();
  return true;
}

void GameSession::form_group() {
  auto ids = sel_ids(selected_own_units());
  if (ids.empty()) return;
  // The local selection is not changed. Group membership comes back through the mirror.
  send(commands::cmd::Group{.ids = std::move(ids)});
  play("click");
}

void GameSession::ungroup_selected() {
  auto ids = sel_ids(selected_own_units());
  if (ids.empty()) return;
  send(commands::cmd::Ungroup{.ids = std::move(ids)});
}

// ---------------------------------------------------------------- help and display

void GameSession::call_for_help() {
  const double now = clock.perf_now();
  // `perf_now` is in milliseconds, and calls are at least 15 s apart. Example: 4200 ms since the
  // last call gives ceil(10.8) = 11 s.
  const double wait = std::ceil(15 - (now - last_help) / 1000);
  if (wait > 0) {
    notice("You can call for help again in " + protocol::js_number(wait) + " s.", NoticeLevel::info);
    return;
  }
  std::optional<Point> target;
  // The last alert is the target only within 30 s of the last attack; otherwise the camera focus
  // is used. With neither, nothing is sent and the cooldown does not restart.
  if (last_alert && now - last_attack < 30000) {
    target = last_alert;
  } else if (camera_focus) {
    target = camera_focus;
  }
  if (!target) return;
  last_help = now;
  send(commands::cmd::Help{.x = target->first, .z = target->second});
}

bool GameSession::can_call_help() const {
  const cw::PlayerView* me = player(world.me);
  // False for a missing or dead player, or once the game is over.
  if (!me || !me->alive || world.game_over) return false;
  const auto count = world.players.size();
  for (std::size_t j = 0; j < count; ++j) {
    if (static_cast<std::int32_t>(j) == world.me || !world.players[j].alive) continue;
    if (world.relations) {
      // `relations` is read as a row-major count-by-count table. An index past its end is skipped,
      // and an entry equal to 2 qualifies.
      const std::size_t at = static_cast<std::size_t>(world.me) * count + j;
      if (at < world.relations->size() && (*world.relations)[at] == 2) return true;
    } else if (world.players[j].info.team == me->info.team) {
      return true;
    }
  }
  return false;
}

void GameSession::set_supply_rings(bool on) {
  supply_rings = on;
  // Bumps `version` like the selection changes do, so the change is noticed.
  ++version;
}

}  // namespace client::game::session
