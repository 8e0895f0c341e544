// Water-crossing searches (the embark search, from a water tile toward a
// unit on land) without a memo, on generated archipelago maps, large
// (288 x 288) and huge (640 x 640), fixed seed. Seeded pairs of a land tile
// and a sea tile of the largest sea: short crossings (the sea tile under 30
// tiles from the land tile) and long ones (more than half the side apart).
// Each run reports searches per second, the share that found a crossing,
// how many fell back to the exact search, and heap allocations per search
// (counted by this file's operator new; there should be none).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/src/sim/game.hpp"
#include "core/src/sim/raft.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/map/mapgen.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/rng.hpp"

#include "bench/alloc_count.hpp"

namespace {

namespace game = core::sim::game;
namespace raft = core::sim::raft;
namespace t = data::map::terrain;
using core::sim::nav::Domain;
using data::util::rng::Rng;

constexpr std::uint32_t SEED = 20240611;
constexpr std::size_t PAIRS = 64;

game::Game& world(t::MapSize size) {
  static std::map<t::MapSize, game::Game> worlds;
  auto it = worlds.find(size);
  if (it != worlds.end()) return it->second;
  data::map::mapgen::MapGenOptions o;
  o.map_type = t::MapType::archipelago;
  o.size = size;
  o.players = 4;
  o.seed = SEED;
  o.rares = ::data::data::nations::rare_resource_ids();
  game::Game g = game::Game::bare({}, data::map::mapgen::generate_map(o));
  g.nav.refresh_components();
  return worlds.emplace(size, std::move(g)).first->second;
}

// The label of the largest component of a kind.
std::int32_t largest(const std::vector<std::int32_t>& sizes) {
  std::size_t big = 1;
  for (std::size_t l = 1; l < sizes.size(); ++l) {
    if (sizes[l] > sizes[big]) big = l;
  }
  return static_cast<std::int32_t>(big);
}

// Seeded searches: a unit on a land tile inland (no water in the 3 x 3 tiles
// around it, where no search is needed), a start on the largest sea.
std::vector<raft::CrossingSearch> searches(game::Game& g, bool long_way) {
  const auto& grid = g.nav;
  const std::int32_t sea = largest(grid.sea_comp_size);
  std::vector<std::size_t> land, water;
  for (std::size_t i = 0; i < grid.w * grid.h; ++i) {
    if (grid.passable(Domain::land, i) && grid.land_comp[i] != 0) land.push_back(i);
    if (grid.passable(Domain::sea, i) && grid.sea_comp[i] == sea) water.push_back(i);
  }
  const auto w = static_cast<std::int64_t>(grid.w);
  Rng rng(SEED + (long_way ? 7 : 3));
  std::vector<raft::CrossingSearch> out;
  while (out.size() < PAIRS) {
    const std::size_t a = land[rng.index(land.size())];
    const std::size_t b = water[rng.index(water.size())];
    const std::int64_t ax = static_cast<std::int64_t>(a) % w, az = static_cast<std::int64_t>(a) / w;
    const std::int64_t bx = static_cast<std::int64_t>(b) % w, bz = static_cast<std::int64_t>(b) / w;
    const std::int64_t apart = std::max(std::abs(bx - ax), std::abs(bz - az));
    if (long_way ? apart <= w / 2 : apart >= 30) continue;
    bool inland = true;
    for (std::int64_t dz = -1; dz <= 1; ++dz) {
      for (std::int64_t dx = -1; dx <= 1; ++dx) {
        if (grid.in_bounds(ax + dx, az + dz) &&
            grid.passable(Domain::sea, static_cast<std::size_t>((az + dz) * w + ax + dx)))
          inland = false;
      }
    }
    if (!inland) continue;
    out.push_back({.stop = raft::TileKind::land,
                   .stop_comp = grid.land_comp[a],
                   .search = raft::TileKind::water,
                   .search_comp = sea,
                   .x = static_cast<double>(ax) + 0.5,
                   .z = static_cast<double>(az) + 0.5,
                   .start = b});
  }
  return out;
}

t::MapSize size_arg(const benchmark::State& state) { return static_cast<t::MapSize>(state.range(0)); }

void BM_BestCrossing(benchmark::State& state) {
  game::Game& g = world(size_arg(state));
  const bool long_way = state.range(1) != 0;
  const auto at = searches(g, long_way);
  for (const auto& s : at) (void)raft::best_crossing(g, s);  // warm: the thread's arrays
  std::size_t i = 0;
  double found = 0;
  const std::uint64_t runs = raft::searches_run();
  const std::uint64_t allocs = bench::allocations();
  for (auto _ : state) {
    const auto r = raft::best_crossing(g, at[i++ % PAIRS]);
    found += r.has_value();
    benchmark::DoNotOptimize(r);
  }
  const std::uint64_t allocated = bench::allocations() - allocs;  // before the counters below allocate
  const auto n = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());  // items/s = searches per second
  state.counters["found"] = found / n;
  state.counters["exact/search"] = static_cast<double>(raft::searches_run() - runs) / n - 1;
  state.counters["allocs/search"] = static_cast<double>(allocated) / n;
  state.SetLabel(std::string(t::as_str(size_arg(state))) + " " + std::to_string(g.nav.w) + "x" +
                 std::to_string(g.nav.h) + (long_way ? " long crossings" : " short crossings"));
}

constexpr auto LARGE = static_cast<std::int64_t>(t::MapSize::large);
constexpr auto HUGE_ = static_cast<std::int64_t>(t::MapSize::huge);

BENCHMARK(BM_BestCrossing)
    ->ArgNames({"size", "long"})
    ->ArgsProduct({{LARGE, HUGE_}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
