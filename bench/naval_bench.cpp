// Ship gunnery and anti-submarine detection with tactics on: the gunnery
// roll alone; whole ticks of a fleet fight of 100 ships a side of every
// drill on open deep water (ms and allocations per tick); and `found`, the
// anti-submarine test of the vision rule, with 50 submarines among the
// hunters and watch buildings of 8 viewers.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/src/sim/asw.hpp"
#include "core/src/sim/behavior.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/naval.hpp"
#include "core/tests/game_fixture.hpp"
#include "data/src/util/js.hpp"

#include "bench/alloc_count.hpp"

namespace {

namespace game = core::sim::game;
namespace ents = core::sim::entities;
namespace js = data::util::js;

// `side` x `side` tiles of deep water.
std::vector<std::string_view> ocean(std::size_t side) {
  static std::string row;
  row.assign(side, '=');
  return std::vector<std::string_view>(side, row);
}

void BM_GunneryRoll(benchmark::State& state) {
  std::uint32_t unit = 1;
  double now = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(core::sim::naval::roll(unit, now, 64 + (unit & 15)));
    ++unit;
    now += 0.5;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GunneryRoll);

// Every drill, in turn.
constexpr const char* FLEET[] = {
    "frigate",          "man_of_war",  "ironclad", "battleship", "dreadnought",
    "bomb_ketch",       "bomb_vessel", "cruiser",  "destroyer",  "submarine",
    "attack_submarine", "galley",      "dromon",   "caravel",    "advanced_battleship",
    "missile_cruiser"};
constexpr int SHIPS = 100;     // per side
constexpr int WARM = 40;       // ticks before measuring: the lines close in
constexpr int MEASURED = 300;  // ticks measured

void BM_FleetFight(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    game::GameSettings settings;
    settings.tactics = true;
    game_fixture::World w(ocean(96), 2, settings);
    w.add_fog_grids();
    w.set_relation(0, 1, 1);
    game::Game& g = w.g;
    // Two lines of 100, ten columns deep, 12 tiles apart, sailing at each
    // other.
    for (int side = 0; side < 2; ++side) {
      for (int k = 0; k < SHIPS; ++k) {
        const double x = 20 + (k / 10) * 6, z = side ? 54 + (k % 10) * 2 : 42 - (k % 10) * 2;
        const std::uint32_t id = g.spawn_unit(side, FLEET[(k + side * 3) % std::size(FLEET)], x, z);
        core::sim::behavior::set_order(
            g, id, ents::Order(ents::order_kind::Move{.x = x, .z = side ? 20.0 : 76.0, .attack_move = true}),
            false);
      }
    }
    for (int t = 0; t < WARM; ++t) g.step();
    const std::size_t before_units = g.units.size();
    // CV_ALLOC_TRACE=1 prints the call stack of every allocation in the loop.
    const bool trace = std::getenv("CV_ALLOC_TRACE") != nullptr;
    state.ResumeTiming();
    bench::trace_allocations(trace);
    const std::uint64_t allocs = bench::allocations();
    const auto t0 = std::chrono::steady_clock::now();
    for (int t = 0; t < MEASURED; ++t) g.step();
    const auto t1 = std::chrono::steady_clock::now();
    const std::uint64_t allocated = bench::allocations() - allocs;
    bench::trace_allocations(false);
    state.PauseTiming();
    if (trace) bench::print_allocation_sites();
    const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    state.counters["ms_per_tick"] = ms / MEASURED;
    state.counters["allocs_per_tick"] = static_cast<double>(allocated) / MEASURED;
    state.counters["units_before"] = static_cast<double>(before_units);
    state.counters["units_after"] = static_cast<double>(g.units.size());
    state.counters["batteries"] = static_cast<double>(g.batteries.size());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FleetFight)->Iterations(3)->Unit(benchmark::kMillisecond);

// 50 submarines of slot 8 among the destroyers, cruisers and docks of 8
// viewers spread over the sea; one call per (viewer, submarine) in turn.
void BM_Found(benchmark::State& state) {
  game::GameSettings settings;
  settings.tactics = true;
  game_fixture::World w(ocean(96), 9, settings);
  w.add_fog_grids();
  game::Game& g = w.g;
  std::vector<std::uint32_t> subs;
  for (int k = 0; k < 50; ++k) {
    subs.push_back(g.spawn_unit(8, "submarine", 6 + (k % 10) * 9, 6 + (k / 10) * 18));
  }
  for (int v = 0; v < 8; ++v) {
    for (int k = 0; k < 12; ++k) {
      const double a = (v * 12 + k) * 0.7, r = 10 + (k % 4) * 9;
      g.spawn_unit(v, k % 2 ? "destroyer" : "cruiser", 48 + r * js::cos(a), 48 + r * js::sin(a));
    }
    w.add_building(v, "dock", 8 + v * 10, 88);
  }
  // The hashes as the tick builds them.
  g.unit_hash.clear();
  for (const std::uint32_t id : g.units) g.unit_hash.insert(id, g.u(id).x, g.u(id).z);
  g.building_hash.clear();
  for (const std::uint32_t id : g.buildings) g.building_hash.insert(id, g.b(id).x, g.b(id).z);
  std::size_t i = 0;
  std::uint64_t found = 0;
  for (auto _ : state) {
    const std::int32_t viewer = static_cast<std::int32_t>(i % 8);
    found += core::sim::asw::found(g, viewer, subs[(i / 8) % subs.size()]);
    ++i;
  }
  state.counters["found_share"] = static_cast<double>(found) / static_cast<double>(i ? i : 1);
  state.counters["submarines"] = static_cast<double>(subs.size());
}
BENCHMARK(BM_Found);

}  // namespace
