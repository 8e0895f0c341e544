/*
 * Seats a new scholar in a university when every check passes, and changes nothing otherwise.
 */
#include "core/src/sim/university.hpp"

#include "core/src/sim/behavior.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/game.hpp"
#include "data/src/data/types.hpp"

namespace core::sim::university {
bool seat_scholar(game::Game& g, std::uint32_t unit, std::uint32_t building) {
  const entities::Unit& u = g.u(unit);
  const entities::Building& b = g.b(building);
  const auto& def = entities::def_of(u);
  if (def.line != "scholar" || b.typ != "university" || !b.built) return false;
  const auto& bdef = entities::def_of(b);
  // A university without a worker count never seats anyone. Three workers of four seats pass; four
  // of four do not.
  if (!bdef.workers || !(static_cast<double>(b.workers.size()) < *bdef.workers)) return false;
  if (g.occupied_ticks(b) > 0) return false;
  behavior::set_order(g, unit, entities::Order(entities::order_kind::Gather{.target = building}), false);
  g.bm(building).workers.push_back(unit);
  // The unit's fields are written after set_order, so these values stand over whatever the order
  // set.
  entities::Unit& seated = g.um(unit);
  seated.work_id = building;
  seated.at_work = true;
  seated.inside = building;
  seated.anim = entities::ANIM_WORKING;
  return true;
}

}  // namespace core::sim::university
