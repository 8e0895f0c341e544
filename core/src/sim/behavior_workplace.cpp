// Work places: who may work where, the nearest place with room, walking a
// worker to its spot, and builders putting out to offshore sites.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/behavior_route.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/nav.hpp"
#include "core/src/sim/path_store.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::behavior {

namespace js = ::data::util::js;
namespace ok = entities::order_kind;

namespace {

// Workplaces farther than this are not worth the walk.
constexpr double WORKPLACE_REACH = 30;
// A worker this close to its spot is there; at the end of a path, anywhere
// within NEAR_SPOT of it (or of the workplace) will do.
constexpr double AT_SPOT = 0.45;
constexpr double NEAR_SPOT = 2.5;
constexpr double REPLAN_TICKS = 20;
constexpr double MAX_REPLANS = 4;

// Whether the building's city is still being assimilated after a change of
// owner. A building with no living own city is never held back.
bool in_occupied_city(const game::Game& game, const entities::Building& b) {
  // A city building is its own city; any other building looks up its city by city_id.
  const entities::Building* city = &b;
  if (b.typ != "city") {
    city = game.ents.find_building(b.city_id);
    if (city == nullptr || !city->alive || city->owner != b.owner) return false;
  }
  // A positive assimilate count means the city is still being taken over and its buildings are not
  // offered as work.
  return city->assimilate > 0;
}

}  // namespace

// The building needs a definition that gathers and has a nonzero worker count. Citizens may work
// anywhere but universities, scholars only at universities, and every other line nowhere.
bool can_work_at(const types::UnitDef& type, const entities::Building& building) {
  const types::BuildingDef* def = building.def;
  if (def == nullptr || !def->gathers || !def->workers || *def->workers == 0) return false;
  if (type.line == "citizen") return building.typ != "university";
  if (type.line == "scholar") return building.typ == "university";
  return false;
}

std::optional<std::uint32_t> find_workplace(const game::Game& game, std::uint32_t unit, std::string_view type,
                                            double x, double z) {
  const std::int32_t owner = game.u(unit).owner;
  std::optional<std::uint32_t> best;
  // Only buildings strictly closer than 30 qualify. Of candidates at 12 and 25 the one at 12 wins,
  // and equal distances keep the first in game.buildings order.
  double best_d = WORKPLACE_REACH;
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (!b.alive || !b.built || b.owner != owner || b.typ != type) continue;
    const double room = entities::work_slots(b);
    // Full buildings, those without positive room, and those in a city still being assimilated are
    // skipped.
    if (!(room > 0) || !(static_cast<double>(b.workers.size()) < room) || in_occupied_city(game, b)) continue;
    const double d = js::hypot(b.x - x, b.z - z);
    if (d < best_d) {
      best = id;
      best_d = d;
    }
  }
  return best;
}

// Returns true once the worker stands at its spot; otherwise it keeps the worker walking and
// returns false.
bool arrive_at_work(game::Game& game, std::uint32_t unit, std::uint32_t oid, std::uint32_t workplace,
                    const Spot& spot) {
  entities::Unit& u = game.um(unit);
  // Once at_work is set, later ticks return at once without moving.
  if (u.at_work) return true;
  bool arrived = js::hypot(spot.x - u.x, spot.z - u.z) <= AT_SPOT;
  if (!arrived) {
    // The path is finished when none is pending and either none exists or every waypoint is used.
    const bool finished = !u.path_pending && (!u.path || static_cast<double>(u.path_idx) * 2 >=
                                                             static_cast<double>(u.path->size()));
    const double d = js::hypot(spot.x - u.x, spot.z - u.z);
    bool request = !serves(u, oid);
    // A replan is counted only when the path ended more than 2.5 from the spot and repath_at has
    // passed.
    if (!request && finished && d > NEAR_SPOT && game.tick >= u.repath_at) {
      u.retries += 1;
      // The fifth counted replan exceeds 4, so the worker releases its place and the order ends.
      if (u.retries > MAX_REPLANS) {
        game.notice(u.owner, "unreachable-work", "A worker could not reach its work site and gave up.", 150,
                    commands::NoticeLevel::warn);
        game.release_work(unit);
        finish_order(game, unit);
        return false;
      }
      request = true;
    }
    if (request) {
      u.path_for = entities::path_for::Order{oid};
      u.repath_at = game.tick + REPLAN_TICKS;
      game.request_path(unit, game::point_goal(spot.x, spot.z));
    }
    if (follow_path(game, unit) != ARRIVED) return false;
    const entities::Unit& w = game.u(unit);
    // At the end of a path, being within 2.5 of either the spot or the workplace counts as
    // arrival.
    arrived = js::hypot(spot.x - w.x, spot.z - w.z) < NEAR_SPOT;
    if (!arrived) {
      const entities::Entity* place = game.ents.get(workplace);
      arrived = place != nullptr && game::dist_to(w, *place) < NEAR_SPOT;
    }
    if (!arrived) return false;
  }
  entities::Unit& w = game.um(unit);
  w.at_work = true;
  w.moving = false;
  path_store::drop(w.path);
  // Stuck and retry counters are cleared so that the next job starts fresh.
  w.stuck = 0;
  w.retries = 0;
  return true;
}

void put_out(game::Game& game, std::uint32_t builder, std::uint32_t site) {
  const std::int32_t owner = game.u(builder).owner;
  const player::Player* seat = game::find_player(game, owner);
  // Without the "rafts" tech the builder cannot reach water, so the order ends with a notice.
  const bool rafts = seat != nullptr && seat->techs.contains("rafts");
  if (!rafts) {
    game.notice(owner, "rafts", "Research Transports at a Dock to reach an offshore oil platform.", 40,
                commands::NoticeLevel::warn);
    finish_order(game, builder);
    return;
  }
  const Spot s = build_spot(game, site, builder);
  const nav::NavGrid& grid = game.nav;
  const std::optional<std::size_t> i = grid.tile_under(s.x, s.z);
  // The spot must have a tile, be unoccupied and be water; otherwise the build order just ends.
  if (!i || grid.occ[*i] != 0 || grid.terrain[*i] != nav::CLASS_WATER) {
    finish_order(game, builder);
    return;
  }
  entities::Unit& u = game.um(builder);
  // The current build order goes back to the front of the queue, so it resumes after the raft
  // move.
  u.queue.insert(u.queue.begin(), u.order);
  ok::Move move;
  move.x = s.x;
  move.z = s.z;
  move.raft = true;
  u.order = entities::Order(std::move(move));
  u.path_for = entities::path_for::None{};
  u.retries = 0;
}

}  // namespace core::sim::behavior
