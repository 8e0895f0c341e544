// Aircraft flight: whole ticks of 200 aircraft over 20 airports and 5
// carriers on mixed tasks (attacks, attack-move patrols, returns, parked
// defenders) against an enemy army (ms and allocations per tick); one
// `update_aircraft` of each aircraft in turn; and `assign_wings` per call.
// A deck holds seven, so the bases hold 175 and the other 25 fly homeless.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/src/sim/air.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/game.hpp"
#include "core/tests/game_fixture.hpp"

#include "bench/alloc_count.hpp"

namespace {

namespace game = core::sim::game;
namespace ents = core::sim::entities;
namespace ok = ents::order_kind;
namespace air = core::sim::air;

// 96 x 96: land west of x 72, deep water east of it.
std::vector<std::string_view> air_bench_coast() {
  // The row is static because the returned string_views point into it; a local string would be
  // destroyed on return and leave them dangling. Each row has 72 land cells, then 24 water cells.
  static std::string row = std::string(72, '.') + std::string(24, '=');
  return std::vector<std::string_view>(96, row);
}

// The constructor builds the whole scene. `g` binds to `w.g`, so `w` must stay declared before it.
struct AirWorld {
  game_fixture::World w{air_bench_coast(), 2};
  game::Game& g = w.g;
  std::vector<std::uint32_t> aircraft;

  AirWorld() {
    for (auto& p : g.players) p.age = 8;
    w.add_fog_grids();
    for (auto it = g.vision.begin(); it != g.vision.end(); ++it) it.value().light_all();
    w.set_relation(0, 1, 1);
    std::vector<std::uint32_t> enemies;
    for (int k = 0; k < 40; ++k) {
      // Forty riflemen stand in a grid of 8 columns and 5 rows, all on land. For example, k = 9
      // gives x = 6 + 1·8 = 14 and z = 70 + 1·4 = 74.
      enemies.push_back(g.spawn_unit(1, "rifleman", 6 + (k % 8) * 8, 70 + (k / 8) * 4));
    }
    std::vector<std::uint32_t> bases;
    for (int k = 0; k < 20; ++k)
      bases.push_back(w.add_building(0, "airport", 4 + (k % 5) * 13, 6 + (k / 5) * 14));
    // Carriers sit in the water strip at x 84, at z = 10, 28, 46, 64, 82.
    for (int k = 0; k < 5; ++k) bases.push_back(g.spawn_unit(0, "aircraft_carrier", 84, 10 + k * 18));
    for (const std::uint32_t base : bases) {
      // A base whose id is found among units is treated as a carrier; airports come from
      // `add_building`.
      const bool carrier = g.ents.find_unit(base) != nullptr;
      for (int s = 0; s < 7; ++s) {
        // Slots 2 and 5 of each base get a bomber. The other five slots get fighters, or jet
        // fighters on a carrier.
        const auto id = air::spawn_aircraft(g, base,
                                            (s % 3 == 2) ? "bomber"
                                            : carrier    ? "jet_fighter"
                                                         : "fighter");
        // A slot whose spawn returns no id is skipped, so the top-up loop below also covers any
        // shortfall.
        if (id) aircraft.push_back(*id);
      }
    }
    while (aircraft.size() < 200) aircraft.push_back(g.spawn_unit(0, "jet_fighter", 40, 40));
    // Tasks rotate by k % 4, which splits 200 aircraft into four groups of 50; targets rotate by k
    // % 40.
    for (std::size_t k = 0; k < aircraft.size(); ++k) {
      const std::uint32_t id = aircraft[k];
      const std::uint32_t enemy = enemies[k % enemies.size()];
      switch (k % 4) {
        case 0:
          core::sim::behavior::set_order(g, id, ents::Order(ok::Attack{.target = enemy}), false);
          break;
        case 1:
          core::sim::behavior::set_order(
              g, id, ents::Order(ok::Move{.x = 10.0 + (k % 7) * 8, .z = 64, .attack_move = true}), false);
          break;
        case 2:
          core::sim::behavior::set_order(g, id, ents::Order(ok::Move{.x = 60, .z = 50}), false);
          break;
        default:
          break;  // a parked defender
      }
    }
  }
};

constexpr int WARM = 100;      // ticks before measuring: the wings are up
constexpr int MEASURED = 300;  // ticks measured

void BM_AirTick(benchmark::State& state) {
  for (auto _ : state) {
    // Each iteration builds a fresh world and warms it untimed, so every measured run starts
    // alike.
    state.PauseTiming();
    AirWorld a;
    for (int t = 0; t < WARM; ++t) a.g.step();
    state.ResumeTiming();
    const std::uint64_t allocs = bench::allocations();
    const auto t0 = std::chrono::steady_clock::now();
    for (int t = 0; t < MEASURED; ++t) a.g.step();
    const auto t1 = std::chrono::steady_clock::now();
    const std::uint64_t allocated = bench::allocations() - allocs;
    state.PauseTiming();
    std::size_t aloft = 0;
    for (const std::uint32_t id : a.aircraft) {
      const ents::Unit* u = a.g.unit(id);
      // Dead aircraft and missing ids count as landed.
      if (u != nullptr && u->alive && u->air_state != ents::AirState::parked) ++aloft;
    }
    state.counters["ms_per_tick"] = std::chrono::duration<double, std::milli>(t1 - t0).count() / MEASURED;
    state.counters["allocs_per_tick"] = static_cast<double>(allocated) / MEASURED;
    state.counters["not_parked_at_end"] = static_cast<double>(aloft);
    state.ResumeTiming();
  }
}
// Only three iterations are run, because each one builds a world and steps it 400 times.
BENCHMARK(BM_AirTick)->Iterations(3)->Unit(benchmark::kMillisecond);

// One aircraft's tick, each in turn, in a world stepped to mid-sortie.
void BM_UpdateAircraft(benchmark::State& state) {
  AirWorld a;
  for (int t = 0; t < WARM; ++t) a.g.step();
  std::vector<std::uint32_t> live;
  std::size_t k = 0;
  for (auto _ : state) {
    // Every 200 calls the live list is rebuilt so that destroyed aircraft drop out. If none are
    // alive, the loop stops early.
    if (k % 200 == 0) {
      live.clear();
      for (const std::uint32_t id : a.aircraft) {
        const ents::Unit* u = a.g.unit(id);
        if (u != nullptr && u->alive) live.push_back(id);
      }
      if (live.empty()) break;
    }
    air::update_aircraft(a.g, live[k % live.size()]);
    ++k;
    // The tick advances once per full pass over the live aircraft, so each one is updated once per
    // tick.
    if (k % live.size() == 0) a.g.tick += 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateAircraft)->Unit(benchmark::kMicrosecond);

void BM_AssignWings(benchmark::State& state) {
  AirWorld a;
  for (int t = 0; t < WARM; ++t) a.g.step();
  // The world is not stepped between calls, so every call sees the same warmed state.
  for (auto _ : state) air::assign_wings(a.g);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AssignWings)->Unit(benchmark::kMicrosecond);

}  // namespace
