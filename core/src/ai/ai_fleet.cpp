// The fleet: rafts when wars or plans lie overseas, warships of the age's
// mix up to the wanted size, and the whole fleet's one goal of the turn:
// hunt a ship near home, gather off a landing beach, shell the wave's
// target, raid the enemy coast, or rest off the home dock.

#include <cmath>
#include <limits>
#include <string>

#include "core/src/ai/ai.hpp"
#include "core/src/ai/stable_sort.hpp"
#include "core/src/defs.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/positions.hpp"
#include "core/src/sim/raft.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/units.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::ai {

namespace js = ::data::util::js;
namespace cmds = ::core::sim::commands;
namespace entities = ::core::sim::entities;
namespace types = ::data::data::types;
using ::core::sim::nav::Domain;

namespace {

// The technology that navy() researches at the first built dock when wars or plans lie overseas;
// once the player has rafts, has_rafts skips the research.
constexpr std::string_view RAFTS = "rafts";
// A dock with this many items queued is busy (rafts: with more than one).
constexpr std::size_t DOCK_QUEUE_LIMIT = 2;
// The wanted fleet: a naval nation's base and its cap, a coastal one's cap.
constexpr double NAVAL_FLEET_CAP = 18;
constexpr double COASTAL_FLEET_CAP = 10;
// Below these many ships a saving nation still builds, and the reserve
// gives way.
constexpr std::size_t FLEET_SAVING_FLOOR = 2;
// With 2 ships, a saving nation that is not threatened holds back (2 >= FLEET_SAVING_FLOOR). With
// 1 ship it builds. Below 3 ships, train_fleet asks age_reserve for its urgent reserve.
constexpr std::size_t FLEET_URGENT_FLOOR = 3;
// Probe radii: the sea under the fleet or a dock; the water by the wave's
// target; the fleet's reach around a point and the anchorage's distances.
constexpr double FLEET_SEA_PROBE = 3;
constexpr std::int32_t SHELL_RADIUS = 24;
constexpr double FLEET_NEAR = 12;
constexpr double RESTING_REACH = 10;
constexpr std::int32_t ANCHOR_WATER_RADIUS = 6;
// The anchorage is pushed this far beyond the dock's nearest water, along the line from the dock
// to that water, and then snapped to water within ANCHOR_OUT_RADIUS.
constexpr double ANCHOR_OUT = 4;
constexpr std::int32_t ANCHOR_OUT_RADIUS = 4;
// A fleet raids only when larger than this.
constexpr std::size_t RAID_MIN_SHIPS = 3;
// The same goal is not re-sent within this distance and time; ships this
// near it count as there.
constexpr double SAME_GOAL = 6;
constexpr double GOAL_TICKS = 300;
constexpr double AT_GOAL = 5;
// Enemy ships this near a city or dock are a threat.
constexpr double SEA_THREAT_REACH = 22;
// A raid point is kept this long while its target lives; docks and cities
// count as nearer.
constexpr double RAID_TICKS = 100;
// Subtracted from the sea distance. A dock 40 away scores 10, so it beats a plain building 15
// away.
constexpr double RAID_DOCK_BONUS = 30;
constexpr double RAID_CITY_BONUS = 10;
constexpr double RAID_REACH = 5;

// Not queued, so it replaces the ships' current orders. attack_move decides whether they fight on
// the way.
cmds::Command fleet_move(const Ids& ids, double x, double z, bool attack_move) {
  return cmds::cmd::Move{
      .ids = ids, .x = x, .z = z, .queue = std::nullopt, .attack_move = attack_move, .face = std::nullopt};
}

// Docks are taken in the order my_buildings gives them. Unbuilt docks are skipped, so a player
// with only foundations has no dock.
std::optional<std::uint32_t> first_built_dock(const AiCore& core, const Game& game) {
  for (const std::uint32_t id : core.my_buildings(game, "dock")) {
    if (game.b(id).built) return id;
  }
  return std::nullopt;
}

// The centre of the nearest ship tile of the sea within the radius.
std::optional<Pt> fleet_water_near(const Game& game, std::int32_t sea, std::int32_t radius, double x,
                                   double z) {
  // A negative tile means no passable ship tile of that sea lies within the radius. Otherwise the
  // tile index becomes its centre through the map width.
  const std::int32_t t = game.nav.nearest_passable(Domain::sea, sea, radius, x, z);
  if (t < 0) return std::nullopt;
  return tile_point(static_cast<std::size_t>(t), game.map.w);
}

}  // namespace

// Age 3 gives warship 3, lightship 2, fireship 1. Ages 4 and 5 add bombship 2. From age 6 the
// fireship drops out and battleship 3 and submarine 1 join.
std::vector<LineWeight> navy_composition(double age) {
  std::vector<LineWeight> mix{{"warship", 3}, {"lightship", 2}};
  if (age < 6) mix.push_back({"fireship", 1});
  if (age >= 4) mix.push_back({"bombship", 2});
  if (age >= 6) mix.insert(mix.end(), {{"battleship", 3}, {"submarine", 1}});
  return mix;
}

// Keeps own sea units whose attack is above zero; the negated test also drops a NaN attack. Units
// with raft_of set are dropped too.
IdList AiCore::fleet(const Game& game) const {
  IdList out = my_units(game);
  std::erase_if(*out, [&](std::uint32_t id) {
    const entities::Unit& u = game.u(id);
    const types::UnitDef& def = core::defs::unit_def(u.typ.view());
    return def.domain != types::Domain::sea || !(def.attack > 0) || u.raft_of.has_value();
  });
  return out;
}

// Without a built dock nothing here runs: no rafts research, no training, and no orders for ships
// already afloat. Rafts are researched only when the dock queue holds at most one item.
void AiCore::navy(const Game& game, const Ids& army) {
  const Geography geo = geography(game);
  const std::optional<std::uint32_t> dock = first_built_dock(*this, game);
  if (!dock) return;
  if (geo.overseas || geo.war_overseas || wants_abroad(game)) {
    const sim::player::Player& me = sim::game::player_at(game, index);
    if (!sim::raft::has_rafts(me) && game.may_research(me, RAFTS) &&
        game.b(*dock).queue.size() <= DOCK_QUEUE_LIMIT - 1) {
      const Cost cost = me.research_cost(core::defs::tech_def(RAFTS));
      if (afford_with_reserve(index, game.players, cost, age_reserve(game, true, false)))
        cmd(research_cmd(*dock, RAFTS));
    }
  }
  const IdList ships = fleet(game);
  train_fleet(game, army, ships);
  command_fleet(game, ships);
}

// Naval and overseas at age 3: min(18, 2*2+4) = 8. Naval, not overseas: 6. Coastal at age 3:
// min(10, 4) = 4.
double AiCore::fleet_wanted(const Game& game) {
  const double age = sim::game::player_at(game, index).age;
  if (naval(*this, game)) {
    const Geography g = geography(game);
    const double base = g.overseas || g.war_overseas ? 4 : 2;
    return js::min(NAVAL_FLEET_CAP, 2 * (age - 1) + base);
  }
  return js::min(COASTAL_FLEET_CAP, age + 1);
}

// Trains at most one ship per call. Lines are sorted by count divided by weight, lowest first.
// With 3 warships (3/3 = 1) and 1 lightship (1/2 = 0.5), the lightship comes first. The stable
// sort keeps the composition order on ties.
void AiCore::train_fleet(const Game& game, const Ids& army, const Ids& fleet) {
  const sim::player::Player& me = sim::game::player_at(game, index);
  const double ships = static_cast<double>(fleet.size());
  if (ships >= fleet_wanted(game)) return;
  // Army and ships together stay below the population cap times army_share.
  if (static_cast<double>(army.size()) + ships >= me.pop_cap() * settings.army_share) return;
  const bool threatened = sea_threat(game).has_value();
  const bool holding = saving(game);
  if (holding && !threatened && fleet.size() >= FLEET_SAVING_FLOOR) return;

  LineCounts counts;
  for (const std::uint32_t id : fleet) counts[core::defs::unit_def(game.u(id).typ.view()).line] += 1;
  std::vector<LineWeight> mix = navy_composition(me.age);
  std::erase_if(mix,
                [&](const LineWeight& lw) { return !::data::data::units::line_trainable(lw.line, me.age); });
  // The urgent flag for the reserve is set when an enemy ship is near or the fleet has fewer than
  // 3 ships.
  const Cost reserve = age_reserve(game, threatened || fleet.size() < FLEET_URGENT_FLOOR, true);
  const auto count_of = [&](std::string_view line) {
    const auto it = counts.find(line);
    return it == counts.end() ? 0.0 : it->second;
  };
  core::ai::stable_sort(mix, [&](const LineWeight& a, const LineWeight& b) {
    return num_ord(count_of(a.line) / a.weight, count_of(b.line) / b.weight) < 0;
  });

  for (const LineWeight& lw : mix) {
    std::optional<std::uint32_t> dock;
    for (const std::uint32_t id : my_buildings(game, "dock")) {
      const entities::Building& b = game.b(id);
      if (b.built && b.queue.size() < DOCK_QUEUE_LIMIT) {
        dock = id;
        break;
      }
    }
    // Every dock busy: no later line fares better, and no upgrade either.
    if (!dock) return;
    const Cost cost = me.unit_cost(me.variant_for(lw.line));
    // An unaffordable line does not end the loop: the next, less wanted line may still be trained.
    if (!afford_with_reserve(index, game.players, cost, reserve)) continue;
    cmd(train(*dock, lw.line));
    break;
  }
  // Upgrades see the counts from before the ship just ordered, and are skipped while saving.
  if (!holding) upgrades(game, counts);
}

// Ships with an attack order keep it. Goals are tried in order: the nearest threatening ship, the
// muster's landing, the sailing wave's landing, water by the wave's target, then a raid. With none
// of these, the free ships go to rest at the anchorage.
void AiCore::command_fleet(const Game& game, const Ids& fleet) {
  if (fleet.empty()) return;
  Ids free;
  for (const std::uint32_t id : fleet) {
    if (game.u(id).order.t() != "attack") free.push_back(id);
  }
  if (free.empty()) return;
  const entities::Unit& lead = game.u(free.front());
  // The first free ship decides the sea. A sea of 0 means none lies near it, and the fleet gets no
  // order this turn.
  const auto sea = static_cast<std::int32_t>(game.sea_near(lead.x, lead.z, FLEET_SEA_PROBE));
  if (sea == 0) return;

  std::optional<Pt> goal;
  if (const std::optional<std::uint32_t> ship = sea_threat(game)) {
    goal = Pt{.x = game.u(*ship).x, .z = game.u(*ship).z};
  } else if (muster) {
    goal = muster->plan.landing;
  } else if (sea_wave && wave_plan && wave_phase == WavePhase::Sail) {
    goal = wave_plan->landing;
  }
  if (!goal && sea_wave && !attackers.empty()) {
    const entities::Building* b = game.ents.find_building(attack_target);
    if (b != nullptr && b->alive) goal = fleet_water_near(game, sea, SHELL_RADIUS, b->x, b->z);
  }
  // Counts every ship, attacking ones included, so a fleet of 4 or more may raid while at war.
  if (!goal && fleet.size() > RAID_MIN_SHIPS && at_war(game)) goal = raid_target(game, sea);
  if (goal) {
    send_fleet(game, free, goal->x, goal->z, true);
    return;
  }
  // Only ships more than RESTING_REACH from the anchorage are moved, and with a plain move rather
  // than an attack move.
  if (const std::optional<Pt> rest = anchorage(game, sea)) {
    Ids away;
    for (const std::uint32_t id : free) {
      const entities::Unit& u = game.u(id);
      if (js::hypot(u.x - rest->x, u.z - rest->z) > RESTING_REACH) away.push_back(id);
    }
    send_fleet(game, away, rest->x, rest->z, false);
  }
}

// A goal within SAME_GOAL of the last one and younger than GOAL_TICKS re-sends only idle ships
// still farther than AT_GOAL. It keeps the old stamp, so after 300 ticks the whole group is sent
// again. An empty list returns before any goal is recorded.
void AiCore::send_fleet(const Game& game, const Ids& ids, double x, double z, bool attack_move) {
  Ids sent;
  if (fleet_goal && js::hypot(fleet_goal->x - x, fleet_goal->z - z) < SAME_GOAL &&
      game.tick - fleet_goal->tick < GOAL_TICKS) {
    for (const std::uint32_t id : ids) {
      const entities::Unit& u = game.u(id);
      if (is_idle(u) && js::hypot(u.x - x, u.z - z) > AT_GOAL) sent.push_back(id);
    }
    if (sent.empty()) return;
  } else {
    if (ids.empty()) return;
    fleet_goal = FleetGoal{.x = x, .z = z, .tick = game.tick};
    sent = ids;
  }
  cmd(fleet_move(sent, x, z, attack_move));
}

std::optional<std::uint32_t> AiCore::sea_threat(const Game& game) const {
  IdList sites = cities(game);
  for (const std::uint32_t id : my_buildings(game, "dock")) sites.push_back(id);
  // Each ship is measured from the site that found it; the nearest of all
  // wins, the first found on ties.
  double nearest = std::numeric_limits<double>::infinity();
  std::optional<std::uint32_t> found;
  for (const std::uint32_t site : sites) {
    const entities::Building& s = game.b(site);
    game.unit_hash.query(s.x, s.z, SEA_THREAT_REACH, sim::game::unit_position(game), [&](std::uint32_t id) {
      const entities::Unit& u = game.u(id);
      if (!u.alive || core::defs::unit_def(u.typ.view()).domain != types::Domain::sea) return;
      // Only enemy ships this player can currently see count.
      if (!game.is_enemy(index, u.owner) || !game.can_see_entity(index, *game.ents.get(id))) return;
      const double d = js::hypot(u.x - s.x, u.z - s.z);
      if (d < nearest) {
        nearest = d;
        found = id;
      }
    });
  }
  return found;
}

// An empty fleet counts as near, so a muster never waits on ships it lacks. With 5 ships, 3 within
// reach pass (6 >= 5) and 2 fail (4 < 5).
bool AiCore::fleet_near(const Game& game, double x, double z) const {
  const IdList ships = fleet(game);
  if (ships.empty()) return true;
  double near = 0;
  for (const std::uint32_t id : ships) {
    const entities::Unit& u = game.u(id);
    if (js::hypot(u.x - x, u.z - z) <= FLEET_NEAR) near += 1;
  }
  return 2 * near >= static_cast<double>(ships.size());
}

// The dock at (10,10) with water at (13,14) gives len 5. The pushed point is (13+4*3/5, 14+4*4/5)
// = (15.4, 17.2), and it falls back to the water tile if no water lies near that point.
std::optional<Pt> AiCore::anchorage(const Game& game, std::int32_t sea) {
  std::optional<Pt> dock;
  for (const std::uint32_t id : my_buildings(game, "dock")) {
    const entities::Building& b = game.b(id);
    if (b.built && static_cast<std::int32_t>(game.sea_near(b.x, b.z, FLEET_SEA_PROBE)) == sea) {
      dock = Pt{.x = b.x, .z = b.z};
      break;
    }
  }
  if (!dock) return std::nullopt;
  const std::optional<Pt> w = fleet_water_near(game, sea, ANCHOR_WATER_RADIUS, dock->x, dock->z);
  if (!w) return std::nullopt;
  double len = js::hypot(w->x - dock->x, w->z - dock->z);
  // A zero or NaN length is replaced by 1 to avoid dividing by zero. When the water tile sits on
  // the dock, the push then adds nothing.
  if (len == 0 || std::isnan(len)) len = 1;
  const Pt out{.x = w->x + ANCHOR_OUT * (w->x - dock->x) / len,
               .z = w->z + ANCHOR_OUT * (w->z - dock->z) / len};
  return fleet_water_near(game, sea, ANCHOR_OUT_RADIUS, out.x, out.z).value_or(*w);
}

// The last raid point is reused for RAID_TICKS while its target building lives. Otherwise the
// choice is reset, the time stamped, and every enemy building scored from the anchorage, or from
// the capital if there is none.
std::optional<Pt> AiCore::raid_target(const Game& game, std::int32_t sea) {
  if (raid && game.tick - raid_at < RAID_TICKS) {
    const entities::Building* b = game.ents.find_building(raid->target);
    if (b != nullptr && b->alive) return Pt{.x = raid->x, .z = raid->z};
  }
  raid_at = game.tick;
  raid.reset();
  std::optional<Pt> origin = anchorage(game, sea);
  if (!origin) {
    if (const auto cap = capital(game)) origin = Pt{.x = game.b(*cap).x, .z = game.b(*cap).z};
  }
  if (!origin) return std::nullopt;

  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < game.buildings.size(); ++i) {
    const std::uint32_t id = game.buildings[i];
    const entities::Building& b = game.b(id);
    if (!b.alive || !game.is_enemy(index, b.owner)) continue;
    // The search radius grows with the building: size 4 gives floor(2 + 5) = 7 tiles.
    const auto reach = js::saturate<std::int32_t>(std::floor(b.size * 0.5 + RAID_REACH));
    const std::optional<Pt> p = fleet_water_near(game, sea, reach, b.x, b.z);
    if (!p) continue;
    const double bonus = b.typ.view() == "dock"   ? RAID_DOCK_BONUS
                         : b.typ.view() == "city" ? RAID_CITY_BONUS
                                                  : 0;
    const double d = js::hypot(p->x - origin->x, p->z - origin->z) - bonus;
    if (d < best) {
      best = d;
      raid = Raid{.x = p->x, .z = p->z, .target = id};
    }
  }
  // No enemy building has reachable water on this sea, so the raid stays empty until the next
  // rescan.
  if (!raid) return std::nullopt;
  return Pt{.x = raid->x, .z = raid->z};
}

}  // namespace core::ai::ai
