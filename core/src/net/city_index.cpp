#include "core/src/net/city_index.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <numeric>

#include "data/src/util/js.hpp"

namespace core::net::city_index {

namespace {

namespace js = ::data::util::js;

// A square of this many cities or fewer is a leaf: weighing them side by
// side costs less than opening squares below it.
constexpr std::uint32_t LEAF = 16;
// The largest lattice the quadtree covers: twice a position below
// 2^MAX_LEVEL. Positions past it are weighed by the plain rule.
//
// Why exact squared distances decide: twice two lattice positions differ
// by integers (their differences are exact doubles), so four times a
// squared distance is an integer S below 2 * 4^MAX_LEVEL, and two different
// ones, S and S + 1, lie (sqrt(S + 1) - sqrt(S)) / 2 > 1 / (4 sqrt(S + 1))
// >= 2^-(MAX_LEVEL + 2.5) apart as true distances (about 1.7e-7 at 20).
// js::hypot rounds a handful of times (quotients, squares, sum, root and
// product), each within half a unit in the last place: its error is below
// 8 * 2^-53 of the distance, which is below 2^(MAX_LEVEL - 0.5) (the
// diagonal, in tiles, of what the lattice covers), so below
// 2^(MAX_LEVEL - 50.5) (about 6.6e-10 at 20). While twice that is below
// the gap, that is while 2 * MAX_LEVEL < 47, js::hypot orders different
// exact squares as they are: it can only reorder cities at one exact
// distance, among which the rule then goes by js::hypot itself.
constexpr unsigned MAX_LEVEL = 20;
static_assert(2 * MAX_LEVEL < 47, "js::hypot's error must stay below half the gap between exact distances");
// What the opened squares may take before they are forgotten, in words of
// an entry: so many for each held building and indexed city, and at least
// so many.
constexpr std::size_t WORDS_PER_HELD = 64;
constexpr std::size_t WORDS_AT_LEAST = std::size_t{1} << 16;

// Twice `v`, when that is a lattice point of a root square of side `end`.
bool on_lattice(double v, double end, std::int64_t& twice) {
  const double d = 2 * v;
  if (!(d >= 0 && d < end) || d != std::trunc(d)) return false;
  twice = static_cast<std::int64_t>(d);
  return true;
}

std::int64_t squared(std::int64_t ax, std::int64_t az, std::int64_t bx, std::int64_t bz) {
  const std::int64_t dx = ax - bx, dz = az - bz;
  return dx * dx + dz * dz;
}

}  // namespace

void CityIndex::build(std::span<const City> cities, double width, double height) {
  // The root's side: the smallest power of two past twice the map's larger
  // side (a map size that is not finite covers the largest lattice).
  const double extent = 2 * std::max(width, height);
  root_level_ = 0;
  while (root_level_ < MAX_LEVEL && !(std::ldexp(1.0, static_cast<int>(root_level_)) > extent)) ++root_level_;
  lattice_end_ = std::ldexp(1.0, static_cast<int>(root_level_));
  // The cities on the lattice with their doubled positions, by position,
  // the lowest id first; then one per position, packed apart.
  struct Site {
    std::array<std::int32_t, 2> twice{};
    City city{};
  };
  std::vector<Site> on{};
  strays_.clear();
  for (const City& c : cities) {
    // Cities that can never count are not kept.
    if (c.id == 0 || !std::isfinite(c.x) || !std::isfinite(c.z)) continue;
    std::int64_t x2 = 0, z2 = 0;
    if (on_lattice(c.x, lattice_end_, x2) && on_lattice(c.z, lattice_end_, z2)) {
      on.push_back({.twice = {static_cast<std::int32_t>(x2), static_cast<std::int32_t>(z2)}, .city = c});
    } else {
      strays_.push_back(c);
    }
  }
  std::sort(on.begin(), on.end(), [](const Site& a, const Site& b) {
    if (a.twice != b.twice) return a.twice < b.twice;
    return a.city.id < b.city.id;
  });
  sites_.clear();
  twice_.clear();
  for (const Site& site : on) {
    if (!twice_.empty() && twice_.back() == site.twice) continue;
    twice_.push_back(site.twice);
    sites_.push_back(site.city);
  }
  reset_squares();
}

void CityIndex::reset_squares() {
  squares_.clear();
  squares_.push_back(
      Square{.level = root_level_, .first = 0, .count = static_cast<std::uint32_t>(sites_.size())});
  entries_.resize(sites_.size());
  std::iota(entries_.begin(), entries_.end(), std::uint32_t{0});
}

void CityIndex::bound_memory(std::size_t held) {
  // One pass over `held` buildings opens a path of squares each, shared
  // near the root, holding a leaf's worth of cities or fewer on average;
  // well past that, the squares are left over from buildings that are gone.
  // The benchmarks of hostile layouts print what the opened squares take
  // (BM_HostileNewPlaces, in bench/client_world_bench.cpp).
  if (words() <= WORDS_PER_HELD * (held + sites_.size()) + WORDS_AT_LEAST) return;
  squares_.clear();
  squares_.shrink_to_fit();
  entries_.clear();
  entries_.shrink_to_fit();
  reset_squares();
}

std::uint32_t CityIndex::nearest(double x, double z, bool farm) {
  // Every difference from a position that is not finite is not finite.
  if (!std::isfinite(x) || !std::isfinite(z)) return 0;
  std::uint32_t best = 0;
  double best_d = 0;
  std::int64_t x2 = 0, z2 = 0;
  if (sites_.empty()) {
    // Nothing on the lattice to weigh.
  } else if (on_lattice(x, lattice_end_, x2) && on_lattice(z, lattice_end_, z2)) {
    from_leaf(leaf_of(x2, z2), x2, z2, farm, best, best_d);
  } else {
    for (const City& c : sites_) offer(c, x, z, farm, best, best_d);
  }
  for (const City& c : strays_) offer(c, x, z, farm, best, best_d);
  return best;
}

std::uint32_t CityIndex::leaf_of(std::int64_t x2, std::int64_t z2) {
  std::uint32_t at = 0;
  for (;;) {
    const Square& s = squares_[at];
    if (s.level == 0 || s.count <= LEAF) return at;
    const unsigned below = s.level - 1;
    const unsigned quadrant =
        static_cast<unsigned>((x2 >> below) & 1) | (static_cast<unsigned>((z2 >> below) & 1) << 1);
    const std::uint32_t next = s.child[quadrant];
    at = next != 0 ? next : open(at, quadrant);
  }
}

// A child square keeps those of its parent's cities that no other is
// strictly nearer to at all four of its corner points: the points nearer
// to one city than to another form an open half-plane, so such a city is
// farther everywhere between the corners, where every lattice point of the
// square lies. The cities nearest to the corners are the ones weighed
// against the rest; they leave out nearly every city whose region misses
// the square, and a square of one point keeps exactly the cities nearest
// to it, then only the rule's choice of them (keep_choice).
std::uint32_t CityIndex::open(std::uint32_t parent, unsigned quadrant) {
  const Square p = squares_[parent];
  Square c{.level = p.level - 1};
  const std::int64_t side = std::int64_t{1} << c.level;
  c.x0 = p.x0 + ((quadrant & 1) != 0 ? side : 0);
  c.z0 = p.z0 + ((quadrant & 2) != 0 ? side : 0);
  const std::int64_t x1 = c.x0 + side - 1, z1 = c.z0 + side - 1;

  // One pass: each city's squared distances to the corners (low x and z,
  // high x, high z, both high), and the nearest city to each corner.
  for (auto& at : scratch_) at.resize(p.count);
  std::array<std::int64_t, 4> least;
  least.fill(std::numeric_limits<std::int64_t>::max());
  std::array<std::uint32_t, 4> nearest{};
  for (std::uint32_t i = 0; i < p.count; ++i) {
    const auto [x2, z2] = twice_[entries_[p.first + i]];
    const std::int64_t lx = x2 - c.x0, hx = x2 - x1, lz = z2 - c.z0, hz = z2 - z1;
    const std::int64_t lx2 = lx * lx, hx2 = hx * hx, lz2 = lz * lz, hz2 = hz * hz;
    const std::array<std::int64_t, 4> at{lx2 + lz2, hx2 + lz2, lx2 + hz2, hx2 + hz2};
    for (std::size_t k = 0; k < 4; ++k) {
      scratch_[k][i] = at[k];
      const bool nearer = at[k] < least[k];
      least[k] = nearer ? at[k] : least[k];
      nearest[k] = nearer ? i : nearest[k];
    }
  }
  // The weighers: the corners' nearest, each once, with their distances.
  std::array<std::array<std::int64_t, 4>, 4> weigher{};
  std::size_t weighers = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    if (std::find(nearest.begin(), nearest.begin() + static_cast<std::ptrdiff_t>(k), nearest[k]) !=
        nearest.begin() + static_cast<std::ptrdiff_t>(k))
      continue;
    for (std::size_t q = 0; q < 4; ++q) weigher[weighers][q] = scratch_[q][nearest[k]];
    ++weighers;
  }
  c.first = static_cast<std::uint32_t>(entries_.size());
  for (std::uint32_t i = 0; i < p.count; ++i) {
    bool beaten = false;
    for (std::size_t w = 0; w < weighers && !beaten; ++w) {
      beaten = weigher[w][0] < scratch_[0][i] && weigher[w][1] < scratch_[1][i] &&
               weigher[w][2] < scratch_[2][i] && weigher[w][3] < scratch_[3][i];
    }
    if (!beaten) entries_.push_back(entries_[p.first + i]);
  }
  c.count = static_cast<std::uint32_t>(entries_.size()) - c.first;
  if (c.level == 0) keep_choice(c);
  const auto made = static_cast<std::uint32_t>(squares_.size());
  squares_.push_back(c);
  squares_[parent].child[quadrant] = made;
  return made;
}

// A square of one lattice point keeps the cities at its least exact
// distance, any number of them on a circle about it (up to 128 on the
// largest map): it keeps only the rule's choice among them instead, so
// that no question weighs more than a leaf. A farm's reach is then weighed
// on that one city, which answers for all of them: their distance is one
// true distance, and exactly the reach (four times its square, 361, is a
// sum of two squares only as 19^2 + 0^2) only along an axis, where
// js::hypot is exact; any other exact distance lies further from the reach
// than js::hypot's error.
static_assert(4 * FARM_REACH * FARM_REACH == 361, "keep_choice's argument holds for a reach of 9.5 alone");
void CityIndex::keep_choice(Square& s) {
  const double x = static_cast<double>(s.x0) / 2, z = static_cast<double>(s.z0) / 2;
  std::uint32_t best = 0, chosen = s.first;
  double best_d = 0;
  for (std::uint32_t i = s.first; i < s.first + s.count; ++i) {
    if (offer(sites_[entries_[i]], x, z, false, best, best_d)) chosen = i;
  }
  entries_[s.first] = entries_[chosen];
  entries_.resize(s.first + 1);
  s.count = 1;
}

// The exact nearest of the leaf's cities, and of those at the same exact
// distance the rule's choice: js::hypot may round one true distance two
// ways (from (1, 7) and from (5, 5), say), and a farm weighs its reach.
void CityIndex::from_leaf(std::uint32_t leaf, std::int64_t x2, std::int64_t z2, bool farm,
                          std::uint32_t& best, double& best_d) const {
  const Square& s = squares_[leaf];
  const auto first = entries_.begin() + s.first;
  // A leaf holds at most LEAF cities: a square stops at LEAF, one opened
  // at a single point holds one (keep_choice), and a root of a single
  // point (a map under half a tile) holds at most one, since build keeps
  // one city a position.
  assert(s.count <= LEAF);
  std::array<std::int64_t, LEAF> at;
  std::int64_t least = std::numeric_limits<std::int64_t>::max();
  for (std::uint32_t i = 0; i < s.count; ++i) {
    at[i] = squared(twice_[first[i]][0], twice_[first[i]][1], x2, z2);
    least = std::min(least, at[i]);
  }
  const double x = static_cast<double>(x2) / 2, z = static_cast<double>(z2) / 2;
  for (std::uint32_t i = 0; i < s.count; ++i) {
    if (at[i] == least) offer(sites_[first[i]], x, z, farm, best, best_d);
  }
}

bool CityIndex::offer(const City& c, double x, double z, bool farm, std::uint32_t& best, double& best_d) {
  if (c.id == 0) return false;
  const double dx = c.x - x, dz = c.z - z;
  if (!std::isfinite(dx) || !std::isfinite(dz)) return false;
  const double d = js::hypot(dx, dz);
  if (farm && !(d <= FARM_REACH)) return false;
  if (!(best == 0 || d < best_d || (d == best_d && c.id < best))) return false;
  best = c.id, best_d = d;
  return true;
}

std::uint32_t CityIndex::nearest_by_loop(std::span<const City> cities, double x, double z, bool farm) {
  std::uint32_t best = 0;
  double best_d = 0;
  for (const City& c : cities) offer(c, x, z, farm, best, best_d);
  return best;
}

}  // namespace core::net::city_index
