// Arbitrary bytes read as a saved spatial hash, or as a saved pathfinder
// followed by a saved route goal, as a restore reads them: every read either
// succeeds or fails with DecodeError. A hash that reads is cleared, filled
// and queried; a pathfinder that reads gets its node records for a small
// grid and searches toward the goal that read (its stamp, budget and goal
// as saved), then smooths with a costly tile to avoid. Nothing may leave its
// memory, overflow or abort.
//
// First byte even: the rest is a hash. Odd: the second byte splits the rest
// into the pathfinder's bytes and the goal's.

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

void pathfinder(Bytes pf_bytes, Bytes goal_bytes) {
  nav::Pathfinder pf;
  nav::Goal goal;
  try {
    pf = rec::from_msgpack<nav::Pathfinder>(pf_bytes);
    goal = rec::from_msgpack<nav::Goal>(goal_bytes);
  } catch (const data::util::DecodeError&) {
    return;
  }
  static const nav::NavGrid grid = small_grid();
  pf.reset_nodes(grid.w * grid.h);
  const auto cost = [](std::size_t t) { return t % 7 == 0 ? 3.0 : 0.0; };
  for (const auto d : {nav::Domain::land, nav::Domain::sea, nav::Domain::air}) {
    (void)pf.find(grid, d, goal, std::nullopt, 1.5, 1.5);
    (void)pf.find(grid, d, goal, goal.px, goal.px, goal.pz, cost);
    const double pts[] = {goal.x0, goal.z0, goal.px, goal.pz, 11.5, 9.5};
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
  if (size < 2) return 0;
  const std::size_t split = data[1] < size - 2 ? data[1] : size - 2;
  pathfinder(Bytes(data + 2, split), Bytes(data + 2 + split, size - 2 - split));
  return 0;
}
