// The per-tick missile step with a sky full of strikes: 50 missiles in
// flight over 40 interceptor batteries and 2,000 units of two nations at war
// on a medium map. Each round launches the 50 (half of them nuclear, half
// falling where batteries cover them) 30 ticks before impact and runs the
// step until all are shot down or have landed, so that every round covers
// engagement and interception, interceptions and impacts; the figure is the
// time of one step_missiles call, averaged over a round. Nothing dies: hit
// points are set out of reach, so every round meets the same world.
// `us_per_step` is an inverted rate: the framework prints it with an "s"
// after it, but the number is microseconds of CPU time per call.
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/missiles.hpp"
#include "core/src/sim/player_setup.hpp"
#include "data/src/util/js.hpp"

#include "bench/alloc_count.hpp"

namespace {

namespace game = core::sim::game;
namespace missiles = core::sim::missiles;
namespace js = data::util::js;

constexpr int UNITS = 2000;
constexpr int BATTERIES = 40;
constexpr int STRIKES = 50;
constexpr int ROUND_TICKS = 31;  // from 30 ticks before impact to the impact tick
constexpr double TOUGH = 1e15;

struct Sky {
  game::Game g;
  std::vector<std::pair<double, double>> targets;
};

Sky make_sky() {
  game::GameSettings s;
  s.seed = 1;
  s.map_size = data::map::terrain::MapSize::medium;
  for (int i = 0; i < 2; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "P" + std::to_string(i);
    seat.team = i;
    s.players.push_back(seat);
  }
  Sky sky{game::Game(s), {}};
  game::Game& g = sky.g;
  g.set_relation(0, 1, 1);
  // The units in clusters around the targets, both nations mixed.
  for (int t = 0; t < STRIKES; ++t) {
    const auto start = g.map.starts.at(static_cast<std::size_t>(t % 2));
    const double a = t * 0.9, r = 6 + (t % 7) * 2;
    sky.targets.emplace_back(start.x + r * js::cos(a), start.z + r * js::sin(a));
  }
  for (int k = 0; k < UNITS; ++k) {
    const auto& [x, z] = sky.targets[static_cast<std::size_t>(k % STRIKES)];
    const double a = k * 0.37, r = (k % 9) * 0.8;
    const std::uint32_t id = g.spawn_unit(k % 2, "hoplite", x + r * js::cos(a), z + r * js::sin(a));
    g.um(id).hp = TOUGH;
  }
  // Two batteries of the second nation beside each of the first 20 targets.
  for (int b = 0; b < BATTERIES; ++b) {
    const auto& [x, z] = sky.targets[static_cast<std::size_t>(b / 2)];
    const double side = b % 2 == 0 ? 5 : -7;
    const std::uint32_t id =
        g.create_building(1, "interceptor", true, std::floor(x + side), std::floor(z + 4));
    g.bm(id).hp = TOUGH;
  }
  for (const std::uint32_t id : g.buildings) g.bm(id).hp = TOUGH;
  return sky;
}

void arm(Sky& sky) {
  game::Game& g = sky.g;
  for (int t = 0; t < STRIKES; ++t) {
    const auto& [x, z] = sky.targets[static_cast<std::size_t>(t)];
    g.strikes.push_back(missiles::Strike{.owner = 0,
                                         .silo = 0,
                                         .type = t % 2 == 0 ? "nuclear_missile" : "cruise_missile",
                                         .x0 = 0,
                                         .z0 = 0,
                                         .x = x,
                                         .z = z,
                                         .impact = g.tick + 30});
  }
  for (const std::uint32_t id : g.buildings) {
    if (g.b(id).typ == "interceptor") g.bm(id).intercept_ready = 0;
  }
}

void BM_StepMissiles(benchmark::State& state) {
  Sky sky = make_sky();
  game::Game& g = sky.g;
  std::uint64_t steps = 0, landed = 0, shot = 0;
  std::uint64_t allocs = 0;
  for (auto _ : state) {
    arm(sky);
    const std::uint64_t before = bench::allocations();
    for (int t = 0; t < ROUND_TICKS; ++t) {
      g.events.clear();
      missiles::step_missiles(g);
      for (const auto& e : g.events) {
        landed += std::holds_alternative<core::sim::commands::ev::Nuke>(e) ||
                  std::holds_alternative<core::sim::commands::ev::Boom>(e);
        shot += std::holds_alternative<core::sim::commands::ev::Intercept>(e);
      }
      g.tick += 1;
      ++steps;
    }
    allocs += bench::allocations() - before;
    benchmark::DoNotOptimize(g.strikes.data());
  }
  const double rounds = static_cast<double>(state.iterations());
  state.counters["us_per_step"] = benchmark::Counter(
      static_cast<double>(steps) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["landed_per_round"] = static_cast<double>(landed) / rounds;
  state.counters["shot_down_per_round"] = static_cast<double>(shot) / rounds;
  state.counters["allocs_per_step"] = static_cast<double>(allocs) / static_cast<double>(steps);
  state.counters["units"] = static_cast<double>(g.units.size());
  state.counters["batteries"] = BATTERIES;
  state.counters["strikes"] = STRIKES;
}
BENCHMARK(BM_StepMissiles)->Unit(benchmark::kMicrosecond);

}  // namespace
