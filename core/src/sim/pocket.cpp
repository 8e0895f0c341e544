/*
 * Applies the pocket rules to the running match. is_trapped judges a land unit standing in the
 * open by the tile under it and the grid's pocket labels. unstick acts on that judgement and
 * chooses a tile for relocate, which puts the unit on that tile and clears its walk.
 * would_trap_units collects the positions of living land units that are not inside anything and
 * hands them, with a grid passability test, to seals_in.
 */
#include "core/src/sim/pocket.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/path_store.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/fatal.hpp"

namespace core::sim::pocket {

namespace {

using Domain = data::data::types::Domain;

Domain domain_of(const entities::Unit& unit) { return entities::def_of(unit).domain; }

}  // namespace

bool is_trapped(game::Game& g, std::uint32_t unit_id) {
  const entities::Unit& unit = g.u(unit_id);
  // Ships, aircraft and units inside something return false before the grid is asked.
  if (domain_of(unit) != Domain::land || unit.inside != 0) return false;
  const auto tile = g.nav.tile_under(unit.x, unit.z);
  // Off the map or on an impassable tile counts as trapped without any pocket check.
  if (!tile || !g.nav.passable(Domain::land, *tile)) return true;
  return g.nav.is_pocket(*tile);
}

bool unstick(game::Game& g, std::uint32_t unit_id) {
  if (!is_trapped(g, unit_id)) return false;
  const entities::Unit& unit = g.u(unit_id);
  // A negative tile means no free land within 24.
  std::int32_t t = g.nav.nearest_free_land(24, unit.x, unit.z);
  if (t < 0) {
    // Walled in on open land with no way out in reach: stay and be tried
    // again on a later pass.
    const auto own = g.nav.tile_under(unit.x, unit.z);
    if (own && g.nav.passable(Domain::land, *own)) return false;
    t = g.nav.nearest_passable(Domain::land, 0, 12, unit.x, unit.z);
    if (t < 0) return false;
  }
  relocate(g, unit_id, static_cast<std::size_t>(t));
  return true;
}

void relocate(game::Game& g, std::uint32_t unit_id, std::size_t tile) {
  entities::Unit& unit = g.um(unit_id);
  const std::size_t w = g.nav.w;
  // The tile index is row-major: with w = 100, tile 205 becomes (5.5, 2.5).
  if (tile >= w * g.nav.h) data::util::fatal("tile " + std::to_string(tile) + " is off the map");
  unit.x = static_cast<double>(tile % w) + 0.5;
  unit.z = static_cast<double>(tile / w) + 0.5;
  path_store::drop(unit.path);
  unit.path_for = entities::path_for::None{};
  unit.stuck = 0;
  // The last position matches the new spot and stuck is zeroed, so the jump is not read as
  // movement or as being stuck.
  unit.last_x = unit.x;
  unit.last_z = unit.z;
  unit.progress_check_at = g.tick + 10;
}

bool would_trap_units(const game::Game& g, double x, double z, double size) {
  std::vector<std::pair<double, double>> positions;
  for (const std::uint32_t id : g.units) {
    const entities::Unit& unit = g.u(id);
    if (!unit.alive || unit.inside != 0 || domain_of(unit) != Domain::land) continue;
    positions.emplace_back(unit.x, unit.z);
  }
  const nav::NavGrid& grid = g.nav;
  const auto passable = [&grid](std::int64_t column, std::int64_t row) {
    return grid.passable(Domain::land,
                         static_cast<std::size_t>(row) * grid.w + static_cast<std::size_t>(column));
  };
  return seals_in(positions, passable, static_cast<std::int64_t>(g.map.w), static_cast<std::int64_t>(g.map.h),
                  x, z, size);
}

}  // namespace core::sim::pocket
