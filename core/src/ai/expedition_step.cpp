// The expedition planner's step: landed scouts, the mission under way, its
// endings, and the beginning of the next one.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/ai/expedition.hpp"
#include "core/src/ai/land_mass.hpp"
#include "core/src/defs.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/raft.hpp"
#include "core/src/sim/slots.hpp"
#include "core/src/sim/ticks.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::expedition {

namespace ticks = ::core::sim::ticks;

namespace js = ::data::util::js;
namespace ents = ::core::sim::entities;
namespace cmd = ::core::sim::commands::cmd;
using ::core::sim::nav::Domain;

namespace {

// Ticks between two looks at the scouts in `exploring`; `watch` sets `watch_at` this far ahead.
constexpr double STEP_WATCH_INTERVAL = 100;
// Ticks a landed scout may explore before `watch` stops it, whatever its mass still holds.
constexpr double STEP_EXPLORE_LIMIT = 9000;
// A landed scout is stopped once its land mass is this well known.
constexpr double STEP_EXPLORED = 200;
// Radius handed to `mass_near` when `stranded` finds the land mass of each built city.
constexpr double STEP_CITY_RADIUS = 4;
// Added straight to the tick, not converted from seconds: `begin` tries again this many ticks
// after a launch finds no target.
constexpr double STEP_RETRY_DELAY = 200;
// Only the first three ranked targets are tried for an embark point.
constexpr std::size_t STEP_TARGETS_TRIED = 3;
// Search radius for the nearest sea tile when the scout stands abroad.
constexpr std::int32_t STEP_ORIGIN_RADIUS = 40;
// Ticks the going-ashore phase may last.
constexpr double STEP_LAND_LIMIT = 600;
// Elapsed ticks a scout may stand idle in the wrong place (ashore while sailing, aboard while
// landing) before the mission fails.
constexpr double STEP_IDLE_GRACE = 40;
// Distance in tiles from the target water spot that counts as arrived.
constexpr double STEP_ARRIVAL_RADIUS = 8;
// Ticks a target mass is left out after its mission ends.
constexpr double STEP_AVOID_TICKS = 3000;
// The cooldown after a lost scout is stretched by this: 120 seconds becomes 180.
constexpr double STEP_LOST_FACTOR = 1.5;
// `train` stops only when the count is above this, so with three scouts a fourth may still be
// queued.
constexpr double STEP_SCOUT_CAP = 3;
// A building whose queue is shorter than this counts as having room.
constexpr std::size_t STEP_FREE_SLOTS = 2;

bool exp_idle(const ents::Unit& u) { return std::holds_alternative<ents::order_kind::Idle>(u.order.kind); }

constexpr std::string_view SCOUT_LINE = "scout";

bool exp_scout_queued(const ents::Building& city) {
  for (const ents::QueueItem& item : city.queue) {
    const auto* unit = std::get_if<ents::queue_item::Unit>(&item);
    // Any queued unit of the scout line counts, whatever its place in the queue.
    if (unit != nullptr && unit->line == SCOUT_LINE) return true;
  }
  return false;
}

}  // namespace

// A raft is judged by the land unit it carries, so a scout on a raft still counts.
bool scout_line(const Game& game, std::uint32_t unit) {
  const ents::Unit& u = game.u(unit);
  return (u.raft_of ? sim::raft::land_def_of(game, unit) : ents::def_of(u)).line == SCOUT_LINE;
}

// `watch` runs every turn; a new mission is only considered when none is under way and `next_at`
// has passed.
void Expeditions::tick(const Game& game, ExpeditionHost& host) {
  watch(game, host);
  if (mission) {
    follow(game, host);
  } else if (game.tick >= next_at) {
    begin(game, host);
  }
}

void Expeditions::watch(const Game& game, ExpeditionHost& host) {
  if (exploring.empty() || game.tick < watch_at) return;
  watch_at = game.tick + STEP_WATCH_INTERVAL;
  const MassTable table = land_masses(game);
  // Copied first because entries are erased inside the loop.
  const std::vector<std::pair<std::uint32_t, double>> entries(exploring.begin(), exploring.end());
  for (const auto& [id, landed_at] : entries) {
    const ents::Unit* u = game.ents.find_unit(id);
    // Units that are gone, dead or no longer exploring are dropped without a command.
    if (u == nullptr || !u->alive || !u->explore) {
      exploring.erase(id);
      continue;
    }
    const bool in_time = game.tick - landed_at < STEP_EXPLORE_LIMIT;
    // A scout still on a raft within its time is left alone, since its mass is not yet known.
    if (in_time && u->raft_of) continue;
    if (in_time) {
      const auto found = table.find(core::ai::unit_mass(game, u->x, u->z));
      // Kept while its mass still has 200 or more unexplored; a mass missing from the table gets
      // the scout stopped.
      if (found != table.end() && unexplored_of(game, index, found->second) >= STEP_EXPLORED) continue;
    }
    host.issue(cmd::Stop{.ids = {id}});
    exploring.erase(id);
  }
}

void Expeditions::follow(const Game& game, ExpeditionHost& host) {
  // Copied, because `end_mission` resets `mission` while `m` is still read.
  const Mission m = *mission;
  const ents::Unit* u = game.ents.find_unit(m.id);
  if (u == nullptr || !u->alive) {
    end_mission(game, host, true);
    return;
  }
  const double elapsed = game.tick - m.since;
  if (elapsed > m.limit) {
    end_mission(game, host, false);
    return;
  }
  const bool idle = exp_idle(*u), aboard = u->raft_of.has_value();
  const double x = u->x, z = u->z;
  if (m.phase == ExpeditionPhase::Sail) {
    if (!aboard) {
      // Still ashore while sailing: once idle past the grace, the scout never boarded, and the
      // mission fails.
      if (idle && elapsed > STEP_IDLE_GRACE) end_mission(game, host, false);
      return;
    }
    // Still moving aboard: wait for the next turn.
    if (!idle) return;
    // Stopped aboard but 8 or more tiles from the water spot counts as stranded at sea, and the
    // mission fails.
    if (js::hypot(x - m.target.water.x, z - m.target.water.z) >= STEP_ARRIVAL_RADIUS) {
      end_mission(game, host, false);
      return;
    }
    host.issue(cmd::Move{.ids = {m.id}, .x = m.target.shore.x, .z = m.target.shore.z});
    // The land phase gets its own clock and the fixed 600-tick limit.
    mission->phase = ExpeditionPhase::Land;
    mission->since = game.tick;
    mission->limit = STEP_LAND_LIMIT;
    return;
  }
  // Going ashore (a saved `Idle` mission too).
  if (aboard) {
    if (idle && elapsed > STEP_IDLE_GRACE) end_mission(game, host, false);
    return;
  }
  // Ashore on the mass it set out from means the crossing was undone, and the mission fails.
  if (core::ai::unit_mass(game, x, z) == m.from) {
    end_mission(game, host, false);
    return;
  }
  host.issue(cmd::Explore{.ids = {m.id}});
  // Counted as landed: the scout explores on its own, `watch` takes over, and the next mission
  // waits a full cooldown.
  exploring.insert_or_assign(m.id, game.tick);
  stats.landed += 1;
  if (stats.first_landing < 0) stats.first_landing = game.tick;
  mission.reset();
  next_at = game.tick + ticks::seconds_to_ticks(js::round(cooldown));
  // Cleared so that `wants_dock` works out a fresh answer after the mission.
  prospect.reset();
}

void Expeditions::end(const Game& game, ExpeditionHost& host) { end_mission(game, host, false); }

void Expeditions::end_mission(const Game& game, ExpeditionHost& host, bool lost) {
  // Without a mission nothing changes, so calling `end` twice is harmless.
  if (!mission) return;
  const Mission m = *mission;
  if (lost) {
    stats.lost += 1;
  } else {
    // Only a living scout is told to stop; a lost one only adds to `lost`.
    host.issue(cmd::Stop{.ids = {m.id}});
    stats.failed += 1;
  }
  // An avoided mass keeps its place when it is avoided again.
  avoid.insert_or_assign(m.target.mass, game.tick + STEP_AVOID_TICKS);
  next_at = game.tick + ticks::seconds_to_ticks(js::round(lost ? cooldown * STEP_LOST_FACTOR : cooldown));
  mission.reset();
  // A lost mission waits 1.5 times the cooldown, a failed one the plain cooldown; both clear the
  // prospect.
  prospect.reset();
}

void Expeditions::begin(const Game& game, ExpeditionHost& host) {
  // Gates in order: the opening scout is sent, a dock is worth having, and `start_after` seconds
  // have passed.
  if (host.touring(game)) return;
  if (!wants_dock(game, host)) return;
  if (ticks::ticks_to_seconds(game.tick) < start_after) return;
  if (!sim::game::player_at(game, index).techs.contains("rafts")) {
    research(game, host);
    // Without rafts, research is attempted first; a free scout then simply waits, and a new one is
    // trained only once a built dock exists.
    if (free_scout(game, host)) return;  // it waits for rafts
    bool dock = false;
    for (const std::uint32_t id : host.buildings(game, "dock")) dock = dock || game.b(id).built;
    if (!dock) return;
    train(game, host);
    return;
  }
  const std::optional<std::uint32_t> scout = free_scout(game, host);
  if (!scout) {
    train(game, host);
    return;
  }
  const std::int64_t start = origin(game, host, *scout);
  // A launch that finds no reachable target retries after 200 ticks instead of the full cooldown.
  if (!launch(game, host, *scout, start)) next_at = game.tick + STEP_RETRY_DELAY;
}

void Expeditions::research(const Game& game, ExpeditionHost& host) {
  std::optional<std::uint32_t> dock;
  for (const std::uint32_t id : host.buildings(game, "dock")) {
    const ents::Building& b = game.b(id);
    // The first built dock with fewer than two queued items; with none, nothing is researched.
    if (b.built && b.queue.size() < STEP_FREE_SLOTS) {
      dock = id;
      break;
    }
  }
  if (!dock) return;
  const sim::player::Player& me = sim::game::player_at(game, index);
  if (!game.may_research(me, "rafts")) return;
  const ::data::data::types::Cost cost = me.research_cost(core::defs::tech_def("rafts"));
  if (host.afford(game, cost)) host.issue(cmd::Research{.building = *dock, .tech = "rafts"});
}

std::optional<std::uint32_t> Expeditions::free_scout(const Game& game, ExpeditionHost& host) const {
  const std::optional<std::uint32_t> capital = host.capital(game);
  std::optional<Spot> home;
  if (capital) {
    const ents::Building& city = game.b(*capital);
    home = Spot{.x = city.x, .z = city.z};
  }
  std::optional<std::uint32_t> best;
  double best_d = 0;
  for (const std::uint32_t id : host.units(game)) {
    const ents::Unit& u = game.u(id);
    // The unit's own definition is checked here, not the carried one as in `scout_line`.
    if (ents::def_of(u).line != SCOUT_LINE || !exp_idle(u) || u.explore || !u.queue.empty()) continue;
    // Without a capital the first matching scout is taken at once.
    if (!home) return id;
    const double d = js::hypot(u.x - home->x, u.z - home->z);
    // Strictly nearer wins, so on equal distances the earlier unit in `units` is kept.
    if (!best || d < best_d) {
      best = id;
      best_d = d;
    }
  }
  return best;
}

void Expeditions::train(const Game& game, ExpeditionHost& host) {
  std::vector<std::uint32_t> cities;
  for (const std::uint32_t id : host.buildings(game, "city")) {
    if (game.b(id).built) cities.push_back(id);
  }
  for (const std::uint32_t id : cities) {
    // A scout queued in any built city is enough to train none.
    if (exp_scout_queued(game.b(id))) return;
  }
  double scouts = 0;
  for (const std::uint32_t id : host.units(game)) {
    if (scout_line(game, id)) scouts += 1;
  }
  if (scouts > STEP_SCOUT_CAP) return;
  const sim::player::Player& me = sim::game::player_at(game, index);
  // pop_cap() already takes the penalty off; taking it again only makes a
  // scout wait earlier while a penalty lasts.
  const double room = me.pop_cap() - me.cap_penalty;
  const ::data::data::types::Cost cost = me.unit_cost("scout");
  if (me.pop >= room) return;
  if (!host.afford(game, cost)) return;
  for (const std::uint32_t id : cities) {
    const ents::Building& city = game.b(id);
    // Cities still assimilating are passed over; the first with room gets the order.
    if (city.assimilate == 0 && city.queue.size() < STEP_FREE_SLOTS) {
      host.issue(cmd::Train{.building = id, .unit = "scout"});
      return;
    }
  }
}

std::int64_t Expeditions::origin(const Game& game, ExpeditionHost& host, std::uint32_t scout) const {
  const ents::Unit& u = game.u(scout);
  const double x = u.x, z = u.z;
  const std::int32_t m = core::ai::unit_mass(game, x, z);
  // A scout on a foreign mass (not 0 and not home) starts from the nearest sea tile within 40; if
  // none is found, or it is at home, the home water is used.
  if (m != 0 && m != home_mass(game, host)) {
    const std::int32_t t = game.nav.nearest_passable(Domain::sea, 0, STEP_ORIGIN_RADIUS, x, z);
    if (t >= 0) return t;
  }
  return home_water(game, host);
}

bool Expeditions::launch(const Game& game, ExpeditionHost& host, std::uint32_t scout, std::int64_t start) {
  ::data::util::OrderedSet<std::int32_t> exclude = skip(game, host);
  const ents::Unit& u = game.u(scout);
  const std::int32_t from = core::ai::unit_mass(game, u.x, u.z);
  // The scout's own mass is left out as well, so it is never sent to where it already stands.
  exclude.insert(from);
  const std::vector<ExpeditionTarget> targets = expedition_targets(game, index, start, exclude);
  return launch_to(game, host, scout, from, targets);
}

bool Expeditions::launch_to(const Game& game, ExpeditionHost& host, std::uint32_t scout, std::int32_t from,
                            std::span<const ExpeditionTarget> targets) {
  const ents::Unit& u = game.u(scout);
  const double x = u.x, z = u.z;
  for (std::size_t i = 0; i < targets.size() && i < STEP_TARGETS_TRIED; ++i) {
    const ExpeditionTarget& t = targets[i];
    // No shared memo: the crossing is asked for this scout alone.
    if (!sim::raft::embark_point(game, scout, nullptr, t.water.x, t.water.z)) continue;
    host.issue(cmd::Move{.ids = {scout}, .x = t.water.x, .z = t.water.z});
    const double straight = js::hypot(t.water.x - x, t.water.z - z);
    mission = Mission{.id = scout,
                      .target = t,
                      .phase = ExpeditionPhase::Sail,
                      .from = from,
                      .since = game.tick,
                      .limit = std::ceil(ticks::seconds_to_ticks(90 + t.distance / 1.5 + straight / 2.5))};
    stats.launched += 1;
    stats.launches.push_back(game.tick);
    if (stats.first_launch < 0) stats.first_launch = game.tick;
    return true;
  }
  return false;
}

bool Expeditions::stranded(const Game& game, ExpeditionHost& host, std::uint32_t unit) {
  const ents::Unit* u = game.ents.find_unit(unit);
  if (u == nullptr) return false;
  // Only land units on foot can be stranded; units of another domain and units aboard a raft are
  // not.
  if (ents::def_of(*u).domain != ::data::data::types::Domain::land || u->raft_of) return false;
  const double x = u->x, z = u->z;
  // The city masses are worked out at most once per tick and reused by later calls in the same
  // tick.
  if (!ours || ours->at != game.tick) {
    // Refilled in place, so that the set keeps its storage.
    if (!ours) ours.emplace();
    ours->at = game.tick;
    ours->masses.clear();
    for (const std::uint32_t id : host.buildings(game, "city")) {
      const ents::Building& city = game.b(id);
      if (!city.built) continue;
      const double cx = city.x, cz = city.z;
      ours->masses.insert(static_cast<std::int32_t>(game.mass_near(cx, cz, STEP_CITY_RADIUS)));
    }
  }
  const std::int32_t m = core::ai::unit_mass(game, x, z);
  // Mass 0 never counts as stranded.
  return m != 0 && !ours->masses.contains(m);
}

}  // namespace core::ai::expedition
