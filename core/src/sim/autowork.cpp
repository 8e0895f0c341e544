/*
 * Sends idle workers back to work around each auto-work city. Last run's idle set becomes
 * auto_work_prev. collect_places lists the city's workplaces with their free room, and
 * scan_workers lowers that room for workers already walking there and records the idle ones.
 * send_candidates then orders each worker idle on both runs to the nearest place with room.
 */
#include "core/src/sim/autowork.hpp"

#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>
#include <variant>

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::autowork {

namespace js = ::data::util::js;
namespace ok = entities::order_kind;

namespace {

bool is_workplace_type(std::string_view typ) {
  return typ == "farm" || typ == "mine" || typ == "oil_well" || typ == "woodcutter";
}

bool auto_work_city(const entities::Building& b) {
  return b.auto_work && b.alive && b.built && b.typ == "city" && !(b.assimilate > 0);
}

// Whether the building's own city is being assimilated after a change of
// owner.
bool city_held_back(const game::Game& g, const entities::Building& b) {
  const entities::Building* city = g.ents.find_building(b.city_id);
  // Only a living city of the same owner holds its buildings back; a missing or dead city, or one
  // of another owner, does not.
  return city != nullptr && city->alive && city->owner == b.owner && city->assimilate > 0;
}

// The city's workplaces within its reach, each with its free places.
void collect_places(game::Game& g, const entities::Building& city, double radius) {
  auto& places = g.auto_work_places;
  places.clear();
  for (const std::uint32_t id : g.buildings) {
    const entities::Building& b = g.b(id);
    if (!b.alive || !b.built || b.owner != city.owner || !is_workplace_type(b.typ)) continue;
    // The distance from the city centre may reach the radius plus half the workplace's size, and
    // the negated test also drops a NaN distance.
    if (!(js::hypot(b.x - city.x, b.z - city.z) <= b.size * 0.5 + radius) || city_held_back(g, b)) continue;
    // The room may be fractional; for example, 5 slots with 3 workers gives 2.
    places.emplace_back(id, entities::work_slots(b) - static_cast<double>(b.workers.size()));
  }
}

// Counts workers on their way against the free places, and collects the
// idle workers near the city: all of them into the idle set, those already
// idle at the last run as candidates.
void scan_workers(game::Game& g, const entities::Building& city, double radius) {
  const std::int32_t owner = city.owner;
  const bool tactics = g.tactics_on();
  const player::Player* seat = game::find_player(g, owner);
  const bool forced = seat != nullptr && seat->labour == player::LabourPolicy::forced;
  g.auto_work_candidates.clear();
  for (const std::uint32_t id : g.units) {
    const entities::Unit& u = g.u(id);
    if (!u.alive || u.owner != owner || !u.def->can_gather.value_or(false) || u.inside != 0 || u.raft_of)
      continue;
    if (const auto* gather = std::get_if<ok::Gather>(&u.order.kind)) {
      // A worker gathering at its own work place is skipped without touching any room.
      if (gather->target == u.work_id) continue;
      for (auto& [place, free] : g.auto_work_places) {
        // The room can drop below zero when more workers walk there than it has places.
        if (place == gather->target) free -= 1;
      }
      continue;
    }
    if (!std::holds_alternative<ok::Idle>(u.order.kind) || !u.queue.empty()) continue;
    if (!(js::hypot(u.x - city.x, u.z - city.z) <= radius)) continue;
    if (tactics && u.refuser && !forced) continue;
    g.auto_work_idle.insert(id);
    // Only a worker also found idle on the previous run becomes a candidate, so a unit must stay
    // idle across two runs before it is sent.
    if (g.auto_work_prev.contains(id)) g.auto_work_candidates.push_back(id);
  }
}

// Sends each candidate to the nearest workplace with room, until none has.
void send_candidates(game::Game& g) {
  for (const std::uint32_t id : g.auto_work_candidates) {
    const entities::Unit& u = g.u(id);
    std::pair<std::uint32_t, double>* best = nullptr;
    double best_d = std::numeric_limits<double>::infinity();
    for (auto& place : g.auto_work_places) {
      if (!(place.second > 0)) continue;
      const entities::Building& b = g.b(place.first);
      const double d = js::hypot(b.x - u.x, b.z - u.z);
      if (best == nullptr || d < best_d) {
        best = &place;
        best_d = d;
      }
    }
    // Once no place has room, the remaining candidates stay idle for this city.
    if (best == nullptr) return;
    best->second -= 1;
    behavior::set_order(g, id, entities::Order(ok::Gather{.target = best->first}), false);
    // Dropping it from the idle set keeps it from being a candidate on the next run.
    g.auto_work_idle.erase(id);
  }
}

}  // namespace

void auto_work(game::Game& game) {
  game.auto_work_prev.swap(game.auto_work_idle);  // the member swap moves no storage
  game.auto_work_idle.clear();
  // The count is read once, so buildings appended during the run are not visited.
  const std::size_t count = game.buildings.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t id = game.buildings[i];
    if (!auto_work_city(game.b(id))) continue;
    const double radius = game.territory_radius(id);
    const entities::Building& city = game.b(id);
    collect_places(game, city, radius);
    // Without workplaces the workers are not scanned, so idle units near this city go unrecorded
    // for the next run.
    if (game.auto_work_places.empty()) continue;
    scan_workers(game, city, radius);
    send_candidates(game);
  }
  game.auto_work_prev.clear();
}

}  // namespace core::sim::autowork
