#include "core/src/net/city_index.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "data/src/util/collections.hpp"
#include "data/src/util/js.hpp"

namespace core::net::city_index {

namespace {

namespace js = ::data::util::js;

// Past this many cities visited, an answer is kept for the same position.
constexpr std::size_t COSTLY_VISITS = 64;
// Ranges this small are not split: a scan of a few cities side by side
// costs less than the steps down to each.
constexpr std::size_t LEAF = 8;

}  // namespace

std::size_t CityIndex::KeyHash::operator()(const Key& k) const noexcept {
  data::util::FxHasher h;
  h.add(k.x);
  h.add(k.z);
  h.add(k.farm ? 1 : 0);
  return h.finish();
}

// Squares are compared where they stand for distances: far cheaper than
// hypot, and sound within the few roundings on either side, so they decide
// only by margins far wider than those and only for magnitudes where they
// are computed to full precision (no overflow, no subnormals). Elsewhere
// the exact tests decide.
struct CityIndex::Search {
  const std::vector<City>& tree;
  double x, z;
  bool farm;
  std::uint32_t best = 0;
  double best_d = 0;
  double best_sq = 0;  // the squared differences of the choice so far
  const City* best_at = nullptr;
  std::size_t visits = 0;

  // The distance past which no city can be chosen any more.
  double bound() const {
    if (best != 0) return best_d;
    return farm ? FARM_REACH : std::numeric_limits<double>::infinity();
  }

  // Whether every city beyond gaps of `gx` and `gz` on the two axes is past
  // the bound. Each gap is the rounded difference between the building and
  // a splitting coordinate, and rounding keeps order, so every such city's
  // differences are at least as large in magnitude; js::hypot scales by the
  // larger magnitude and never returns less than it, so the larger gap
  // alone is an exact test.
  bool beyond(double gx, double gz) const {
    const double b = bound();
    const double larger = std::max(gx, gz);
    if (larger > b) return true;
    if (!(larger >= 1e-140 && b <= 1e140)) return false;
    return gx * gx + gz * gz > b * b * (1 + 1e-9);
  }

  void consider(const City& c) {
    ++visits;
    const double dx = c.x - x, dz = c.z - z;
    if (!std::isfinite(dx) || !std::isfinite(dz)) return;
    const double sq = dx * dx + dz * dz;
    if (best != 0 && best_sq >= 1e-280 && sq <= 1e300 && sq > best_sq * (1 + 1e-12)) return;
    const std::uint32_t was = best;
    offer(c, x, z, farm, best, best_d);
    if (best != was) best_sq = sq, best_at = &c;
  }

  void visit(std::size_t lo, std::size_t hi, unsigned depth, double gx, double gz) {
    if (lo >= hi || beyond(gx, gz)) return;
    if (hi - lo <= LEAF) {
      for (std::size_t i = lo; i < hi; ++i) consider(tree[i]);
      return;
    }
    const std::size_t mid = lo + (hi - lo) / 2;
    const City& c = tree[mid];
    const bool on_x = depth % 2 == 0;
    const double split = on_x ? c.x : c.z;
    const double at = on_x ? x : z;
    // The side of the split that holds the building first: its cities are
    // the likely nearest, and the bound they set lets the rest be passed by.
    const bool before = at < split;
    const double gap = before ? split - at : at - split;
    const double far_gx = on_x ? std::max(gx, gap) : gx;
    const double far_gz = on_x ? gz : std::max(gz, gap);
    if (before) {
      visit(lo, mid, depth + 1, gx, gz);
      consider(c);
      visit(mid + 1, hi, depth + 1, far_gx, far_gz);
    } else {
      visit(mid + 1, hi, depth + 1, gx, gz);
      consider(c);
      visit(lo, mid, depth + 1, far_gx, far_gz);
    }
  }
};

void CityIndex::build(std::span<const City> cities, double width, double height) {
  tree_.clear();
  costly_.clear();
  last_ = nullptr;
  for (const City& c : cities) {
    if (c.id != 0 && std::isfinite(c.x) && std::isfinite(c.z)) tree_.push_back(c);
  }
  std::sort(tree_.begin(), tree_.end(), [](const City& a, const City& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.z != b.z) return a.z < b.z;
    return a.id < b.id;
  });
  tree_.erase(std::unique(tree_.begin(), tree_.end(),
                          [](const City& a, const City& b) { return a.x == b.x && a.z == b.z; }),
              tree_.end());
  split(0, tree_.size(), 0);
  fill_buckets(width, height);
}

void CityIndex::fill_buckets(double width, double height) {
  bucket_start_.clear();
  bucket_cities_.clear();
  cols_ = rows_ = 0;
  outside_ = false;
  std::size_t inside = 0;
  for (const City& c : tree_) inside += c.x >= 0 && c.z >= 0 && c.x < width && c.z < height ? 1 : 0;
  outside_ = inside < tree_.size();
  if (inside == 0) return;
  // About two cities a bucket, in whole tiles so that the edges are exact.
  side_ = std::max(4.0, std::ceil(std::sqrt(2 * width * height / static_cast<double>(inside))));
  width_ = width, height_ = height;
  cols_ = static_cast<std::size_t>(std::ceil(width / side_));
  rows_ = static_cast<std::size_t>(std::ceil(height / side_));
  const auto bucket_of = [&](const City& c) -> std::optional<std::size_t> {
    if (!(c.x >= 0 && c.z >= 0 && c.x < width && c.z < height)) return std::nullopt;
    return row_of(c.z) * cols_ + col_of(c.x);
  };
  bucket_start_.assign(cols_ * rows_ + 1, 0);
  for (const City& c : tree_) {
    if (const auto b = bucket_of(c)) ++bucket_start_[*b + 1];
  }
  for (std::size_t b = 1; b < bucket_start_.size(); ++b) bucket_start_[b] += bucket_start_[b - 1];
  bucket_cities_.resize(inside);
  std::vector<std::size_t> next(bucket_start_.begin(), bucket_start_.end() - 1);
  for (const City& c : tree_) {
    if (const auto b = bucket_of(c)) bucket_cities_[next[*b]++] = c;
  }
}

// The column of a coordinate on the map, such that the column's cities lie
// in [col * side, (col + 1) * side) exactly, whatever the division rounded.
std::size_t CityIndex::col_of(double x) const { return cell_of(x, cols_); }
std::size_t CityIndex::row_of(double z) const { return cell_of(z, rows_); }
std::size_t CityIndex::cell_of(double v, std::size_t count) const {
  auto k = static_cast<std::size_t>(v / side_);
  if (k > 0 && static_cast<double>(k) * side_ > v) --k;
  if (static_cast<double>(k + 1) * side_ <= v) ++k;
  return std::min(k, count - 1);
}

void CityIndex::split(std::size_t lo, std::size_t hi, unsigned depth) {
  if (hi - lo <= LEAF) return;
  const std::size_t mid = lo + (hi - lo) / 2;
  const auto first = tree_.begin() + static_cast<std::ptrdiff_t>(lo);
  if (depth % 2 == 0) {
    std::nth_element(first, tree_.begin() + static_cast<std::ptrdiff_t>(mid),
                     tree_.begin() + static_cast<std::ptrdiff_t>(hi),
                     [](const City& a, const City& b) { return a.x < b.x; });
  } else {
    std::nth_element(first, tree_.begin() + static_cast<std::ptrdiff_t>(mid),
                     tree_.begin() + static_cast<std::ptrdiff_t>(hi),
                     [](const City& a, const City& b) { return a.z < b.z; });
  }
  split(lo, mid, depth + 1);
  split(mid + 1, hi, depth + 1);
}

std::uint32_t CityIndex::nearest(double x, double z, bool farm) const {
  // Every difference from a position that is not finite is not finite.
  if (tree_.empty() || !std::isfinite(x) || !std::isfinite(z)) return 0;
  const Key key{std::bit_cast<std::uint64_t>(x), std::bit_cast<std::uint64_t>(z), farm};
  if (!costly_.empty()) {
    if (const auto it = costly_.find(key); it != costly_.end()) return it->second;
  }
  Search s{.tree = tree_, .x = x, .z = z, .farm = farm};
  if (from_buckets(s)) return s.best;
  // The last answer first: buildings are mostly asked about in the order
  // they came, neighbours after neighbours, so it is often the answer again
  // or near it, and the bound it sets spares most of the search. Any city
  // weighed early changes only the work, never the choice.
  if (last_ != nullptr) s.consider(*last_);
  s.visit(0, tree_.size(), 0, 0, 0);
  if (s.visits > COSTLY_VISITS) costly_.emplace(key, s.best);
  if (s.best_at != nullptr) last_ = s.best_at;
  return s.best;
}

// The buckets around the building's own: when the choice among their
// cities is nearer than any city beyond them can be, it is the answer.
// A city beyond the block differs from the building on one axis by at
// least the distance from the building to that edge of the block (rounding
// keeps order), and js::hypot is never less than either difference.
bool CityIndex::from_buckets(Search& s) const {
  if (cols_ == 0 || !(s.x >= 0 && s.z >= 0 && s.x < width_ && s.z < height_)) return false;
  const std::size_t col = col_of(s.x), row = row_of(s.z);
  const std::size_t c0 = col > 0 ? col - 1 : 0, c1 = std::min(col + 2, cols_);
  const std::size_t r0 = row > 0 ? row - 1 : 0, r1 = std::min(row + 2, rows_);
  for (std::size_t r = r0; r < r1; ++r) {
    const std::size_t first = bucket_start_[r * cols_ + c0], last = bucket_start_[r * cols_ + c1];
    for (std::size_t i = first; i < last; ++i) s.consider(bucket_cities_[i]);
  }
  // Past the map's edge there is nothing unless some city lies off it.
  constexpr double NONE = std::numeric_limits<double>::infinity();
  const bool edge_open = outside_;
  double clear = NONE;
  clear = std::min(clear, c0 == 0 && !edge_open ? NONE : s.x - static_cast<double>(c0) * side_);
  // The last column and row end at the map's edge, short of a whole bucket.
  const double right = c1 == cols_ ? width_ : static_cast<double>(c1) * side_;
  const double bottom = r1 == rows_ ? height_ : static_cast<double>(r1) * side_;
  clear = std::min(clear, c1 == cols_ && !edge_open ? NONE : right - s.x);
  clear = std::min(clear, r0 == 0 && !edge_open ? NONE : s.z - static_cast<double>(r0) * side_);
  clear = std::min(clear, r1 == rows_ && !edge_open ? NONE : bottom - s.z);
  if (s.best != 0) {
    if (!(s.best_d < clear)) return false;
    last_ = s.best_at;
    return true;
  }
  return s.farm && FARM_REACH < clear;
}

void CityIndex::offer(const City& c, double x, double z, bool farm, std::uint32_t& best, double& best_d) {
  const double dx = c.x - x, dz = c.z - z;
  if (!std::isfinite(dx) || !std::isfinite(dz)) return;
  const double d = js::hypot(dx, dz);
  if (farm && !(d <= FARM_REACH)) return;
  if (best == 0 || d < best_d || (d == best_d && c.id < best)) best = c.id, best_d = d;
}

std::uint32_t CityIndex::nearest_by_loop(std::span<const City> cities, double x, double z, bool farm) {
  std::uint32_t best = 0;
  double best_d = 0;
  for (const City& c : cities) offer(c, x, z, farm, best, best_d);
  return best;
}

}  // namespace core::net::city_index
