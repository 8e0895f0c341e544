/*
 * Provides a self-contained A* pathfinder over a NavGrid whose results are the expected values for
 * the fast Pathfinder. find_route clamps the start to the grid and runs search, which ends on a
 * goal tile or, when the budget runs out or the open set empties, on the tile closest to the goal.
 * It then walks parent links back into trail, turns those tiles into centre points and passes them
 * to smooth, whose legs become route(). A per-call stamp marks node records and route tiles as
 * belonging to the current search, so no array is cleared between calls. clear_line is static and
 * needs no instance.
 */
#pragma once
// The grid pathfinder as first written, kept as the slow reference of the
// fast one: a plain A* over stamped 16-byte node records, passability read
// through NavGrid::passable per neighbour, the extra cost through the type
// erased callback, and smoothing through the line test as first written. Every output
// of the fast search (route, trail, `partial`, expansions) must equal this
// one's; the equality test and path_bench use it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/src/sim/nav.hpp"
#include "data/src/util/heap.hpp"
#include "data/src/util/js.hpp"

namespace path_reference {

namespace nav = core::sim::nav;

class ReferencePathfinder {
 public:
  // Node records and on-route marks are sized one per tile. The default budget comes from the fast
  // pathfinder, so both start from the same limit.
  explicit ReferencePathfinder(const nav::NavGrid& grid)
      : max_nodes(nav::Pathfinder::default_max_nodes(grid.w, grid.h)),
        nodes_(grid.w * grid.h),
        on_route_(grid.w * grid.h, 0) {}

  double max_nodes;
  // Accumulates across calls: each search adds the tiles it expanded, and nothing here resets it.
  std::uint64_t expansions = 0;
  // Set only when a search stops because its budget ran out. A search that reaches the goal or
  // empties the open set leaves it false.
  bool partial = false;
  // Tiles of the last route from its end back to, but not including, the start. It is left
  // untouched when the search ends on the start tile.
  std::vector<std::int32_t> trail;
  data::util::heap::MinHeap heap;

  // Smoothed waypoints of the last find_route as flat x, z pairs. They are empty after a failed
  // search.
  std::span<const double> route() const { return legs_; }

  // The line test as first written: every sample through passable_at.
  static bool clear_line(const nav::NavGrid& grid, nav::Domain domain, double x0, double z0, double x1,
                         double z1, double half_width) {
    // Samples lie at most 0.35 tiles apart. A length of 1 gives ceil(2.86) = 3 samples, at one
    // third, two thirds and the end point; the start point itself is never tested.
    const double dx = x1 - x0, dz = z1 - z0;
    const double length = std::sqrt(dz * dz + dx * dx);
    if (length < 0.000001) return true;
    const double n = std::ceil(length / 0.35);
    // Infinite or NaN coordinates make n non-finite, so such a segment is blocked.
    if (!std::isfinite(n)) return false;
    // The offset is the unit normal scaled by the half width. Side samples are tested only for a
    // positive width, so zero, negative and NaN widths test the centre line alone.
    const bool sides = half_width > 0;
    const double sx = -dz / length * half_width, sz = dx / length * half_width;
    for (double k = 1; k <= n; k += 1) {
      const double px = x0 + dx * k / n, pz = z0 + dz * k / n;
      if (!grid.passable_at(domain, px, pz)) return false;
      if (sides &&
          (!grid.passable_at(domain, px + sx, pz + sz) || !grid.passable_at(domain, px - sx, pz - sz)))
        return false;
    }
    return true;
  }

  // Returns false only when the search ends on the start tile without reaching the goal. A partial
  // or closest-tile route still returns true.
  [[gnu::noinline]] bool find_route(const nav::NavGrid& grid, nav::Domain domain, const nav::Goal& goal,
                                    std::optional<double> max_nodes_, double x, double z,
                                    nav::Avoid avoid = {}) {
    const std::size_t w = grid.w, h = grid.h;
    const double budget = max_nodes_ ? *max_nodes_ : max_nodes;
    // Each coordinate is floored and clamped, so a start of x = -3 uses column 0.
    const std::size_t start = clamp_start(z, h) * w + clamp_start(x, w);
    // Advancing the stamp invalidates every node record and on-route mark left by earlier calls at
    // once.
    ++stamp_;
    bool found = false;
    const auto end = static_cast<std::size_t>(search(grid, domain, goal, budget, start, avoid, found));
    legs_.clear();
    // Already standing on the goal: a point goal gets one leg to its exact point, and any other
    // goal gets an empty route.
    if (end == start) {
      if (!found) return false;
      if (goal.point) legs_.assign({goal.px, goal.pz});
      return true;
    }
    trail.clear();
    for (std::int32_t t = static_cast<std::int32_t>(end); t != -1 && static_cast<std::size_t>(t) != start;
         t = nodes_[static_cast<std::size_t>(t)].parent)
      trail.push_back(t);
    std::vector<double> points;
    for (auto it = trail.rbegin(); it != trail.rend(); ++it) {
      const auto t = static_cast<std::size_t>(*it);
      points.push_back(static_cast<double>(t % w) + 0.5);
      points.push_back(static_cast<double>(t / w) + 0.5);
    }
    // The last centre point is swapped for the exact goal point only when the goal was reached and
    // that point is passable.
    if (found && goal.point && grid.passable_at(domain, goal.px, goal.pz)) {
      points[points.size() - 2] = goal.px;
      points[points.size() - 1] = goal.pz;
    }
    // With an extra cost, the trail's tiles are marked so that smoothing may cross them without
    // their cost breaking a leg.
    if (avoid)
      for (const std::int32_t t : trail) on_route_[static_cast<std::size_t>(t)] = stamp_;
    legs_ = smooth(grid, domain, points, x, z, avoid);
    return true;
  }

  // Greedy smoothing: from the current anchor it tries successive points, at most MAX_LEG - 1
  // ahead. It keeps the farthest point reached with a clear line of body width and, with a cost,
  // without entering a costly tile off the route; the first failure ends that leg. Each leg ends
  // on an input point, at least the next one, so the output always ends on the last input point.
  [[gnu::noinline]] std::vector<double> smooth(const nav::NavGrid& grid, nav::Domain domain,
                                               std::span<const double> points, double x, double z,
                                               nav::Avoid avoid) const {
    const std::size_t n = points.size() / 2;
    if (n < 2) return {points.begin(), points.end()};
    std::vector<double> out;
    double ax = x, az = z;
    std::size_t i = 0;
    while (i < n) {
      std::size_t last = i;
      for (std::size_t j = i + 1; j < std::min(i + MAX_LEG, n); ++j) {
        const double bx = points[2 * j], bz = points[2 * j + 1];
        if (!clear_line(grid, domain, ax, az, bx, bz, nav::BODY)) break;
        if (avoid && dearer(grid, ax, az, bx, bz, avoid)) break;
        last = j;
      }
      ax = points[2 * last];
      az = points[2 * last + 1];
      out.push_back(ax);
      out.push_back(az);
      i = last + 1;
    }
    return out;
  }

 private:
  static constexpr double DIAGONAL = 1.4142135623730951;
  static constexpr double OCTILE = 0.41421356237309515;
  static constexpr double WEIGHT = 1.001;
  static constexpr std::size_t MAX_LEG = 40;

  // A record is valid only when seen equals the current stamp, and closed equal to the stamp means
  // already expanded. g is stored as a float, so later comparisons use the rounded value.
  struct Node {
    float g = 0;
    std::int32_t parent = 0;
    std::uint32_t seen = 0;
    std::uint32_t closed = 0;
  };
  struct Step {
    int dx, dz;
    double cost;
  };

  // Octile distance from a tile to the goal rectangle, zero inside it. A tile 3 columns left of x0
  // and 1 row below z1 gives 3 + 0.414.
  static double goal_distance(const nav::Goal& g, double tx, double tz) {
    const double dx = g.x0 > tx ? g.x0 - tx : (tx > g.x1 ? tx - g.x1 : 0);
    const double dz = g.z0 > tz ? g.z0 - tz : (tz > g.z1 ? tz - g.z1 : 0);
    return data::util::js::max(dx, dz) + OCTILE * data::util::js::min(dx, dz);
  }

  // NaN maps to 0, and infinities clamp to the first or last index.
  static std::size_t clamp_start(double v, std::size_t n) {
    const double c = std::floor(v);
    if (std::isnan(c)) return 0;
    return static_cast<std::size_t>(std::max(0.0, std::min(static_cast<double>(n - 1), c)));
  }

  // Returns the goal tile reached, or the tile with the smallest goal distance seen. found tells
  // which of the two it is.
  std::int32_t search(const nav::NavGrid& grid, nav::Domain domain, const nav::Goal& goal, double budget,
                      std::size_t start, nav::Avoid avoid, bool& found) {
    static constexpr Step STEPS[8] = {{1, 0, 1},         {-1, 0, 1},        {0, 1, 1},
                                      {0, -1, 1},        {1, 1, DIAGONAL},  {1, -1, DIAGONAL},
                                      {-1, 1, DIAGONAL}, {-1, -1, DIAGONAL}};
    const std::size_t w = grid.w;
    const bool air = domain == nav::Domain::air;
    const auto dist = [&](std::size_t t) {
      return goal_distance(goal, static_cast<double>(t % w), static_cast<double>(t / w));
    };
    heap.clear();
    nodes_[start].g = 0;
    nodes_[start].parent = -1;
    nodes_[start].seen = stamp_;
    heap.push(dist(start), static_cast<std::uint32_t>(start));
    std::size_t closest = start;
    double best = dist(start);
    partial = false;
    found = false;
    std::uint64_t count = 0;
    while (heap.size() != 0) {
      const std::size_t t = heap.pop();
      // Stale heap entries for tiles already expanded are skipped and do not count toward the
      // budget.
      if (nodes_[t].closed == stamp_) continue;
      nodes_[t].closed = stamp_;
      const std::size_t tx = t % w, tz = t / w;
      const auto fx = static_cast<double>(tx), fz = static_cast<double>(tz);
      // A tile counts as the goal when its corner lies inside the rectangle and it is passable;
      // air and the start tile need no passability. The goal test comes before the budget check,
      // so a goal popped after the budget is spent is still reached.
      if (goal.x0 <= fx && fx <= goal.x1 && goal.z0 <= fz && fz <= goal.z1 &&
          (air || t == start || grid.passable(domain, t))) {
        found = true;
        expansions += count;
        return static_cast<std::int32_t>(t);
      }
      // With a budget of 0, the first tile that is not the goal already ends the search as
      // partial.
      if (static_cast<double>(++count) > budget) {
        partial = true;
        break;
      }
      const double g = nodes_[t].g;
      for (const Step& s : STEPS) {
        const std::int64_t nx = static_cast<std::int64_t>(tx) + s.dx,
                           nz = static_cast<std::int64_t>(tz) + s.dz;
        if (!grid.in_bounds(nx, nz)) continue;
        const std::size_t ni = static_cast<std::size_t>(nz) * w + static_cast<std::size_t>(nx);
        Node& m = nodes_[ni];
        if (m.closed == stamp_) continue;
        if (!air) {
          if (!grid.passable(domain, ni)) continue;
          // A diagonal step needs both orthogonal neighbours passable, so routes never cut a
          // corner.
          if (s.dx != 0 && s.dz != 0 &&
              (!grid.passable(domain, tz * w + static_cast<std::size_t>(nx)) ||
               !grid.passable(domain, static_cast<std::size_t>(nz) * w + tx)))
            continue;
        }
        const double ng = g + s.cost + (avoid ? avoid(ni) : 0.0);
        // A tile is pushed again only for a strictly cheaper g. The older heap entry stays and is
        // skipped when popped.
        if (m.seen == stamp_ && ng >= static_cast<double>(m.g)) continue;
        m.g = static_cast<float>(ng);
        m.parent = static_cast<std::int32_t>(t);
        m.seen = stamp_;
        const double d = goal_distance(goal, static_cast<double>(nx), static_cast<double>(nz));
        heap.push(ng + WEIGHT * d, static_cast<std::uint32_t>(ni));
        // The comparison is strict, so on equal distances the first tile met stays the closest.
        if (d < best) {
          closest = ni;
          best = d;
        }
      }
    }
    expansions += count;
    return static_cast<std::int32_t>(closest);
  }

  // Samples the segment at about half-tile spacing, excluding both ends, and skips samples off the
  // grid. It reports true at the first tile with a positive extra cost that the current trail does
  // not cover.
  bool dearer(const nav::NavGrid& grid, double ax, double az, double bx, double bz, nav::Avoid avoid) const {
    const double steps = std::ceil(2 * data::util::js::hypot(bx - ax, bz - az));
    for (double k = 1; k < steps; ++k) {
      const double sx = std::floor(ax + (k * (bx - ax)) / steps);
      const double sz = std::floor(az + (k * (bz - az)) / steps);
      if (!(sx >= 0 && sz >= 0 && sx < static_cast<double>(grid.w) && sz < static_cast<double>(grid.h)))
        continue;
      const std::size_t t = static_cast<std::size_t>(sz) * grid.w + static_cast<std::size_t>(sx);
      if (on_route_[t] != stamp_ && avoid(t) > 0) return true;
    }
    return false;
  }

  std::uint32_t stamp_ = 0;
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> on_route_;
  std::vector<double> legs_;
};

}  // namespace path_reference
