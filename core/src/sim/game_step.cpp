// The tick driver: one step of the world in its fixed order, the path
// searches of a tick, and the removal of the dead.
#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/convoy.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/exec.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/missiles.hpp"
#include "core/src/sim/naval.hpp"
#include "core/src/sim/path_store.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/systems.hpp"
#include "core/src/sim/tactics.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::game {
namespace {

namespace js = ::data::util::js;

// Path searches of one tick.
constexpr int PATHS_PER_TICK = 40;
// Nodes the searches of one tick may expand before the rest wait.
constexpr std::uint64_t NODES_PER_TICK = 59999;
// Extra step cost of a tile owned by a nation hostile to a caravan.
constexpr double HOSTILE_TILE_COST = 6;
// From this age on, carriers launch their aircraft at an angle.
constexpr double ANGLED_DECK_AGE = 8;

// Holds on ticks where tick mod m equals r; e.g. at(25, 10, 5) gives fmod 5, so it holds, while
// at(20, 10, 5) does not.
bool at(double tick, double m, double r) { return std::fmod(tick, m) == r; }

// Runs the queued commands; a command that breaks a rule of the world is
// rejected alone and the others still run.
void run_commands(Game& g) {
  // The queue is taken out first, so a command that queues another adds it to a fresh list that
  // runs next tick; clear() makes the moved-from vector certainly empty.
  std::vector<PendingCommand> queue = std::move(g.pending_commands);
  g.pending_commands.clear();
  for (const PendingCommand& entry : queue) {
    try {
      if (g.run_command) {
        g.run_command(g, entry.player, entry.command);
      } else {
        exec::exec_command(g, entry.player, entry.command);
      }
    } catch (const ::data::util::Fatal&) {
      g.events.emplace_back(commands::ev::Notice{
          .player = entry.player, .text = "Command rejected", .level = commands::NoticeLevel::warn});
    }
  }
}

// Hooks registered while the hooks run land in the emptied g.hooks; they are appended after the
// existing ones, so they first run next tick and none is dropped.
void run_hooks(Game& g) {
  std::vector<Hook> hooks = std::move(g.hooks);
  g.hooks.clear();
  for (Hook& hook : hooks) hook(g);
  for (Hook& added : g.hooks) hooks.push_back(std::move(added));
  g.hooks = std::move(hooks);
}

// Dead units and units inside another entity are left out, so the hash holds only units standing
// on the map; it is rebuilt after the commands have run.
void rebuild_unit_hash(Game& g) {
  g.unit_hash.clear();
  for (const std::uint32_t id : g.units) {
    const entities::Unit& u = g.u(id);
    if (u.alive && u.inside == 0) g.unit_hash.insert(id, u.x, u.z);
  }
}

void tactics_upkeep(Game& g) {
  tactics::tick(g);
  naval::tick(g);
}

// Runs only when flagged, and clears the flag until something sets it again.
void rebuild_building_hash(Game& g) {
  g.building_hash.clear();
  for (const std::uint32_t id : g.buildings) {
    const entities::Building& b = g.b(id);
    if (b.alive) g.building_hash.insert(id, b.x, b.z);
  }
  g.building_hash_dirty = false;
}

void every_tenth(Game& g) {
  systems::periodic(g);
  g.meet_players();
  for (auto& p : g.players) {
    // e.g. tick 1800 and age_pace 2: floor(3) * 0.006 / 2 = 0.009, giving 1.009; a pace below 1 is
    // raised to 1 by the max.
    p.research_inflation = 1 + std::floor(g.tick / 600) * 0.006 / js::max(1, p.age_pace);
  }
}

// Units made during the loop are updated in the same tick.
void update_units(Game& g) {
  // Indexed, with the size read again each pass, so units appended during the loop are reached
  // this tick; a reference held across update_unit could dangle, hence the fresh lookup after it.
  for (std::size_t i = 0; i < g.units.size(); ++i) {
    const std::uint32_t id = g.units[i];
    entities::Unit& u = g.um(id);
    if (!u.alive) continue;
    if (u.def->hangar && *u.def->hangar != 0) {
      u.angled = player_at(g, u.owner).age >= ANGLED_DECK_AGE;
    }
    behavior::update_unit(g, id);
    const entities::Unit& after = g.um(id);
    if (after.alive && !after.prod.empty()) systems::produce_from_unit(g, id);
  }
}

void update_buildings(Game& g) {
  // Indexed for the same reason: buildings appended while updating are still visited this tick.
  for (std::size_t i = 0; i < g.buildings.size(); ++i) {
    const std::uint32_t id = g.buildings[i];
    if (g.b(id).alive) systems::update_building(g, id);
  }
}

}  // namespace

void Game::step() {
  // Events are cleared first so they hold only this tick's; a finished game still advances its
  // tick.
  events.clear();
  if (over) {
    tick += 1;
    return;
  }
  run_hooks(*this);
  run_commands(*this);
  rebuild_unit_hash(*this);
  if (tactics_on()) tactics_upkeep(*this);
  if (building_hash_dirty) rebuild_building_hash(*this);
  // every_tenth runs on ticks 0, 10, 20 and victory on 5, 15, 25, so the two never share a tick;
  // vision runs on even ticks.
  if (at(tick, 10, 0)) every_tenth(*this);
  update_units(*this);
  process_paths();
  behavior::separate(*this);
  update_buildings(*this);
  systems::advance_research(*this);
  systems::resolve_hits(*this);
  missiles::step_missiles(*this);
  systems::economy(*this);
  // The dead leave the store only after every system of the tick has run.
  cleanup_dead();
  if (territory.dirty) recompute_territory();
  if (at(tick, 2, 0)) update_vision();
  if (at(tick, 10, 5)) systems::victory(*this);
  tick += 1;
}

void Game::process_paths() {
  if (path_queue.empty()) return;
  const std::uint64_t start = pathfinder.expansions;
  // The node budget is checked before each search, so the last search may overrun it; at most 40
  // searches run per tick.
  for (int n = 0;
       n < PATHS_PER_TICK && !path_queue.empty() && pathfinder.expansions - start <= NODES_PER_TICK; ++n) {
    const std::uint32_t id = path_queue.front();
    path_queue.pop_front();
    // Counted for each entry taken, even ones skipped below.
    paths_done += 1;
    entities::Unit* u = ents.find_unit(id);
    if (u == nullptr) continue;
    u->path_pending = false;
    if (!u->goal || !u->alive) continue;
    const nav::Goal goal = resolve_goal(id, *u->goal);
    // The pointer is looked up again after resolve_goal rather than reused.
    u = &um(id);
    u->goal = goal;
    const std::optional<std::vector<bool>> war = path_war(id);
    const auto hostile = [&](std::size_t t) {
      const std::uint8_t owner = territory.owner[t];
      // Owner 0 is no one and owner n is war slot n-1; e.g. owner 3 with war[2] true adds 6 to the
      // step; owners beyond the list add nothing.
      return owner != 0 && owner - 1u < war->size() && (*war)[owner - 1u] ? HOSTILE_TILE_COST : 0.0;
    };
    const nav::Domain domain = entities::def_of(*u).domain;
    const bool found = war ? pathfinder.find_route(nav, domain, goal, std::nullopt, u->x, u->z, hostile)
                           : pathfinder.find_route(nav, domain, goal, std::nullopt, u->x, u->z);
    // Into recycled storage: a route allocates only when it is longer than
    // the storage it lands in.
    const std::span<const double> route = found ? pathfinder.route() : std::span<const double>{};
    path_store::fresh(u->path, route.size()).assign(route.begin(), route.end());
    u->path_idx = 0;
    // A partial flag needs a non-empty path; a complete route resets the leg count.
    u->path_partial = !u->path->empty() && pathfinder.partial;
    if (!u->path_partial) u->path_legs = 0;
  }
  // Convoys share paths only when more searches are still waiting than one tick runs.
  if (path_queue.size() > static_cast<std::size_t>(PATHS_PER_TICK) && convoy::applies(*this)) {
    convoy::share_paths(*this);
  }
}

void Game::cleanup_dead() {
  bool units_gone = false;
  for (const std::uint32_t id : units) {
    if (!u(id).alive) {
      ents.remove(id);
      units_gone = true;
    }
  }
  // Removal and erasing are split so the id vector is not changed while it is iterated.
  if (units_gone) std::erase_if(units, [&](std::uint32_t id) { return ents.find_unit(id) == nullptr; });
  bool buildings_gone = false;
  for (const std::uint32_t id : buildings) {
    if (!b(id).alive) {
      ents.remove(id);
      buildings_gone = true;
    }
  }
  if (!buildings_gone) return;
  std::erase_if(buildings, [&](std::uint32_t id) { return ents.find_building(id) == nullptr; });
  // City counts are rebuilt from scratch only when a building was removed, counting finished
  // "city" buildings whose owner is found.
  for (auto& p : players) p.city_count = 0;
  for (const std::uint32_t id : buildings) {
    const entities::Building& bl = b(id);
    if (bl.typ != "city" || !bl.built) continue;
    if (player::Player* owner = find_player(*this, bl.owner)) owner->city_count += 1;
  }
}

}  // namespace core::sim::game
