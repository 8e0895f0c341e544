// Whole matches of computer players, as a user plays them headless: every
// seat a computer player at the default level, default population ceilings,
// no teams, one core, the first 12,000 ticks (20 game minutes) from the
// start. Each configuration runs once per repetition and reports:
//   game_s_per_wall_s  game seconds per wall-clock second over the whole run
//   game_s_per_cpu_s   the same over the process's CPU time (steadier on a
//                      busy machine)
//   median_tick_ms, p99_tick_ms, worst_tick_ms   wall time of single ticks
//   p99_tick_cpu_ms, worst_tick_cpu_ms   the same in the thread's CPU time (on
//                      one core the tick runs on the calling thread), which
//                      a busy machine disturbs far less
//   peak_rss_mib       the process's peak resident memory while the match
//                      was built and run
//   allocs_per_tick    allocations per tick after the opening (ticks 6,000
//                      to 12,000)
//   max_units          the largest count of living units reached
// and, as its label, the world's digest at the end, so that runs compared
// are seen to be the same match.
//
// With CV_ALLOCATION_SITES set in the environment, the call stacks of the
// allocations of ticks 6,000 to 6,100 go to standard error (see
// bench/alloc_count.hpp for reading them); a number as its value traces that
// many ticks from 6,000 instead (rare sites show only over a long stretch).
//
// Configurations: 2 seats on a small continental map, 4 on a medium one,
// 8 on a large one.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>

#include "core/src/match_/match.hpp"
#include "core/src/sim/digest.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/player_setup.hpp"
#include "core/src/sim/ticks.hpp"
#include "data/src/map/terrain.hpp"

#include "bench/alloc_count.hpp"

namespace {

namespace game = core::sim::game;
namespace terrain = data::map::terrain;

constexpr long MATCH_TICKS = 12000;
constexpr long OPENING_TICKS = 6000;

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Starts a new peak of resident memory from the current one, so that each
// match's figure is its own. False where the kernel refuses it.
bool restart_peak_memory() {
  malloc_trim(0);
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
  f.flush();
  return static_cast<bool>(f);
}

// A line of /proc/self/status ("VmHWM:") in MiB, 0 if unreadable.
double status_mib(const std::string& key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) / 1024;
  }
  return 0;
}

game::GameSettings computer_match(terrain::MapSize size, int seats) {
  game::GameSettings s;
  s.seed = 1;
  s.map_type = terrain::MapType::continental;
  s.map_size = size;
  for (int i = 0; i < seats; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "P" + std::to_string(i + 1);
    seat.team = i;
    seat.ai = core::sim::player::AiLevel::moderate;
    s.players.push_back(seat);
  }
  return s;
}

std::size_t living_units(const game::Game& g) {
  std::size_t n = 0;
  for (const auto id : g.units) n += g.u(id).alive ? 1 : 0;
  return n;
}

void BM_ComputerMatch(benchmark::State& state, terrain::MapSize size, int seats) {
  const tbb::global_control one_core(tbb::global_control::max_allowed_parallelism, 1);
  for (auto _ : state) {
    state.PauseTiming();
    const bool peak_restarted = restart_peak_memory();
    state.ResumeTiming();
    auto made = core::match_::match::Match::try_new(computer_match(size, seats), std::nullopt);
    if (auto* refused = std::get_if<std::string>(&made)) {
      state.SkipWithError(refused->c_str());
      return;
    }
    auto& m = std::get<core::match_::match::Match>(made);
    std::vector<double> ms, cpu_ms;
    ms.reserve(MATCH_TICKS);
    cpu_ms.reserve(MATCH_TICKS);
    std::size_t max_units = 0;
    std::uint64_t allocs_after_opening = 0;
    const char* sites_env = std::getenv("CV_ALLOCATION_SITES");
    const bool sites = sites_env != nullptr;
    const long traced = sites && std::atol(sites_env) > 0 ? std::atol(sites_env) : 100;
    const double cpu0 = cpu_seconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (long t = 0; t < MATCH_TICKS; ++t) {
      if (sites && (t == OPENING_TICKS || t == OPENING_TICKS + traced))
        bench::trace_allocations(t == OPENING_TICKS);
      const std::uint64_t a0 = bench::allocations();
      const double c0 = thread_cpu_ms();
      const auto t0 = std::chrono::steady_clock::now();
      m.game.step();
      const auto t1 = std::chrono::steady_clock::now();
      cpu_ms.push_back(thread_cpu_ms() - c0);
      if (t >= OPENING_TICKS) allocs_after_opening += bench::allocations() - a0;
      ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      if (t % 50 == 0) max_units = std::max(max_units, living_units(m.game));
    }
    if (sites) bench::print_allocation_sites();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = cpu_seconds() - cpu0;
    const double game_seconds = MATCH_TICKS * core::sim::ticks::TICK_SECONDS;
    std::sort(ms.begin(), ms.end());
    std::sort(cpu_ms.begin(), cpu_ms.end());
    state.counters["game_s_per_wall_s"] = game_seconds / wall;
    state.counters["game_s_per_cpu_s"] = game_seconds / cpu;
    state.counters["median_tick_ms"] = ms[ms.size() / 2];
    state.counters["p99_tick_ms"] = ms[ms.size() * 99 / 100];
    state.counters["worst_tick_ms"] = ms.back();
    state.counters["p99_tick_cpu_ms"] = cpu_ms[cpu_ms.size() * 99 / 100];
    state.counters["worst_tick_cpu_ms"] = cpu_ms.back();
    state.counters["peak_rss_mib"] = status_mib("VmHWM:");
    state.counters["peak_restarted"] = peak_restarted ? 1 : 0;
    state.counters["allocs_per_tick"] =
        static_cast<double>(allocs_after_opening) / static_cast<double>(MATCH_TICKS - OPENING_TICKS);
    state.counters["max_units"] = static_cast<double>(max_units);
    char digest[24];
    std::snprintf(digest, sizeof digest, "digest %016llx",
                  static_cast<unsigned long long>(core::sim::digest::world_digest(m.game)));
    state.SetLabel(digest);
  }
}

BENCHMARK_CAPTURE(BM_ComputerMatch, small_2, terrain::MapSize::small, 2)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ComputerMatch, medium_4, terrain::MapSize::medium, 4)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ComputerMatch, large_8, terrain::MapSize::large, 8)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
