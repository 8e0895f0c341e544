// How units and buildings come into the world and leave it, and the
// hit-point rules that follow their owner's modifiers. Killing or destroying
// only marks the record dead and undoes its effects on the world; the record
// stays in the store and its id list until the end-of-tick cleanup.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/defs.hpp"
#include "core/src/sim/air.hpp"
#include "core/src/sim/camp.hpp"
#include "core/src/sim/covert.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/government.hpp"
#include "core/src/sim/missiles.hpp"
#include "core/src/sim/nav.hpp"
#include "core/src/sim/opinion.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/research.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/cities.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::game {

namespace {

namespace types = ::data::data::types;
namespace ev = commands::ev;
namespace js = ::data::util::js;
using ::data::util::fatal;

constexpr std::size_t WEALTH = types::idx(types::Res::wealth);
// Every nav-grid search of a spawn looks this many tiles around the point.
constexpr std::int32_t SPAWN_RADIUS = 12;

bool is_city(const entities::Building& b) { return b.typ == "city"; }

const types::BuildingDef& stored_def(const entities::Building& b) {
  if (!b.def) fatal("no definition for building " + std::to_string(b.id));
  return *b.def;
}

// Whether the building's presence shapes territory: it claims land of its
// own, or it is a temple (which widens its city's claim).
bool shapes_territory(const entities::Building& b) {
  const auto& def = stored_def(b);
  return (def.territory && *def.territory != 0) || b.typ == "temple";
}

// A new maximum keeps the share of hit points the building had.
void rescale_hp(entities::Building& b, double max_hp) {
  if (max_hp == b.max_hp) return;
  b.hp = b.hp * max_hp / b.max_hp;
  b.max_hp = max_hp;
}

std::int32_t grid_int(double v) { return js::saturate<std::int32_t>(v); }

// The tile a new unit of `domain` stands on near (x, z): the point itself
// when the unit may stand there (a land unit not in a pocket), else the
// nearest fitting tile's centre, else the point after all.
std::pair<double, double> spawn_point(nav::NavGrid& nav, types::Domain domain, double x, double z) {
  std::int32_t t = -1;
  if (const std::optional<std::size_t> under = nav.tile_under(x, z); under && nav.passable(domain, *under)) {
    if (domain == types::Domain::land && nav.is_pocket(*under)) t = nav.nearest_free_land(SPAWN_RADIUS, x, z);
  } else if (domain == types::Domain::land) {
    t = nav.nearest_free_land(SPAWN_RADIUS, x, z);
    if (t < 0) t = nav.nearest_passable(types::Domain::land, 0, SPAWN_RADIUS, x, z);
  } else if (domain == types::Domain::sea) {
    t = nav.nearest_passable(types::Domain::sea, 0, SPAWN_RADIUS, x, z);
  }
  if (t < 0) return {x, z};
  const auto tile = static_cast<std::size_t>(t);
  return {static_cast<double>(tile % nav.w) + 0.5, static_cast<double>(tile / nav.w) + 0.5};
}

const types::Cost& paid_of(const entities::QueueItem& item) {
  return std::visit([](const auto& i) -> const types::Cost& { return i.paid; }, item);
}

}  // namespace

// ---------------------------------------------------------------- creation

std::uint32_t Game::spawn_unit(std::int32_t player, std::string_view type, double x, double z) {
  const auto& def = core::defs::unit_def(type);
  auto& owner = player_at(*this, player);
  const auto [px, pz] = spawn_point(nav, def.domain, x, z);
  const std::uint32_t id = next_id++;
  entities::NewUnit n{.id = id,
                      .owner = player,
                      .def = &def,
                      .x = px,
                      .z = pz,
                      .max_hp = owner.unit_stats(def.id).hp,
                      .tick = tick};
  auto made = std::make_unique<entities::Unit>(entities::new_unit(n));
  // A target met on the way puts the order being carried out back in the
  // queue: its first slot comes with the unit rather than in mid-battle.
  made->queue.reserve(1);
  // A new unit record is in flight; an aircraft placed without a base gets
  // a full tank, so that it can find a base before it runs dry.
  if (def.domain == data::data::types::Domain::air) made->fuel = owner.unit_stats(def.id).fuel;
  ents.set(id, std::move(made));
  units.push_back(id);
  ++roster_version;
  owner.pop += def.pop;
  return id;
}

std::uint32_t Game::create_building(std::int32_t player, std::string_view type, bool built, double tx,
                                    double tz) {
  const auto& def = core::defs::building_def(type);
  const std::uint32_t id = next_id++;
  entities::NewBuilding n{.id = id, .owner = player, .def = &def, .built = built, .tx = tx, .tz = tz};
  if (def.id == "city") {
    n.city_name = new_city_name(player);
    city_names_version += 1;
  }
  // The maximum depends on the record (its type, tier and city), so the
  // record is made once to ask it and once more with the answer.
  n.max_hp = building_max_hp(entities::new_building(n, map), player);
  ents.set(id, std::make_unique<entities::Building>(entities::new_building(n, map)));
  buildings.push_back(id);
  ++roster_version;
  const bool walkable = def.walkable.value_or(false);
  nav.set_building(id, grid_int(tx), grid_int(tz), grid_int(def.size), walkable, true);
  building_hash_dirty = true;
  if (!walkable) evict_units(id);
  if (built) on_building_complete(id, false);
  return id;
}

// ---------------------------------------------------------------- completion

namespace {

// A finished wonder ends every rival site of the same wonder: each rival's
// owner gets half its price back and word of who finished first.
void abandon_rival_wonders(Game& g, std::uint32_t wonder) {
  const auto& w = g.b(wonder);
  const std::string_view type = w.typ;
  const std::string text = stored_def(w).name + " was completed by " + player_at(g, w.owner).name +
                           ". Your construction was abandoned.";
  const std::vector<std::uint32_t> ids = g.buildings;
  for (const std::uint32_t id : ids) {
    if (id == wonder) continue;
    const auto& rival = g.b(id);
    if (rival.typ != type || !rival.alive || rival.built) continue;
    auto& owner = player_at(g, rival.owner);
    owner.refund(owner.building_cost(stored_def(rival), 0), 0.5);
    g.events.emplace_back(
        ev::Notice{.player = rival.owner, .text = text, .level = commands::NoticeLevel::warn});
    g.destroy_building(id, -1);
  }
}

}  // namespace

void Game::on_building_complete(std::uint32_t id, bool announce) {
  auto& b = bm(id);
  b.built = true;
  b.progress = 1;
  rescale_hp(b, building_max_hp(b, b.owner));
  const std::int32_t owner = b.owner;
  const std::string_view type = b.typ;
  const auto& def = stored_def(b);
  const std::uint32_t node = b.node_id;

  if (shapes_territory(b)) territory.dirty = true;
  if (type == "senate") government::senate_built(*this, id);
  if (type == "city") {
    double count = 0;
    for (const std::uint32_t other : buildings) {
      const auto& c = this->b(other);
      if (is_city(c) && c.owner == owner && c.built) count += 1;
    }
    player_at(*this, owner).city_count = count;
  }
  if (def.wonder) {
    player_at(*this, owner).wonder_ids.insert(id);
    refresh_player_mods(static_cast<std::size_t>(owner));
    events.emplace_back(ev::Wonder{.player = owner, .type = std::string(type)});
    abandon_rival_wonders(*this, id);
  }
  if (auto* n = ents.find_node(node)) n->building_id = id;
  if (announce) {
    player_at(*this, owner).stats.built += 1;
    events.emplace_back(ev::Built{.id = id, .owner = owner, .type = std::string(type)});
  }
}

// ---------------------------------------------------------------- removal

void Game::destroy_building(std::uint32_t id, std::int32_t by) {
  auto& b = bm(id);
  if (!b.alive) return;
  b.alive = false;
  ++roster_version;
  const auto& def = stored_def(b);
  nav.set_building(id, grid_int(b.tx), grid_int(b.tz), grid_int(b.size), def.walkable.value_or(false), false);
  building_hash_dirty = true;

  // The record is copied out: the calls below may create or kill entities.
  const std::int32_t owner = b.owner;
  const std::string_view type = b.typ;
  const double x = b.x, z = b.z;
  const bool city_lost = is_city(b) && b.built;
  const std::string name = b.name;
  const std::uint32_t node = b.node_id;
  const bool claims = shapes_territory(b);
  const bool held_prisoners = !b.prisoners.empty();
  const std::vector<std::uint32_t> workers = std::move(b.workers);
  b.workers.clear();

  for (const std::uint32_t w : workers) {
    if (unit(w)) release_work(w);
  }
  research::release_queue(*this, id, {});
  if (type == "airport") air::air_base_lost(*this, id);
  if (held_prisoners) people::prison_fell(*this, id, by);
  if (type == "rebel_hq") camp::hq_destroyed(*this, id, by);
  if (type == "missile_silo") missiles::empty_silo(*this, id, owner);
  if (auto* n = ents.find_node(node); n && n->building_id == id) n->building_id = 0;
  if (claims) territory.dirty = true;
  if (def.wonder) {
    auto& wonders = player_at(*this, owner).wonder_ids;
    if (wonders.erase(id) > 0) refresh_player_mods(static_cast<std::size_t>(owner));
  }
  if (by >= 0 && by != owner) {
    player_at(*this, by).stats.razed += 1;
    if (city_lost) opinion::harm(*this, by, owner, opinion::MemoryKind::razed, name, 45, 1800);
  }
  events.emplace_back(
      ev::Death{.id = id, .type = std::string(type), .owner = owner, .x = x, .z = z, .building = true});
}

namespace {

// What a dying unit leaves behind that the death rules read; copied before
// any of them can create or kill entities.
struct Fallen {
  std::uint32_t id = 0;
  std::int32_t owner = 0;
  std::string_view type{};
  const types::UnitDef* def = nullptr;
  // The unit a raft carries, else the unit itself.
  const types::UnitDef* carried = nullptr;
  bool raft = false;
  double x = 0;
  double z = 0;
  std::int32_t origin = -1;
};

// The death's effects on the killer and on the victim's nation.
void credit_killer(Game& g, const Fallen& f, std::int32_t killer) {
  player_at(g, killer).stats.kills += 1;
  opinion::blow(g, killer, f.owner);
  player_at(g, f.owner).battle_losses_at.push_back(g.tick);
  const double loot = player_at(g, killer).mods.loot_on_kill;
  if (loot > 0 && f.carried->cls != types::UnitClass::civilian) {
    player_at(g, killer).bonus_income[WEALTH] += loot;
  }
  if (!f.raft && g.tactics_on() && people::is_person(*f.def)) {
    people::civilian_killed(g, killer, f.origin >= 0 ? f.origin : f.owner);
  }
}

// A carrier's aircraft under construction are paid back in full, and the
// aircraft based on it lose their home.
void carrier_lost(Game& g, std::uint32_t id) {
  auto& u = g.um(id);
  const std::vector<entities::QueueItem> prod = std::move(u.prod);
  u.prod.clear();
  auto& owner = player_at(g, u.owner);
  for (const auto& item : prod) owner.refund(paid_of(item), 1);
  air::air_base_lost(g, id);
}

}  // namespace

void Game::kill_unit(std::uint32_t id, std::int32_t killer) {
  auto* u = ents.find_unit(id);
  if (!u || !u->alive) return;
  u->alive = false;
  ++roster_version;
  release_work(id);

  u = &um(id);
  Fallen f{
      .id = id, .owner = u->owner, .type = u->typ, .def = u->def, .x = u->x, .z = u->z, .origin = u->origin};
  if (!f.def) fatal("unknown unit " + std::string(f.type));
  const bool carries = !u->aboard.empty();
  const bool pop_off = u->pop_off;
  const std::optional<std::string_view> raft_line =
      u->raft_of ? std::optional<std::string_view>(u->raft_of->view()) : std::nullopt;

  if (carries) people::unload_all(*this, id, killer);
  auto& owner = player_at(*this, f.owner);
  if (!pop_off) owner.pop -= f.def->pop;
  owner.stats.losses += 1;
  f.carried = f.def;
  if (raft_line) {
    f.raft = true;
    f.carried = &core::defs::unit_def(owner.variant_for(core::defs::line_successor(*raft_line, owner.age)));
  }
  if (killer != f.owner && valid_slot(*this, killer)) {
    credit_killer(*this, f, killer);
  }
  if (f.def->hangar && *f.def->hangar != 0) carrier_lost(*this, id);
  events.emplace_back(ev::Death{
      .id = id, .type = std::string(f.type), .owner = f.owner, .x = f.x, .z = f.z, .building = false});
  if (f.def->hide == types::Hide::always) covert::covert_death(*this, id, killer);
  if (killer >= 0 && f.raft) {
    notice(f.owner, "raft-lost-" + f.carried->id, "Your " + f.carried->name + " was lost with its transport.",
           10, commands::NoticeLevel::warn);
  }
}

// ---------------------------------------------------------------- hit points and modifiers

double Game::building_max_hp(const entities::Building& b, std::int32_t owner) const {
  const auto& p = player_at(*this, owner);
  double f = 1 + 0.1 * (p.age - 1);
  f = player::apply_buildings_mods(f, p.mods.building_hp, b.typ);
  if (is_city(b)) {
    f *= ::data::data::cities::city_tier(b.tier).hp_mult;
    if (tactics_on()) f *= 1.3;
  } else if (b.typ == "rebel_hq") {
    f *= 1.3;
  } else if (const auto* city = ents.find_building(b.city_id); city && city->alive && city->owner == owner) {
    f *= 1 + ::data::data::cities::city_tier(city->tier).building_hp_bonus;
  }
  return js::round(stored_def(b).hp * f);
}

void Game::refresh_building_hp(std::int32_t owner) {
  for (const std::uint32_t id : buildings) {
    auto& b = bm(id);
    if (b.owner == owner) rescale_hp(b, building_max_hp(b, owner));
  }
}

void Game::refresh_player_mods(std::size_t slot) {
  auto& p = ::data::util::slot_at(players, slot);
  const auto owner = static_cast<std::int32_t>(slot);

  std::vector<std::string_view> wonders;
  double points = 0;
  for (const std::uint32_t id : p.wonder_ids) {
    const auto* w = ents.find_building(id);
    if (!w || !w->alive || !w->built || w->owner != owner || !stored_def(*w).wonder) continue;
    wonders.push_back(w->def->id);
    points += w->def->wonder->points;
  }
  p.wonder_points = points;

  // The maximum of each type before the change, so that every unit keeps
  // its share of hit points.
  std::vector<std::pair<std::string_view, double>> before;
  auto old_max = [&](std::string_view type) -> const double* {
    for (const auto& [t, hp] : before) {
      if (t == type) return &hp;
    }
    return nullptr;
  };
  for (const std::uint32_t id : units) {
    const auto& u = this->u(id);
    if (u.owner == owner && !old_max(u.typ)) before.emplace_back(u.typ, p.unit_stats(u.typ).hp);
  }

  p.refresh_mods(player::wonder_effects_for(wonders));

  for (const std::uint32_t id : units) {
    auto& u = um(id);
    if (u.owner != owner) continue;
    const double* remembered = old_max(u.typ);
    const double old = remembered ? *remembered : (u.def ? u.def->hp : core::defs::unit_def(u.typ).hp);
    const double now = p.unit_stats(u.typ).hp;
    if (now != old) u.hp = js::max(1.0, u.hp * now / old);
  }
  refresh_building_hp(owner);
  territory.dirty = true;
}

}  // namespace core::sim::game
