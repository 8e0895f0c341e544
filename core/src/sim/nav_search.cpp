// Nearest-tile searches and straight-line tests of the navigation grid.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <vector>

#include "core/src/sim/nav.hpp"
#include "data/src/util/fatal.hpp"

namespace core::sim::nav {

namespace {

// Scans square rings around tile (cx, cz), ring E holding the tiles at
// Chebyshev distance E: row by row from the top, full rows at the top and
// bottom of the ring, only the two ends in the rows between. Returns the
// first tile with the smallest squared distance from (x, z) to its centre
// among those `candidate` accepts; -1 when none. It stops after ring
// `radius`, or once a found tile is nearer than the ring just scanned, since
// no later ring can then hold a nearer one. Rings wholly off the grid hold no
// tile: those before the grid are skipped, and the scan ends once a ring
// encloses the whole grid.
template <class Candidate>
std::int32_t ring_search(std::size_t w, std::size_t h, std::int64_t cx, std::int64_t cz, std::int32_t radius,
                         double x, double z, Candidate&& candidate) {
  if (w == 0 || h == 0 || radius < 0) return -1;
  const auto iw = static_cast<std::int64_t>(w), ih = static_cast<std::int64_t>(h);
  auto outside = [](std::int64_t c, std::int64_t n) { return c < 0 ? -c : (c >= n ? c - (n - 1) : 0); };
  const std::int64_t first = std::max(outside(cx, iw), outside(cz, ih));
  double best = std::numeric_limits<double>::infinity();
  std::int32_t found = -1;
  auto visit = [&](std::int64_t tx, std::int64_t tz) {
    const auto i = static_cast<std::size_t>(tz) * w + static_cast<std::size_t>(tx);
    if (!candidate(i)) return;
    const double dx = static_cast<double>(tx) + 0.5 - x;
    const double dz = static_cast<double>(tz) + 0.5 - z;
    const double d = dx * dx + dz * dz;
    if (d < best) {
      best = d;
      found = static_cast<std::int32_t>(i);
    }
  };
  for (std::int64_t e = first; e <= radius; ++e) {
    const std::int64_t left = cx - e, right = cx + e;
    for (std::int64_t tz = std::max<std::int64_t>(cz - e, 0); tz <= std::min(cz + e, ih - 1); ++tz) {
      if (std::llabs(tz - cz) == e) {
        for (std::int64_t tx = std::max<std::int64_t>(left, 0); tx <= std::min(right, iw - 1); ++tx)
          visit(tx, tz);
      } else {
        if (left >= 0 && left < iw) visit(left, tz);
        if (right >= 0 && right < iw) visit(right, tz);
      }
    }
    if (e >= 1 && found >= 0 && std::sqrt(best) < static_cast<double>(e)) break;
    if (left <= 0 && right >= iw - 1 && cz - e <= 0 && cz + e >= ih - 1) break;
  }
  return found;
}

// The search of both `nearest_passable`s: `Grid` is NavGrid, whose labels
// are refreshed before the first one is read, or a read-only NavGrid, whose
// labels must be fresh by then. A search that reads no label (no component
// asked for, or no passable tile in reach) leaves a stale grid as it is.
template <class Grid>
std::int32_t nearest_passable_in(Grid& grid, Domain domain, std::int32_t comp, std::int32_t radius, double x,
                                 double z) {
  const double cx = std::floor(x), cz = std::floor(z);
  const double r = radius;
  if (!(cx >= -r - 1 && cx <= static_cast<double>(grid.w) + r + 1)) return -1;
  if (!(cz >= -r - 1 && cz <= static_cast<double>(grid.h) + r + 1)) return -1;
  if (radius < 0) return -1;
  const std::vector<std::int32_t>& labels = domain == Domain::sea ? grid.sea_comp : grid.land_comp;
  bool fresh = false;
  return ring_search(grid.w, grid.h, static_cast<std::int64_t>(cx), static_cast<std::int64_t>(cz), radius, x,
                     z, [&](std::size_t i) {
                       if (!grid.passable(domain, i)) return false;
                       if (comp == 0) return true;
                       if (!fresh) {
                         if constexpr (std::is_const_v<Grid>) {
                           grid.expect_fresh_labels();
                         } else if (grid.labels_stale()) {
                           grid.refresh_components();
                         }
                         fresh = true;
                       }
                       return labels[i] == comp;
                     });
}

}  // namespace

std::int32_t NavGrid::nearest_passable(Domain domain, std::int32_t comp, std::int32_t radius, double x,
                                       double z) {
  return nearest_passable_in(*this, domain, comp, radius, x, z);
}

std::int32_t NavGrid::nearest_passable(Domain domain, std::int32_t comp, std::int32_t radius, double x,
                                       double z) const {
  return nearest_passable_in(*this, domain, comp, radius, x, z);
}

std::int32_t NavGrid::nearest_free_land(std::int32_t radius, double x, double z) {
  if (labels_stale()) refresh_components();
  if (std::isnan(x) || std::isnan(z) || w == 0 || h == 0) return -1;
  auto clamp = [](double v, std::size_t n) {
    return static_cast<std::int64_t>(std::clamp(std::floor(v), 0.0, static_cast<double>(n - 1)));
  };
  const std::int64_t sx = clamp(x, w), sz = clamp(z, h);
  const std::int32_t mass = base_comp[static_cast<std::size_t>(sz) * w + static_cast<std::size_t>(sx)];
  if (radius < 0) return -1;
  return ring_search(w, h, sx, sz, radius, x, z, [&](std::size_t t) {
    return occ[t] == 0 && terrain[t] == CLASS_LAND && node_block[t] == 0 &&
           land_comp_size[static_cast<std::size_t>(land_comp[t])] > SMALL_COMPONENT &&
           (mass == 0 || base_comp[t] == mass);
  });
}

namespace {

// Whether the tile under (x, z) may be entered, for a domain fixed at compile
// time; `last` is the tile of the lane's previous sample, which passed.
// Equal to passable_at without its calls to floor: off the grid exactly when
// floor(x) or floor(z) is negative, not less than the integer side or NaN,
// which are the same tests on x and z themselves; on the grid the truncation
// of a non-negative coordinate is its floor.
template <Domain D>
bool nav_open_at(const std::uint8_t* pass, std::size_t w, double wd, double hd, double x, double z,
                 std::size_t& last) {
  if (!(x >= 0 && z >= 0 && x < wd && z < hd)) return false;
  const std::size_t i = static_cast<std::size_t>(z) * w + static_cast<std::size_t>(x);
  // Samples 0.35 apart mostly fall on the tile before them, already passed.
  if (i == last) return true;
  last = i;
  return D == Domain::air || (pass[i] & pass_bit(D)) != 0;
}

// Whether every tile of the box [tx0, tx1] x [tz0, tz1] is open.
template <Domain D>
bool nav_box_open(const std::uint8_t* pass, std::size_t w, std::size_t tx0, std::size_t tx1, std::size_t tz0,
                  std::size_t tz1) {
  if constexpr (D == Domain::air) return true;
  for (std::size_t z = tz0; z <= tz1; ++z) {
    const std::uint8_t* row = pass + z * w;
    for (std::size_t x = tx0; x <= tx1; ++x) {
      if ((row[x] & pass_bit(D)) == 0) return false;
    }
  }
  return true;
}

// Samples taken as one run before their box is read.
constexpr double NAV_LINE_RUN = 16;

// The line test samples the segment at k / n for k = 1..n on three lanes.
// Each lane's coordinates are monotonic in k (a product, a quotient by the
// positive n and a sum, each rounded, never reverse the order of their
// operand), so the samples of a run of k lie between the run's first and
// last sample on both axes. When those ends lie on the grid and the box of
// tiles between them is open on every lane, every sample of the run passes;
// only a run whose box is not open is sampled one by one. The answer is
// that of the plain test of every sample, for far fewer quotients.
template <Domain D>
bool nav_clear_line(const NavGrid& g, double x0, double z0, double x1, double z1, double half_width) {
  const double dx = x1 - x0, dz = z1 - z0;
  const double length = std::sqrt(dz * dz + dx * dx);
  if (length < 0.000001) return true;
  const double n = std::ceil(length / 0.35);
  // Not a number, or too long to count its samples: the segment leaves any
  // grid (its first sample is not a number, or its end lies beyond the
  // grid), so it is not clear.
  if (!std::isfinite(n)) return false;
  const bool sides = half_width > 0;
  const double sx = -dz / length * half_width, sz = dx / length * half_width;
  const auto wd = static_cast<double>(g.w), hd = static_cast<double>(g.h);
  const std::uint8_t* const pass = g.pass().data();
  // Per lane (the centre line and its two sides), the last tile tested.
  constexpr std::size_t NONE = static_cast<std::size_t>(-1);
  std::size_t centre = NONE, left = NONE, right = NONE;
  const auto on_grid = [&](double x, double z) { return x >= 0 && z >= 0 && x < wd && z < hd; };
  // Every sample beyond the grid fails, so a long segment ends within the
  // grid's diameter in samples.
  for (double k0 = 1; k0 <= n; k0 += NAV_LINE_RUN) {
    const double k1 = std::min(k0 + (NAV_LINE_RUN - 1), n);
    const double ax = x0 + dx * k0 / n, az = z0 + dz * k0 / n;
    const double bx = x0 + dx * k1 / n, bz = z0 + dz * k1 / n;
    double lo_x = std::min(ax, bx), hi_x = std::max(ax, bx);
    double lo_z = std::min(az, bz), hi_z = std::max(az, bz);
    bool boxed = on_grid(ax, az) && on_grid(bx, bz);
    if (sides) {
      const double lx[4] = {ax + sx, bx + sx, ax - sx, bx - sx};
      const double lz[4] = {az + sz, bz + sz, az - sz, bz - sz};
      for (int q = 0; q < 4; ++q) {
        boxed = boxed && on_grid(lx[q], lz[q]);
        lo_x = std::min(lo_x, lx[q]);
        hi_x = std::max(hi_x, lx[q]);
        lo_z = std::min(lo_z, lz[q]);
        hi_z = std::max(hi_z, lz[q]);
      }
    }
    if (boxed && nav_box_open<D>(pass, g.w, static_cast<std::size_t>(lo_x), static_cast<std::size_t>(hi_x),
                                 static_cast<std::size_t>(lo_z), static_cast<std::size_t>(hi_z)))
      continue;
    for (double k = k0; k <= k1; k += 1) {
      const double px = x0 + dx * k / n, pz = z0 + dz * k / n;
      if (!nav_open_at<D>(pass, g.w, wd, hd, px, pz, centre)) return false;
      if (sides && (!nav_open_at<D>(pass, g.w, wd, hd, px + sx, pz + sz, left) ||
                    !nav_open_at<D>(pass, g.w, wd, hd, px - sx, pz - sz, right)))
        return false;
    }
  }
  return true;
}

}  // namespace

bool NavGrid::clear_line(Domain domain, double x0, double z0, double x1, double z1, double half_width) const {
  if (pass_.size() != w * h) data::util::fatal("a navigation grid without its pass bytes");
  switch (domain) {
    case Domain::land:
      return nav_clear_line<Domain::land>(*this, x0, z0, x1, z1, half_width);
    case Domain::sea:
      return nav_clear_line<Domain::sea>(*this, x0, z0, x1, z1, half_width);
    default:
      return nav_clear_line<Domain::air>(*this, x0, z0, x1, z1, half_width);
  }
}

}  // namespace core::sim::nav
