// What the clock of the risings costs.
//
// One `rebellion_periodic` call (the rolls, the pass over the risings, the
// removal of finished ones and, every tenth call, the absorption check) in
// a large continental match of 8 nations with about 5000 units, past tick
// 6000 so that the rolls run, with 6 risings: two agitators, two leaders
// and two raids on a barracks, each with three secret recruits. The tick
// moves on by 10 between calls, as in play. Reports the mean and the worst
// of 100 calls in µs of the thread's processor time, with `tactics` off and on, and the sizes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/src/defs.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/player_setup.hpp"
#include "core/src/sim/rebellion.hpp"

namespace {

namespace game = core::sim::game;
namespace rebellion = core::sim::rebellion;

constexpr int NATIONS = 8;
constexpr int CITIZENS_EACH = 600;
constexpr int CALLS = 100;

game::Game rebellion_world(bool tactics) {
  game::GameSettings s;
  s.seed = 77;
  s.map_type = data::map::terrain::MapType::continental;
  s.map_size = data::map::terrain::MapSize::large;
  s.rebellions = game::Rebellions::on;
  s.tactics = tactics;
  s.start_age = 3;
  for (int i = 0; i < NATIONS; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "P" + std::to_string(i);
    seat.team = i;
    s.players.push_back(seat);
  }
  game::Game g(s);
  const auto w = static_cast<std::int32_t>(g.map.w);
  for (int n = 0; n < NATIONS; ++n) {
    const auto& capital = g.b(g.players.at(static_cast<std::size_t>(n)).capital_ids.at(0));
    const double cx = capital.x, cz = capital.z;
    for (int i = 0; i < CITIZENS_EACH; ++i) {
      const std::int32_t tile = g.nav.nearest_free_land(30, cx - 12 + (i % 25), cz + 4 + (i / 25));
      if (tile >= 0) g.spawn_unit(n, "citizen", (tile % w) + 0.5, (tile / w) + 0.5);
    }
  }
  g.tick = 7000;
  // Six risings, each with three recruits among its nation's citizens.
  for (int n = 0; n < 6; ++n) {
    std::vector<std::uint32_t> own;
    for (const std::uint32_t id : g.units) {
      const auto* u = g.unit(id);
      if (u != nullptr && u->owner == n && u->def->line == "citizen") own.push_back(id);
      if (own.size() == 5) break;
    }
    rebellion::begin_rising(g, n, own[0]);
    rebellion::Movement& m = g.movements.back();
    for (std::size_t i = 1; i < 4; ++i) g.um(own[i]).rebel = m.slot;
    if (n >= 2) {
      m.stage = rebellion::MovementStage::leader;
      rebellion::transform_unit(g, m.leader, "pretender");
    }
    if (n >= 4) {
      const auto& u = g.u(own[4]);
      const std::int32_t tile = g.nav.nearest_free_land(20, u.x + 6, u.z + 6);
      if (tile >= 0) {
        m.stage = rebellion::MovementStage::raid;
        m.site = g.create_building(n, "barracks", true, tile % w, tile / w);
      }
    }
  }
  return g;
}

// The calling thread's processor time: on a shared machine the wall clock
// would count the other programs' turns too.
double thread_cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

void BM_RebellionPeriodic(benchmark::State& state) {
  const bool tactics = state.range(0) != 0;
  game::Game g = rebellion_world(tactics);
  double total_us = 0, worst_us = 0;
  for (auto _ : state) {
    for (int i = 0; i < CALLS; ++i) {
      const double start = thread_cpu_us();
      rebellion::rebellion_periodic(g);
      const double us = thread_cpu_us() - start;
      total_us += us;
      worst_us = std::max(worst_us, us);
      g.tick += 10;
    }
  }
  state.counters["mean_us"] = total_us / (CALLS * static_cast<double>(state.iterations()));
  state.counters["worst_us"] = worst_us;
  state.counters["units"] = static_cast<double>(g.units.size());
  state.counters["nations"] = NATIONS;
  state.counters["risings"] = static_cast<double>(g.movements.size());
  state.SetLabel(tactics ? "tactics on" : "tactics off");
}
BENCHMARK(BM_RebellionPeriodic)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
