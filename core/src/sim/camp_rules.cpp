// The camp's fixed ways of picking units, buildings and deposits, and the
// work places of what a rising builds at its camp. Each rule reads the
// world only and keeps the order of the list it walks.

#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/sim/camp.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/rebellion.hpp"
#include "data/src/data/types.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::camp {

namespace {

namespace js = data::util::js;
namespace ents = core::sim::entities;

// How near the camp each rule looks.
constexpr double RULES_CAMP_REACH = 14;
constexpr double RULES_IDLE_REACH = 22;
constexpr double RULES_WAITING_REACH = 18;
constexpr double RULES_DEPOSIT_REACH = 12;

// The test is inclusive: a point exactly r away counts as within.
bool rules_within(double ax, double az, double bx, double bz, double r) {
  return js::hypot(ax - bx, az - bz) <= r;
}

}  // namespace

// Returns the positions of the player's live buildings within 14 of the point. reveal() tests for
// detectors at each position, so an empty result means no one can find the camp that turn.
std::vector<std::pair<double, double>> reveal_points(const game::Game& game, std::int32_t player, double x,
                                                     double z) {
  std::vector<std::pair<double, double>> out;
  for (const std::uint32_t id : game.buildings) {
    const ents::Building& b = game.b(id);
    if (b.alive && b.owner == player && rules_within(b.x, b.z, x, z, RULES_CAMP_REACH))
      out.emplace_back(b.x, b.z);
  }
  return out;
}

// Returns live, owned units that are not inside anything, in game.units order.
std::vector<std::uint32_t> free_units(const game::Game& game, std::int32_t player) {
  std::vector<std::uint32_t> out;
  for (const std::uint32_t id : game.units) {
    const ents::Unit& u = game.u(id);
    if (u.alive && u.owner == player && u.inside == 0) out.push_back(id);
  }
  return out;
}

// Owner and life are not tested here; the result is always a subset of the list passed in, in the
// same order.
std::vector<std::uint32_t> idle_citizens(const game::Game& game, const std::vector<std::uint32_t>& units,
                                         double x, double z) {
  std::vector<std::uint32_t> out;
  for (const std::uint32_t id : units) {
    const ents::Unit& u = game.u(id);
    // A citizen counts only if it has no militia type, is not moving and holds an Idle order; the
    // reach is 22.
    if (entities::def_of(u).line != "citizen" || !u.militia.empty() || u.moving ||
        !std::holds_alternative<ents::order_kind::Idle>(u.order.kind))
      continue;
    if (rules_within(u.x, u.z, x, z, RULES_IDLE_REACH)) out.push_back(id);
  }
  return out;
}

// leave_out drops one id; room() uses it to leave out the headquarters and count only the other
// camp buildings.
std::vector<std::uint32_t> camp_buildings(const game::Game& game, std::int32_t player,
                                          std::uint32_t leave_out, double x, double z) {
  std::vector<std::uint32_t> out;
  for (const std::uint32_t id : game.buildings) {
    const ents::Building& b = game.b(id);
    if (b.alive && b.owner == player && id != leave_out && rules_within(b.x, b.z, x, z, RULES_CAMP_REACH))
      out.push_back(id);
  }
  return out;
}

// Returns citizens of the rising within 18 of the point that have no arms and no militia type;
// these are the takers that arm_waiting equips.
std::vector<std::uint32_t> unarmed(const game::Game& game, const rebellion::Movement& m, double x, double z) {
  std::vector<std::uint32_t> out;
  for (const std::uint32_t id : game.units) {
    const ents::Unit& u = game.u(id);
    if (!u.alive || u.owner != m.slot || entities::def_of(u).line != "citizen" || !u.armed.empty() ||
        !u.militia.empty())
      continue;
    if (rules_within(u.x, u.z, x, z, RULES_WAITING_REACH)) out.push_back(id);
  }
  return out;
}

// Counts the queue entries of every listed building plus those of `more`; an empty list gives the
// queue of `more` alone.
double queue_load(const game::Game& game, const std::vector<std::uint32_t>& buildings, std::uint32_t more) {
  double n = static_cast<double>(game.b(more).queue.size());
  for (const std::uint32_t id : buildings) n += static_cast<double>(game.b(id).queue.size());
  return n;
}

std::vector<std::pair<double, double>> city_sites(const game::Game& game, std::int32_t player) {
  std::vector<std::pair<double, double>> out;
  for (const std::uint32_t id : game.buildings) {
    const ents::Building& b = game.b(id);
    if (b.alive && b.owner == player && b.typ == "city") out.emplace_back(b.x, b.z);
  }
  return out;
}

// A deposit's centre is its tile corner plus half its size. Only live nodes of the given kind with
// no building on them (building_id 0) within 12 of the point are returned, each with its distance.
std::vector<Deposit> free_deposits(const game::Game& game, data::map::terrain::NodeKind kind, double x,
                                   double z) {
  std::vector<Deposit> out;
  for (const std::uint32_t id : game.nodes) {
    const ents::ResourceNode& n = game.n(id);
    if (!n.alive || n.node_kind != kind || n.building_id != 0) continue;
    const double cx = n.tx + n.size / 2, cz = n.tz + n.size / 2;
    const double d = js::hypot(cx - x, cz - z);
    if (d <= RULES_DEPOSIT_REACH) out.push_back(Deposit{.x = cx, .z = cz, .d = d});
  }
  return out;
}

// From the given list, keeps the non-civilian land units with attack above zero, leaving out the
// leader and any militia.
std::vector<std::uint32_t> raiders(const game::Game& game, const std::vector<std::uint32_t>& units,
                                   const rebellion::Movement& m) {
  std::vector<std::uint32_t> out;
  for (const std::uint32_t id : units) {
    const ents::Unit& u = game.u(id);
    if (id == m.leader || !u.militia.empty()) continue;
    const auto& def = entities::def_of(u);
    if (def.cls != data::data::types::UnitClass::civilian && def.attack > 0 &&
        def.domain == data::data::types::Domain::land)
      out.push_back(id);
  }
  return out;
}

// Unlike free_units, this keeps units that are inside something.
std::vector<std::uint32_t> own_units(const game::Game& game, std::int32_t player) {
  std::vector<std::uint32_t> out;
  for (const std::uint32_t id : game.units) {
    const ents::Unit& u = game.u(id);
    if (u.alive && u.owner == player) out.push_back(id);
  }
  return out;
}

}  // namespace core::sim::camp
