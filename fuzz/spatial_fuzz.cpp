// Arbitrary bytes read as a saved spatial hash, or as a saved pathfinder,
// route goal and navigation grid, as a restore reads them: every read either
// succeeds or fails with DecodeError. A hash that reads is built as a
// restore builds it (after the world has checked its shape against the map:
// here, a grid no larger than the largest map's), then queried, cleared,
// filled and queried again. A pathfinder that reads gets node records for
// the grid that read (or, when the bytes end after the goal, a small fixed
// one) and searches toward the goal (its stamp, budget and goal as saved),
// then smooths with a costly tile to avoid. Nothing may leave its memory,
// overflow or abort.
//
// First byte even: the rest is a hash. Odd: the rest is a pathfinder, a goal
// and optionally a grid, one MessagePack value after another.
//
// Seeds from real matches (hashes, pathfinders and grids of saved games,
// goals over their maps): fuzz/seeds.py spatial DIR.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/src/sim/nav.hpp"
#include "core/src/sim/spatial.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/msgpack.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace {

constexpr std::uint64_t MAX_MAP_CELLS = std::uint64_t{1} << 18;
// The grids that a pathfinder searches: at most a gigantic map's tiles.
constexpr std::size_t MAX_GRID_TILES = std::size_t{1} << 20;

namespace nav = core::sim::nav;
namespace rec = data::util::record;
namespace sp = core::sim::spatial;
using data::util::msgpack::Bytes;

void hash(Bytes bytes) {
  sp::SpatialHash h;
  try {
    h = rec::from_msgpack<sp::SpatialHash>(bytes);
  } catch (const data::util::DecodeError&) {
    return;
  }
  // A restore checks the shape against its map before it builds; the
  // largest map's hash has about 150,000 cells.
  if (h.cw * h.ch > MAX_MAP_CELLS) return;
  h.build();
  // Positions of the saved ids, whatever they are: spread over and beyond
  // the grid.
  const double span = h.cell * static_cast<double>(h.cw + 1);
  const auto position = [&](std::uint32_t id) {
    return std::pair<double, double>{static_cast<double>(id % 97) / 48.0 * span - span / 2,
                                     static_cast<double>(id % 89) / 44.0 * span - span / 2};
  };
  std::size_t seen = 0;
  const auto count = [&](std::uint32_t) { ++seen; };
  h.query(0, 0, h.cell * 3, position, count);
  h.clear();
  for (std::uint32_t id = 0; id < 64; ++id) {
    const auto [x, z] = position(id);
    h.insert(id, x, z);
  }
  h.insert(64, -1e300, 1e300);
  h.insert(65, 0.0 / 0.0, 1.0 / 0.0);
  for (const double r : {0.0, h.cell, span}) {
    h.query(span / 3, span / 5, r, position, count);
    h.query(-span, span * 2, r, position, [&](std::uint32_t) { return ++seen % 5 != 0; });
  }
  if (seen > 1000000) __builtin_trap();  // a few dozen ids, a few queries
  h.clear();
  for (const auto& b : h.cells) {
    if (!b.empty()) __builtin_trap();
  }
}

// A 12 x 10 grid of land with a wall across it (one gap) and a pond, so
// searches route around, run partial or end on the nearest tile.
nav::NavGrid small_grid() {
  data::map::terrain::GameMap map;
  map.w = 12;
  map.h = 10;
  map.tiles.assign(map.w * map.h, 2);
  for (std::size_t z = 0; z < 9; ++z) map.tiles[z * map.w + 6] = 8;
  for (std::size_t z = 6; z < 9; ++z) map.tiles[z * map.w + 2] = map.tiles[z * map.w + 3] = 0;
  nav::NavGrid g(map);
  g.refresh_components();
  return g;
}

void pathfinder(Bytes bytes) {
  nav::Pathfinder pf;
  nav::Goal goal;
  nav::NavGrid read;
  bool own_grid = false;
  try {
    data::util::msgpack::Reader r(bytes);
    rec::read(r, pf);
    rec::read(r, goal);
    if (!r.at_end()) {
      rec::read(r, read);
      own_grid = true;
    }
  } catch (const data::util::DecodeError&) {
    return;
  }
  if (own_grid && read.w * read.h > MAX_GRID_TILES) return;
  static const nav::NavGrid fixed = small_grid();
  const nav::NavGrid& grid = own_grid ? read : fixed;
  pf.reset_nodes(grid.w * grid.h);
  const auto cost = [](std::size_t t) { return t % 7 == 0 ? 3.0 : 0.0; };
  const double fx = static_cast<double>(grid.w) - 0.5, fz = static_cast<double>(grid.h) - 0.5;
  for (const auto d : {nav::Domain::land, nav::Domain::sea, nav::Domain::air}) {
    (void)pf.find(grid, d, goal, std::nullopt, 1.5, 1.5);
    (void)pf.find(grid, d, goal, goal.px, goal.px, goal.pz, cost);
    (void)pf.find(grid, d, goal, std::nullopt, fx, fz);
    const double pts[] = {goal.x0, goal.z0, goal.px, goal.pz, fx, fz};
    (void)pf.smooth(grid, d, pts, goal.x1, goal.z1, cost);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    hash(Bytes(data + 1, size - 1));
    return 0;
  }
  pathfinder(Bytes(data + 1, size - 1));
  return 0;
}
