// Navigation grid on generated continental maps, large (288 x 288) and
// gigantic (1528 x 1528), fixed seed: the full relabel; the refresh after
// placing, then after removing, 1, 10 and 100 non-walkable 3 x 3 buildings
// spread over the map or within one town, repaired locally or forced to
// relabel fully (processor time of the refreshes alone); the nearest free land tile
// (radius 24) and the line test (half-width 0.28, up to 16 tiles) from
// seeded points. Each run reports its time per call and the heap
// allocations per call, counted by the operator new of this file.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

// Before any header that declares the namespace data::data, inside which the
// generator header's unqualified `data::map` would be looked up.
#include "data/src/data/nations.hpp"
#include "data/src/map/mapgen.hpp"

#include "core/src/sim/nav.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/rng.hpp"

#include "bench/alloc_count.hpp"

namespace {

namespace nav = core::sim::nav;
namespace t = data::map::terrain;
using data::util::rng::Rng;
using nav::Domain;

constexpr std::uint32_t SEED = 20240611;

// The grid of a generated map, its resource nodes marked as a new match marks
// them.
const nav::NavGrid& base_grid(t::MapSize size) {
  static std::map<t::MapSize, nav::NavGrid> grids;
  auto it = grids.find(size);
  if (it != grids.end()) return it->second;
  data::map::mapgen::MapGenOptions o;
  o.map_type = t::MapType::continental;
  o.size = size;
  o.players = 4;
  o.seed = SEED;
  o.rares = ::data::data::nations::rare_resource_ids();
  const t::GameMap map = data::map::mapgen::generate_map(o);
  nav::NavGrid g(map);
  std::uint32_t id = 1;
  for (const t::MapNode& n : map.nodes) {
    const double side = n.size != 0 ? n.size : t::node_size(n.kind);
    g.set_node(id++, n.kind, static_cast<std::int32_t>(n.tx), static_cast<std::int32_t>(n.tz),
               static_cast<std::int32_t>(side));
  }
  g.refresh_components();
  return grids.emplace(size, std::move(g)).first->second;
}

t::MapSize size_arg(const benchmark::State& state) { return static_cast<t::MapSize>(state.range(0)); }

void label(benchmark::State& state, const nav::NavGrid& g, const std::string& more = "") {
  state.SetLabel(std::string(t::as_str(size_arg(state))) + " " + std::to_string(g.w) + "x" +
                 std::to_string(g.h) + more);
}

// Counts the allocations of the timed loop; call before and after it.
struct AllocCount {
  std::uint64_t start = bench::allocations();
  void report(benchmark::State& state) const {
    state.counters["allocs/call"] =
        static_cast<double>(bench::allocations() - start) / static_cast<double>(state.iterations());
  }
};

void BM_FullRelabel(benchmark::State& state) {
  nav::NavGrid g = base_grid(size_arg(state));
  g.rebuild_components();  // buffers grown
  AllocCount allocs;
  for (auto _ : state) {
    g.comp_dirty = true;
    g.refresh_components();
    benchmark::DoNotOptimize(g.land_comp.data());
  }
  allocs.report(state);
  label(state, g, " land comps " + std::to_string(g.land_comp_size.size() - 1));
}

// Top-left tiles of `count` non-overlapping 3 x 3 sites wholly on open land,
// anywhere on the map or within one 80 x 80 town.
std::vector<std::pair<std::int32_t, std::int32_t>> sites(const nav::NavGrid& g, std::size_t count,
                                                         bool town) {
  Rng rng(SEED);
  std::vector<std::pair<std::int32_t, std::int32_t>> out;
  std::vector<std::uint8_t> taken(g.w * g.h, 0);
  std::size_t x0 = 0, z0 = 0, span_x = g.w - 2, span_z = g.h - 2;
  if (town) {
    // The town lies around a land tile of the largest land component.
    std::int32_t big = 1;
    for (std::size_t l = 1; l < g.land_comp_size.size(); ++l) {
      if (g.land_comp_size[l] > g.land_comp_size[static_cast<std::size_t>(big)])
        big = static_cast<std::int32_t>(l);
    }
    std::size_t centre = 0;
    do {
      centre = rng.index(g.w * g.h);
    } while (g.land_comp[centre] != big);
    span_x = span_z = 78;
    x0 = std::min(centre % g.w, g.w - 2 - span_x);
    z0 = std::min(centre / g.w, g.h - 2 - span_z);
  }
  // Bounded, in case the area cannot hold them all.
  for (int attempt = 0; out.size() < count && attempt < 1000000; ++attempt) {
    const std::size_t x = x0 + rng.index(span_x), z = z0 + rng.index(span_z);
    bool ok = true;
    for (std::size_t dz = 0; dz < 3; ++dz) {
      for (std::size_t dx = 0; dx < 3; ++dx) {
        const std::size_t i = (z + dz) * g.w + x + dx;
        ok = ok && g.passable(Domain::land, i) && !taken[i];
      }
    }
    if (!ok) continue;
    for (std::size_t dz = 0; dz < 3; ++dz) {
      for (std::size_t dx = 0; dx < 3; ++dx) taken[(z + dz) * g.w + x + dx] = 1;
    }
    out.emplace_back(static_cast<std::int32_t>(x), static_cast<std::int32_t>(z));
  }
  return out;
}

// This thread's processor time in seconds: the machine may be shared.
double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Manual time: the processor time of the two refreshes; the footprint loops
// are not timed.
void BM_RefreshAfterBuildings(benchmark::State& state) {
  nav::NavGrid g = base_grid(size_arg(state));
  const auto count = static_cast<std::size_t>(state.range(1));
  const bool town = state.range(2) != 0;
  const bool full = state.range(3) != 0;
  const auto at = sites(g, count, town);
  if (at.size() < count) state.SkipWithError("not enough building sites");
  auto refresh = [&] {
    if (full) g.comp_dirty = true;
    const double t0 = cpu_seconds();
    g.refresh_components();
    return cpu_seconds() - t0;
  };
  auto cycle = [&](double& placed, double& removed) {
    for (std::size_t k = 0; k < count; ++k) g.set_building(1 + k, at[k].first, at[k].second, 3, false, true);
    placed = refresh();
    for (std::size_t k = 0; k < count; ++k) g.set_building(1 + k, at[k].first, at[k].second, 3, false, false);
    removed = refresh();
  };
  double placed = 0, removed = 0, sum_placed = 0, sum_removed = 0;
  cycle(placed, removed);  // scratch buffers grown
  AllocCount allocs;
  for (auto _ : state) {
    cycle(placed, removed);
    sum_placed += placed;
    sum_removed += removed;
    state.SetIterationTime(placed + removed);
  }
  allocs.report(state);
  const auto n = static_cast<double>(state.iterations());
  state.counters["place_us"] = sum_placed / n * 1e6;
  state.counters["remove_us"] = sum_removed / n * 1e6;
  label(state, g,
        std::string(full ? " full" : " incremental") + (town ? " in one town" : " map-wide") + " buildings " +
            std::to_string(count));
}

struct Point {
  double x, z;
};

std::vector<Point> points(const nav::NavGrid& g, std::size_t n) {
  Rng rng(SEED + 1);
  std::vector<Point> out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back({rng.range(0, static_cast<double>(g.w)), rng.range(0, static_cast<double>(g.h))});
  }
  return out;
}

void BM_NearestFreeLand(benchmark::State& state) {
  nav::NavGrid g = base_grid(size_arg(state));
  const auto at = points(g, 4096);
  std::size_t i = 0, found = 0;
  AllocCount allocs;
  for (auto _ : state) {
    const Point& p = at[i++ & 4095];
    const std::int32_t tile = g.nearest_free_land(24, p.x, p.z);
    found += tile >= 0;
    benchmark::DoNotOptimize(tile);
  }
  allocs.report(state);
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  label(state, g, " radius 24");
}

// Segments from seeded land points in seeded directions, up to 16 tiles long.
void BM_ClearLine(benchmark::State& state) {
  const nav::NavGrid& g = base_grid(size_arg(state));
  Rng rng(SEED + 2);
  std::vector<std::pair<Point, Point>> segs;
  for (const Point& p : points(g, 4096)) {
    segs.push_back({p, {p.x + rng.range(-16, 16), p.z + rng.range(-16, 16)}});
  }
  std::size_t i = 0, clear = 0;
  AllocCount allocs;
  for (auto _ : state) {
    const auto& [a, b] = segs[i++ & 4095];
    const bool c = g.clear_line(Domain::land, a.x, a.z, b.x, b.z, 0.28);
    clear += c;
    benchmark::DoNotOptimize(c);
  }
  allocs.report(state);
  state.counters["clear"] = static_cast<double>(clear) / static_cast<double>(state.iterations());
  label(state, g, " half-width 0.28");
}

constexpr auto LARGE = static_cast<std::int64_t>(t::MapSize::large);
constexpr auto GIGANTIC = static_cast<std::int64_t>(t::MapSize::gigantic);

BENCHMARK(BM_FullRelabel)->ArgName("size")->Arg(LARGE)->Arg(GIGANTIC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshAfterBuildings)
    ->ArgNames({"size", "buildings", "town", "full"})
    ->ArgsProduct({{LARGE, GIGANTIC}, {1, 10, 100}, {0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NearestFreeLand)->ArgName("size")->Arg(LARGE)->Arg(GIGANTIC)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ClearLine)->ArgName("size")->Arg(LARGE)->Arg(GIGANTIC)->Unit(benchmark::kNanosecond);

}  // namespace
