/*
 * Picks where an exploring unit goes next by scanning cells of CELL tiles in rings spreading out
 * from the unit's own cell. Each cell has one test point. look rejects the cell if that point is
 * already tried, mostly explored, impassable, in the wrong component or on enemy ground. A
 * surviving cell is scored by its distance, weighted by how dark it is, and the lowest score wins.
 * pick_in builds the shared Search state, hands it to look cell by cell, and stops widening once
 * no farther ring can beat the best score. pick_explore_target decides which domains are searched
 * and how strictly.
 */
#include "core/src/sim/explore.hpp"

#include <cmath>

#include "core/src/sim/game.hpp"
#include "core/src/sim/nav.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::explore {
namespace {

namespace js = ::data::util::js;

// The five sample points around a cell's target.
constexpr double SPREAD = 1.6;
// Cells less unexplored than this are not worth a trip.
constexpr double WORTH = 0.4;

// Ceiling division of a tile count into cells: 12 tiles give 3 cells, so a partial cell at the
// edge still counts.
std::int64_t cells(std::size_t tiles) {
  return static_cast<std::int64_t>(std::ceil(static_cast<double>(tiles) / CELL));
}

// A row-major tile index kept as a double, so comp_at can reject indices off the grid before
// converting.
double tile_index(const game::Game& game, double x, double z) {
  return std::floor(z) * static_cast<double>(game.map.w) + std::floor(x);
}

// Only territory held by another player who is an enemy counts; unowned ground (negative owner)
// and allied ground pass.
bool hostile_ground(const game::Game& game, std::int32_t owner, double x, double z) {
  const std::int32_t o = game.territory_owner(x, z);
  return o >= 0 && o != owner && game.is_enemy(owner, o);
}

// Visits ring r of cells around (ucx, ucz): the top and bottom rows whole,
// the rows between at their two ends.
template <class Visit>
void ring(std::int64_t ucx, std::int64_t ucz, std::int64_t r, std::int64_t cols, std::int64_t rows,
          Visit&& visit) {
  // Rows and columns outside the grid are clipped, so rings near an edge are partial. For r = 0
  // the single row is both top and bottom, and only the unit's own cell is visited.
  for (std::int64_t cz = std::max<std::int64_t>(ucz - r, 0); cz <= std::min(ucz + r, rows - 1); ++cz) {
    if (cz == ucz - r || cz == ucz + r) {
      for (std::int64_t cx = std::max<std::int64_t>(ucx - r, 0); cx <= std::min(ucx + r, cols - 1); ++cx) {
        visit(cx, cz);
      }
      continue;
    }
    if (ucx - r >= 0) visit(ucx - r, cz);
    if (r > 0 && ucx + r < cols) visit(ucx + r, cz);
  }
}

}  // namespace

std::int64_t cell_of(const game::Game& game, double x, double z) {
  // Cells per row come from cells(w), not w / CELL. With w = 12 there are 3 columns, and the point
  // (7, 11) lies in cell 2 * 3 + 1 = 7.
  const double c = std::floor(z / CELL) * static_cast<double>(cells(game.map.w)) + std::floor(x / CELL);
  return static_cast<std::int64_t>(c);
}

double unexplored_fraction(const vision::VisionGrid& grid, double x, double z) {
  const double points[5][2] = {{x, z},
                               {x - SPREAD, z - SPREAD},
                               {x + SPREAD, z - SPREAD},
                               {x - SPREAD, z + SPREAD},
                               {x + SPREAD, z + SPREAD}};
  // A point off the grid counts as not dark, so the result runs 0, 0.2, ... 1 over the five
  // points.
  int dark = 0;
  for (const auto& p : points) {
    const std::optional<std::size_t> t = nav::tile_under(grid.w, grid.h, p[0], p[1]);
    if (t && grid.data[*t] == 0) ++dark;
  }
  return dark / 5.0;
}

std::int32_t comp_at(game::Game& game, bool sea, double i) {
  // Components are refreshed before every read. The negated range test also sends a NaN index to
  // 0.
  game.nav.refresh_components();
  if (!(i >= 0 && i < static_cast<double>(game.nav.w * game.nav.h))) return 0;
  const auto t = static_cast<std::size_t>(i);
  return sea ? game.nav.sea_comp[t] : game.nav.land_comp[t];
}

void look(game::Game& game, Search& search, const Tried& tried, std::int64_t cx, std::int64_t cz) {
  const double w = static_cast<double>(game.map.w), h = static_cast<double>(game.map.h);
  // 2.5 tiles into the cell is its centre for a CELL of 5. Edge cells are clamped to the last tile
  // row or column.
  const double px = js::min(CELL * static_cast<double>(cx) + 2.5, w - 1);
  const double pz = js::min(CELL * static_cast<double>(cz) + 2.5, h - 1);
  if (tried.contains(cell_of(game, px, pz))) return;
  const double f = unexplored_fraction(game.player_vision(search.owner), px, pz);
  if (f < WORTH) return;
  if (!game.nav.passable_at(search.domain, px, pz)) return;
  const bool sea = search.domain == Domain::sea;
  if (search.required && comp_at(game, sea, tile_index(game, px, pz)) != *search.required) return;
  if (hostile_ground(game, search.owner, px, pz)) return;
  // Darker cells get a smaller weight. A fully dark cell (f = 1) costs 0.6 × distance, and one at
  // the WORTH limit (f = 0.4) costs 1.2 × distance. So a fully dark cell 20 tiles away (12) beats
  // a barely dark one 12 tiles away (14.4).
  double s = (1.6 - f) * js::hypot(px - search.ux, pz - search.uz);
  // In a soft search, a cell outside the unit's own domain or home component is not excluded but
  // made dearer: a score of 10 becomes 22.
  if (search.soft &&
      (search.domain != search.home ||
       (search.home_comp && comp_at(game, sea, tile_index(game, px, pz)) != *search.home_comp))) {
    s = s * 1.4 + 8;
  }
  // The row-major cell index breaks equal scores, the lower index winning, so the result does not
  // depend on the order the ring visits cells.
  const double k = static_cast<double>(cx + cz * search.cols);
  if (s < search.best || (s == search.best && k < search.best_key)) {
    search.best = s;
    search.best_key = k;
    search.found = true;
    search.px = px;
    search.pz = pz;
  }
}

std::optional<Point> pick_in(game::Game& game, std::uint32_t unit, const Tried& tried, Domain domain,
                             bool soft) {
  const entities::Unit& u = game.u(unit);
  Search s;
  s.ux = u.x;
  s.uz = u.z;
  s.owner = u.owner;
  s.team = game::player_at(game, u.owner).team;
  s.home = u.def->domain;
  s.domain = domain;
  s.soft = soft;
  s.cols = cells(game.map.w);
  const std::int64_t rows = cells(game.map.h);
  // A map with no cells has nothing to explore.
  if (s.cols == 0 || rows == 0) return std::nullopt;
  const bool explore_home = u.explore_home;
  const double here = tile_index(game, s.ux, s.uz);
  // A soft search in the home domain only records the home component for the penalty in look. A
  // strict search of a unit set to explore home requires that component, unless it is 0.
  if (soft && domain == s.home) {
    s.home_comp = comp_at(game, domain == Domain::sea, here);
  } else if (!soft && explore_home) {
    if (const std::int32_t c = comp_at(game, domain == Domain::sea, here); c != 0) s.required = c;
  }
  // Keeps a unit standing off the map on the nearest edge cell, so the ring scan still starts
  // inside the grid.
  const auto clamp_cell = [](double v, std::int64_t n) {
    const double c = std::floor(v / CELL);
    return static_cast<std::int64_t>(js::max(0, js::min(c, static_cast<double>(n - 1))));
  };
  const std::int64_t ucx = clamp_cell(s.ux, s.cols), ucz = clamp_cell(s.uz, rows);
  // The ring radius that reaches the farthest corner of the grid from the unit's cell.
  const std::int64_t last = std::max({ucx, s.cols - 1 - ucx, ucz, rows - 1 - ucz});
  const bool inside = s.ux >= 0 && s.uz >= 0 && s.ux < static_cast<double>(game.map.w) &&
                      s.uz < static_cast<double>(game.map.h);
  for (std::int64_t r = 0; r <= last; ++r) {
    // A lower bound for ring r is (r·CELL − CELL) × 0.6. Once it exceeds the best score, no ring
    // from r on can win. With a best of 9: r = 4 gives 9, so the scan goes on; r = 5 gives 12, so
    // it stops. The cutoff is skipped for units off the map.
    if (inside && (CELL * static_cast<double>(r) - CELL) * 0.6 > s.best) break;
    ring(ucx, ucz, r, s.cols, rows, [&](std::int64_t cx, std::int64_t cz) { look(game, s, tried, cx, cz); });
  }
  if (!s.found) return std::nullopt;
  return Point{s.px, s.pz};
}

std::optional<Point> pick_explore_target(game::Game& game, std::uint32_t unit, const Tried& tried,
                                         bool scout_on_foot) {
  // A scout on foot searches the sea only when land finds nothing; both searches are soft.
  if (scout_on_foot) {
    if (auto p = pick_in(game, unit, tried, Domain::land, true)) return p;
    return pick_in(game, unit, tried, Domain::sea, true);
  }
  return pick_in(game, unit, tried, game.u(unit).def->domain, false);
}

}  // namespace core::sim::explore
