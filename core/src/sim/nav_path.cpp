// The grid pathfinder: A* over the navigation grid's tiles, octile costs,
// no corner cutting on land and sea, a node budget per search, and a
// smoothing pass that turns the tile route into a few straight legs.

#include <algorithm>
#include <cmath>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "core/src/sim/nav.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace core::sim::nav {

namespace js = data::util::js;

namespace {

constexpr double DIAGONAL = 1.4142135623730951;
constexpr double OCTILE = 0.41421356237309515;
// Heuristic weight: a hair above 1 prefers tiles nearer the goal among
// routes of equal cost.
constexpr double WEIGHT = 1.001;
// Smoothing: the longest run of route steps one leg may replace.
constexpr std::size_t MAX_LEG = 40;

// Octile distance from tile (tx, tz) to the goal rectangle. Both gaps are
// +0 or positive, never NaN (a NaN bound fails its comparison and gives 0),
// so the plain larger and smaller of the two are JavaScript's max and min.
[[gnu::always_inline]] inline double goal_distance(const Goal& g, double tx, double tz) {
  const double dx = g.x0 > tx ? g.x0 - tx : (tx > g.x1 ? tx - g.x1 : 0);
  const double dz = g.z0 > tz ? g.z0 - tz : (tz > g.z1 ? tz - g.z1 : 0);
  const double hi = dx > dz ? dx : dz, lo = dx > dz ? dz : dx;
  return hi + OCTILE * lo;
}

bool in_goal(const Goal& g, double tx, double tz) {
  return g.x0 <= tx && tx <= g.x1 && g.z0 <= tz && tz <= g.z1;
}

// The start column or row of a position: clamped to the grid, 0 for NaN.
std::size_t clamp_start(double v, std::size_t n) {
  const double c = std::floor(v);
  if (std::isnan(c)) return 0;
  return static_cast<std::size_t>(std::max(0.0, std::min(static_cast<double>(n - 1), c)));
}

}  // namespace

Pathfinder::Pathfinder() = default;

Pathfinder::Pathfinder(const NavGrid& grid) {
  max_nodes = default_max_nodes(grid.w, grid.h);
  reset_nodes(grid.w * grid.h);
}

double Pathfinder::default_max_nodes(std::size_t w, std::size_t h) {
  return js::max(14000, js::round(0.35 * static_cast<double>(w) * static_cast<double>(h)));
}

void Pathfinder::reset_nodes(std::size_t n) {
  // A fresh block, so that growing it writes nothing: see ZeroedRecords.
  decltype(nodes)().swap(nodes);
  nodes.resize(n);
  epoch_ = 0;
  trail.clear();
}

void Pathfinder::release_nodes() {
#ifdef __linux__
  constexpr std::uintptr_t PAGE = 4096;
  const auto a = reinterpret_cast<std::uintptr_t>(nodes.data());
  const std::uintptr_t from = (a + PAGE - 1) & ~(PAGE - 1);
  const std::uintptr_t to = (a + nodes.size() * sizeof(NodeState)) & ~(PAGE - 1);
  // The pages read back as zeros, records of no search (epochs start at 1);
  // the records on the partial pages at either end stay as they were.
  if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
#endif
}

// Counted in 64 bits: a restored stamp of 2^32 - 1 must wrap to 1 as well,
// where a 32-bit increment would give 0.
void Pathfinder::next_stamp() {
  std::uint64_t next = static_cast<std::uint64_t>(stamp) + 1;
  if (next > MAX_STAMP) next = 1;
  stamp = static_cast<std::uint32_t>(next);
}

void Pathfinder::next_epoch() {
  if (epoch_ == MAX_EPOCH) {
    epoch_ = 0;
    for (NodeState& n : nodes) n.tag = 0;
  }
  ++epoch_;
}

namespace {

// The steps to the eight neighbours in the order they are taken (east,
// west, south, north, then the diagonals south-east, north-east, south-west,
// north-west), which fixes the order of equal keys in the heap; a record
// keeps the index of the step that reached it, so its parent is its own
// index less that step's offset.
struct NavPathSteps {
  std::ptrdiff_t offset[8];
  explicit NavPathSteps(std::size_t w) {
    const auto r = static_cast<std::ptrdiff_t>(w);
    const std::ptrdiff_t o[8] = {1, -1, r, -r, r + 1, -r + 1, r - 1, -r - 1};
    std::copy(o, o + 8, offset);
  }
};

// Row and column of a tile without a division per expansion: q = (t * m) >>
// 40 with m = floor(2^40 / w) + 1 is t / w rounded down whenever
// t * (m * w - 2^40) < 2^40, which holds for every tile when w * w * h <=
// 2^40 (every map this game makes: a gigantic one is under 2^32); h under
// 2^23 keeps t * m within 64 bits. Other grids divide.
class NavPathRows {
 public:
  NavPathRows(std::size_t w, std::size_t h)
      : w_(w),
        m_((std::uint64_t{1} << 40) / w + 1),
        exact_(static_cast<double>(w) * static_cast<double>(w) * static_cast<double>(h) <= 1099511627776.0 &&
               h < (std::size_t{1} << 23)) {}
  std::size_t row(std::size_t t) const {
    return exact_ ? static_cast<std::size_t>((static_cast<std::uint64_t>(t) * m_) >> 40) : t / w_;
  }

 private:
  std::size_t w_;
  std::uint64_t m_;
  bool exact_;
};

// The A* loop for one domain, with or without extra costs: passability is
// one byte per tile and domain with no switch, and a search without extra
// costs makes no call per neighbour. The four side neighbours are tested
// first and their passability reused for the corner rule of the diagonals,
// so each neighbour tile is tested once per expansion.
//
// Heap keys are never NaN, so the cheaper pop keeps the heap's order: the
// goal distance of a tile is a sum of non-negative terms each in [0, inf]
// (a bound that is NaN fails its comparison and adds 0), costs so far are
// sums of steps and extra costs, and an extra cost that is negative or NaN
// is refused (a negative one could meet an infinite cost and make a NaN).
template <Domain D, bool AVOID>
std::int32_t nav_path_search(Pathfinder& pf, std::uint32_t epoch, const NavGrid& grid, const Goal& goal,
                             double budget, std::size_t start, Avoid avoid, bool& found) {
  const std::size_t w = grid.w, h = grid.h;
  const NavPathRows rows(w, h);
  const NavPathSteps steps(w);
  const std::uint32_t seen = epoch << NODE_EPOCH_SHIFT;
  NodeState* const nodes = pf.nodes.data();
  const std::uint8_t* const pass = grid.pass().data();
  constexpr std::uint8_t BIT = pass_bit(D);
  data::util::heap::SplitMinHeap& heap = pf.heap;
  const auto open = [&](std::size_t i) { return D == Domain::air || (pass[i] & BIT) != 0; };
  heap.clear();
  nodes[start].g = 0;
  nodes[start].tag = seen;
  const double start_d = goal_distance(goal, static_cast<double>(start % w), static_cast<double>(start / w));
  heap.push(start_d, static_cast<std::uint32_t>(start));
  std::size_t closest = start;
  double best = start_d;
  pf.partial = false;
  found = false;
  std::uint64_t count = 0;
  while (heap.size() != 0) {
    // The tile to expand next is known before the pop walks the heap: its
    // record and those of the rows above and below are fetched meanwhile.
    // (Addresses as integers: the rows may lie off the grid, where a fetch
    // is harmless but a pointer may not point.)
    const auto next = reinterpret_cast<std::uintptr_t>(nodes + heap.peek_payload());
    const std::uintptr_t row = w * sizeof(NodeState);
    __builtin_prefetch(reinterpret_cast<const void*>(next));
    __builtin_prefetch(reinterpret_cast<const void*>(next + row));
    __builtin_prefetch(reinterpret_cast<const void*>(next - row));
    const std::size_t t = heap.pop();
    NodeState& node = nodes[t];
    // Every tile in the heap was reached by this search, so its tag is current.
    if ((node.tag & NODE_CLOSED) != 0) continue;
    node.tag |= NODE_CLOSED;
    const std::size_t tz = rows.row(t), tx = t - tz * w;
    if (in_goal(goal, static_cast<double>(tx), static_cast<double>(tz)) && (t == start || open(t))) {
      found = true;
      pf.expansions += count;
      return static_cast<std::int32_t>(t);
    }
    if (static_cast<double>(++count) > budget) {
      pf.partial = true;
      break;
    }
    const double g = node.g;
    const auto relax = [&](std::uint32_t step, std::size_t nx, std::size_t nz, double cost)
        __attribute__((always_inline)) {
      const std::size_t ni = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(t) + steps.offset[step]);
      NodeState& m = nodes[ni];
      const std::uint32_t tag = m.tag;
      const bool current = tag >> NODE_EPOCH_SHIFT == epoch;
      if (current && (tag & NODE_CLOSED) != 0) return;
      double ng = g + cost;
      if constexpr (AVOID) {
        const double extra = avoid(ni);
        if (!(extra >= 0)) data::util::fatal("an extra path cost that is negative or not a number");
        ng = g + cost + extra;
      }
      if (current && ng >= static_cast<double>(m.g)) return;
      m.g = static_cast<float>(ng);
      m.tag = seen | step;
      const double d = goal_distance(goal, static_cast<double>(nx), static_cast<double>(nz));
      heap.push(ng + WEIGHT * d, static_cast<std::uint32_t>(ni));
      if (d < best) {
        closest = ni;
        best = d;
      }
    };
    const bool has_e = tx + 1 < w, has_w = tx > 0, has_s = tz + 1 < h, has_n = tz > 0;
    const std::size_t e = t + 1, wt = t - 1, s = t + w, n = t - w;
    const bool open_e = has_e && open(e), open_w = has_w && open(wt);
    const bool open_s = has_s && open(s), open_n = has_n && open(n);
    if (open_e) relax(0, tx + 1, tz, 1);
    if (open_w) relax(1, tx - 1, tz, 1);
    if (open_s) relax(2, tx, tz + 1, 1);
    if (open_n) relax(3, tx, tz - 1, 1);
    if (open_e && open_s && open(s + 1)) relax(4, tx + 1, tz + 1, DIAGONAL);
    if (open_e && open_n && open(n + 1)) relax(5, tx + 1, tz - 1, DIAGONAL);
    if (open_w && open_s && open(s - 1)) relax(6, tx - 1, tz + 1, DIAGONAL);
    if (open_w && open_n && open(n - 1)) relax(7, tx - 1, tz - 1, DIAGONAL);
  }
  pf.expansions += count;
  return static_cast<std::int32_t>(closest);
}

template <Domain D>
std::int32_t nav_path_search_in(Pathfinder& pf, std::uint32_t epoch, const NavGrid& grid, const Goal& goal,
                                double budget, std::size_t start, Avoid avoid, bool& found) {
  return avoid ? nav_path_search<D, true>(pf, epoch, grid, goal, budget, start, avoid, found)
               : nav_path_search<D, false>(pf, epoch, grid, goal, budget, start, avoid, found);
}

}  // namespace

// Returns the end tile: the goal tile found (`found` set), or the reached
// tile nearest the goal.
std::int32_t Pathfinder::search(const NavGrid& grid, Domain domain, const Goal& goal, double budget,
                                std::size_t start, Avoid avoid, bool& found) {
  switch (domain) {
    case Domain::land:
      return nav_path_search_in<Domain::land>(*this, epoch_, grid, goal, budget, start, avoid, found);
    case Domain::sea:
      return nav_path_search_in<Domain::sea>(*this, epoch_, grid, goal, budget, start, avoid, found);
    default:
      return nav_path_search_in<Domain::air>(*this, epoch_, grid, goal, budget, start, avoid, found);
  }
}

// Every tile of the trail was reached by this search, so its tag is current.
void Pathfinder::mark_route() {
  for (const std::int32_t t : trail) nodes[static_cast<std::size_t>(t)].tag |= NODE_ROUTE;
}

std::optional<std::vector<double>> Pathfinder::find(const NavGrid& grid, Domain domain, const Goal& goal,
                                                    std::optional<double> max_nodes_, double x, double z,
                                                    Avoid avoid) {
  if (!find_route(grid, domain, goal, max_nodes_, x, z, avoid)) return std::nullopt;
  // Sized exactly: the route is kept in the unit's path.
  return std::vector<double>(legs_.begin(), legs_.end());
}

bool Pathfinder::find_route(const NavGrid& grid, Domain domain, const Goal& goal,
                            std::optional<double> max_nodes_, double x, double z, Avoid avoid) {
  const std::size_t w = grid.w, h = grid.h;
  if (w == 0 || h == 0 || nodes.size() != w * h) data::util::fatal("a pathfinder used with another grid");
  const double budget = max_nodes_ ? *max_nodes_ : max_nodes;
  const std::size_t start = clamp_start(z, h) * w + clamp_start(x, w);
  if (grid.pass().size() != w * h) data::util::fatal("a navigation grid without its pass bytes");
  next_stamp();
  next_epoch();
  bool found = false;
  const auto end = static_cast<std::size_t>(search(grid, domain, goal, budget, start, avoid, found));

  legs_.clear();
  if (end == start) {
    if (!found) return false;
    if (goal.point) legs_.assign({goal.px, goal.pz});
    return true;
  }
  trail.clear();
  const NavPathSteps steps(w);
  for (std::size_t t = end; t != start;
       t = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(t) - steps.offset[nodes[t].tag & NODE_STEP]))
    trail.push_back(static_cast<std::int32_t>(t));
  std::vector<double>& points = raw_;
  points.clear();
  for (auto it = trail.rbegin(); it != trail.rend(); ++it) {
    const auto t = static_cast<std::size_t>(*it);
    points.push_back(static_cast<double>(t % w) + 0.5);
    points.push_back(static_cast<double>(t / w) + 0.5);
  }
  if (found && goal.point && grid.passable_at(domain, goal.px, goal.pz)) {
    points[points.size() - 2] = goal.px;
    points[points.size() - 1] = goal.pz;
  }
  if (avoid) mark_route();
  smooth_into(grid, domain, points, x, z, avoid, legs_);
  return true;
}

std::vector<double> Pathfinder::smooth(const NavGrid& grid, Domain domain, std::span<const double> points,
                                       double x, double z, Avoid avoid) const {
  std::vector<double> out;
  smooth_into(grid, domain, points, x, z, avoid, out);
  return out;
}

namespace {

// Smoothing tests, from one anchor, lines to waypoints that mostly lead away
// from it. A rectangle of tiles known to be open, grown to hold each line's
// corridor, answers those tests reading each tile once; once a growth meets
// a closed tile, the anchor's remaining lines are sampled by the line test.
//
// A line from a to b is clear when its corridor's tiles are open: the line
// test's samples on all three lanes lie within the segment's bounding box
// widened by BODY, up to rounding far below NAV_BOX_SLACK, and a sample on
// an open tile of the grid passes.
constexpr double NAV_BOX_SLACK = 1.0 / 64;

class NavOpenBox {
 public:
  NavOpenBox(const NavGrid& grid, Domain domain)
      : pass_(grid.pass().data()),
        w_(grid.w),
        wd_(static_cast<double>(grid.w)),
        hd_(static_cast<double>(grid.h)),
        bit_(domain == Domain::air ? 0 : pass_bit(domain)) {}

  void reset(double ax, double az) {
    ax_ = ax;
    az_ = az;
    empty_ = true;
    spoilt_ = false;
  }

  // True only when the corridor of the line from the anchor to (bx, bz)
  // lies on open tiles of the grid; false says nothing.
  bool holds(double bx, double bz) {
    if (spoilt_) return false;
    // Ends that are not finite numbers are left to the line test.
    if (!(std::isfinite(ax_) && std::isfinite(az_) && std::isfinite(bx) && std::isfinite(bz))) return false;
    constexpr double M = BODY + NAV_BOX_SLACK;
    const double lx = std::floor(std::min(ax_, bx) - M), hx = std::floor(std::max(ax_, bx) + M);
    const double lz = std::floor(std::min(az_, bz) - M), hz = std::floor(std::max(az_, bz) + M);
    if (!(lx >= 0 && lz >= 0 && hx < wd_ && hz < hd_)) return false;
    auto x0 = static_cast<std::size_t>(lx), x1 = static_cast<std::size_t>(hx);
    auto z0 = static_cast<std::size_t>(lz), z1 = static_cast<std::size_t>(hz);
    if (!empty_) {
      if (x0 >= x0_ && x1 <= x1_ && z0 >= z0_ && z1 <= z1_) return true;
      x0 = std::min(x0, x0_);
      x1 = std::max(x1, x1_);
      z0 = std::min(z0, z0_);
      z1 = std::max(z1, z1_);
    }
    // The tiles of the grown box outside the known one.
    for (std::size_t z = z0; z <= z1; ++z) {
      const bool known_row = !empty_ && z >= z0_ && z <= z1_;
      const bool open =
          known_row ? run_open(z, x0, x0_) && run_open(z, x1_ + 1, x1 + 1) : run_open(z, x0, x1 + 1);
      if (!open) {
        spoilt_ = true;
        return false;
      }
    }
    x0_ = x0;
    x1_ = x1;
    z0_ = z0;
    z1_ = z1;
    empty_ = false;
    return true;
  }

 private:
  // Whether tiles [from, to) of row z are open.
  bool run_open(std::size_t z, std::size_t from, std::size_t to) const {
    if (bit_ == 0) return true;
    const std::uint8_t* row = pass_ + z * w_;
    std::uint8_t all = bit_;
    for (std::size_t x = from; x < to; ++x) all &= row[x];
    return all != 0;
  }

  const std::uint8_t* pass_;
  std::size_t w_;
  double wd_, hd_;
  std::uint8_t bit_;
  double ax_ = 0, az_ = 0;
  bool empty_ = true, spoilt_ = false;
  std::size_t x0_ = 0, x1_ = 0, z0_ = 0, z1_ = 0;
};

}  // namespace

void Pathfinder::smooth_into(const NavGrid& grid, Domain domain, std::span<const double> points, double x,
                             double z, Avoid avoid, std::vector<double>& out) const {
  const std::size_t n = points.size() / 2;
  if (n < 2) {
    out.assign(points.begin(), points.end());
    return;
  }
  if (grid.pass().size() != grid.w * grid.h) data::util::fatal("a navigation grid without its pass bytes");
  out.clear();
  NavOpenBox box(grid, domain);
  double ax = x, az = z;
  std::size_t i = 0;
  while (i < n) {
    std::size_t last = i;
    box.reset(ax, az);
    for (std::size_t j = i + 1; j < std::min(i + MAX_LEG, n); ++j) {
      const double bx = points[2 * j], bz = points[2 * j + 1];
      if (!box.holds(bx, bz) && !grid.clear_line(domain, ax, az, bx, bz, BODY)) break;
      if (avoid && dearer(grid, ax, az, bx, bz, avoid)) break;
      last = j;
    }
    ax = points[2 * last];
    az = points[2 * last + 1];
    out.push_back(ax);
    out.push_back(az);
    i = last + 1;
  }
}

bool Pathfinder::dearer(const NavGrid& grid, double ax, double az, double bx, double bz, Avoid avoid) const {
  const double steps = std::ceil(2 * js::hypot(bx - ax, bz - az));
  for (double k = 1; k < steps; ++k) {
    const double sx = std::floor(ax + (k * (bx - ax)) / steps);
    const double sz = std::floor(az + (k * (bz - az)) / steps);
    // The start position may lie off the grid; such samples name no tile.
    if (!(sx >= 0 && sz >= 0 && sx < static_cast<double>(grid.w) && sz < static_cast<double>(grid.h)))
      continue;
    const std::size_t t = static_cast<std::size_t>(sz) * grid.w + static_cast<std::size_t>(sx);
    const bool on_route =
        t < nodes.size() && nodes[t].tag >> NODE_EPOCH_SHIFT == epoch_ && (nodes[t].tag & NODE_ROUTE) != 0;
    if (!on_route && avoid(t) > 0) return true;
  }
  return false;
}

constexpr auto record_of(const PathfinderState*) {
  namespace rec = data::util::record;
  using S = PathfinderState;
  return rec::fields("PathfinderState", rec::field("stamp", &S::stamp),
                     rec::field("expansions", &S::expansions), rec::field("max_nodes", &S::max_nodes),
                     rec::field("partial", &S::partial));
}

}  // namespace core::sim::nav

namespace data::util::record {

using core::sim::nav::Pathfinder;
using core::sim::nav::PathfinderState;

void Codec<Pathfinder>::write(msgpack::Writer& w, const Pathfinder& p) {
  RecordCodec<PathfinderState>::write(w, static_cast<const PathfinderState&>(p));
}

// Node records come from reset_nodes once the grid is known.
void Codec<Pathfinder>::read(msgpack::Reader& r, Pathfinder& p) {
  PathfinderState s;
  RecordCodec<PathfinderState>::read(r, s);
  p = Pathfinder();
  static_cast<PathfinderState&>(p) = s;
}

}  // namespace data::util::record
