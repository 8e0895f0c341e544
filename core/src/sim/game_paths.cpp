// Path requests and geography: how units ask for paths, how a goal is made
// reachable before the search, goals and distances to entities, taking
// units off their work places and out of new footprints, and which land or
// sea area lies near a point. The radii and search orders are rules: another
// order picks other tiles.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/src/defs.hpp"
#include "core/src/sim/entity_defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/nav.hpp"
#include "core/src/sim/path_store.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/raft.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::game {

namespace js = ::data::util::js;
namespace types = ::data::data::types;
using nav::Domain;

namespace {

std::int32_t whole(double radius) { return js::saturate<std::int32_t>(radius); }

// The tile under a point, or -1 off the grid.
std::int64_t tile_under(const nav::NavGrid& grid, double x, double z) {
  const std::optional<std::size_t> t = grid.tile_under(x, z);
  return t ? static_cast<std::int64_t>(*t) : -1;
}

// The land or sea label near a point for both forms of `land_comp_near`
// and `sea_near`: `Grid` is the world's own grid, whose labels the reads
// refresh, or a read-only one, whose labels must be fresh. A search that
// finds no tile reads no label.
template <class Grid>
std::uint32_t comp_near(Grid& grid, Domain domain, double x, double z, double radius) {
  const std::int64_t own = tile_under(grid, x, z);
  if (own >= 0 && grid.passable(domain, static_cast<std::size_t>(own))) {
    return static_cast<std::uint32_t>(grid.comp(domain, static_cast<std::size_t>(own)));
  }
  const std::int32_t t = grid.nearest_passable(domain, 0, whole(radius), x, z);
  return t < 0 ? 0 : static_cast<std::uint32_t>(grid.comp(domain, static_cast<std::size_t>(t)));
}

// A tile coordinate clamped into 0 .. n - 1 (n > 0); not a number gives 0.
std::size_t clamp_to(double v, std::size_t n) {
  const double f = std::floor(v);
  if (!(f > 0)) return 0;
  return f >= static_cast<double>(n - 1) ? n - 1 : static_cast<std::size_t>(f);
}

void to_centre(entities::Unit& unit, std::int32_t tile, std::size_t w) {
  const auto t = static_cast<std::size_t>(tile);
  unit.x = static_cast<double>(t % w) + 0.5;
  unit.z = static_cast<double>(t / w) + 0.5;
}

// Whether a unit of the domain could stand on tile `t` of component `c`.
bool stand_on(const nav::NavGrid& grid, Domain domain, std::size_t t, std::int32_t c) {
  switch (domain) {
    case Domain::land:
      return grid.passable(Domain::land, t) && grid.land_comp[t] == c;
    case Domain::sea:
      return grid.passable(Domain::sea, t) && grid.sea_comp[t] == c;
    default:
      return grid.land_comp[t] == c;
  }
}

// The component the unit starts from: its own tile's, or that of the
// nearest passable tile within 4; 0 when there is none.
std::int32_t start_component(nav::NavGrid& grid, const entities::Unit& unit, Domain domain) {
  const std::int64_t own = tile_under(grid, unit.x, unit.z);
  std::int32_t c = own >= 0 ? grid.comp(domain, static_cast<std::size_t>(own)) : 0;
  if (c != 0) return c;
  const std::int32_t near = grid.nearest_passable(domain, 0, 4, unit.x, unit.z);
  return near < 0 ? 0 : grid.comp(domain, static_cast<std::size_t>(near));
}

// The first tile of the goal rectangle (clamped to the grid, rows then
// columns in increasing order) that the unit could stand on.
bool rect_reachable(const nav::NavGrid& grid, Domain domain, const nav::Goal& goal, std::int32_t c) {
  const double last_x = static_cast<double>(grid.w) - 1, last_z = static_cast<double>(grid.h) - 1;
  const std::int64_t x0 = js::saturate<std::int64_t>(std::max(0.0, goal.x0));
  const std::int64_t z0 = js::saturate<std::int64_t>(std::max(0.0, goal.z0));
  const std::int64_t x1 = js::saturate<std::int64_t>(std::min(last_x, goal.x1));
  const std::int64_t z1 = js::saturate<std::int64_t>(std::min(last_z, goal.z1));
  for (std::int64_t z = z0; z <= z1; ++z) {
    for (std::int64_t x = x0; x <= x1; ++x) {
      if (stand_on(grid, domain, static_cast<std::size_t>(z) * grid.w + static_cast<std::size_t>(x), c)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------- requests and goals

void Game::request_path(std::uint32_t unit_id, const nav::Goal& goal) {
  entities::Unit& unit = um(unit_id);
  unit.goal = goal;
  if (def_of(unit).domain == Domain::air) {
    path_store::fresh(unit.path).assign({goal.px, goal.pz});
    unit.path_idx = 0;
    unit.path_pending = false;
    return;
  }
  if (unit.path_pending) return;
  unit.path_pending = true;
  path_queue.push_back(unit_id);
}

nav::Goal Game::resolve_goal(std::uint32_t unit_id, const nav::Goal& goal) {
  entities::Unit& unit = um(unit_id);
  const Domain domain = def_of(unit).domain;
  if (nav.w == 0 || nav.h == 0) return goal;
  std::int32_t c = start_component(nav, unit, domain);
  if (c == 0) return goal;

  // A land unit walled into a pocket steps out first, unless its goal lies
  // in the pocket with it.
  const std::int64_t own = tile_under(nav, unit.x, unit.z);
  if (domain == Domain::land && own >= 0 && nav.is_pocket(static_cast<std::size_t>(own))) {
    const std::size_t cx = clamp_to(goal.x0, nav.w), cz = clamp_to(goal.z0, nav.h);
    if (nav.comp(Domain::land, cz * nav.w + cx) != c) {
      const std::int32_t out = nav.nearest_free_land(24, unit.x, unit.z);
      if (out >= 0) {
        to_centre(unit, out, nav.w);
        c = nav.comp(Domain::land, static_cast<std::size_t>(out));
      }
    }
  }

  if (rect_reachable(nav, domain, goal, c)) return goal;

  const double ax = goal.point ? goal.px : (goal.x0 + goal.x1 + 1) * 0.5;
  const double az = goal.point ? goal.pz : (goal.z0 + goal.z1 + 1) * 0.5;
  const std::int32_t t = nav.nearest_passable(domain, c, 24, ax, az);
  if (t < 0) return goal;
  const auto tile = static_cast<std::size_t>(t);
  const double tx = static_cast<double>(tile % nav.w), tz = static_cast<double>(tile / nav.w);
  return nav::Goal{.x0 = tx, .z0 = tz, .x1 = tx, .z1 = tz, .px = tx + 0.5, .pz = tz + 0.5, .point = true};
}

nav::Goal Game::entity_goal(std::uint32_t entity, double margin) const {
  if (const entities::Unit* target = ents.find_unit(entity)) {
    return point_goal(target->x, target->z);
  }
  auto footprint = [margin](const auto& e) {
    return nav::Goal{.x0 = e.tx - margin,
                     .z0 = e.tz - margin,
                     .x1 = e.tx + e.size - 1 + margin,
                     .z1 = e.tz + e.size - 1 + margin,
                     .px = e.x,
                     .pz = e.z,
                     .point = false};
  };
  if (const entities::Building* site = ents.find_building(entity)) return footprint(*site);
  if (const entities::ResourceNode* node = ents.find_node(entity)) return footprint(*node);
  ::data::util::fatal("no entity " + std::to_string(entity));
}

double dist_to(const entities::Unit& unit, const entities::Entity& target) {
  auto edge = [&unit](const auto& e) {
    const double h = e.size * 0.5;
    const double dx = std::max(0.0, std::abs(unit.x - e.x) - h);
    const double dz = std::max(0.0, std::abs(unit.z - e.z) - h);
    return std::sqrt(dx * dx + dz * dz);
  };
  if (const auto* other = std::get_if<entities::Box<entities::Unit>>(&target)) {
    const entities::Unit& o = **other;
    const double gap = js::hypot(unit.x - o.x, unit.z - o.z) - def_of(o).radius;
    return std::max(0.0, gap);
  }
  if (const auto* site = std::get_if<entities::Box<entities::Building>>(&target)) return edge(**site);
  return edge(*std::get<entities::Box<entities::ResourceNode>>(target));
}

// ---------------------------------------------------------------- work places and footprints

void Game::release_work(std::uint32_t unit_id) {
  entities::Unit& unit = um(unit_id);
  if (unit.work_id != 0) {
    std::vector<std::uint32_t>* workers = nullptr;
    if (entities::Building* place = ents.find_building(unit.work_id)) {
      workers = &place->workers;
    } else if (entities::ResourceNode* node = ents.find_node(unit.work_id)) {
      workers = &node->workers;
    }
    if (workers != nullptr) {
      if (auto it = std::find(workers->begin(), workers->end(), unit_id); it != workers->end())
        workers->erase(it);
    }
    unit.work_id = 0;
  }
  unit.at_work = false;
  if (unit.inside == 0) return;
  const entities::Building* host = ents.find_building(unit.inside);
  if (host != nullptr && std::ranges::find(host->prisoners, unit_id) != host->prisoners.end()) {
    // A prisoner taken out (an owner change, a new order, death) leaves by
    // the prison's own way out, so the prison stops holding it.
    people::step_out_toward(*this, unit_id, std::nullopt);
    return;
  }
  unit.inside = 0;
  if (host == nullptr) return;
  if (host->offshore) {
    raft::leave_platform(*this, unit_id, host->id);
    return;
  }
  // Just beyond the footprint's edge at tz + size.
  const double px = host->x, pz = host->z + host->size * 0.5 + 0.6;
  std::int32_t t = nav.nearest_free_land(8, px, pz);
  if (t < 0) t = nav.nearest_passable(Domain::land, 0, 8, px, pz);
  if (t >= 0) to_centre(unit, t, nav.w);
}

void Game::evict_units(std::uint32_t building) {
  const entities::Building& site = b(building);
  const double x0 = site.tx - 0.2, x1 = site.tx + site.size + 0.2;
  const double z0 = site.tz - 0.2, z1 = site.tz + site.size + 0.2;
  const std::size_t count = units.size();
  for (std::size_t i = 0; i < count; ++i) {
    entities::Unit& unit = um(units[i]);
    if (!unit.alive) continue;
    const Domain domain = def_of(unit).domain;
    if (domain == Domain::air) continue;
    if (unit.inside != 0 && ents.find_building(unit.inside) != nullptr) continue;
    if (!(unit.x >= x0 && unit.x <= x1 && unit.z >= z0 && unit.z <= z1)) continue;
    std::int32_t t = domain == Domain::land ? nav.nearest_free_land(12, unit.x, unit.z) : -1;
    if (t < 0) t = nav.nearest_passable(domain, 0, 10, unit.x, unit.z);
    if (t < 0) continue;
    to_centre(unit, t, nav.w);
    path_store::drop(unit.path);
  }
}

// ---------------------------------------------------------------- geography

std::uint32_t Game::land_comp_near(double x, double z, double radius) {
  return comp_near(nav, Domain::land, x, z, radius);
}

std::uint32_t Game::land_comp_near(double x, double z, double radius) const {
  return comp_near(nav, Domain::land, x, z, radius);
}

// A point that is not a number lies on no tile and by no sea: its own tile
// is off the grid and the search finds nothing, so the answer is 0.
std::uint32_t Game::sea_near(double x, double z, double radius) {
  return comp_near(nav, Domain::sea, x, z, radius);
}

std::uint32_t Game::sea_near(double x, double z, double radius) const {
  return comp_near(nav, Domain::sea, x, z, radius);
}

std::uint32_t Game::mass_near(double x, double z, double radius) {
  nav.refresh_components();
  return std::as_const(*this).mass_near(x, z, radius);
}

std::uint32_t Game::mass_near(double x, double z, double radius) const {
  nav.expect_fresh_labels();
  if (std::isnan(x) || std::isnan(z) || nav.w == 0 || nav.h == 0) return 0;
  const auto w = static_cast<std::int64_t>(nav.w), h = static_cast<std::int64_t>(nav.h);
  // Far beyond any grid the rings cannot reach it; the clamp keeps the
  // arithmetic below in range.
  const auto cx = static_cast<std::int64_t>(std::clamp(std::floor(x), -1e15, 1e15));
  const auto cz = static_cast<std::int64_t>(std::clamp(std::floor(z), -1e15, 1e15));
  // Rings beyond the farthest grid corner hold no tile: stop there.
  const std::int64_t reach =
      std::max({std::abs(cx), std::abs(cz), std::abs(w - 1 - cx), std::abs(h - 1 - cz)});
  const std::int64_t rings = std::min(js::saturate<std::int64_t>(radius), reach);
  for (std::int64_t i = 0; i <= rings; ++i) {
    for (std::int64_t dz = -i; dz <= i; ++dz) {
      // Inner rows of a ring hold only its two side tiles.
      const std::int64_t step = (dz == -i || dz == i) ? 1 : std::max<std::int64_t>(2 * i, 1);
      for (std::int64_t dx = -i; dx <= i; dx += step) {
        const std::int64_t tx = cx + dx, tz = cz + dz;
        if (!nav.in_bounds(tx, tz)) continue;
        const std::int32_t mass = nav.base_comp[static_cast<std::size_t>(tz * w + tx)];
        if (mass != 0) return static_cast<std::uint32_t>(mass);
      }
    }
  }
  return 0;
}

std::optional<Game::Footprint> Game::footprint_of(std::uint32_t entity) const {
  if (const entities::Building* site = ents.find_building(entity)) {
    return Footprint{.tx = site->tx, .tz = site->tz, .size = site->size};
  }
  if (const entities::ResourceNode* node = ents.find_node(entity)) {
    return Footprint{.tx = node->tx, .tz = node->tz, .size = node->size};
  }
  return std::nullopt;
}

bool Game::beside_land(std::uint32_t entity, std::uint32_t component) {
  // Labels are refreshed only for a footprint that is there to test.
  if (!footprint_of(entity)) return false;
  nav.refresh_components();
  return std::as_const(*this).beside_land(entity, component);
}

bool Game::beside_land(std::uint32_t entity, std::uint32_t component) const {
  const std::optional<Footprint> at = footprint_of(entity);
  if (!at) return false;
  nav.expect_fresh_labels();
  const double tx = at->tx, tz = at->tz, size = at->size;
  const std::int64_t x0 = js::saturate<std::int64_t>(tx) - 1, z0 = js::saturate<std::int64_t>(tz) - 1;
  const std::int64_t x1 = js::saturate<std::int64_t>(tx + size), z1 = js::saturate<std::int64_t>(tz + size);
  // Only tiles on the grid can match: clip the ring to it.
  const std::int64_t zs = std::max<std::int64_t>(z0, 0), ze = std::min<std::int64_t>(z1, nav.h - 1);
  const std::int64_t xs = std::max<std::int64_t>(x0, 0), xe = std::min<std::int64_t>(x1, nav.w - 1);
  for (std::int64_t z = zs; z <= ze; ++z) {
    for (std::int64_t x = xs; x <= xe; ++x) {
      const auto t = static_cast<std::size_t>(z) * nav.w + static_cast<std::size_t>(x);
      if (nav.passable(Domain::land, t) && static_cast<std::uint32_t>(nav.land_comp[t]) == component)
        return true;
    }
  }
  return false;
}

bool Game::reachable_by_land(std::uint32_t unit_id, bool beside, std::uint32_t target, double x, double z) {
  const entities::Unit& unit = u(unit_id);
  const std::uint32_t c = land_comp_near(unit.x, unit.z, 4);
  if (c == 0) return true;
  if (beside) return beside_land(target, c);
  const std::uint32_t g = land_comp_near(x, z, 10);
  return g == c || g == 0;
}

}  // namespace core::sim::game
