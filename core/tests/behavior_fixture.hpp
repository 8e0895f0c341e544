#pragma once
// What behaviour tests add to the world fixture: every team's fog grid, the
// unit and building hashes as a tick would build them, and short ways to
// give orders and read them.

#include <cstdint>
#include <variant>

#include "core/src/sim/behavior.hpp"
#include "core/tests/game_fixture.hpp"

namespace behavior_fixture {

namespace ents = core::sim::entities;
namespace ok = core::sim::entities::order_kind;

// A fog grid per team, every tile visible (or only explored, or dark).
inline void give_vision(core::sim::game::Game& g, std::uint8_t level = 2) {
  for (const auto& p : g.players) {
    core::sim::vision::VisionGrid grid(g.map.w, g.map.h, level >= 1);
    if (level == 2) grid.light_all();
    g.vision.insert_or_assign(p.team, std::move(grid));
  }
}

// The hashes as the tick rebuilds them from the units and buildings now.
inline void rehash(core::sim::game::Game& g) {
  g.unit_hash.clear();
  for (const std::uint32_t id : g.units) {
    const ents::Unit& u = g.u(id);
    if (u.alive && u.inside == 0) g.unit_hash.insert(id, u.x, u.z);
  }
  g.building_hash.clear();
  for (const std::uint32_t id : g.buildings) {
    const ents::Building& b = g.b(id);
    if (b.alive) g.building_hash.insert(id, b.x, b.z);
  }
  g.building_hash_dirty = false;
}

inline ents::Order move_to(double x, double z) { return ents::Order(ok::Move{.x = x, .z = z}); }

template <class Kind>
const Kind* order_as(const core::sim::game::Game& g, std::uint32_t unit) {
  return std::get_if<Kind>(&g.u(unit).order.kind);
}

}  // namespace behavior_fixture
