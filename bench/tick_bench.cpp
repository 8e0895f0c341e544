// One tick of a whole match in steady state, at the sizes of real matches:
// 4 players x 300 units on a medium map (the goal: well under 5 ms on one
// core), 8 x 200 on a large map and 24 seats x 100 on a gigantic map. Units
// are spawned around the starts and given gather and attack-move commands
// through Game::issue, so the figures follow behaviour as it is built. A
// replaced global operator new counts allocations per tick.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <oneapi/tbb/task_arena.h>

#include "core/src/sim/game.hpp"
#include "core/src/sim/player_setup.hpp"
#include "data/src/util/js.hpp"

namespace {
std::atomic<std::uint64_t> g_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// g++ takes the free() in a replaced delete for a mismatch with new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

namespace game = core::sim::game;
namespace cmd = core::sim::commands::cmd;
namespace terrain = data::map::terrain;

// Warm-up ticks before measuring, so that paths and fog have settled.
constexpr int WARM_TICKS = 50;

game::Game make_match(terrain::MapSize size, int seats, int units) {
  game::GameSettings s;
  s.seed = 1;
  s.map_size = size;
  for (int i = 0; i < seats; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "P" + std::to_string(i);
    seat.team = i;
    s.players.push_back(seat);
  }
  game::Game g(s);
  for (int p = 0; p < seats; ++p) {
    const auto start = g.map.starts.at(static_cast<std::size_t>(p));
    cmd::Ids gatherers, army;
    for (int k = 0; k < units; ++k) {
      const double a = k * 0.61, r = 5 + (k % 12);
      const double x = start.x + r * data::util::js::cos(a), z = start.z + r * data::util::js::sin(a);
      const std::uint32_t id = g.spawn_unit(p, k % 3 == 0 ? "citizen" : "hoplite", x, z);
      (k % 3 == 0 ? gatherers : army).push_back(id);
    }
    const std::uint32_t node = g.nodes.empty() ? 0 : g.nodes[static_cast<std::size_t>(p) % g.nodes.size()];
    cmd::Gather gather;
    gather.ids = gatherers;
    gather.target = node;
    g.issue(p, gather);
    const auto enemy = g.map.starts.at(static_cast<std::size_t>((p + 1) % seats));
    cmd::Move move;
    move.ids = army;
    move.x = enemy.x;
    move.z = enemy.z;
    move.attack_move = true;
    g.issue(p, move);
  }
  for (int t = 0; t < WARM_TICKS; ++t) g.step();
  return g;
}

void run(benchmark::State& state, terrain::MapSize size, int seats, int units) {
  tbb::task_arena one(1);
  one.execute([&] {
    game::Game g = make_match(size, seats, units);
    std::uint64_t ticks = 0;
    const std::uint64_t before = g_allocations.load();
    for (auto _ : state) {
      g.step();
      ++ticks;
    }
    state.counters["allocs_per_tick"] =
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(ticks ? ticks : 1);
    state.counters["units"] = static_cast<double>(g.units.size());
  });
}

void BM_TickMedium4x300(benchmark::State& s) { run(s, terrain::MapSize::medium, 4, 300); }
void BM_TickLarge8x200(benchmark::State& s) { run(s, terrain::MapSize::large, 8, 200); }
void BM_TickGigantic24x100(benchmark::State& s) { run(s, terrain::MapSize::gigantic, 24, 100); }

BENCHMARK(BM_TickMedium4x300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickLarge8x200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickGigantic24x100)->Unit(benchmark::kMillisecond);

}  // namespace
