#include "core/src/sim/spatial.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include "core/src/state/codec.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace core::sim::spatial {

namespace {

// ceil(v) as an unsigned count: negative and NaN give 0, too large the most.
std::uint64_t saturate(double v) {
  const double c = std::ceil(v);
  if (!(c > 0)) return 0;
  if (c >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(c);
}

std::uint64_t plus_one(std::uint64_t n) { return n == std::numeric_limits<std::uint64_t>::max() ? n : n + 1; }

// The cell of a coordinate: at most n - 1, then at least 0; NaN gives 0.
std::uint64_t cell_of(double v, double cell, std::uint64_t n) {
  double q = std::floor(v / cell);
  if (std::isnan(q)) return 0;
  q = std::min(q, static_cast<double>(n) - 1);
  return q > 0 ? static_cast<std::uint64_t>(q) : 0;
}

// cw * ch when it fits and stays within the cap, else 0.
std::uint64_t cell_count(std::uint64_t cw, std::uint64_t ch) {
  if (cw == 0 || ch == 0 || cw > MAX_CELLS || ch > MAX_CELLS / cw) return 0;
  return cw * ch;
}

}  // namespace

SpatialHash::SpatialHash(double cell_, std::uint64_t cw_, std::uint64_t ch_) : cell(cell_), cw(cw_), ch(ch_) {
  if (cw != 0 && ch > std::numeric_limits<std::size_t>::max() / sizeof(cells[0]) / cw)
    data::util::fatal("a spatial hash too large");
  cells.resize(cw * ch);
}

std::pair<std::uint64_t, std::uint64_t> SpatialHash::shape(std::size_t width, std::size_t height,
                                                           double cell) {
  return {plus_one(saturate(static_cast<double>(width) / cell)),
          plus_one(saturate(static_cast<double>(height) / cell))};
}

SpatialHash SpatialHash::create(std::size_t width, std::size_t height, double cell) {
  const auto [cw, ch] = shape(width, height, cell);
  return SpatialHash(cell, cw, ch);
}

void SpatialHash::build() {
  if (!unbuilt_) return;
  cells.clear();
  cells.resize(cw * ch);
  for (std::size_t k = 0; k < read_.size(); ++k) cells[used[k]] = std::move(read_[k]);
  read_ = {};
  unbuilt_ = false;
}

namespace {

// The spare class of a non-zero capacity: floor(log2(capacity)).
std::size_t storage_class(std::size_t capacity) {
  return static_cast<std::size_t>(std::bit_width(capacity)) - 1;
}

}  // namespace

void SpatialHash::clear() {
  build();
  // The spare lists keep the empty buckets that still hold storage of their
  // class; a bucket refilled since it was listed, or robbed of its storage,
  // drops out.
  for (std::size_t k = 0; k < CLASSES; ++k) {
    std::size_t kept = 0;
    for (const std::uint64_t i : spare_[k]) {
      if (cells[i].empty() && cells[i].capacity() > 0 && storage_class(cells[i].capacity()) == k) {
        spare_[k][kept++] = i;
      }
    }
    spare_[k].resize(kept);
  }
  for (const std::uint64_t i : used) {
    cells[i].clear();
    // (A bucket listed but left empty by a saved hash may hold no storage.)
    if (cells[i].capacity() > 0) spare_[storage_class(cells[i].capacity())].push_back(i);
  }
  used.clear();
}

void SpatialHash::insert(std::uint32_t id, double x, double z) {
  build();
  const std::uint64_t i = cell_of(z, cell, ch) * cw + cell_of(x, cell, cw);
  if (i >= cells.size()) data::util::fatal("a spatial hash cell beyond its buckets");
  std::vector<std::uint32_t>& bucket = cells[i];
  if (bucket.empty()) {
    used.push_back(i);
    if (bucket.capacity() == 0) adopt_storage(bucket);
  }
  if (bucket.size() == bucket.capacity()) grow(bucket);
  bucket.push_back(id);
}

// An empty bucket whose storage is of class `first_class` or above, the
// lowest class first; null when there is none.
std::vector<std::uint32_t>* SpatialHash::take_spare(std::size_t first_class) {
  for (std::size_t k = first_class; k < CLASSES; ++k) {
    auto& list = spare_[k];
    while (!list.empty()) {
      std::vector<std::uint32_t>& from = cells[list.back()];
      list.pop_back();
      if (from.empty() && from.capacity() > 0 && storage_class(from.capacity()) == k) return &from;
    }
  }
  return nullptr;
}

// Units on the move fill new cells and leave others every tick: a bucket
// filled for the first time takes the storage of one that was left, so that
// a rebuilt hash allocates only when more buckets are filled than before.
void SpatialHash::adopt_storage(std::vector<std::uint32_t>& bucket) {
  if (std::vector<std::uint32_t>* from = take_spare(0)) {
    bucket.swap(*from);
    return;
  }
  bucket.reserve(FIRST_CAPACITY);
}

// Armies crowd into other cells every tick: a full bucket trades its
// storage for the larger storage of a bucket left empty, which keeps the
// smaller one for later. With none to spare, the larger storage is made in
// an empty bucket without storage, so that the smaller one is kept too: the
// hash allocates only for more or larger crowds than before.
void SpatialHash::grow(std::vector<std::uint32_t>& bucket) {
  std::vector<std::uint32_t>* from = take_spare(static_cast<std::size_t>(std::bit_width(bucket.size())));
  if (from == nullptr) {
    from = bare_bucket();
    if (from == nullptr) return;
    from->reserve(2 * bucket.size());
  }
  from->assign(bucket.begin(), bucket.end());
  bucket.swap(*from);
  from->clear();
  spare_[storage_class(from->capacity())].push_back(static_cast<std::uint64_t>(from - cells.data()));
}

// An empty bucket that holds no storage, searched round the grid from where
// the last search ended; null when every bucket holds some.
std::vector<std::uint32_t>* SpatialHash::bare_bucket() {
  for (std::size_t k = 0; k < cells.size(); ++k) {
    if (bare_from_ >= cells.size()) bare_from_ = 0;
    std::vector<std::uint32_t>& b = cells[bare_from_++];
    if (b.empty() && b.capacity() == 0) return &b;
  }
  return nullptr;
}

const std::vector<std::uint32_t>& SpatialHash::bucket(std::uint64_t i) const {
  if (i >= cells.size()) data::util::fatal("a spatial hash cell beyond its buckets");
  return cells[i];
}

constexpr auto record_of(const HashState*) {
  namespace rec = data::util::record;
  using S = HashState;
  return rec::fields("HashState", rec::field("cell", &S::cell), rec::field("cw", &S::cw),
                     rec::field("ch", &S::ch), rec::field("used", &S::used), rec::field("cells", &S::cells));
}

}  // namespace core::sim::spatial

namespace data::util::record {

using core::sim::spatial::HashState;
using core::sim::spatial::SpatialHash;

void Codec<SpatialHash>::write(msgpack::Writer& w, const SpatialHash& h) {
  HashState s{.cell = h.cell, .cw = h.cw, .ch = h.ch, .used = h.used, .cells = {}};
  if (h.unbuilt_) {
    s.cells = h.read_;
    s.cells.resize(h.used.size());
  } else {
    s.cells.reserve(h.used.size());
    for (const std::uint64_t i : h.used) s.cells.push_back(::data::util::at(h.cells, i));
  }
  RecordCodec<HashState>::write(w, s);
}

void Codec<SpatialHash>::read(msgpack::Reader& r, SpatialHash& h) {
  HashState s;
  RecordCodec<HashState>::read(r, s);
  if (!(std::isfinite(s.cell) && s.cell > 0))
    decode_fail("a spatial hash cell size that is not a positive number");
  const std::uint64_t n = core::sim::spatial::cell_count(s.cw, s.ch);
  if (n == 0) decode_fail("a spatial hash grid of the wrong size");
  // Every entry, paired or not: the next clear empties each listed bucket.
  for (const std::uint64_t i : s.used) {
    if (i >= n) decode_fail("a spatial hash cell off the grid");
  }
  std::vector<std::uint64_t> sorted = s.used;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
    decode_fail("a spatial hash cell listed twice");
  // Only the filled buckets are kept until `build`: the grid's size is not
  // backed by the bytes read.
  SpatialHash out;
  out.cell = s.cell;
  out.cw = s.cw;
  out.ch = s.ch;
  s.cells.resize(std::min(s.used.size(), s.cells.size()));
  out.read_ = std::move(s.cells);
  out.used = std::move(s.used);
  out.unbuilt_ = true;
  h = std::move(out);
}

}  // namespace data::util::record
