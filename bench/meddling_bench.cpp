// Foreign agitation: one periodic pass of `meddling_periodic` (ms and
// allocations per pass) in a world of 2000 units, 200 of them idle
// merchants on foreign territory among soldiers, with 20 radio towers and
// 40 cities of 8 nations that have all met; and `stir_at` per call at the
// same size.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/src/sim/game.hpp"
#include "core/src/sim/meddling.hpp"
#include "core/tests/game_fixture.hpp"

#include "bench/alloc_count.hpp"

namespace {

namespace game = core::sim::game;

constexpr std::size_t SIDE = 128;
constexpr int NATIONS = 8;
constexpr int UNITS = 2000;
constexpr int MERCHANTS = 200;
constexpr int TOWERS = 20;
constexpr int CITIES = 40;

std::vector<std::string_view> open_land() {
  static const std::string row(SIDE, '.');
  return std::vector<std::string_view>(SIDE, row);
}

// Nation n owns a 32 x 64 block: columns (n % 4) * 32.., rows (n / 4) * 64..
struct AgitatedWorld {
  game_fixture::World w{open_land(), NATIONS};
  game::Game& g = w.g;
  AgitatedWorld() {
    g.met.assign(NATIONS * NATIONS, 1);
    for (int n = 0; n < NATIONS; ++n) {
      g.players[static_cast<std::size_t>(n)].age = 6;
      game_fixture::own_land(g, n, static_cast<std::size_t>(n % 4) * 32, static_cast<std::size_t>(n / 4) * 64,
                             static_cast<std::size_t>(n % 4) * 32 + 31,
                             static_cast<std::size_t>(n / 4) * 64 + 63);
    }
    for (int k = 0; k < CITIES; ++k) {
      const int owner = k % NATIONS;
      w.add_building(owner, "city", (owner % 4) * 32 + 4 + (k / NATIONS) * 5,
                     (owner / 4) * 64 + 8 + (k / NATIONS) * 10);
    }
    for (int k = 0; k < TOWERS; ++k) {
      const int owner = k % NATIONS;
      w.add_building(owner, "radio_tower", (owner % 4) * 32 + 26, (owner / 4) * 64 + 4 + (k / NATIONS) * 20);
    }
    // Merchants stand in the next nation's block; soldiers of a third
    // nation walk among them, so that every merchant's watch search finds
    // units but no detector.
    for (int k = 0; k < UNITS; ++k) {
      const int host = k % NATIONS;
      const double x = (host % 4) * 32 + 2.5 + (k / NATIONS) % 28;
      const double z = (host / 4) * 64 + 2.5 + ((k * 7) % 60);
      if (k < MERCHANTS) {
        w.add_unit((host + 1) % NATIONS, "merchant", x, z);
      } else {
        w.add_unit((host + 2) % NATIONS, "hoplite", x, z);
      }
    }
    g.unit_hash.clear();
    for (const std::uint32_t id : g.units) g.unit_hash.insert(id, g.u(id).x, g.u(id).z);
  }
};

void BM_MeddlingPeriodic(benchmark::State& state) {
  AgitatedWorld world;
  game::Game& g = world.g;
  core::sim::meddling::meddling_periodic(g);  // the scratch's first growth
  std::uint64_t passes = 0;
  const std::uint64_t allocs = bench::allocations();
  for (auto _ : state) {
    core::sim::meddling::meddling_periodic(g);
    g.tick += 10;
    ++passes;
  }
  state.counters["allocs_per_pass"] =
      static_cast<double>(bench::allocations() - allocs) / static_cast<double>(passes);
  state.counters["units"] = static_cast<double>(g.units.size());
  state.counters["merchants"] = MERCHANTS;
  state.counters["towers"] = TOWERS;
  state.counters["foreign_of_0"] = g.players[0].foreign;
}
BENCHMARK(BM_MeddlingPeriodic)->Unit(benchmark::kMicrosecond);

void BM_StirAt(benchmark::State& state) {
  AgitatedWorld world;
  game::Game& g = world.g;
  std::size_t i = 0;
  double sum = 0;
  for (auto _ : state) {
    const int nation = static_cast<int>(i % NATIONS);
    sum += core::sim::meddling::stir_at(g, nation, (nation % 4) * 32 + 2.5 + static_cast<double>(i % 28),
                                        (nation / 4) * 64 + 2.5 + static_cast<double>((i * 7) % 60));
    ++i;
  }
  const double mean = sum / static_cast<double>(i ? i : 1);
  benchmark::DoNotOptimize(sum);
  state.counters["units"] = static_cast<double>(g.units.size());
  state.counters["mean_factor"] = mean;
}
BENCHMARK(BM_StirAt);

}  // namespace
