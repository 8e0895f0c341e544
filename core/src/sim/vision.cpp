#include "core/src/sim/vision.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/src/state/codec.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace core::sim::vision {

namespace {

std::int64_t dim(std::uint64_t n) {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::int64_t>::max()));
}

std::int32_t sat32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

const std::array<std::vector<std::int32_t>, MAX_RADIUS + 1>& HALF_WIDTHS() {
  static const auto table = [] {
    std::array<std::vector<std::int32_t>, MAX_RADIUS + 1> t;
    for (std::int32_t r = 0; r <= MAX_RADIUS; ++r) {
      const double outer = (r + 0.5) * (r + 0.5);
      for (std::int32_t k = 0; k <= 2 * r; ++k) {
        const double d = k - r;
        t[r].push_back(static_cast<std::int32_t>(std::floor(std::sqrt(outer - d * d))));
      }
    }
    return t;
  }();
  return table;
}

VisionGrid::VisionGrid(std::uint64_t w_, std::uint64_t h_, bool explored)
    : w(w_), h(h_), data(w_ * h_, explored ? 1 : 0) {}

// Calls fn(first, last) with the index range of each row span of a disc,
// clipped to the grid.
template <class F>
void VisionGrid::each_span(std::int32_t cx, std::int32_t cz, std::int32_t r, F&& fn) {
  if (r < 0 || r > MAX_RADIUS)
    ::data::util::fatal("a disc of radius " + std::to_string(r) + " in a fog-of-war grid");
  const auto& hw = HALF_WIDTHS()[static_cast<std::size_t>(r)];
  const std::int64_t gw = dim(w), gh = dim(h);
  for (std::int64_t dy = -r; dy <= r; ++dy) {
    const std::int64_t row = std::int64_t{cz} + dy;
    if (row < 0 || row >= gh) continue;
    const std::int32_t half = hw[static_cast<std::size_t>(dy + r)];
    const std::int64_t x0 = std::max<std::int64_t>(0, std::int64_t{cx} - half);
    const std::int64_t x1 = std::min<std::int64_t>(gw - 1, std::int64_t{cx} + half);
    if (x0 > x1) continue;
    const auto base = static_cast<std::uint64_t>(row) * w;
    const std::uint64_t first = base + static_cast<std::uint64_t>(x0),
                        last = base + static_cast<std::uint64_t>(x1);
    if (last >= data.size()) ::data::util::fatal("a fog-of-war disc beyond the grid's tiles");
    fn(first, last);
  }
}

void VisionGrid::reveal(double x, double z, double r) {
  namespace js = ::data::util::js;
  double e = js::round(r);
  if (std::isnan(e)) return;
  e = std::max(std::min(e, double{MAX_RADIUS}), 0.0);
  if (std::isnan(x) || std::isnan(z)) return;
  const std::int32_t cx = js::saturate<std::int32_t>(std::floor(x));
  const std::int32_t cz = js::saturate<std::int32_t>(std::floor(z));
  const std::int32_t ri = js::saturate<std::int32_t>(e);
  if (std::int64_t{cx} - ri >= dim(w) || std::int64_t{cx} + ri < 0 || std::int64_t{cz} - ri >= dim(h) ||
      std::int64_t{cz} + ri < 0) {
    return;
  }
  const auto n = lit.size();
  if (n >= 3 && lit[n - 3] == cx && lit[n - 2] == cz && lit[n - 1] == ri) return;
  lit.insert(lit.end(), {cx, cz, ri});
  each_span(cx, cz, ri, [&](std::uint64_t first, std::uint64_t last) {
    std::fill(data.begin() + static_cast<std::ptrdiff_t>(first),
              data.begin() + static_cast<std::ptrdiff_t>(last) + 1, std::uint8_t{2});
  });
}

void VisionGrid::fade() {
  const auto dim_range = [&](std::uint64_t first, std::uint64_t last) {
    for (std::uint64_t i = first; i <= last; ++i) {
      if (data[i] == 2) data[i] = 1;
    }
  };
  if (all_lit) {
    if (!data.empty()) dim_range(0, data.size() - 1);
    all_lit = false;
    changed_all = true;
  } else {
    for (std::size_t t = 0; t + 3 <= lit.size(); t += 3) each_span(lit[t], lit[t + 1], lit[t + 2], dim_range);
  }
  lit.clear();
}

void VisionGrid::light_all() {
  if (all_lit) return;
  std::fill(data.begin(), data.end(), std::uint8_t{2});
  lit.clear();
  all_lit = true;
  changed_all = true;
}

void VisionGrid::explore_run(std::int32_t start, std::int32_t length) {
  if (length <= 0) return;
  std::int64_t first = -1, last = -1;
  const std::int64_t end = std::int64_t{start} + length;
  for (std::int64_t i = std::max<std::int64_t>(start, 0);
       i < end && static_cast<std::uint64_t>(i) < data.size(); ++i) {
    auto& b = data[static_cast<std::size_t>(i)];
    if (b != 0) continue;
    b = 1;
    if (first < 0) first = i;
    last = i;
  }
  if (first < 0 || changed_all) return;
  if (newly_explored.size() >= 4 * MAX_RECTS) {
    changed_all = true;
    return;
  }
  if (w == 0) ::data::util::fatal("exploring a fog-of-war grid of width 0");
  const auto f = static_cast<std::uint64_t>(first), l = static_cast<std::uint64_t>(last);
  const std::uint64_t row = f / w;
  newly_explored.insert(newly_explored.end(),
                        {static_cast<std::int32_t>(f % w), static_cast<std::int32_t>(row),
                         static_cast<std::int32_t>(l - w * row), static_cast<std::int32_t>(row)});
}

std::optional<std::vector<std::int32_t>> VisionGrid::take_changes() {
  std::optional<std::vector<std::int32_t>> answer;
  if (changed_all) {
    if (all_lit) {
      seen.clear();
    } else {
      seen = lit;
    }
  } else if (all_lit) {
    answer = newly_explored;
    seen.clear();
  } else {
    // Count each disc up for `seen` and down for `lit`; a disc on both lists
    // cancels out. The key orders discs as the drawing side expects them;
    // the disc itself rides along, so a damaged save cannot alias keys into
    // a wrong rectangle.
    struct Count {
      std::int32_t cx, cz, r;
      std::int64_t n;
    };
    ::data::util::OrderedMap<std::uint64_t, Count> counts;
    const std::uint64_t span = w + 81;
    const auto tally = [&](const std::vector<std::int32_t>& discs, std::int64_t d) {
      for (std::size_t t = 0; t + 3 <= discs.size(); t += 3) {
        const std::int32_t cx = discs[t], cz = discs[t + 1], r = discs[t + 2];
        const std::uint64_t k = ((static_cast<std::uint64_t>(std::int64_t{cz} + 40) * span) +
                                 static_cast<std::uint64_t>(std::int64_t{cx} + 40)) *
                                    41 +
                                static_cast<std::uint64_t>(r);
        counts.try_emplace(k, Count{cx, cz, r, 0}).first.value().n += d;
      }
    };
    tally(seen, 1);
    tally(lit, -1);
    std::vector<std::int32_t> rects;
    bool overflow = false;
    for (const auto& [k, c] : counts) {
      if (c.n == 0) continue;
      if (rects.size() >= 4 * MAX_RECTS) {
        overflow = true;
        break;
      }
      rects.insert(rects.end(), {sat32(std::max<std::int64_t>(0, std::int64_t{c.cx} - c.r)),
                                 sat32(std::max<std::int64_t>(0, std::int64_t{c.cz} - c.r)),
                                 sat32(std::min<std::int64_t>(dim(w) - 1, std::int64_t{c.cx} + c.r)),
                                 sat32(std::min<std::int64_t>(dim(h) - 1, std::int64_t{c.cz} + c.r))});
    }
    if (!overflow) {
      rects.insert(rects.end(), newly_explored.begin(), newly_explored.end());
      answer = std::move(rects);
    }
    seen = lit;
  }
  newly_explored.clear();
  changed_all = false;
  return answer;
}

// ---------------------------------------------------------------- saved form

namespace {

namespace rec = ::data::util::record;
namespace codec = ::core::state::codec;

void check_discs(const std::vector<std::int32_t>& discs, const char* what) {
  if (discs.size() % 3 != 0)
    ::data::util::decode_fail(std::string("fog-of-war ") + what + " is not a list of whole discs");
  for (std::size_t t = 2; t < discs.size(); t += 3) {
    if (discs[t] < 0 || discs[t] > MAX_RADIUS) {
      ::data::util::decode_fail(std::string("fog-of-war ") + what + " holds a disc of radius " +
                                std::to_string(discs[t]));
    }
  }
}

// A restored grid must keep the invariants that painting relies on.
void check_restored(const VisionGrid& g) {
  std::uint64_t tiles = 0;
  if (__builtin_mul_overflow(g.w, g.h, &tiles))
    ::data::util::decode_fail("fog-of-war grid of w x h tiles too large");
  if (g.data.size() != tiles) {
    ::data::util::decode_fail("fog-of-war data holds " + std::to_string(g.data.size()) + " tiles, expected " +
                              std::to_string(tiles));
  }
  check_discs(g.lit, "lit");
  check_discs(g.seen, "seen");
  if (g.newly_explored.size() % 4 != 0) {
    ::data::util::decode_fail("fog-of-war newly_explored is not a list of whole rectangles");
  }
}

}  // namespace

constexpr auto record_of(const VisionGrid*) {
  using G = VisionGrid;
  using I32 = codec::Blob<std::int32_t>;
  return rec::fields("VisionGrid", rec::field("w", &G::w), rec::field("h", &G::h),
                     rec::field("data", &G::data, rec::via<codec::Blob<std::uint8_t>>),
                     rec::field("lit", &G::lit, rec::via<I32>), rec::field("all_lit", &G::all_lit),
                     rec::field("seen", &G::seen, rec::via<I32>), rec::field("changed_all", &G::changed_all),
                     rec::field("newly_explored", &G::newly_explored, rec::via<I32>));
}

}  // namespace core::sim::vision

namespace data::util::record {

namespace vi = ::core::sim::vision;

void Codec<vi::VisionGrid>::write(msgpack::Writer& w, const vi::VisionGrid& v) {
  RecordCodec<vi::VisionGrid>::write(w, v);
}
void Codec<vi::VisionGrid>::read(msgpack::Reader& r, vi::VisionGrid& v) {
  RecordCodec<vi::VisionGrid>::read(r, v);
  vi::check_restored(v);
}

}  // namespace data::util::record
