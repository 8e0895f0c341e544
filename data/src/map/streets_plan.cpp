// The working plan of one town's streets: links, rings, routes and doors.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "data/src/map/streets.hpp"
#include "data/src/util/fatal.hpp"

namespace data::map::streets {

namespace {

// The eight step directions, going round from +x: even k moves along an axis, odd k diagonally,
// e.g. k 1 is (+1, +1).
constexpr std::int32_t STEP_DX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr std::int32_t STEP_DY[8] = {0, 1, 1, 1, 0, -1, -1, -1};
// A search state is tile*9 + d, where d is the direction 0..7 of the step that reached the tile,
// or START for a start tile; the direction lets turns be charged.
constexpr int START = 8;  // the search state of a start tile
// route gives up after this many heap pops even while states remain.
constexpr int MAX_POPS = 8000;
constexpr double DIAGONAL = 1.4142135623730951;
// Extra cost for a step whose direction differs from the step before it.
constexpr double TURN = 0.35;
// No building is this large: a larger footprint is a damaged input, and its
// ring would cost memory in proportion to its side.
constexpr std::int32_t MAX_RING_SIDE = 65535;

// Stops the program for a tile index outside [0, tile_count()); otherwise returns t unchanged.
std::int32_t checked(const TownPlan& p, std::int32_t t) {
  if (t < 0 || static_cast<std::size_t>(t) >= p.tile_count()) {
    ::data::util::fatal("street tile " + std::to_string(t) + " outside the town window of " +
                        std::to_string(p.tile_count()) + " tiles");
  }
  return t;
}

}  // namespace

// The window is inclusive at both ends, so min 0 and max 47 give a width of 48.
TownPlan TownPlan::create(std::int32_t min_x, std::int32_t min_y, std::int32_t max_x, std::int32_t max_y) {
  TownPlan p;
  p.min_x = min_x;
  p.min_y = min_y;
  p.max_x = max_x;
  p.max_y = max_y;
  const std::int64_t w = static_cast<std::int64_t>(max_x) - min_x + 1;
  const std::int64_t h = static_cast<std::int64_t>(max_y) - min_y + 1;
  // An empty window leaves every array empty; width is still set, clamped at 0.
  if (w <= 0 || h <= 0) {
    p.width = static_cast<std::int32_t>(std::max<std::int64_t>(w, 0));
    return p;
  }
  // A town's window is some 48 x 48 tiles; the search states are indexed
  // by 32-bit numbers.
  if (w * h * 9 > std::numeric_limits<std::int32_t>::max()) ::data::util::fatal("town window too large");
  p.width = static_cast<std::int32_t>(w);
  const auto n = static_cast<std::size_t>(w * h);
  p.blocked.assign(n, 0);
  p.street.assign(n, 0);
  // cost and from hold one entry per search state, nine per tile; blocked and street hold one per
  // tile.
  p.cost.assign(9 * n, 0.0);
  p.from.assign(9 * n, -1);
  return p;
}

// Links are two-way, and both ends become street tiles, which route treats as goals; a self-link
// is ignored only after both indices are checked.
void TownPlan::link(std::int32_t a, std::int32_t b) {
  checked(*this, a);
  checked(*this, b);
  if (a == b) return;
  links[a].insert(b);
  links[b].insert(a);
  street[static_cast<std::size_t>(a)] = 1;
  street[static_cast<std::size_t>(b)] = 1;
}

// Joins consecutive tiles, then the last to the first for a closed run, then each spoke from its
// ring tile to the street tile it hooked.
void TownPlan::lay_run(const RingRun& run) {
  for (std::size_t i = 1; i < run.tiles.size(); ++i) link(run.tiles[i - 1], run.tiles[i]);
  if (run.closed && !run.tiles.empty()) link(run.tiles.back(), run.tiles.front());
  for (const auto& [r, o] : run.links) link(r, o);
}

// A shortest-path search over (tile, arrival direction) states from all starts at once; it returns
// the tiles from a start to the first street tile popped, or none if the heap empties or MAX_POPS
// is reached. A start already on a street gives a one-tile path.
std::optional<std::vector<std::int32_t>> TownPlan::route(std::span<const std::int32_t> starts) {
  // Costs are reset each call; from is written only together with a lower cost, so the trace below
  // follows only entries set in this call.
  std::fill(cost.begin(), cost.end(), std::numeric_limits<double>::infinity());
  heap.clear();
  for (const std::int32_t s : starts) {
    const auto state = static_cast<std::size_t>(checked(*this, s)) * 9 + START;
    cost[state] = 0.0;
    from[state] = -1;
    heap.push(0.0, static_cast<std::uint32_t>(state));
  }
  const auto tile_at = [&](std::int32_t x, std::int32_t y) { return (x - min_x) + (y - min_y) * width; };
  for (int pops = 0; pops < MAX_POPS && heap.size() > 0; ++pops) {
    const double c = heap.peek_key();
    const std::uint32_t i = heap.pop();
    if (c > cost[i]) continue;  // stale
    const auto t = static_cast<std::int32_t>(i / 9);
    const auto d = static_cast<int>(i % 9);
    if (street[static_cast<std::size_t>(t)] == 1) {
      std::vector<std::int32_t> path;
      // from holds state indices, so s / 9 is the tile; the chain ends at a start, whose from is
      // -1.
      for (std::int32_t s = static_cast<std::int32_t>(i); s != -1; s = from[static_cast<std::size_t>(s)]) {
        path.push_back(s / 9);
      }
      std::reverse(path.begin(), path.end());
      return path;
    }
    const std::int32_t x = min_x + t % width;
    const std::int32_t y = min_y + t / width;
    for (int k = 0; k < 8; ++k) {
      const std::int32_t nx = x + STEP_DX[k];
      const std::int32_t ny = y + STEP_DY[k];
      if (nx < min_x || nx > max_x || ny < min_y || ny > max_y) continue;
      const std::int32_t n = tile_at(nx, ny);
      if (blocked[static_cast<std::size_t>(n)] != 0) continue;
      // A diagonal step needs both side tiles neither blocked nor street, so a path never cuts
      // past a blocked corner or slips diagonally across a street corner.
      const bool diagonal = k % 2 == 1;
      if (diagonal) {
        // Both corners lie inside the window, since both ends do.
        const auto c1 = static_cast<std::size_t>(tile_at(nx, y));
        const auto c2 = static_cast<std::size_t>(tile_at(x, ny));
        if (blocked[c1] != 0 || street[c1] != 0 || blocked[c2] != 0 || street[c2] != 0) continue;
      }
      double step = diagonal ? DIAGONAL : 1.0;
      // Entering a street tile costs half. From a start, a step of k 0 onto open land costs 1.0; a
      // following step of k 1 adds 0.35 + 1.4142, about 2.764 in all.
      if (street[static_cast<std::size_t>(n)] == 1) step *= 0.5;
      // No turn is charged for the first step out of a start.
      const double turn = d == k || d == START ? 0.0 : TURN;
      const double next = c + turn + step;
      const auto ns = static_cast<std::size_t>(n) * 9 + static_cast<std::size_t>(k);
      if (cost[ns] > next) {
        cost[ns] = next;
        from[ns] = static_cast<std::int32_t>(i);
        heap.push(next, static_cast<std::uint32_t>(ns));
      }
    }
  }
  return std::nullopt;
}

// Plans the ring round an n x n footprint with top-left tile (x, y): 4(n+1) positions, each side
// beginning at its corner. Positions off the window or blocked are gaps, as are hooked positions
// that get no spoke; the remaining free positions form the runs.
std::vector<RingRun> TownPlan::ring_plan(std::int32_t x, std::int32_t y, std::int32_t n) const {
  if (n < 0) return {};
  if (n > MAX_RING_SIDE) ::data::util::fatal("ring footprint of side " + std::to_string(n) + " too large");
  // u positions per side; for n 2 at (0, 0) the twelve positions run (-1,-1) to (1,-1), (2,-1) to
  // (2,1), (2,2) to (0,2), then (-1,2) to (-1,0).
  const std::int64_t u = static_cast<std::int64_t>(n) + 1;
  const auto count = static_cast<std::size_t>(4 * u);
  // Positions in map tiles, 64-bit: a footprint at the edge of the 32-bit
  // range must not wrap round into the window.
  const auto position = [&](std::size_t p) {
    const std::int64_t side = static_cast<std::int64_t>(p) / u;
    const std::int64_t j = static_cast<std::int64_t>(p) % u;
    switch (side) {
      case 0:
        return std::pair<std::int64_t, std::int64_t>{x - 1 + j, y - 1};
      case 1:
        return std::pair<std::int64_t, std::int64_t>{static_cast<std::int64_t>(x) + n, y - 1 + j};
      case 2:
        return std::pair<std::int64_t, std::int64_t>{static_cast<std::int64_t>(x) + n - j,
                                                     static_cast<std::int64_t>(y) + n};
      default:
        return std::pair<std::int64_t, std::int64_t>{x - 1, static_cast<std::int64_t>(y) + n - j};
    }
  };
  const auto tile_of = [&](std::int64_t tx, std::int64_t ty) -> std::int32_t {
    if (tx < min_x || tx > max_x || ty < min_y || ty > max_y) return -1;
    const auto t = static_cast<std::int32_t>((tx - min_x) + (ty - min_y) * width);
    return blocked[static_cast<std::size_t>(t)] != 0 ? -1 : t;
  };
  // The outward normal of each side: -y for the row at y-1, +x for the column at x+n, +y for the
  // row at y+n, -x for the column at x-1.
  constexpr std::int64_t NORMAL[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

  std::vector<std::int32_t> ring(count), hook(count, -1);
  std::vector<std::uint8_t> free(count, 0);
  std::vector<bool> corner(count, false);
  for (std::size_t p = 0; p < count; ++p) {
    const std::pair<std::int64_t, std::int64_t> at = position(p);
    const std::int64_t px = at.first;
    const std::int64_t py = at.second;
    ring[p] = tile_of(px, py);
    corner[p] = static_cast<std::int64_t>(p) % u == 0;
    if (ring[p] >= 0 && street[static_cast<std::size_t>(ring[p])] == 0) {
      const auto side = static_cast<std::size_t>(static_cast<std::int64_t>(p) / u);
      const auto along = [&](std::size_t s) {
        const std::int32_t o = tile_of(px + NORMAL[s][0], py + NORMAL[s][1]);
        return o >= 0 && street[static_cast<std::size_t>(o)] != 0 ? o : -1;
      };
      // A ring tile not yet a street is hooked to the street tile one step outward; a corner also
      // tries the previous side's normal, so the corner at (x-1, y-1) looks at (x-1, y-2) and then
      // (x-2, y-1).
      hook[p] = along(side);
      if (hook[p] < 0 && corner[p]) hook[p] = along((side + 3) % 4);
    }
    // free marks a ring tile with no hook, which includes ring tiles that already are streets.
    free[p] = ring[p] >= 0 && hook[p] < 0 ? 1 : 0;
  }

  // Spokes: each stretch of hooked positions joins the ring at its ends.
  std::vector<std::pair<std::size_t, std::int32_t>> spokes;
  // If every position is hooked no spokes are made; otherwise the walk starts at an unhooked
  // position, so no stretch of hooked positions is split across the wrap.
  const auto first_unhooked = std::find(hook.begin(), hook.end(), -1);
  if (first_unhooked != hook.end()) {
    const auto s = static_cast<std::size_t>(first_unhooked - hook.begin());
    // free is tested first, so ring[q] is a tile index whenever street is read.
    const auto open_end = [&](std::size_t q) {
      return free[q] != 0 && street[static_cast<std::size_t>(ring[q])] == 0;
    };
    std::size_t k = 0;
    while (k < count) {
      const std::size_t f = (s + k) % count;
      if (hook[f] < 0) {
        ++k;
        continue;
      }
      std::size_t len = 0;
      while (k + len < count && hook[(s + k + len) % count] >= 0) ++len;
      const std::size_t l = (f + len - 1) % count;
      const bool before = open_end((f + count - 1) % count);
      const bool after = open_end((l + 1) % count);
      const auto spoke = [&](std::size_t q) {
        spokes.emplace_back(q, hook[q]);
        free[q] = 1;
      };
      // A lone hooked position gets a spoke if either neighbour is open; a pair open at both ends
      // gets one spoke, at the later position only when it is a corner and the earlier is not;
      // otherwise each end next to an open position gets one. A spoke makes its position free, so
      // it joins a run.
      if (len == 1) {
        if (before || after) spoke(f);
      } else if (len == 2 && before && after) {
        spoke(corner[l] && !corner[f] ? l : f);
      } else {
        if (before) spoke(f);
        if (after) spoke(l);
      }
      k += len;
    }
  }

  std::vector<std::vector<std::size_t>> stretches;
  bool closed = false;
  const auto not_free = std::find(free.begin(), free.end(), 0);
  // With every position free the ring is one closed run in position order; otherwise the walk
  // starts just after a position that is not free, so each maximal stretch of free positions is
  // collected whole and every run is open.
  if (not_free == free.end()) {
    stretches.emplace_back(count);
    for (std::size_t p = 0; p < count; ++p) stretches.back()[p] = p;
    closed = true;
  } else {
    const auto f = static_cast<std::size_t>(not_free - free.begin());
    bool in_run = false;
    for (std::size_t k = 1; k <= count; ++k) {
      const std::size_t p = (f + k) % count;
      if (free[p] == 0) {
        in_run = false;
        continue;
      }
      if (!in_run) stretches.emplace_back();
      in_run = true;
      stretches.back().push_back(p);
    }
  }
  std::vector<RingRun> runs;
  runs.reserve(stretches.size());
  for (const auto& positions : stretches) {
    RingRun run;
    run.closed = closed;
    for (const std::size_t p : positions) run.tiles.push_back(ring[p]);
    // Each spoke lands in the run holding its position, linking that ring tile to the street it
    // hooked.
    for (const auto& [p, h] : spokes) {
      if (std::find(positions.begin(), positions.end(), p) != positions.end())
        run.links.emplace_back(ring[p], h);
    }
    runs.push_back(std::move(run));
  }
  return runs;
}

// Picks the door tile of a square site facing a target point: the +y side first always, then the
// other three by how far they face the target, returning the first side whose outside tile passes
// free, or none.
std::optional<Door> door_of(const StreetSite& site, const TileTest& free, double target_x, double target_y) {
  const std::int64_t x = site.x;
  const std::int64_t y = site.z;
  const std::int64_t size = site.size;
  const double cx = static_cast<double>(x) + static_cast<double>(size) * 0.5;
  const double cy = static_cast<double>(y) + static_cast<double>(size) * 0.5;
  const double ddx = target_x - cx;
  const double ddy = target_y - cy;
  struct Side {
    int ex, ey;
    double dot;
  };
  std::array<Side, 3> others{{{1, 0, 0}, {-1, 0, 0}, {0, -1, 0}}};
  for (Side& s : others) {
    s.dot = s.ex * ddx + s.ey * ddy;
    if (s.dot != s.dot) s.dot = -std::numeric_limits<double>::infinity();  // NaN target: keep the order
  }
  // Stable, so ties keep the order +x, -x, -y.
  std::stable_sort(others.begin(), others.end(), [](const Side& a, const Side& b) { return a.dot > b.dot; });
  const Side sides[4] = {{0, 1, 0}, others[0], others[1], others[2]};

  // The middle tile along a side: for odd sizes the centre tile, e.g. size 3 at x 10 gives 11; for
  // even sizes the middle tile on the target's side, e.g. size 4 at x 10 (centre 12) gives 11 for
  // a target at 11 and 12 for a target at 13.
  std::int64_t mx = 0, my = 0;
  if (size % 2 != 0) {
    mx = x + (size - 1) / 2;
    my = y + (size - 1) / 2;
  } else {
    mx = x + size / 2 - (cx > target_x ? 1 : 0);
    my = y + size / 2 - (cy > target_y ? 1 : 0);
  }
  for (const Side& s : sides) {
    // The tile just outside the side: x+size or x-1 across it, the middle tile along it; kept in
    // 64 bits because x+size may pass the 32-bit range.
    const std::int64_t tx = s.ex > 0 ? x + size : s.ex < 0 ? x - 1 : mx;
    const std::int64_t ty = s.ey > 0 ? y + size : s.ey < 0 ? y - 1 : my;
    // A door beyond the 32-bit tile range lies on no map.
    if (tx < INT32_MIN || tx > INT32_MAX || ty < INT32_MIN || ty > INT32_MAX) continue;
    if (!free(static_cast<std::int32_t>(tx), static_cast<std::int32_t>(ty))) continue;
    Door d;
    d.tile_x = static_cast<std::int32_t>(tx);
    d.tile_y = static_cast<std::int32_t>(ty);
    // The edge point lies on the square's boundary across the side and at the middle tile's centre
    // along it; size 3 at (10, 20) on the +y side gives tile (11, 23) and edge (11.5, 23).
    d.edge_x = s.ex == 0 ? static_cast<double>(tx) + 0.5 : static_cast<double>(s.ex > 0 ? x + size : x);
    d.edge_y = s.ey == 0 ? static_cast<double>(ty) + 0.5 : static_cast<double>(s.ey > 0 ? y + size : y);
    return d;
  }
  return std::nullopt;
}

}  // namespace data::map::streets
