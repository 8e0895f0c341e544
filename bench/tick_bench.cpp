// One tick of a whole match in steady state, at the sizes of real matches:
// 4 players x 300 units on a medium map (the goal: well under 5 ms on one
// core), 8 x 200 on a large map and 24 seats x 100 on a gigantic map. Units
// are spawned around the starts and given gather and attack-move commands
// through Game::issue, so the figures follow behaviour as it is built. A
// replaced global operator new counts allocations per tick.
//
// The sweeps (BM_TickUnitsPerSeat, BM_TickSeats, BM_TickMapSize,
// BM_TickGiganticThreads) vary one size at a time and report the mean, p99
// and worst tick, allocations per tick and the process's peak resident
// memory while that match was built and run.
#include <malloc.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <oneapi/tbb/task_arena.h>

#include "core/src/sim/convoy.hpp"
#include "core/src/sim/depletion.hpp"
#include "core/src/sim/digest.hpp"
#include "core/src/sim/faith.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/government.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/js.hpp"

#include "bench/alloc_count.hpp"
#include "bench/bench_world.hpp"

namespace {

namespace game = core::sim::game;
namespace terrain = data::map::terrain;

// CPU time of the whole process (all threads) or of the calling thread, in
// milliseconds.
double cpu_ms(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}
double process_cpu_ms() { return cpu_ms(CLOCK_PROCESS_CPUTIME_ID); }
double thread_cpu_ms() { return cpu_ms(CLOCK_THREAD_CPUTIME_ID); }

// CV_PERF_CTL names the control fifo of `perf record --control=fifo:...
// -D -1`: the profile then covers the measured ticks only, not the building
// of the match.
void perf_control(const char* command) {
  const char* fifo = std::getenv("CV_PERF_CTL");
  if (fifo == nullptr) return;
  std::ofstream f(fifo);
  f << command << '\n';
}

using bench_world::make_match;
using bench_world::WARM_TICKS;

struct Match {
  terrain::MapSize size = terrain::MapSize::medium;
  int seats = 4;
  int units = 300;  // per seat
  int warm = WARM_TICKS;
  bool war = false;  // every nation at war with every other from the start
  int threads = 0;   // shared-path workers; 0: the process-wide pool
};

// Starts a new peak of resident memory from the current one, so that each
// benchmark's figure is its own rather than the largest so far in the
// process. False where the kernel refuses it.
bool reset_peak_memory() {
  malloc_trim(0);  // what earlier benchmarks freed goes back to the system first
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
  f.flush();
  return static_cast<bool>(f);
}

// A line of /proc/self/status ("VmHWM:", "VmRSS:") in MB, 0 if unreadable.
double status_mb(const std::string& key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + key.size(), nullptr) / 1024.0;
  }
  return 0;
}

void run(benchmark::State& state, const Match& m) {
  tbb::task_arena one(1);
  std::unique_ptr<core::sim::convoy::ScopedPool> pool;
  if (m.threads > 0)
    pool = std::make_unique<core::sim::convoy::ScopedPool>(static_cast<std::size_t>(m.threads));
  const bool peak_reset = reset_peak_memory();
  const double rss_start = status_mb("VmRSS:");
  one.execute([&] {
    game::GameSettings settings;
    settings.start_at_war = m.war;
    game::Game g = make_match(m.size, m.seats, m.units, settings, m.warm);
    const std::size_t units_before = g.units.size();
    // Tick times, kept for the percentile; sized before the counted loop.
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(state.max_iterations));
    std::uint64_t ticks = 0, shared_nodes = 0, shared_calls = 0, queued = 0;
    const std::uint64_t before = bench::allocations();
    const std::uint64_t single_nodes = g.pathfinder.expansions;
    std::uint64_t call = core::sim::convoy::last_call().number;
    const double cpu = process_cpu_ms();
    double worst = 0, worst_cpu = 0;
    // CV_ALLOC_TRACE=1 prints the call stack of every allocation in the loop.
    const bool trace = std::getenv("CV_ALLOC_TRACE") != nullptr;
    // CV_TICK_LOG=ms prints every tick longer than that (wall time), with
    // the simulation thread's CPU time, the nodes its own searches expanded,
    // and whether shared paths ran or a relabel of the grid was asked for.
    const char* log = std::getenv("CV_TICK_LOG");
    const double log_ms = log != nullptr ? std::atof(log) : 0;
    bench::trace_allocations(trace);
    perf_control("enable");
    for (auto _ : state) {
      const auto t0 = std::chrono::steady_clock::now();
      const double c0 = thread_cpu_ms();
      const std::uint64_t nodes0 = g.pathfinder.expansions;
      const std::uint32_t relabels0 = g.nav.base_comp_size_gen;
      g.step();
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      const double cpu_tick = thread_cpu_ms() - c0;
      worst = std::max(worst, ms);
      worst_cpu = std::max(worst_cpu, cpu_tick);
      if (times.size() < times.capacity()) times.push_back(ms);
      ++ticks;
      const auto& shared = core::sim::convoy::last_call();
      const bool shared_now = shared.number != call;
      if (shared_now) {
        call = shared.number;
        shared_nodes += shared.nodes;
        ++shared_calls;
      }
      queued += g.path_queue.size();
      if (log != nullptr && ms > log_ms) {
        std::fprintf(stderr, "tick %.0f: %.1f ms wall, %.1f ms cpu, %llu nodes searched, %s%s\n", g.tick - 1,
                     ms, cpu_tick, static_cast<unsigned long long>(g.pathfinder.expansions - nodes0),
                     shared_now ? "shared paths, " : "",
                     g.nav.base_comp_size_gen != relabels0 ? "relabel asked" : "no relabel asked");
      }
    }
    perf_control("disable");
    bench::trace_allocations(false);
    if (trace) bench::print_allocation_sites();
    const double n = static_cast<double>(ticks ? ticks : 1);
    state.counters["allocs_per_tick"] = static_cast<double>(bench::allocations() - before) / n;
    // Path work per tick: the world's own searches and the shared ones (on
    // the convoy pool, whose time the thread's CPU time leaves out), the
    // queue left after the tick, the whole process's CPU time and the
    // longest tick.
    state.counters["single_nodes"] = static_cast<double>(g.pathfinder.expansions - single_nodes) / n;
    state.counters["shared_nodes"] = static_cast<double>(shared_nodes) / n;
    state.counters["shared_calls"] = static_cast<double>(shared_calls) / n;
    state.counters["queued"] = static_cast<double>(queued) / n;
    state.counters["process_cpu_ms"] = (process_cpu_ms() - cpu) / n;
    state.counters["worst_tick_ms"] = worst;
    // The same without the time other processes took the core: the
    // simulation thread's own CPU time (the shared-path workers' is not in it).
    state.counters["worst_tick_cpu_ms"] = worst_cpu;
    if (!times.empty()) {
      double sum = 0;
      for (const double t : times) sum += t;
      state.counters["mean_tick_ms"] = sum / static_cast<double>(times.size());
      const std::size_t k = std::min(times.size() - 1, times.size() * 99 / 100);
      std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(k), times.end());
      state.counters["p99_tick_ms"] = times[k];
    }
    // The peak since this benchmark started, and what the process held
    // then (the program's own and what earlier benchmarks kept).
    state.counters["peak_rss_mb"] = status_mb("VmHWM:");
    state.counters["rss_start_mb"] = rss_start;
    state.counters["peak_rss_reset"] = peak_reset ? 1 : 0;
    // Living units when the measured ticks start and end.
    state.counters["units_before"] = static_cast<double>(units_before);
    state.counters["units"] = static_cast<double>(g.units.size());
    // CV_TICK_DIGEST=1 prints the world's digest after the measured ticks:
    // a change meant to be faster only must leave it as it was.
    if (std::getenv("CV_TICK_DIGEST") != nullptr) {
      std::fprintf(stderr, "size %d seats %d units %d war %d warm %d ticks %llu digest %016llx\n",
                   static_cast<int>(m.size), m.seats, m.units, m.war ? 1 : 0, m.warm,
                   static_cast<unsigned long long>(ticks),
                   static_cast<unsigned long long>(core::sim::digest::world_digest(g)));
    }
  });
}

using terrain::MapSize;
void BM_TickMedium4x300(benchmark::State& s) { run(s, {.size = MapSize::medium, .seats = 4, .units = 300}); }
void BM_TickLarge8x200(benchmark::State& s) { run(s, {.size = MapSize::large, .seats = 8, .units = 200}); }
void BM_TickGigantic24x100(benchmark::State& s) {
  run(s, {.size = MapSize::gigantic, .seats = 24, .units = 100});
}
// From the first tick: the 2400 path requests of the opening orders are
// measured too.
void BM_TickGigantic24x100FromStart(benchmark::State& s) {
  run(s, {.size = MapSize::gigantic, .seats = 24, .units = 100, .warm = 0});
}

// At peace the armies only march and waste away on foreign ground. At war
// they meet: targeting, volleys, battle lines and deaths are in the measured
// ticks. The armies reach each other after about 200 ticks and fight until
// about tick 800, so the measured stretch is fixed at ticks 150 to 750.
constexpr int WAR_WARM = 150;
constexpr int WAR_TICKS = 600;
void BM_TickMedium4x300War(benchmark::State& s) {
  run(s, {.size = MapSize::medium, .seats = 4, .units = 300, .warm = WAR_WARM, .war = true});
}
void BM_TickLarge8x200War(benchmark::State& s) {
  run(s, {.size = MapSize::large, .seats = 8, .units = 200, .warm = WAR_WARM, .war = true});
}
void BM_TickGigantic24x100War(benchmark::State& s) {
  run(s, {.size = MapSize::gigantic, .seats = 24, .units = 100, .warm = WAR_WARM, .war = true});
}

// ---------------------------------------------------------------- sweeps
// One size varied at a time over the same 200 ticks after the warm-up.
constexpr int SWEEP_TICKS = 200;

// Units per seat (the argument) at 4 seats on a medium map.
void BM_TickUnitsPerSeat(benchmark::State& s) {
  run(s, {.size = MapSize::medium, .seats = 4, .units = static_cast<int>(s.range(0))});
}
// Seats (the argument) at 100 units per seat on a gigantic map, the one size
// that takes 24.
void BM_TickSeats(benchmark::State& s) {
  run(s, {.size = MapSize::gigantic, .seats = static_cast<int>(s.range(0)), .units = 100});
}
// Map size (the argument, tiny = 0 .. gigantic = 5) at 4 x 300 units.
void BM_TickMapSize(benchmark::State& s) {
  run(s, {.size = static_cast<MapSize>(s.range(0)), .seats = 4, .units = 300});
}
// Shared-path workers (the argument; at most 6 start, as on a machine of 8
// or more processors) on the gigantic 24 x 100 world: its peak memory should
// not grow with them.
void BM_TickGiganticThreads(benchmark::State& s) {
  run(s, {.size = MapSize::gigantic, .seats = 24, .units = 100, .threads = static_cast<int>(s.range(0))});
}

BENCHMARK(BM_TickUnitsPerSeat)
    ->Arg(100)
    ->Arg(300)
    ->Arg(600)
    ->Arg(1000)
    ->Iterations(SWEEP_TICKS)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickSeats)->Arg(4)->Arg(8)->Arg(24)->Iterations(SWEEP_TICKS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickMapSize)
    ->DenseRange(static_cast<int>(MapSize::small), static_cast<int>(MapSize::gigantic))
    ->Iterations(SWEEP_TICKS)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickGiganticThreads)->Arg(2)->Arg(8)->Iterations(SWEEP_TICKS)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- national rules
// The steps that run once every 10 ticks for government, faith and
// depletion, on the medium 4 x 300 match with depletion and faith rules on:
// 40 temples and 40 woodcutter camps, a patriot per nation, Christian
// nations, and 2,000 forest tiles cleared since the last pass. Compare a
// pass with a tenth of BM_TickMedium4x300 for its share of a tick.

constexpr int TEMPLES = 40;
constexpr int CAMPS = 40;
constexpr std::size_t NEWLY_CLEARED = 2000;

game::Game national_match() {
  game::GameSettings s;
  s.depletion = core::sim::depletion::Depletion::gradual;
  s.tactics = true;
  game::Game g = make_match(terrain::MapSize::medium, 4, 300, s);
  const int seats = static_cast<int>(g.settings.players.size());
  for (int k = 0; k < TEMPLES; ++k) {
    const int p = k % seats;
    const auto start = g.map.starts.at(static_cast<std::size_t>(p));
    const double a = k * 0.9, r = 12 + (k % 5) * 3;
    g.create_building(p, "temple", true, std::floor(start.x + r * data::util::js::cos(a)),
                      std::floor(start.z + r * data::util::js::sin(a)));
  }
  // Camps beside forest tiles spread over the map.
  std::vector<std::size_t> forest;
  for (std::size_t t = 0; t < g.map.tiles.size(); ++t) {
    if (g.map.tiles[t] == terrain::TILE_FOREST) forest.push_back(t);
  }
  for (int k = 0; k < CAMPS && !forest.empty(); ++k) {
    const std::size_t t = forest[(static_cast<std::size_t>(k) * 7919) % forest.size()];
    g.create_building(k % seats, "woodcutter", true, static_cast<double>(t % g.map.w) + 1,
                      static_cast<double>(t / g.map.w));
  }
  for (int p = 0; p < seats; ++p) {
    auto& pl = g.players[static_cast<std::size_t>(p)];
    pl.techs.insert("republic");
    pl.faith = core::state::codec::intern("christianity");
    core::sim::government::spawn_patriot(g, p);
  }
  // Forest cleared in the same spread; the pass examines it afresh each time.
  for (std::size_t k = 0; k < NEWLY_CLEARED && k < forest.size(); ++k) {
    core::sim::depletion::fell_wood(g, forest[(k * 104729) % forest.size()], 1e9);
  }
  for (int t = 0; t < 10; ++t) g.step();
  return g;
}

void national_pass(game::Game& g) {
  core::sim::depletion::depletion_periodic(g);
  core::sim::government::government_periodic(g);
  for (std::size_t i = 0; i < g.units.size(); ++i) {
    const auto& u = g.u(g.units[i]);
    if (u.alive && u.inside == 0 && u.def->aura == data::data::types::Aura::patriot) {
      core::sim::government::patriot_aura(g, g.units[i]);
    }
  }
  core::sim::faith::faith_periodic(g);
}

void BM_NationalRulesPass4x300(benchmark::State& state) {
  tbb::task_arena one(1);
  one.execute([&] {
    game::Game g = national_match();
    const std::size_t cleared = g.cleared_tiles.size();
    g.tick = 0;  // a pass with the camp check (tick mod 50 < 10)
    for (auto _ : state) {
      g.cleared_checked = cleared - std::min(cleared, NEWLY_CLEARED);
      national_pass(g);
    }
    state.counters["cleared"] = static_cast<double>(cleared);
    state.counters["units"] = static_cast<double>(g.units.size());
  });
}

void BM_TickMedium4x300National(benchmark::State& state) {
  tbb::task_arena one(1);
  one.execute([&] {
    game::Game g = national_match();
    for (auto _ : state) g.step();
    state.counters["units"] = static_cast<double>(g.units.size());
  });
}

// A felled tile changes passability: the grid's labels are rebuilt before
// the next reader. This is that cost, paid once in a tick that clears any.
void BM_ClearedTileRelabelMedium(benchmark::State& state) {
  game::Game g = national_match();
  for (auto _ : state) {
    g.nav.comp_dirty = true;
    g.nav.refresh_components();
  }
  state.counters["tiles"] = static_cast<double>(g.nav.w * g.nav.h);
}

// A forest tile felled (a different one each time, at a wood's edge or
// inside it) and the labels brought up to date for the next reader, on the
// medium and the gigantic map (the argument) with 4 x 100 units after the
// usual warm-up: what a tick that clears a tile pays for it.
void BM_FelledTileRelabel(benchmark::State& state) {
  game::Game g = make_match(static_cast<MapSize>(state.range(0)), 4, 100);
  std::vector<std::size_t> forest;
  for (std::size_t t = 0; t < g.nav.tiles.size(); ++t) {
    if (g.nav.tiles[t] == terrain::TILE_FOREST) forest.push_back(t);
  }
  g.nav.refresh_components();
  std::size_t k = 0;
  for (auto _ : state) {
    // 7919 is prime: no tile comes twice before every one came once.
    const std::size_t t = forest[(k++ * 7919) % forest.size()];
    g.nav.set_terrain(t, core::sim::nav::CLASS_LAND);
    g.nav.comp_dirty = true;
    g.nav.refresh_components();
  }
  state.counters["tiles"] = static_cast<double>(g.nav.w * g.nav.h);
  state.counters["forest"] = static_cast<double>(forest.size());
}

BENCHMARK(BM_FelledTileRelabel)
    ->Arg(static_cast<int>(MapSize::medium))
    ->Arg(static_cast<int>(MapSize::gigantic))
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickMedium4x300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NationalRulesPass4x300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickMedium4x300National)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearedTileRelabelMedium)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickLarge8x200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickGigantic24x100)->Unit(benchmark::kMillisecond);
// The same 300 ticks after the warm-up on every run, so that builds compare
// over one stretch of the match (armies on the march).
BENCHMARK(BM_TickGigantic24x100)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickGigantic24x100FromStart)->Iterations(350)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickMedium4x300War)->Iterations(WAR_TICKS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickLarge8x200War)->Iterations(WAR_TICKS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickGigantic24x100War)->Iterations(WAR_TICKS)->Unit(benchmark::kMillisecond);

}  // namespace
