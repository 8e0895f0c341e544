// What the clock of the risings costs.
//
// One `rebellion_periodic` call (the rolls, the pass over the risings, the
// removal of finished ones and, every tenth call, the absorption check) in
// a large continental match of 8 nations with about 5000 units, past tick
// 6000 so that the rolls run, with 6 risings: two agitators, two leaders
// and two raids on a barracks, each with three secret recruits. The tick
// moves on by 10 between calls, as in play. Reports the mean and the worst
// of 100 calls in µs of the thread's processor time, with `tactics` off and on, and the sizes.
//
// One camp's turn (`camp_step`) in a large match of 6 nations with about
// 3000 units and 4 camps, over 100 passes per camp; and a founding in
// which every one of the 384 candidate sites is refused. And the
// visibility test over every entity for every player in that match with two
// hidden camps.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/src/defs.hpp"
#include "core/src/sim/camp.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/player_setup.hpp"
#include "core/src/sim/rebellion.hpp"

namespace {

namespace game = core::sim::game;
namespace rebellion = core::sim::rebellion;

constexpr int NATIONS = 8;
constexpr int CITIZENS_EACH = 600;
constexpr int CALLS = 100;

// `n` human seats, each its own team.
void add_nations(game::GameSettings& s, int n) {
  for (int i = 0; i < n; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "P" + std::to_string(i);
    seat.team = i;
    s.players.push_back(seat);
  }
}

game::Game rebellion_world(bool tactics) {
  game::GameSettings s;
  s.seed = 77;
  s.map_type = data::map::terrain::MapType::continental;
  s.map_size = data::map::terrain::MapSize::large;
  s.rebellions = game::Rebellions::on;
  s.tactics = tactics;
  s.start_age = 3;
  add_nations(s, NATIONS);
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

namespace {

namespace camp = core::sim::camp;

constexpr int CAMP_NATIONS = 6;
constexpr int CAMP_CITIZENS_EACH = 480;
constexpr int CAMPS = 4;
constexpr int SEEN_CAMPS = 2;

// Six nations with about 3000 units, four of them with a rising in its
// camp stage: a finished headquarters near its capital with the rising's
// leader, four citizens and a farm, and the parent's people around.
game::Game camp_world(int camps = CAMPS) {
  game::GameSettings s;
  s.seed = 78;
  s.map_type = data::map::terrain::MapType::continental;
  s.map_size = data::map::terrain::MapSize::large;
  s.rebellions = game::Rebellions::on;
  s.tactics = true;
  s.start_age = 3;
  add_nations(s, CAMP_NATIONS);
  game::Game g(s);
  const auto w = static_cast<std::int32_t>(g.map.w);
  const auto put = [&](std::int32_t owner, std::string_view type, double x, double z) {
    const std::int32_t tile = g.nav.nearest_free_land(30, x, z);
    return tile < 0 ? 0u : g.spawn_unit(owner, type, (tile % w) + 0.5, (tile / w) + 0.5);
  };
  for (int n = 0; n < CAMP_NATIONS; ++n) {
    const auto& capital = g.b(g.players.at(static_cast<std::size_t>(n)).capital_ids.at(0));
    const double cx = capital.x, cz = capital.z;
    for (int i = 0; i < CAMP_CITIZENS_EACH; ++i) put(n, "citizen", cx - 12 + (i % 25), cz + 4 + (i / 25));
  }
  g.tick = 7000;
  for (int n = 0; n < camps; ++n) {
    std::uint32_t first = 0;
    for (const std::uint32_t id : g.units) {
      const auto* u = g.unit(id);
      if (u != nullptr && u->owner == n && u->def->line == "citizen") {
        first = id;
        break;
      }
    }
    rebellion::begin_rising(g, n, first);
    rebellion::Movement& m = g.movements.back();
    const auto& capital = g.b(g.players.at(static_cast<std::size_t>(n)).capital_ids.at(0));
    const std::int32_t tile = g.nav.nearest_free_land(40, capital.x + 24, capital.z - 16);
    if (tile < 0) continue;
    m.stage = rebellion::MovementStage::camp;
    m.hq = g.create_building(m.slot, "rebel_hq", true, tile % w, tile / w);
    const double hx = g.b(m.hq).x, hz = g.b(m.hq).z;
    for (int i = 0; i < 4; ++i) put(m.slot, "citizen", hx + 3 + i, hz + 3);
    const std::int32_t farm = g.nav.nearest_free_land(10, hx - 6, hz);
    if (farm >= 0) g.create_building(m.slot, "farm", true, farm % w, farm / w);
  }
  g.step();  // the hashes and grids as a tick leaves them
  return g;
}

void BM_CampStep(benchmark::State& state) {
  game::Game g = camp_world();
  double total_us = 0, worst_us = 0, calls = 0;
  for (auto _ : state) {
    for (int i = 0; i < CALLS; ++i) {
      for (std::size_t r = 0; r < g.movements.size(); ++r) {
        if (g.movements[r].stage != rebellion::MovementStage::camp) continue;
        rebellion::Movement row = g.movements[r];
        const double start = thread_cpu_us();
        camp::camp_step(g, row);
        const double us = thread_cpu_us() - start;
        g.movements[r] = std::move(row);
        total_us += us;
        worst_us = std::max(worst_us, us);
        ++calls;
      }
      g.pending_commands.clear();
      g.events.clear();
      g.tick += 10;
    }
  }
  state.counters["mean_us"] = calls > 0 ? total_us / calls : 0;
  state.counters["worst_us"] = worst_us;
  state.counters["calls"] = calls;
  state.counters["units"] = static_cast<double>(g.units.size());
  state.counters["players"] = CAMP_NATIONS;
  state.counters["camps"] = CAMPS;
}
BENCHMARK(BM_CampStep)->Iterations(1)->Unit(benchmark::kMillisecond);

// A leader whose every candidate site is refused: all the land around it
// belongs to a nation that neither is its parent nor backs it.
void BM_TryFoundRefused(benchmark::State& state) {
  game::Game g = camp_world();
  rebellion::Movement m = g.movements.front();
  m.stage = rebellion::MovementStage::leader;
  m.hq = 0;
  g.territory.owner.assign(g.territory.owner.size(), 5);  // nation 4 (stored one up)
  double total_us = 0;
  double calls = 0;
  for (auto _ : state) {
    rebellion::Movement row = m;
    const double start = thread_cpu_us();
    const bool founded = camp::try_found(g, row);
    total_us += thread_cpu_us() - start;
    ++calls;
    if (founded || !row.no_site) state.SkipWithError("a site was found");
  }
  state.counters["mean_us"] = total_us / calls;
  state.counters["units"] = static_cast<double>(g.units.size());
}
BENCHMARK(BM_TryFoundRefused)->Iterations(50)->Unit(benchmark::kMillisecond);

// The visibility test over every entity for every player with a fog grid,
// in the six-nation match with two hidden camps: each call asks the camps'
// concealment first.
void BM_CanSeeWithCamps(benchmark::State& state) {
  game::Game g = camp_world(SEEN_CAMPS);
  std::vector<std::uint32_t> ids(g.units.begin(), g.units.end());
  ids.insert(ids.end(), g.buildings.begin(), g.buildings.end());
  ids.insert(ids.end(), g.nodes.begin(), g.nodes.end());
  std::vector<std::int32_t> viewers;
  for (std::size_t p = 0; p < g.players.size(); ++p) {
    if (g.vision.contains(g.players[p].team)) viewers.push_back(static_cast<std::int32_t>(p));
  }
  double total_us = 0, calls = 0, seen = 0;
  for (auto _ : state) {
    const double start = thread_cpu_us();
    for (const std::int32_t viewer : viewers) {
      for (const std::uint32_t id : ids) seen += g.can_see_entity(viewer, *g.ents.get(id)) ? 1 : 0;
    }
    total_us += thread_cpu_us() - start;
    calls += static_cast<double>(viewers.size() * ids.size());
  }
  benchmark::DoNotOptimize(seen);
  state.counters["ns_per_call"] = calls > 0 ? total_us * 1000 / calls : 0;
  state.counters["pass_us"] = total_us / static_cast<double>(state.iterations());
  state.counters["entities"] = static_cast<double>(ids.size());
  state.counters["viewers"] = static_cast<double>(viewers.size());
  state.counters["camps"] = SEEN_CAMPS;
}
BENCHMARK(BM_CanSeeWithCamps)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
