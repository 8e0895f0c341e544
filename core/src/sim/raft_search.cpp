// The crossing search and the planning queries built on it. The search
// allocates nothing once its thread's arrays span the map: a generation
// stamp per tile says which costs belong to the current search.

#include <cmath>
#include <limits>
#include <numbers>
#include <type_traits>
#include <variant>

#include "core/src/defs.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/raft.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::raft {

namespace js = ::data::util::js;
using nav::Domain;

// Each thread's scratch arrays, empty until that thread's first search, when prepare builds them.
thread_local std::optional<Scratch> SCRATCH;

namespace {

// Counts the searches prepared on this thread only; searches_run reports it.
thread_local std::uint64_t search_count = 0;

constexpr double INF = std::numeric_limits<double>::infinity();

// The neighbours in their fixed order; the first four are straight steps.
constexpr int DX[8] = {1, -1, 0, 0, 1, 1, -1, -1};
// Index k of DX and DZ is one neighbour. expand takes indices below 4 as cost-1 steps, and choose
// breaks some ties by the lower index, so reordering changes which crossing wins.
constexpr int DZ[8] = {0, 0, 1, -1, 1, -1, 1, -1};

// A tile's centre: column t % w and row t / w, plus half a tile. Example: with w 10, tile 23 is
// centred at (3.5, 2.5).
double centre_x(std::uint64_t t, std::size_t w) { return static_cast<double>(t % w) + 0.5; }
double centre_z(std::uint64_t t, std::size_t w) { return static_cast<double>(t / w) + 0.5; }

// Land uses the land domain and water the sea domain; any other kind lets every tile pass.
bool passes(const nav::NavGrid& grid, TileKind kind, std::size_t t) {
  switch (kind) {
    case TileKind::land:
      return grid.passable(Domain::land, t);
    case TileKind::water:
      return grid.passable(Domain::sea, t);
    default:
      return true;
  }
}

// Water reads the sea labels; every other kind, including any, reads the land labels.
std::int32_t label(const nav::NavGrid& grid, TileKind kind, std::size_t t) {
  return kind == TileKind::water ? grid.sea_comp[t] : grid.land_comp[t];
}

// The thread's scratch, sized for the map and moved to a fresh generation.
Scratch& prepare(std::size_t tiles) {
  auto& s = SCRATCH;
  // The arrays are rebuilt whenever the map's tile count changes, and the stamps start at 0 below
  // generation 1, so no tile looks visited.
  if (!s || s->cost.size() != tiles) {
    s.emplace();
    s->cost.assign(tiles, 0);
    s->stamp.assign(tiles, 0);
    s->generation = 1;
  } else if (++s->generation >= GENERATION_RESTART) {
    // Near the restart limit the stamps are zeroed and the count goes back to 1, so no old stamp
    // can match a new generation.
    s->generation = 1;
    std::fill(s->stamp.begin(), s->stamp.end(), 0);
  }
  // The heap and candidate lists are reused between searches and must start empty.
  s->heap.clear();
  s->found.clear();
  s->ties.clear();
  ++search_count;
  return *s;
}

// The search state shared by the two searches.
struct Run {
  // Run holds references only and must not outlive the grid, the search or the scratch it is
  // given.
  const nav::NavGrid& grid;
  const CrossingSearch& s;
  Scratch& sc;

  // Straight-line distance from a tile's centre to the search's point (x, z).
  double dist(std::uint64_t t) const {
    return js::hypot(centre_x(t, grid.w) - s.x, centre_z(t, grid.w) - s.z);
  }
  // A lower bound of the remaining cost: a candidate lies at least one step
  // beyond a search tile and at most one diagonal from it.
  double bound(std::uint64_t t) const { return 1 + js::max(0, dist(t) - std::numbers::sqrt2 - 1e-9); }

  void start(double key) {
    // A start tile off the map is fatal. The start tile gets cost 0 and the current stamp, so
    // later relaxations compare against it. The caller picks the key: the bound for the guided
    // search, 0 for the exact one.
    if (s.start >= grid.w * grid.h) ::data::util::fatal("crossing search start off the map");
    sc.cost[s.start] = 0;
    sc.stamp[s.start] = sc.generation;
    sc.heap.push(key, static_cast<std::uint32_t>(s.start));
  }

  // Visits the neighbours of search tile t (cost g): candidates are handed
  // to `found`, search tiles relaxed with keys cost + `h`.
  template <class OnFound, class H>
  void expand(std::uint64_t t, double g, OnFound found, H h) {
    // Signed coordinates let a step off the left or top edge show up as -1 for in_bounds to
    // reject.
    const std::int64_t tx = static_cast<std::int64_t>(t % grid.w), tz = static_cast<std::int64_t>(t / grid.w);
    for (std::uint64_t dir = 0; dir < 8; ++dir) {
      const std::int64_t nx = tx + DX[dir], nz = tz + DZ[dir];
      if (!grid.in_bounds(nx, nz)) continue;
      const auto n = static_cast<std::size_t>(nz) * grid.w + static_cast<std::size_t>(nx);
      // Straight steps cost 1 and diagonal steps cost √2.
      const double step = dir < 4 ? 1 : std::numbers::sqrt2;
      // A neighbour in the stop component is checked first. It becomes a candidate, its total
      // being the cost so far plus the step plus its distance to (x, z), and it is never entered
      // or expanded.
      if (passes(grid, s.stop, n) && label(grid, s.stop, n) == s.stop_comp) {
        found(Found{.stop = n, .from = t, .total = g + step + dist(n), .cost = g, .dir = dir});
        continue;
      }
      // Search tiles must pass for the search kind and lie in the search component.
      if (!passes(grid, s.search, n) || label(grid, s.search, n) != s.search_comp) continue;
      // A diagonal step needs both side tiles passable, so it cannot cut a corner. Only
      // passability is checked there, not the component, and kind any skips the check.
      if (dir >= 4 && s.search != TileKind::any) {
        const auto side_a = static_cast<std::size_t>(tz) * grid.w + static_cast<std::size_t>(nx);
        const auto side_b = static_cast<std::size_t>(nz) * grid.w + static_cast<std::size_t>(tx);
        if (!passes(grid, s.search, side_a) || !passes(grid, s.search, side_b)) continue;
      }
      const double next = g + step;
      // A tile already reached this generation at an equal or lower cost is left alone, so ties do
      // not push again.
      if (sc.stamp[n] == sc.generation && sc.cost[n] <= next) continue;
      sc.stamp[n] = sc.generation;
      sc.cost[n] = next;
      // The heap may hold several entries per tile; the searches drop outdated ones when they pop
      // them.
      sc.heap.push(next + h(n), static_cast<std::uint32_t>(n));
    }
  }
};

// Among the candidates of the best total, the one reached most cheaply;
// whether another, as cheap, was reached from a different search tile.
std::pair<Found, bool> choose(Scratch& sc, double best, std::uint64_t tiles) {
  // Only candidates whose total equals best exactly count. The same stop tile reached from the
  // same search tile is folded into one entry, keeping the cheaper cost. The key stop * tiles +
  // from is unique because from is below tiles.
  for (const Found& f : sc.found) {
    if (f.total != best) continue;
    bool folded = false;
    for (Found& kept : sc.ties) {
      if (kept.stop * tiles + kept.from == f.stop * tiles + f.from) {
        if (kept.cost > f.cost) kept = f;
        folded = true;
        break;
      }
    }
    if (!folded) sc.ties.push_back(f);
  }
  // best is the least total among the candidates, so at least one tie exists whenever found is not
  // empty.
  Found choice = sc.ties.front();
  for (std::size_t i = 1; i < sc.ties.size(); ++i) {
    const Found& e = sc.ties[i];
    // The lowest cost wins. At equal cost from the same search tile the lower direction wins; at
    // equal cost from a different tile the earlier entry stays.
    if (e.cost < choice.cost || (e.cost == choice.cost && e.from == choice.from && e.dir < choice.dir)) {
      choice = e;
    }
  }
  bool ambiguous = false;
  // The choice itself never counts, since its from is equal; one other entry at equal cost from
  // another tile makes the result ambiguous.
  for (const Found& e : sc.ties) ambiguous = ambiguous || (e.cost == choice.cost && e.from != choice.from);
  return {choice, ambiguous};
}

}  // namespace

// The number of searches this thread has prepared.
std::uint64_t searches_run() { return search_count; }

namespace {

// The two searches proper, on labels already fresh (read-only callers
// refresh nothing; the world's own callers refresh first).
std::optional<std::pair<std::uint64_t, std::uint64_t>> crossing_exact_in(const game::Game& game,
                                                                         const CrossingSearch& s);

// A best-first search steered by bound, which keeps every candidate so ties between them can be
// settled afterwards.
std::optional<std::pair<std::uint64_t, std::uint64_t>> crossing_in(const game::Game& game,
                                                                   const CrossingSearch& s) {
  const nav::NavGrid& grid = game.nav;
  // This form refreshes nothing, so the labels must already be fresh.
  grid.expect_fresh_labels();
  const std::uint64_t tiles = grid.w * grid.h;
  Scratch& sc = prepare(tiles);
  Run run{grid, s, sc};
  // Example: a start 5 units from (x, z) gets the key 1 + 5 − √2 ≈ 4.586.
  run.start(run.bound(s.start));
  double best = INF;
  const auto h = [&](std::uint64_t t) { return run.bound(t); };
  // Every candidate is kept for choose, and best follows the least total seen so far.
  const auto found = [&](const Found& f) {
    sc.found.push_back(f);
    best = js::min(best, f.total);
  };
  while (sc.heap.size() > 0) {
    const double key = sc.heap.peek_key();
    const std::uint32_t t = sc.heap.pop();
    const double g = sc.cost[t];
    // A key above cost plus bound means the tile was reached more cheaply after this entry was
    // pushed, so the entry is outdated.
    if (key > g + run.bound(t)) continue;
    // Once the smallest key is above best, no tile left in the heap can lead to a cheaper
    // candidate.
    if (key > best) break;
    run.expand(t, g, found, h);
  }
  if (sc.found.empty()) return std::nullopt;
  const auto [choice, ambiguous] = choose(sc, best, tiles);
  // When choose finds the result ambiguous, the exact search decides. That search reuses the
  // scratch, so choice and ambiguous are copied out first.
  if (ambiguous) return crossing_exact_in(game, s);
  // The pair is the stop tile first, then the search tile it was reached from.
  return std::pair{choice.stop, choice.from};
}

// Plain cost-ordered search with no guide, keeping only the first candidate of the least total.
std::optional<std::pair<std::uint64_t, std::uint64_t>> crossing_exact_in(const game::Game& game,
                                                                         const CrossingSearch& s) {
  const nav::NavGrid& grid = game.nav;
  grid.expect_fresh_labels();
  Scratch& sc = prepare(grid.w * grid.h);
  Run run{grid, s, sc};
  run.start(0);
  double best = INF;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> kept;
  const auto h = [](std::uint64_t) { return 0.0; };
  const auto found = [&](const Found& f) {
    // The test is strict, so of several equal totals the first one found stays.
    if (f.total < best) {
      best = f.total;
      kept = std::pair{f.stop, f.from};
    }
  };
  while (sc.heap.size() > 0) {
    const double key = sc.heap.peek_key();
    const std::uint32_t t = sc.heap.pop();
    // An outdated entry: the tile's cost dropped after it was pushed.
    if (key > sc.cost[t]) continue;
    // Any candidate found from a tile popped later totals at least key + 1, since a step costs at
    // least 1 and the distance is never negative. Once best is at or below that, nothing can
    // replace it.
    if (best <= key + 1) break;
    run.expand(t, sc.cost[t], found, h);
  }
  return kept;
}

}  // namespace

std::optional<std::pair<std::uint64_t, std::uint64_t>> best_crossing(game::Game& game,
                                                                     const CrossingSearch& s) {
  // Labels are rebuilt first, because the searches expect fresh labels.
  game.nav.refresh_components();
  return crossing_in(game, s);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> best_crossing_exact(game::Game& game,
                                                                           const CrossingSearch& s) {
  game.nav.refresh_components();
  return crossing_exact_in(game, s);
}

// ---------------------------------------------------------------- planning

namespace {

// Builds a crossing from the centres of a land tile and a water tile.
entities::Crossing crossing_of(std::uint64_t land, std::uint64_t water, std::size_t w) {
  return entities::Crossing{
      .lx = centre_x(land, w), .lz = centre_z(land, w), .wx = centre_x(water, w), .wz = centre_z(water, w)};
}

// The free water tile of sea `sea` around the unit's tile that is nearest
// the unit, leaning toward the target.
std::optional<std::size_t> shore_beside(const nav::NavGrid& grid, const entities::Unit& u, std::int32_t sea,
                                        double x, double z) {
  // The unit's own tile, from the floor of its position; the scan covers it and its eight
  // neighbours.
  const std::int64_t cx = js::saturate<std::int64_t>(std::floor(u.x));
  const std::int64_t cz = js::saturate<std::int64_t>(std::floor(u.z));
  std::optional<std::size_t> best;
  double best_score = INF;
  for (std::int64_t dz = -1; dz <= 1; ++dz) {
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      const std::int64_t tx = cx + dx, tz = cz + dz;
      if (!grid.in_bounds(tx, tz)) continue;
      const auto t = static_cast<std::size_t>(tz) * grid.w + static_cast<std::size_t>(tx);
      if (!grid.passable(Domain::sea, t) || grid.sea_comp[t] != sea) continue;
      const double px = centre_x(t, grid.w), pz = centre_z(t, grid.w);
      // Nearness to the unit counts fully and nearness to the target a tenth as much. Example: 0.7
      // from the unit and 10 from the target scores 0.7 + 1.0 = 1.7.
      const double score = js::hypot(px - u.x, pz - u.z) + 0.1 * js::hypot(px - x, pz - z);
      // The first tile found, or a strictly lower score, replaces the best; ties keep scan order,
      // rows from dz −1 and columns from dx −1.
      if (!best || score < best_score) best = t, best_score = score;
    }
  }
  return best;
}

// Both forms of `embark_point`: `World` is the world itself, whose labels
// the reads refresh, or a read-only world, whose labels must be fresh.
template <class World>
std::optional<entities::Crossing> embark_in(World& game, std::uint32_t unit, const entities::SharedMemo& memo,
                                            double x, double z) {
  auto& grid = game.nav;
  // The target must be a sea-passable tile on the map.
  const auto target = grid.tile_under(x, z);
  if (!target || !grid.passable(Domain::sea, *target)) return std::nullopt;
  const std::int32_t sea = grid.comp(Domain::sea, *target);
  const entities::Unit& u = game.u(unit);
  const double ux = u.x, uz = u.z;
  // 0 stands for no component, for the land near the unit as for the target's sea.
  const auto land = static_cast<std::int32_t>(game.land_comp_near(ux, uz, 4));
  if (sea == 0 || land == 0) return std::nullopt;
  // With water of that sea right beside the unit, the crossing is the unit's own position and that
  // tile. There is no search and no memo.
  if (const auto shore = shore_beside(grid, game.u(unit), sea, x, z)) {
    return entities::Crossing{
        .lx = ux, .lz = uz, .wx = centre_x(*shore, grid.w), .wz = centre_z(*shore, grid.w)};
  }
  // The memo is keyed on the land, the sea and the unit's position. Empty results are stored too,
  // so failed searches are not repeated.
  const auto key = memo_key(memo, "embark", land, sea, ux, uz);
  if (auto hit = memo_get(memo, key)) return *hit;
  std::optional<entities::Crossing> result;
  // The search spreads through the target's sea from the target tile and stops at land of the
  // unit's component. It is measured from the unit, so crossings near the unit are preferred.
  const CrossingSearch s{.stop = TileKind::land,
                         .stop_comp = land,
                         .search = TileKind::water,
                         .search_comp = sea,
                         .x = ux,
                         .z = uz,
                         .start = *target};
  std::optional<std::pair<std::uint64_t, std::uint64_t>> found;
  // A read-only world cannot refresh labels, so it uses the search that expects them fresh; a
  // world that can be changed refreshes first.
  if constexpr (std::is_const_v<World>) {
    found = crossing_in(game, s);
  } else {
    found = best_crossing(game, s);
  }
  // first is the land tile where the search stopped, and second is the water tile it came from.
  if (found) result = crossing_of(found->first, found->second, grid.w);
  memo_set(memo, key, result);
  return result;
}

}  // namespace

std::optional<entities::Crossing> embark_point(game::Game& game, std::uint32_t unit,
                                               const entities::SharedMemo& memo, double x, double z) {
  return embark_in(game, unit, memo, x, z);
}

std::optional<entities::Crossing> embark_point(const game::Game& game, std::uint32_t unit,
                                               const entities::SharedMemo& memo, double x, double z) {
  return embark_in(game, unit, memo, x, z);
}

std::optional<entities::Crossing> landing_point(game::Game& game, std::uint32_t unit,
                                                const entities::SharedMemo& memo, double x, double z,
                                                double radius) {
  // The land component is looked up near the target, within radius; the sea is looked up at the
  // unit.
  const entities::Unit& u = game.u(unit);
  const double ux = u.x, uz = u.z;
  const auto land = static_cast<std::int32_t>(game.land_comp_near(x, z, radius));
  const std::int32_t sea = sea_comp_at(game, ux, uz);
  if (land == 0 || sea == 0) return std::nullopt;
  nav::NavGrid& grid = game.nav;
  std::optional<std::size_t> start = grid.tile_under(x, z);
  // The search starts on the target tile if that tile is land of the component; otherwise it
  // starts on the nearest land tile of that component within radius, and none there means no
  // landing.
  if (!start || !grid.passable(Domain::land, *start) || grid.comp(Domain::land, *start) != land) {
    const std::int32_t near =
        grid.nearest_passable(Domain::land, land, js::saturate<std::int32_t>(radius), x, z);
    if (near < 0) return std::nullopt;
    start = static_cast<std::size_t>(near);
  }
  const auto key = memo_key(memo, "ashore", sea, land, ux, uz);
  if (auto hit = memo_get(memo, key)) return *hit;
  std::optional<entities::Crossing> result;
  // This time the search runs over land from the start tile toward water of the unit's sea, so a
  // stop tile is water.
  const CrossingSearch s{.stop = TileKind::water,
                         .stop_comp = sea,
                         .search = TileKind::land,
                         .search_comp = land,
                         .x = ux,
                         .z = uz,
                         .start = *start};
  // The order is swapped: second, the land tile the search came from, becomes the crossing's land
  // end.
  if (const auto found = best_crossing(game, s)) result = crossing_of(found->second, found->first, grid.w);
  memo_set(memo, key, result);
  return result;
}

std::optional<entities::Crossing> landing_for(game::Game& game, std::uint32_t unit, std::uint32_t entity,
                                              const entities::SharedMemo& memo) {
  const entities::Entity* e = game.ents.get(entity);
  if (!e) return std::nullopt;
  // The default radius of 4 grows to 12 when the target is a unit that is not a land unit.
  double x = 0, z = 0, radius = 4;
  if (const auto* target = game.ents.find_unit(entity)) {
    // A unit without its own def falls back to the def for its type name.
    const auto& def = target->def ? *target->def : core::defs::unit_def(target->typ);
    x = target->x, z = target->z;
    if (def.domain != types::Domain::land) radius = 12;
  } else if (const auto* b = game.ents.find_building(entity)) {
    x = b->x, z = b->z;
  } else {
    const auto& n = game.n(entity);
    x = n.x, z = n.z;
  }
  return landing_point(game, unit, memo, x, z, radius);
}

std::optional<entities::Crossing> nearest_embark(game::Game& game, std::uint32_t unit, std::int32_t sea,
                                                 double radius) {
  const entities::Unit& u = game.u(unit);
  const double ux = u.x, uz = u.z;
  const auto land = static_cast<std::int32_t>(game.land_comp_near(ux, uz, 4));
  nav::NavGrid& grid = game.nav;
  // The nearest tile of that sea within radius of the unit; a negative result means none.
  const std::int32_t w = grid.nearest_passable(Domain::sea, sea, js::saturate<std::int32_t>(radius), ux, uz);
  if (land == 0 || w < 0) return std::nullopt;
  const auto water = static_cast<std::uint64_t>(w);
  const std::int64_t wx = static_cast<std::int64_t>(water % grid.w),
                     wz = static_cast<std::int64_t>(water / grid.w);
  std::optional<std::uint64_t> best;
  double best_dist = INF;
  for (int dir = 0; dir < 8; ++dir) {
    const std::int64_t nx = wx + DX[dir], nz = wz + DZ[dir];
    if (!grid.in_bounds(nx, nz)) continue;
    const auto n = static_cast<std::size_t>(nz) * grid.w + static_cast<std::size_t>(nx);
    // A landing tile must be land of the unit's component and not a pocket tile.
    if (!grid.passable(Domain::land, n) || grid.comp(Domain::land, n) != land || grid.is_pocket(n)) continue;
    const double d = js::hypot(centre_x(n, grid.w) - ux, centre_z(n, grid.w) - uz);
    // The land neighbour nearest the unit wins; ties keep the lower direction index.
    if (!best || d < best_dist) best = n, best_dist = d;
  }
  if (!best) return std::nullopt;
  return crossing_of(*best, water, grid.w);
}

namespace {

// Whether the straight way from the unit to (x, z) runs over water at three
// sample points at least.
bool line_meets_water(const nav::NavGrid& grid, double ux, double uz, double x, double z) {
  // One sample every half tile along the line. Example: 3 units gives n = 6 and samples at 1/6
  // through 5/6 of the way, leaving out both ends.
  const double n = std::ceil(2 * js::hypot(x - ux, z - uz));
  // A line of half a tile or less has no inner samples.
  if (n <= 1) return false;
  int counted = 0;
  for (double s = 1; s < n; s += 1) {
    const auto t = grid.tile_under(ux + (s / n) * (x - ux), uz + (s / n) * (z - uz));
    // The count rises only on sea tiles and the function returns at the third; samples off the map
    // are skipped.
    if (t && grid.passable(Domain::sea, *t) && ++counted == 3) return true;
  }
  return false;
}

// The length of the land route the pathfinder finds from the unit to (x, z);
// a route cut short by the budget is finished with a penalty, no route is
// endless.
double walk_around(game::Game& game, double ux, double uz, double x, double z) {
  // The path is a flat list of x, z pairs.
  const auto path =
      game.pathfinder.find(game.nav, Domain::land, game::point_goal(x, z), std::nullopt, ux, uz);
  // No path, or fewer than one point, counts as endless.
  if (!path || path->size() < 2) return INF;
  double length = 0, px = ux, pz = uz;
  // Sums each leg, starting from the unit's position.
  for (std::size_t i = 0; i + 1 < path->size(); i += 2) {
    length += js::hypot((*path)[i] - px, (*path)[i + 1] - pz);
    px = (*path)[i], pz = (*path)[i + 1];
  }
  // A route cut short is finished with the straight remaining distance weighted by 1.5. Example: 4
  // units left adds 6.
  if (game.pathfinder.partial) length += js::hypot(x - px, z - pz) * 1.5;
  return length;
}

}  // namespace

std::optional<std::pair<double, double>> ferry_point(game::Game& game, std::uint32_t unit, double x, double z,
                                                     double speed) {
  const entities::Unit& u = game.u(unit);
  const double ux = u.x, uz = u.z;
  // 0 here means no land near that point.
  const std::uint32_t from = game.land_comp_near(ux, uz, 4), to = game.land_comp_near(x, z, 4);
  if (from == 0 || to == 0) return std::nullopt;
  const bool same = from == to;
  // On the same land, a ferry is considered only when the straight line crosses water at three
  // samples or more.
  if (same && !line_meets_water(game.nav, ux, uz, x, z)) return std::nullopt;
  // Same land allows a water point within 10 tiles of the target; different land allows 24.
  const std::int32_t w = game.nav.nearest_passable(Domain::sea, 0, same ? 10 : 24, x, z);
  if (w < 0) return std::nullopt;
  const auto water = static_cast<std::uint64_t>(w);
  const double wx = centre_x(water, game.nav.w), wz = centre_z(water, game.nav.w);
  // Between different lands the water point is used if any embarking crossing toward it exists;
  // walking time is not compared.
  if (!same) {
    if (!embark_point(game, unit, nullptr, wx, wz)) return std::nullopt;
    return std::pair{wx, wz};
  }
  const auto e = nearest_embark(game, unit, game.nav.comp(Domain::sea, water), 16);
  if (!e) return std::nullopt;
  const double raft_speed = core::defs::unit_def("raft").speed;
  // Walking legs are padded by 15% and the sail by 10%.
  const double to_boat = js::hypot(e->lx - ux, e->lz - uz) * 1.15;
  const double sail = js::hypot(wx - e->wx, wz - e->wz) * 1.1;
  const double from_boat = js::hypot(x - wx, z - wz) * 1.15;
  const double around = walk_around(game, ux, uz, x, z);
  // The ferry must beat 80% of the walk, with 4 added for the boarding. Example: legs of 4.6 and
  // 2.3 at speed 1, a sail of 11 at raft speed 2 and a 30 walk give 6.9 + 5.5 + 4 = 16.4 < 24, so
  // the ferry is chosen. An endless walk always loses.
  if ((to_boat + from_boat) / speed + sail / raft_speed + 4 < 0.8 * around / speed) return std::pair{wx, wz};
  return std::nullopt;
}

bool has_rafts(const player::Player& player) { return player.techs.contains("rafts"); }

// Only land units are ferried. The scout line always can; other units need the rafts tech and a
// dock of their own that is alive and built.
bool can_ferry(const game::Game& game, std::int32_t player, const types::UnitDef& def) {
  if (def.domain != types::Domain::land) return false;
  if (def.line == "scout") return true;
  if (!has_rafts(game::player_at(game, player))) return false;
  for (const std::uint32_t id : game.buildings) {
    const entities::Building& b = game.b(id);
    if (b.owner == player && b.typ.view() == "dock" && b.alive && b.built) return true;
  }
  return false;
}

// Plays the current order and then the queue through in turn, starting from whether the unit is on
// a raft now. Orders that are not moves change nothing.
bool afloat_after(const game::Game& game, std::uint32_t unit) {
  const entities::Unit& u = game.u(unit);
  bool afloat = u.raft_of.has_value();
  const auto step = [&](const entities::Order& order) {
    const auto* move = std::get_if<entities::order_kind::Move>(&order.kind);
    if (!move) return;
    // A move with a follow-up ends afloat false.
    if (move->then) {
      afloat = false;
      return;
    }
    const auto t = game.nav.tile_under(move->x, move->z);
    // A move onto sea sets afloat only when it is flagged as a raft move and otherwise keeps the
    // state. A move onto land or off the map ends afloat false.
    if (t && game.nav.passable(Domain::sea, *t)) {
      if (move->raft.value_or(false)) afloat = true;
    } else {
      afloat = false;
    }
  };
  step(u.order);
  for (const auto& order : u.queue) step(order);
  return afloat;
}

std::int32_t sea_comp_at(game::Game& game, double x, double z) {
  // Looks within 3 of the point; the id is narrowed to the signed type used for sea components
  // here.
  return static_cast<std::int32_t>(game.sea_near(x, z, 3));
}

}  // namespace core::sim::raft
