#include "core/src/sim/vision.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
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

// Turns each 2 of the n tiles from p into 1 and leaves every other byte as
// it is, without a branch per tile. Dimming is idempotent, so the last block
// may overlap the one before it; it is read before anything is stored, so
// that no load waits on an overlapping store.
void dim_tiles(std::uint8_t* p, std::size_t n) {
  using Block = std::uint8_t __attribute__((vector_size(16)));
  constexpr std::size_t B = sizeof(Block);
  constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7FULL, TWOS = 0x0202020202020202ULL;
  if (n >= B) {
    const auto dimmed = [](const std::uint8_t* at) {
      Block v;
      std::memcpy(&v, at, B);
      const Block two = Block{} + 2;
      return v + reinterpret_cast<Block>(v == two);  // a lane that holds 2 gains -1
    };
    const Block tail = dimmed(p + n - B);
    for (std::size_t i = 0; i + B < n; i += B) {
      const Block v = dimmed(p + i);
      std::memcpy(p + i, &v, B);
    }
    std::memcpy(p + n - B, &tail, B);
  } else if (n >= 8) {
    // Eight tiles to a word: a byte equal to 2 is a zero byte of v ^ TWOS,
    // found exactly (no carry crosses bytes) and subtracted as 1.
    const auto dimmed = [](const std::uint8_t* at) {
      std::uint64_t v;
      std::memcpy(&v, at, 8);
      const std::uint64_t x = v ^ TWOS;
      const std::uint64_t zero = ~(((x & LOW7) + LOW7) | x | LOW7);
      return v - (zero >> 7);
    };
    const std::uint64_t head = dimmed(p), tail = dimmed(p + n - 8);
    std::memcpy(p, &head, 8);
    std::memcpy(p + n - 8, &tail, 8);
  } else {
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(p[i] - (p[i] == 2));
  }
}

// Sets the n tiles from p visible: overlapping stores of whole blocks in
// place of a call per short span.
void fill_tiles(std::uint8_t* p, std::size_t n) {
  if (n >= 16) {
    std::uint8_t block[16];
    std::memset(block, 2, sizeof block);
    for (std::size_t i = 0; i + 16 < n; i += 16) std::memcpy(p + i, block, 16);
    std::memcpy(p + n - 16, block, 16);
  } else if (n >= 8) {
    constexpr std::uint64_t TWOS = 0x0202020202020202ULL;
    std::memcpy(p, &TWOS, 8);
    std::memcpy(p + n - 8, &TWOS, 8);
  } else {
    for (std::size_t i = 0; i < n; ++i) p[i] = 2;
  }
}

// Slot of a disc in an open-addressing table of `mask` + 1 entries.
std::size_t disc_slot(std::int32_t cx, std::int32_t cz, std::int32_t r, std::size_t mask) {
  std::uint64_t k = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32) ^
                    static_cast<std::uint32_t>(cz) ^ (static_cast<std::uint64_t>(r) << 56);
  k *= 0x9E3779B97F4A7C15ULL;
  return static_cast<std::size_t>(k >> 32) & mask;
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
  const std::int64_t dy0 = std::max<std::int64_t>(-r, -std::int64_t{cz}),
                     dy1 = std::min<std::int64_t>(r, gh - 1 - std::int64_t{cz});
  for (std::int64_t dy = dy0; dy <= dy1; ++dy) {
    const std::int64_t row = std::int64_t{cz} + dy;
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

std::optional<VisionGrid::Disc> VisionGrid::disc_of(double x, double z, double r) const {
  namespace js = ::data::util::js;
  double e = js::round(r);
  if (std::isnan(e)) return std::nullopt;
  e = std::max(std::min(e, double{MAX_RADIUS}), 0.0);
  if (std::isnan(x) || std::isnan(z)) return std::nullopt;
  const std::int32_t cx = js::saturate<std::int32_t>(std::floor(x));
  const std::int32_t cz = js::saturate<std::int32_t>(std::floor(z));
  const std::int32_t ri = js::saturate<std::int32_t>(e);
  if (std::int64_t{cx} - ri >= dim(w) || std::int64_t{cx} + ri < 0 || std::int64_t{cz} - ri >= dim(h) ||
      std::int64_t{cz} + ri < 0) {
    return std::nullopt;
  }
  return Disc{cx, cz, ri};
}

bool VisionGrid::add_lit(const Disc& d) {
  const auto n = lit.size();
  if (n >= 3 && lit[n - 3] == d[0] && lit[n - 2] == d[1] && lit[n - 1] == d[2]) return false;
  lit.insert(lit.end(), d.begin(), d.end());
  return true;
}

void VisionGrid::paint(const Disc& d) {
  each_span(d[0], d[1], d[2], [&](std::uint64_t first, std::uint64_t last) {
    fill_tiles(data.data() + first, static_cast<std::size_t>(last - first + 1));
  });
}

void VisionGrid::dim_all() {
  dim_tiles(data.data(), data.size());
  all_lit = false;
  changed_all = true;
}

void VisionGrid::reveal(double x, double z, double r) {
  const auto d = disc_of(x, z, r);
  if (d && add_lit(*d)) paint(*d);
}

void VisionGrid::fade() {
  if (all_lit) {
    dim_all();
  } else {
    for (std::size_t t = 0; t + 3 <= lit.size(); t += 3) {
      each_span(lit[t], lit[t + 1], lit[t + 2], [&](std::uint64_t first, std::uint64_t last) {
        dim_tiles(data.data() + first, static_cast<std::size_t>(last - first + 1));
      });
    }
  }
  lit.clear();
}

// Fading dims the old discs before the new ones are painted, so a tile of a
// new disc ends visible whatever it held: dimming an old disc that is also
// new changes nothing, and is left out. Which old discs are found on the new
// list changes only the work done, never the bytes.
void VisionGrid::repaint(std::span<const Sight> sources) {
  last_lit.swap(lit);
  lit.clear();
  for (const auto& [x, z, r] : sources) {
    if (const auto d = disc_of(x, z, r)) add_lit(*d);
  }
  if (all_lit) {
    dim_all();
  } else {
    bool indexed = false;
    std::size_t mask = 0;
    const auto index_lit = [&] {
      std::size_t size = 16;
      while (size < lit.size()) size *= 2;  // three slots or more per disc
      mask = size - 1;
      lit_index.assign(size, 0);
      for (std::size_t t = 0; t + 3 <= lit.size(); t += 3) {
        std::size_t s = disc_slot(lit[t], lit[t + 1], lit[t + 2], mask);
        while (lit_index[s] != 0) s = (s + 1) & mask;
        lit_index[s] = static_cast<std::uint32_t>(t + 1);
      }
      indexed = true;
    };
    const auto still_lit = [&](std::size_t t) {
      const std::int32_t cx = last_lit[t], cz = last_lit[t + 1], r = last_lit[t + 2];
      // Mostly the sources come in the same order as last time.
      if (t + 3 <= lit.size() && lit[t] == cx && lit[t + 1] == cz && lit[t + 2] == r) return true;
      if (!indexed) index_lit();
      for (std::size_t s = disc_slot(cx, cz, r, mask); lit_index[s] != 0; s = (s + 1) & mask) {
        const std::size_t u = lit_index[s] - 1;
        if (lit[u] == cx && lit[u + 1] == cz && lit[u + 2] == r) return true;
      }
      return false;
    };
    for (std::size_t t = 0; t + 3 <= last_lit.size(); t += 3) {
      if (still_lit(t)) continue;
      each_span(last_lit[t], last_lit[t + 1], last_lit[t + 2], [&](std::uint64_t first, std::uint64_t last) {
        dim_tiles(data.data() + first, static_cast<std::size_t>(last - first + 1));
      });
    }
  }
  for (std::size_t t = 0; t + 3 <= lit.size(); t += 3) paint({lit[t], lit[t + 1], lit[t + 2]});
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
