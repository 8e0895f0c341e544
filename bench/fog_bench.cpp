// The fog-of-war pass and territory repaints at the sizes of real matches:
// 8 team grids, each with 300 units (sight 6 to 12) and 30 buildings, on a
// large (288 x 288) and a gigantic (1528 x 1528) map; 8 players with 6
// cities each for the territory. The fog pass runs as the client runs it
// (fade, then reveal one by one) and as the world does (repaint, with all
// sources standing still or a third of the units moving). Steady-state
// passes, and a recompute with unchanged claims, must not allocate; a
// replaced global operator new counts every allocation.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <tuple>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/src/sim/territory.hpp"
#include "core/src/sim/vision.hpp"
#include "data/src/util/rng.hpp"

#include "bench/alloc_count.hpp"

namespace {

namespace tr = core::sim::territory;
namespace vi = core::sim::vision;

constexpr int TEAMS = 8;
constexpr int UNITS = 300;
constexpr int BUILDINGS = 30;
constexpr int CITIES = 6;

using Source = vi::Sight;

std::int64_t side(const benchmark::State& state) { return state.range(0); }

// Seeded sources of one team, clustered around its home like a real army.
std::vector<Source> team_sources(data::util::rng::Rng& rng, double size, int team) {
  const double hx = size * (0.15 + 0.7 * ((team % 4) / 3.0)), hz = size * (team < 4 ? 0.25 : 0.75);
  const double spread = size * 0.2;
  std::vector<Source> out;
  for (int i = 0; i < UNITS + BUILDINGS; ++i) {
    const double x = hx + (rng.next() - 0.5) * spread, z = hz + (rng.next() - 0.5) * spread;
    const double r = i < UNITS ? 6 + rng.next() * 6 : 3 + 1.5 + 8;  // buildings: half size + sight
    out.emplace_back(x, z, r);
  }
  return out;
}

struct Fog {
  std::vector<vi::VisionGrid> grids;
  std::vector<std::vector<Source>> sources;
  explicit Fog(std::uint64_t n) {
    data::util::rng::Rng rng(12345);
    for (int t = 0; t < TEAMS; ++t) {
      grids.emplace_back(n, n, false);
      sources.push_back(team_sources(rng, static_cast<double>(n), t));
    }
  }
  // Fading and revealing one by one, as the client does.
  void pass(int t) {
    auto& g = grids[static_cast<std::size_t>(t)];
    g.fade();
    for (const auto& [x, z, r] : sources[static_cast<std::size_t>(t)]) g.reveal(x, z, r);
  }
  // The world's pass; with `moving`, every third unit steps one tile back or
  // forth first, so that their discs are dimmed and painted elsewhere.
  void repaint(int t, bool moving, int step) {
    auto& list = sources[static_cast<std::size_t>(t)];
    if (moving) {
      for (std::size_t i = 0; i < UNITS; i += 3) std::get<0>(list[i]) += step % 2 ? 1 : -1;
    }
    grids[static_cast<std::size_t>(t)].repaint(list);
  }
};

void report_allocations(benchmark::State& state, std::uint64_t before) {
  state.counters["allocs_per_pass"] = benchmark::Counter(static_cast<double>(bench::allocations() - before) /
                                                         static_cast<double>(state.iterations()));
}

void BM_FogOneGrid(benchmark::State& state) {
  Fog fog(static_cast<std::uint64_t>(side(state)));
  fog.pass(0);  // warm: the disc list has its capacity
  const auto before = bench::allocations();
  for (auto _ : state) {
    fog.pass(0);
    benchmark::DoNotOptimize(fog.grids[0].data.data());
  }
  report_allocations(state, before);
}

void BM_FogAllGrids(benchmark::State& state) {
  Fog fog(static_cast<std::uint64_t>(side(state)));
  for (int t = 0; t < TEAMS; ++t) fog.pass(t);
  const auto before = bench::allocations();
  for (auto _ : state) {
    for (int t = 0; t < TEAMS; ++t) fog.pass(t);
    benchmark::DoNotOptimize(fog.grids[0].data.data());
  }
  report_allocations(state, before);
}

// All grids through the world's pass; the argument says whether a third of
// the units move each pass.
void BM_FogRepaintAllGrids(benchmark::State& state) {
  Fog fog(static_cast<std::uint64_t>(side(state)));
  const bool moving = state.range(1) != 0;
  int step = 0;
  for (; step < 2; ++step) {  // warm: both disc lists and the index have their capacity
    for (int t = 0; t < TEAMS; ++t) fog.repaint(t, moving, step);
  }
  const auto before = bench::allocations();
  for (auto _ : state) {
    ++step;
    for (int t = 0; t < TEAMS; ++t) fog.repaint(t, moving, step);
    benchmark::DoNotOptimize(fog.grids[0].data.data());
  }
  report_allocations(state, before);
}

// 500 runs of owned territory (rows of 12 tiles), explored into one grid
// per owner; half of them were taken by another owner since.
void BM_ExploreRuns(benchmark::State& state) {
  const auto n = static_cast<std::uint64_t>(side(state));
  std::vector<std::uint8_t> owners(n * n, 0);
  tr::Runs runs;
  for (int i = 0; i < 500; ++i) {
    const auto z = static_cast<std::uint64_t>(i) * (n - 1) / 500,
               x = (static_cast<std::uint64_t>(i) * 37) % (n - 12);
    const auto start = static_cast<std::int32_t>(z * n + x);
    const auto owner = static_cast<std::uint8_t>(1 + i % TEAMS);
    runs.insert(runs.end(), {start, 12, owner});
    for (int k = 0; k < 12; ++k) owners[static_cast<std::size_t>(start + k)] = i % 2 ? owner : 9;
  }
  Fog fog(n);
  const auto before = bench::allocations();
  for (auto _ : state) {
    for (auto& g : fog.grids) std::fill(g.data.begin(), g.data.end(), std::uint8_t{0});
    vi::explore_runs(runs, owners, [&](std::int32_t b) -> vi::VisionGrid* {
      return b >= 1 && b <= TEAMS ? &fog.grids[static_cast<std::size_t>(b - 1)] : nullptr;
    });
    benchmark::DoNotOptimize(fog.grids[0].data.data());
  }
  report_allocations(state, before);
}

std::vector<tr::TerritorySource> cities(std::uint64_t n) {
  data::util::rng::Rng rng(777);
  std::vector<tr::TerritorySource> out;
  for (int p = 0; p < TEAMS; ++p) {
    for (int c = 0; c < CITIES; ++c) {
      out.push_back({static_cast<std::uint32_t>(out.size() + 1), p, rng.next() * static_cast<double>(n),
                     rng.next() * static_cast<double>(n), 12 + 4 * rng.next(), 0.05});
    }
  }
  return out;
}

// One city's radius grows and shrinks by 2 in turn: a real repaint with a
// new version each time.
void BM_TerritoryCityGrows(benchmark::State& state) {
  const auto n = static_cast<std::uint64_t>(side(state));
  tr::TerritoryMap m(n, n, std::nullopt);
  auto claims = cities(n);
  m.recompute(claims);
  bool grow = true;
  const auto before = bench::allocations();
  for (auto _ : state) {
    claims[17].radius += grow ? 2 : -2;
    grow = !grow;
    benchmark::DoNotOptimize(m.recompute(claims));
  }
  report_allocations(state, before);
}

void BM_TerritoryUnchanged(benchmark::State& state) {
  const auto n = static_cast<std::uint64_t>(side(state));
  tr::TerritoryMap m(n, n, std::nullopt);
  const auto claims = cities(n);
  m.recompute(claims);
  m.recompute(claims);
  const auto before = bench::allocations();
  for (auto _ : state) benchmark::DoNotOptimize(m.recompute(claims));
  report_allocations(state, before);
}

// The claims swap places each time, which forces a repaint of the whole map
// (no owner changes, so no version).
void BM_TerritoryFullRepaint(benchmark::State& state) {
  const auto n = static_cast<std::uint64_t>(side(state));
  tr::TerritoryMap m(n, n, std::nullopt);
  auto claims = cities(n);
  m.recompute(claims);
  const auto before = bench::allocations();
  for (auto _ : state) {
    std::swap(claims[0], claims[1]);
    benchmark::DoNotOptimize(m.recompute(claims));
  }
  report_allocations(state, before);
}

#define CV_SIZES ->Arg(288)->Arg(1528)->ArgName("side")->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_FogOneGrid) CV_SIZES;
BENCHMARK(BM_FogAllGrids) CV_SIZES;
BENCHMARK(BM_FogRepaintAllGrids)
    ->ArgsProduct({{288, 1528}, {0, 1}})
    ->ArgNames({"side", "moving"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExploreRuns) CV_SIZES;
BENCHMARK(BM_TerritoryCityGrows) CV_SIZES;
BENCHMARK(BM_TerritoryUnchanged) CV_SIZES;
BENCHMARK(BM_TerritoryFullRepaint) CV_SIZES;

}  // namespace
