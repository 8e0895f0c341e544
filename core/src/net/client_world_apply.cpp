// Applying a snapshot to the client world: the compact records decoded into
// the mirror, what the snapshot leaves out kept, foreign buildings that went
// out of sight remembered, the viewer's own player kept in step, and the
// version counters raised for the readers.
//
// The snapshot comes from the server: every index and size in it is checked
// against the mirror's layers before it is used, and sums of its numbers are
// done so that they cannot overflow.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/net/client_world.hpp"
#include "core/src/sim/placement.hpp"
#include "core/src/sim/player.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/cities.hpp"
#include "data/src/data/techs.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"

namespace core::net::client_world {

namespace {

namespace units_tbl = ::data::data::units;
namespace buildings_tbl = ::data::data::buildings;
namespace js = ::data::util::js;
using ::data::util::math::PI;

// The unit definition of a snapshot's type index, or null when the index
// names none.
const types::UnitDef* apply_unit_def_of(std::int32_t k) {
  const auto& ids = units_tbl::UNIT_IDS();
  if (k < 0 || static_cast<std::size_t>(k) >= ids.size()) return nullptr;
  const auto& defs = units_tbl::UNIT_DEFS();
  const auto it = defs.find(ids[static_cast<std::size_t>(k)]);
  return it == defs.end() ? nullptr : &it->second;
}

const types::BuildingDef* apply_building_def_of(std::int32_t k) {
  const auto& ids = buildings_tbl::BUILDING_IDS();
  if (k < 0 || static_cast<std::size_t>(k) >= ids.size()) return nullptr;
  const auto& defs = buildings_tbl::BUILDING_DEFS();
  const auto it = defs.find(ids[static_cast<std::size_t>(k)]);
  return it == defs.end() ? nullptr : it->second;
}

bool apply_flag(std::int32_t flags, int bit) {
  return ((static_cast<std::uint32_t>(flags) >> bit) & 1U) != 0;
}
std::uint32_t apply_bits(std::int32_t flags, int shift, std::uint32_t mask) {
  return (static_cast<std::uint32_t>(flags) >> shift) & mask;
}

bool apply_nonzero(const std::optional<std::int32_t>& v) { return v.has_value() && *v != 0; }

// The viewer's technologies, rare resources, line tiers and modifiers, from
// an own state that carried "techs". "rare" and "wonders" count only as this
// state carried them: what the merge took over from an earlier state is
// left out.
void refresh_own_player(sim::player::Player& p, const protocol::SelfState& n, bool had_rare,
                        bool had_wonders) {
  p.techs.clear();
  for (const auto& t : *n.techs) p.techs.insert(t);
  p.rare_held.clear();
  if (had_rare) {
    for (const auto& r : *n.rare) p.rare_held.insert(r);
  }
  p.line_tier.clear();
  for (const auto& [line_id, line] : units_tbl::UNIT_LINES()) {
    double tier = 0;
    for (std::size_t v = 1; v < line.variants.size(); ++v) {
      if (p.techs.contains(::data::data::techs::upgrade_tech_id(line.variants[v])))
        tier = static_cast<double>(v);
    }
    p.line_tier.insert_or_assign(line_id, tier);
  }
  std::vector<std::string_view> wonders;
  if (had_wonders) wonders.assign(n.wonders->begin(), n.wonders->end());
  const auto effects = sim::player::wonder_effects_for(wonders);
  p.refresh_mods(effects);
}

}  // namespace

double ClientWorld::facing_radians(std::int32_t sector) { return sector * 2 * PI / 64; }

void ClientWorld::apply_unit_extra(CUnit& u, const std::optional<protocol::UnitExtra>& extra) {
  if (!extra) {
    u.rider_type.reset();
    u.group = 0;
    u.origin.reset();
    u.captured = u.refuser = u.homeward = false;
    u.assimilation.reset();
    u.craft.reset();
    u.hidden = u.loaded = u.spotted = false;
    u.passengers = 0;
    u.armed = 0;
    // Every aircraft's record carries its flight state and an own carrier's
    // its hangar: a record without them (a carrier that changed hands in
    // sight) leaves the viewer nothing to know of them.
    u.air.reset();
    u.hangar.reset();
    return;
  }
  const protocol::UnitExtra& e = *extra;
  if (e.s) {
    u.air = CAir{.state = static_cast<double>(*e.s),
                 .progress = e.p ? *e.p / 100.0 : 0.0,
                 .fuel = e.f ? static_cast<double>(*e.f) : -1.0,
                 .mode = e.m ? static_cast<double>(*e.m) : -1.0,
                 .crash_in = e.c ? static_cast<double>(*e.c) : 0.0,
                 .in_bay = e.o ? static_cast<double>(*e.o) : 0.0,
                 .home = e.h ? static_cast<std::int32_t>(*e.h) : 0};
  } else {
    u.air.reset();
  }
  if (e.n) {
    CHangar hangar{.queue = {}, .based = static_cast<double>(*e.n)};
    if (e.q) {
      hangar.queue.reserve(e.q->size());
      for (const auto& [kind, pct] : *e.q) hangar.queue.push_back(CQueueItem{kind, pct / 100.0, false});
    }
    u.hangar = std::move(hangar);
  } else {
    u.hangar.reset();
  }
  const auto& ids = units_tbl::UNIT_IDS();
  if (e.r && *e.r >= 0 && static_cast<std::size_t>(*e.r) < ids.size()) {
    u.rider_type = std::string_view(ids[static_cast<std::size_t>(*e.r)]);
  } else {
    u.rider_type.reset();
  }
  u.group = static_cast<std::int32_t>(e.g.value_or(0));
  u.origin = e.pe;
  const std::int32_t cp = e.cp.value_or(0);
  u.captured = apply_flag(cp, 0);
  u.refuser = apply_flag(cp, 1);
  u.homeward = apply_flag(cp, 2);
  u.assimilation = e.as ? std::optional<double>(*e.as) : std::nullopt;
  u.craft = e.cr ? std::optional<double>(*e.cr) : std::nullopt;
  u.hidden = apply_nonzero(e.hd);
  u.loaded = apply_nonzero(e.ld);
  u.spotted = apply_nonzero(e.sp);
  u.passengers = e.pa.value_or(0);
  u.armed = e.ar.value_or(0);
}

void ClientWorld::apply_unit(const protocol::UnitRec& rec, double t) {
  const types::UnitDef* def = apply_unit_def_of(rec.type);
  if (def == nullptr) return;
  const std::string_view type_id = units_tbl::UNIT_IDS()[static_cast<std::size_t>(rec.type)];
  const double x = rec.x / 64.0;
  const double z = rec.z / 64.0;
  const double facing = facing_radians(rec.facing);
  CUnit* u = units.get_mut(rec.id);
  if (u != nullptr) {
    const bool jump = CUnit::is_jump(u->x, u->z, x, z);
    u->x = x;
    u->z = z;
    u->facing = facing;
    u->sample(t, jump);
    if (type_id != u->type_id) {
      u->type_id = type_id;
      u->def = def;
    }
    u->owner = rec.owner;
    u->hp = rec.hp;
    u->max_hp = rec.max_hp;
    u->anim = rec.anim;
    u->task = rec.task;
    u->inside = rec.anim == 9;
  } else {
    CUnit made{.id = rec.id,
               .owner = rec.owner,
               .type_id = type_id,
               .def = def,
               .x = x,
               .z = z,
               .hp = static_cast<double>(rec.hp),
               .max_hp = static_cast<double>(rec.max_hp),
               .facing = facing,
               .anim = rec.anim,
               .task = rec.task,
               .inside = rec.anim == 9};
    made.samples = {t, x, z, facing};
    units.insert(rec.id, std::move(made));
    u = units.get_mut(rec.id);
  }
  apply_unit_extra(*u, rec.extra);
}

std::size_t ClientWorld::unit_bound() {
  static const std::size_t bound = [] {
    double most = 0;
    for (const auto& [size, ceiling] : ::data::data::cities::POP_CEILING()) most = std::max(most, ceiling);
    return static_cast<std::size_t>(2 * most);
  }();
  return bound;
}

std::uint64_t ClientWorld::building_bound() const {
  return 2 * static_cast<std::uint64_t>(map.w) * static_cast<std::uint64_t>(map.h);
}

std::uint64_t ClientWorld::building_cost(const CBuilding& b) const {
  return node_cost(b.tx, b.tz, static_cast<std::int64_t>(b.size));
}

// Units new to the mirror count against their owner's bound (owners off the
// player list share one); those past it are refused. Known units are always
// updated, whoever owns them now.
void ClientWorld::apply_units(std::span<const protocol::UnitRec> recs, double t) {
  const std::size_t others = players.size();
  const auto slot = [others](std::int32_t owner) {
    return owner >= 0 && static_cast<std::size_t>(owner) < others ? static_cast<std::size_t>(owner) : others;
  };
  owner_units.assign(others + 1, 0);
  for (const auto& u : units.slots)
    if (u) ++owner_units[slot(u->second.owner)];
  const std::size_t bound = unit_bound();
  for (const auto& rec : recs) {
    const bool known = units.contains(rec.id);
    std::size_t& count = owner_units[slot(rec.owner)];
    if (!known && count >= bound) {
      ++refused_units;
      continue;
    }
    apply_unit(rec, t);
    if (!known && units.contains(rec.id)) ++count;
  }
}

// Buildings new to the mirror count their footprints against the bound, on
// top of what the held ones take; those past it are refused. The held ones
// are counted afresh (buildings leave the mirror in several steps, the
// vision update among them), and only once a new one comes: most snapshots
// update known buildings alone. Known buildings are always updated.
// A new building that no match can hold is refused and counted too: id 0
// (which reads as "no building" to the grid and as "no city" to every
// building), or a centre off the map (every building is placed, founded or
// set up by a scenario on a free site of the map, and keeps its place).
void ClientWorld::apply_buildings(std::span<const protocol::BuildingRec> recs) {
  const std::uint64_t bound = building_bound();
  std::optional<std::uint64_t> held;
  for (const auto& rec : recs) {
    if (!buildings.contains(rec.id)) {
      const types::BuildingDef* def = apply_building_def_of(rec.type);
      if (def == nullptr) continue;  // skipped by the upsert too, and takes no room
      if (rec.id == 0 || !tile_of(rec.tx + def->size / 2, rec.tz + def->size / 2)) {
        ++refused_buildings;
        continue;
      }
      if (!held) {
        held = 0;
        for (const CBuilding& b : buildings) *held += building_cost(b);
      }
      const std::uint64_t cost = node_cost(rec.tx, rec.tz, static_cast<std::int64_t>(def->size));
      if (cost > bound - std::min(*held, bound)) {
        ++refused_buildings;
        continue;
      }
      *held += cost;
    }
    upsert_building(rec);
  }
}

void ClientWorld::upsert_building(const protocol::BuildingRec& rec) {
  const types::BuildingDef* def = apply_building_def_of(rec.type);
  if (def == nullptr) return;
  const std::string_view type_id = buildings_tbl::BUILDING_IDS()[static_cast<std::size_t>(rec.type)];
  CBuilding* b = buildings.get_mut(rec.id);
  if (b == nullptr) {
    const double size = def->size;
    CBuilding made{.id = rec.id,
                   .owner = rec.owner,
                   .type_id = type_id,
                   .def = def,
                   .tx = rec.tx,
                   .tz = rec.tz,
                   .size = size,
                   .x = rec.tx + size / 2,
                   .z = rec.tz + size / 2};
    made.offshore = def->placement == types::Placement::oilDeposit &&
                    sim::placement::is_offshore(map, rec.tx, rec.tz, size);
    buildings.insert(rec.id, std::move(made));
    b = buildings.get_mut(rec.id);
    ++buildings_version;
    grid_new.push_back(rec.id);
    city_redo.push_back(rec.id);
    if (type_id == "city" && rec.owner == me) own_cities_moved = true;
  } else if (type_id != b->type_id || rec.owner != b->owner) {
    city_redo.push_back(rec.id);
    const bool was_own_city = b->type_id == "city" && b->owner == me;
    if (was_own_city || (type_id == "city" && rec.owner == me)) own_cities_moved = true;
  }
  std::uint64_t changes = 0;
  if (type_id != b->type_id) {
    b->type_id = type_id;
    b->def = def;
    ++changes;
  }
  const std::int32_t f = rec.flags;
  if (rec.owner != b->owner || apply_flag(f, 0) != b->built) ++changes;
  b->owner = rec.owner;
  b->hp = rec.hp;
  b->max_hp = rec.max_hp;
  b->progress = rec.progress / 100.0;
  b->built = apply_flag(f, 0);
  b->capital = apply_flag(f, 1);
  b->fallen = apply_flag(f, 2);
  b->timed = apply_flag(f, 3);
  b->timer = b->timed ? apply_bits(f, 11, 1023) : 0;
  const bool city = b->type_id == "city";
  const std::uint32_t tier = city ? apply_bits(f, 4, 3) : 0;
  if (tier != b->tier) ++changes;
  b->tier = tier;
  b->tier_types = city ? apply_bits(f, 6, 31) : 0;
  b->scholars = b->type_id == "university" ? apply_bits(f, 4, 7) : 0;
  b->auto_work = city && apply_flag(f, 22);
  b->remembered = false;
  if (!rec.extra) {
    // Extras go to the owner alone: without them the viewer no longer owns
    // the building (or never did), and knows nothing of what it holds.
    b->queue.clear();
    b->rally.reset();
    b->workers = 0;
    b->ammo.clear();
    b->reload.clear();
    b->site_left.reset();
  } else {
    const protocol::BuildingExtra& e = *rec.extra;
    b->queue.clear();
    for (const auto& [label, pct] : e.queue) {
      const bool research = label.starts_with("t:");
      b->queue.push_back(
          CQueueItem{label.size() < 2 ? std::string() : label.substr(2), pct / 100.0, research});
    }
    b->rally.reset();
    if (e.rally) {
      if (const auto* at = std::get_if<std::array<double, 2>>(&*e.rally))
        b->rally.emplace((*at)[0], (*at)[1]);
    }
    b->workers = e.workers;
    if (e.silo) {
      b->ammo = e.silo->first;
      b->reload = e.silo->second;
    } else {
      b->ammo.clear();
      b->reload.clear();
    }
    b->site_left = e.site ? std::optional<double>(*e.site) : std::nullopt;
  }
  buildings_version += changes;
}

void ClientWorld::building_leaves(const CBuilding& b) {
  grid_repaint = true;
  if (b.type_id == "city" && b.owner == me) own_cities_moved = true;
}

void ClientWorld::apply_self(protocol::SelfState n) {
  if (n.met) {
    met.clear();
    for (const std::int32_t s : *n.met) met.insert(s);
    ++met_version;
  }
  if (me_player) me_player->missile_stock = n.missiles.value_or(std::pair<double, double>{0, 0});
  if (n.groups) {
    groups.clear();
    for (const auto& [id, num, guard] : *n.groups) groups.insert_or_assign(id, CGroup{id, num, guard});
    ++groups_version;
  }
  const bool had_techs = n.techs.has_value();
  const bool had_rare = n.rare.has_value();
  const bool had_wonders = n.wonders.has_value();
  if (self_state) {
    protocol::SelfState& prev = *self_state;
    if (!n.ap) {
      n.ap = std::move(prev.ap);
      n.upkeep = prev.upkeep;
      n.starving = prev.starving;
      n.policy = prev.policy;
      n.held = std::move(prev.held);
      n.subj = std::move(prev.subj);
      n.civ = prev.civ;
      n.jail = prev.jail;
      n.rumours = std::move(prev.rumours);
      n.reports = std::move(prev.reports);
    }
    if (!had_techs) n.techs = std::move(prev.techs);
    if (!had_rare) n.rare = std::move(prev.rare);
    if (!had_wonders) n.wonders = std::move(prev.wonders);
  } else if (!n.ap) {
    n.upkeep.reset();
    n.starving.reset();
    n.policy.reset();
    n.held.reset();
  }
  if (me_player) {
    sim::player::Player& p = *me_player;
    p.age = n.age;
    p.pop = n.pop;
    p.city_count = n.city_count;
    for (std::size_t i = 0; i < p.res.size(); ++i)
      p.res[i] = i < n.res.size() ? n.res[i] : std::numeric_limits<double>::quiet_NaN();
    p.researching.clear();
    for (const auto& r : n.researching) p.researching.insert(r);
    // After the age: the modifiers grow with it, and an age is reached by a
    // technology, so the state that brings the new technologies brings the
    // new age too.
    if (had_techs) refresh_own_player(p, n, had_rare, had_wonders);
  }
  self_state = std::move(n);
}

void ClientWorld::apply_public(const protocol::Snapshot& snap) {
  if (!snap.pl) return;
  for (const auto& [slot, age, score, alive, terr, wonder_points, pop] : *snap.pl) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= players.size()) continue;
    PlayerView& v = players[static_cast<std::size_t>(slot)];
    v.age = age;
    v.score = score;
    v.alive = alive != 0;
    v.territory_pct = terr / 10.0;
    v.wonder_points = wonder_points;
    v.pop = pop;
  }
}

void ClientWorld::apply_owner_runs(std::vector<std::int32_t> runs, bool full) {
  if (full) std::fill(territory.begin(), territory.end(), std::uint8_t{0});
  const std::int64_t n = static_cast<std::int64_t>(territory.size());
  for (std::size_t t = 0; t + 3 <= runs.size(); t += 3) {
    // In 64 bits: a first tile and a length near the 32-bit limits must not
    // wrap round to a small end.
    const std::int64_t first = runs[t];
    const std::int64_t end = std::min(first + runs[t + 1], n);
    if (first < 0 || end <= first) continue;
    std::fill(territory.begin() + first, territory.begin() + end,
              static_cast<std::uint8_t>(runs[t + 2] & 0xff));
  }
  territory_runs = std::move(runs);
  ++territory_version;
  runs_version = territory_version;
}

void ClientWorld::remove_nodes(std::span<const std::uint32_t> ids) {
  const std::int64_t width = static_cast<std::int64_t>(map.w);
  bool removed = false;
  for (const std::uint32_t id : ids) {
    const auto it = nodes.find(id);
    if (it == nodes.end()) continue;
    const CNode node = it->second;
    nodes.erase(it);
    removed = true;
    const double sz = node.size;
    const std::int64_t s = !(sz > 0) ? 0 : sz >= 2147483647.0 ? 2147483647 : static_cast<std::int64_t>(sz);
    node_tiles -= std::min(node_tiles, node_cost(node.tx, node.tz, s));
    // Only the rows and columns on the map are walked: a size from outside
    // may be as large as 2^31 - 1.
    const TileSpan on = tile_span(node.tx, node.tz, s);
    for (std::int64_t z = on.z0; z < on.z1; ++z) {
      for (std::int64_t x = on.x0; x < on.x1; ++x) {
        std::uint32_t& cell = data::util::at(node_grid, static_cast<std::size_t>(z * width + x));
        if (cell == id) cell = 0;
      }
    }
  }
  if (removed) ++nodes_version;
}

void ClientWorld::clear_tiles(std::span<const std::uint64_t> tiles, bool full, double t) {
  if (tiles.empty()) return;
  const std::size_t n = territory.size();
  for (const std::uint64_t tile : tiles) {
    if (tile >= n) continue;
    const auto i = static_cast<std::size_t>(tile);
    std::uint8_t& code = data::util::at(map.tiles, i);
    if (code != 5) continue;  // only forest is cleared
    code = 3;
    cleared[i] = 1;
    changed_tiles.push_back(i);
    if (!full) {
      new_stumps.push_back(i);
      stumps[i] = 1;
      stump_queue.emplace_back(i, t);
    }
  }
  ++forest_version;
}

bool ClientWorld::decode_road_tiles(std::span<const std::int64_t> pairs, std::span<std::uint8_t> layer) {
  const std::int64_t n = static_cast<std::int64_t>(layer.size());
  bool changed = false;
  std::int64_t index = -1;
  for (std::size_t k = 0; k + 2 <= pairs.size(); k += 2) {
    // The gaps come from outside: their sum saturates instead of overflowing,
    // and once it is past the map nothing more can be written.
    const std::int64_t gap = pairs[k];
    if (gap > 0 && index > std::numeric_limits<std::int64_t>::max() - gap) {
      index = std::numeric_limits<std::int64_t>::max();
    } else if (gap < 0 && index < std::numeric_limits<std::int64_t>::min() - gap) {
      index = std::numeric_limits<std::int64_t>::min();
    } else {
      index += gap;
    }
    if (index >= n) break;  // the pairs run in tile order: none of the rest is on the map
    if (index < 0) continue;
    const auto value = static_cast<std::uint8_t>(pairs[k + 1] & 0xff);
    std::uint8_t& cell = layer[static_cast<std::size_t>(index)];
    if (cell == value) continue;
    cell = value;
    changed = true;
  }
  return changed;
}

void ClientWorld::apply_roads(std::span<const std::int64_t> pairs, bool full) {
  if (!full) {
    if (decode_road_tiles(pairs, roads)) ++roads_version;
    return;
  }
  std::vector<std::uint8_t> layer(roads.size(), 0);
  decode_road_tiles(pairs, layer);
  if (layer != roads) {
    roads = std::move(layer);
    ++roads_version;
  }
}

void ClientWorld::rot_stumps() {
  bool rotted = false;
  while (!stump_queue.empty() && stump_queue.front().second + 180 * tick_rate <= tick) {
    const std::size_t t = stump_queue.front().first;
    data::util::at(stumps, t) = 0;
    changed_tiles.push_back(t);
    stump_queue.pop_front();
    rotted = true;
  }
  if (rotted) ++forest_version;
}

void ClientWorld::research_inflation() {
  if (!me_player) return;
  me_player->research_inflation = 1 + std::floor(tick / 600) * 0.006 / js::max(1, me_player->age_pace);
}

// Events past their kind's bound are dropped before anything reads them, so
// that the deaths and the session's reactions see the same list.
void ClientWorld::bound_events(std::vector<protocol::ClientEvent>& list) {
  std::array<std::size_t, EVENT_KINDS> seen{};
  std::erase_if(list, [&](const protocol::ClientEvent& e) {
    if (++seen[event_kind(e)] <= EVENTS_PER_KIND) return false;
    ++refused_events;
    return true;
  });
}

void ClientWorld::apply(protocol::Snapshot snap, double now) {
  const bool full = snap.full.value_or(false);
  const double t = snap.tick;
  if (snap.ev) bound_events(*snap.ev);
  // 1. A full snapshot carries every unit and every building in sight.
  if (full) {
    units.clear();
    buildings.retain([&](const CBuilding& b) { return b.remembered && b.owner != me; });
    grid_dirty = true;
    ++buildings_version;
  }
  // 2. The deaths of this snapshot.
  deaths.clear();
  if (snap.ev) {
    for (const auto& ev : *snap.ev) {
      const auto* game = std::get_if<sim::commands::GameEvent>(&ev);
      if (game == nullptr) continue;
      if (const auto* death = std::get_if<sim::commands::ev::Death>(game)) deaths.insert(death->id);
    }
  }
  // 3.
  sync_clock(t, now);
  // 4, 5.
  if (snap.u) apply_units(*snap.u, t);
  if (snap.b) apply_buildings(*snap.b);
  // 6. Opinions of the viewer.
  if (snap.op) {
    opinions.clear();
    for (auto& [slot, value, reasons] : *snap.op)
      opinions.insert_or_assign(slot, COpinion{value, std::move(reasons)});
    ++opinion_version;
  }
  // 7 - 9. Players' public records, faiths, country names.
  if (snap.nb) {
    for (auto& info : *snap.nb) {
      if (info.index < 0 || static_cast<std::size_t>(info.index) >= players.size()) continue;
      players[static_cast<std::size_t>(info.index)].info = std::move(info);
    }
    ++players_version;
    ++faith_version;
  }
  if (snap.fa) {
    for (auto& [slot, faith, name, state] : *snap.fa) {
      if (slot < 0 || static_cast<std::size_t>(slot) >= players.size()) continue;
      PlayerView& v = players[static_cast<std::size_t>(slot)];
      v.faith = std::move(faith);
      v.faith_name = std::move(name);
      v.state_religion = state != 0;
    }
    ++faith_version;
  }
  if (snap.co) {
    for (auto& [slot, country, the] : *snap.co) {
      if (slot < 0 || static_cast<std::size_t>(slot) >= players.size()) continue;
      PlayerView& v = players[static_cast<std::size_t>(slot)];
      v.info.country = std::move(country);
      v.info.the = the != 0;
    }
    ++players_version;
  }
  // 10. City names.
  if (snap.cn) {
    for (auto& [id, name] : *snap.cn) {
      if (CBuilding* b = buildings.get_mut(id)) b->name = std::move(name);
    }
  }
  // 11. What the viewer no longer sees.
  if (snap.rm) {
    for (const std::uint32_t id : *snap.rm) {
      if (units.contains(id)) {
        units.remove(id);
        continue;
      }
      CBuilding* b = buildings.get_mut(id);
      if (b == nullptr) continue;
      if (deaths.contains(id) || b->owner == me || same_team(me, b->owner)) {
        building_leaves(*b);
        buildings.remove(id);
        ++buildings_version;
      } else {
        // Remembered where it stood, in its city: the grid stays as it is.
        b->remembered = true;
      }
    }
  }
  // 12. What died.
  for (const std::uint32_t id : deaths) {
    if (const CBuilding* b = buildings.get(id)) {
      building_leaves(*b);
      buildings.remove(id);
      ++buildings_version;
    }
    units.remove(id);
  }
  // 13, 14.
  if (snap.me) apply_self(std::move(*snap.me));
  apply_public(snap);
  // 15. Diplomacy.
  if (snap.dip) {
    relations = std::move(snap.dip->rel);
    offers = std::move(snap.dip->offers);
    ++diplo_version;
  }
  if (snap.pacts) {
    pacts = std::move(*snap.pacts);
    ++diplo_version;
  }
  if (snap.arm) armageddon = *snap.arm;
  // 16 - 20. Tile layers.
  if (snap.terr) apply_owner_runs(std::move(*snap.terr), full);
  if (snap.oil && add_nodes(*snap.oil)) {
    ++nodes_version;
    grid_repaint = true;  // the deposits' buildings
  }
  if (snap.gone) remove_nodes(*snap.gone);
  if (snap.tc) clear_tiles(*snap.tc, full, t);
  if (full || snap.rd)
    apply_roads(snap.rd ? std::span<const std::int64_t>(*snap.rd) : std::span<const std::int64_t>(), full);
  // 21. Events and the outcome.
  if (snap.ev) {
    events.reserve(events.size() + snap.ev->size());
    for (auto& ev : *snap.ev) events.push_back(std::move(ev));
  }
  if (snap.over) game_over = std::move(*snap.over);
  // 22, 23.
  tick = t;
  rot_stumps();
  research_inflation();
  // 24.
  last_apply_ms = now;
  update_building_grid();
  update_vision();
  ++version;
}

}  // namespace core::net::client_world
