#pragma once
// A uniform grid of square cells over the map, each holding a bucket of
// entity ids, for "what stands within r of this point" without scanning
// every entity. The hash stores ids only: the caller supplies where each id
// stands now, and the exact distance test uses those positions.
//
// Visiting order is fixed: rows of cells by increasing z, cells by
// increasing x within a row, ids in insertion order.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/src/util/fatal.hpp"
#include "data/src/util/fields.hpp"

namespace core::sim::spatial {
class SpatialHash;
}  // namespace core::sim::spatial

template <>
struct data::util::record::Codec<core::sim::spatial::SpatialHash>;

namespace core::sim::spatial {

// Far above what the largest map needs (about 150,000 cells of 4 tiles); a
// saved hash asking for more is refused rather than allocated.
inline constexpr std::uint64_t MAX_CELLS = std::uint64_t{1} << 22;

class SpatialHash {
 public:
  SpatialHash() = default;
  // cw x ch empty buckets. A grid whose cell count overflows is fatal.
  SpatialHash(double cell, std::uint64_t cw, std::uint64_t ch);
  // Cells of `cell` tiles over a width x height map, with one extra column
  // and row: ceil(width / cell) + 1 by ceil(height / cell) + 1, saturating.
  static SpatialHash create(std::size_t width, std::size_t height, double cell);
  // The (cw, ch) that `create` gives, without making the buckets.
  static std::pair<std::uint64_t, std::uint64_t> shape(std::size_t width, std::size_t height, double cell);

  // Makes the buckets of a hash just read; a no-op otherwise. Reading keeps
  // only the filled buckets, so that a few saved bytes cannot demand
  // millions of empty ones before the world has checked the grid's shape
  // against its map. Clearing and inserting build first; a query of a hash
  // not yet built is fatal.
  void build();

  // Empties the buckets listed in `used` (they keep their capacity).
  void clear();
  // Puts `id` into the cell under (x, z); points off the grid go to the
  // nearest border cell, NaN to column or row 0.
  void insert(std::uint32_t id, double x, double z);

  // Calls visit(id) for every id whose position(id) -> (px, pz) lies within
  // r of (x, z) (a NaN position never does), in the hash's order. A visitor
  // returning bool stops the query by returning false. A search square
  // wholly off the grid visits nothing.
  template <class Position, class Visit>
  void query(double x, double z, double r, Position&& position, Visit&& visit) const {
    const std::optional<Block> b = block(x, z, r);
    if (!b) return;
    const double rr = r * r;
    for (std::uint64_t row = b->r0; row <= b->r1; ++row) {
      for (std::uint64_t col = b->c0; col <= b->c1; ++col) {
        for (const std::uint32_t id : bucket(row * cw + col)) {
          const auto [px, pz] = position(id);
          if (!within(px, pz, x, z, rr)) continue;
          if constexpr (std::is_same_v<std::invoke_result_t<Visit&, std::uint32_t>, bool>) {
            if (!visit(id)) return;
          } else {
            visit(id);
          }
        }
      }
    }
  }

  // The cells a query of radius r about (x, z) looks in, columns c0..c1 of
  // rows r0..r1 (all inclusive), or none when the search square is NaN or
  // wholly off the grid. Copies of the hash's contents that keep its cells
  // use it to visit in the hash's order.
  struct Block {
    std::uint64_t c0 = 0;
    std::uint64_t c1 = 0;
    std::uint64_t r0 = 0;
    std::uint64_t r1 = 0;
  };
  std::optional<Block> block(double x, double z, double r) const {
    const double fc0 = std::floor((x - r) / cell), fc1 = std::floor((x + r) / cell);
    const double fr0 = std::floor((z - r) / cell), fr1 = std::floor((z + r) / cell);
    if (std::isnan(fc0) || std::isnan(fc1) || std::isnan(fr0) || std::isnan(fr1)) return std::nullopt;
    const double c0 = fc0 > 0 ? fc0 : 0.0, r0 = fr0 > 0 ? fr0 : 0.0;
    const double c1 = fc1 < last(cw) ? fc1 : last(cw), r1 = fr1 < last(ch) ? fr1 : last(ch);
    if (c0 > c1 || r0 > r1) return std::nullopt;
    return Block{.c0 = static_cast<std::uint64_t>(c0),
                 .c1 = static_cast<std::uint64_t>(c1),
                 .r0 = static_cast<std::uint64_t>(r0),
                 .r1 = static_cast<std::uint64_t>(r1)};
  }
  // The query's distance test: (px, pz) within the root of rr of (x, z); a
  // NaN position never is.
  static bool within(double px, double pz, double x, double z, double rr) {
    const double dx = px - x, dz = pz - z;
    return dx * dx + dz * dz <= rr;
  }

  double cell = 1;
  std::uint64_t cw = 0;
  std::uint64_t ch = 0;
  std::vector<std::vector<std::uint32_t>> cells;  // cw * ch buckets, row-major
  std::vector<std::uint64_t> used;                // buckets filled since the last clear, first fill first

 private:
  friend struct data::util::record::Codec<SpatialHash>;
  static constexpr std::size_t FIRST_CAPACITY = 16;
  // Storage classes: class k holds capacities from 2^k to 2^(k+1) - 1.
  static constexpr std::size_t CLASSES = 64;
  void adopt_storage(std::vector<std::uint32_t>& bucket);
  void grow(std::vector<std::uint32_t>& bucket);
  std::vector<std::uint32_t>* take_spare(std::size_t first_class);
  std::vector<std::uint32_t>* bare_bucket();
  static double last(std::uint64_t n) { return static_cast<double>(n) - 1; }
  const std::vector<std::uint32_t>& bucket(std::uint64_t i) const;

  // Read and not yet built: the contents of the bucket used[k], for every k
  // below read_'s size (the rest are empty).
  std::vector<std::vector<std::uint32_t>> read_;
  bool unbuilt_ = false;
  // Runtime only, never saved: buckets left empty that may still hold
  // storage, by the class of their capacity.
  std::array<std::vector<std::uint64_t>, CLASSES> spare_{};
  std::size_t bare_from_ = 0;
};

// The saved form: the grid's shape and only the filled buckets, paired with
// their indices.
struct HashState {
  double cell = 0;
  std::uint64_t cw = 0;
  std::uint64_t ch = 0;
  std::vector<std::uint64_t> used;
  std::vector<std::vector<std::uint32_t>> cells;

  friend bool operator==(const HashState&, const HashState&) = default;
};

}  // namespace core::sim::spatial

namespace data::util::msgpack {
class Writer;
class Reader;
}  // namespace data::util::msgpack

// Reading refuses a cell size that is not a positive number, a grid of no
// cells or of more than MAX_CELLS, and any "used" entry off the grid or
// listed twice, so that a later clear cannot write out of range. It leaves
// the hash unbuilt (see `build`).
template <>
struct data::util::record::Codec<core::sim::spatial::SpatialHash> {
  static void write(msgpack::Writer& w, const core::sim::spatial::SpatialHash& h);
  static void read(msgpack::Reader& r, core::sim::spatial::SpatialHash& h);
};
