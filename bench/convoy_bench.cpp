// Shared path computation on a generated gigantic map (1528 x 1528, 8 seats,
// fixed seed): one share_paths call over 1000 or 4000 queued requests, with
// pools of 1, 2 and 6 workers. The requests come in crowds of 25 land units
// around a start, each crowd heading for another nation's start, half of
// them to a point and half to a 3 x 3 footprint. Before every call the units
// and the queue are put back as they were (not timed). Reports wall time per
// call (the simulation thread waits for the pool), the nodes expanded, the
// groups planned and the groups searched before the call's node total ran
// out. Each worker's first search, which makes its pathfinder, is left out
// of the timing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/src/sim/convoy.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/player_setup.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/rng.hpp"

namespace {

namespace convoy = core::sim::convoy;
namespace game = core::sim::game;
namespace terrain = data::map::terrain;

constexpr int SEATS = 8;
constexpr int CROWD = 25;
constexpr std::size_t MOST_REQUESTS = 4000;

struct World {
  std::unique_ptr<game::Game> g;
  std::vector<core::sim::entities::Unit> before;  // the queued units, in queue order
  std::vector<std::uint32_t> queue;               // all MOST_REQUESTS requests
};

// A land tile near (x, z), or the point itself when none is near.
std::pair<double, double> on_land(game::Game& g, double x, double z) {
  const std::int32_t t = g.nav.nearest_passable(core::sim::nav::Domain::land, 0, 12, x, z);
  if (t < 0) return {x, z};
  const auto tile = static_cast<std::size_t>(t);
  return {static_cast<double>(tile % g.nav.w) + 0.5, static_cast<double>(tile / g.nav.w) + 0.5};
}

World& world() {
  static World w = [] {
    World out;
    game::GameSettings s;
    s.seed = 7;
    s.map_size = terrain::MapSize::gigantic;
    for (int i = 0; i < SEATS; ++i) {
      core::sim::player::PlayerSetup seat;
      seat.name = "P" + std::to_string(i);
      seat.team = i;
      s.players.push_back(seat);
    }
    out.g = std::make_unique<game::Game>(s);
    game::Game& g = *out.g;
    g.path_queue.clear();
    data::util::rng::Rng rng(99);
    for (std::size_t crowd = 0; g.path_queue.size() < MOST_REQUESTS; ++crowd) {
      const int owner = static_cast<int>(crowd % SEATS);
      const auto from = g.map.starts.at(static_cast<std::size_t>(owner));
      const auto to =
          g.map.starts.at((static_cast<std::size_t>(owner) + 1 + crowd / SEATS % (SEATS - 1)) % SEATS);
      const double a = rng.range(0, 6.283), r = rng.range(10, 40);
      const auto [cx, cz] =
          on_land(g, from.x + r * data::util::js::cos(a), from.z + r * data::util::js::sin(a));
      const auto [gx, gz] = on_land(g, to.x + rng.range(-20, 20), to.z + rng.range(-20, 20));
      for (int m = 0; m < CROWD; ++m) {
        const auto [x, z] = on_land(g, cx + rng.range(-6, 6), cz + rng.range(-6, 6));
        const std::uint32_t id = g.spawn_unit(owner, m % 3 == 0 ? "citizen" : "hoplite", x, z);
        const double dx = rng.int_(5), dz = rng.int_(5);
        g.request_path(id, crowd % 2 == 0 ? game::point_goal(gx + dx, gz + dz)
                                          : game::goal_rect(gx - 1, gz - 1, gx + 1, gz + 1));
      }
    }
    out.queue.assign(g.path_queue.begin(), g.path_queue.end());
    for (const std::uint32_t id : out.queue) out.before.push_back(g.u(id));
    return out;
  }();
  return w;
}

void BM_SharePaths(benchmark::State& state) {
  const auto requests = static_cast<std::size_t>(state.range(0));
  const auto threads = static_cast<std::size_t>(state.range(1));
  World& w = world();
  game::Game& g = *w.g;
  convoy::ScopedPool pool(threads);
  const auto reset = [&] {
    for (std::size_t i = 0; i < w.before.size(); ++i) g.um(w.queue[i]) = w.before[i];
    g.path_queue.assign(w.queue.begin(), w.queue.begin() + static_cast<std::ptrdiff_t>(requests));
  };
  // Every worker makes its pathfinder on its first search: once per
  // process in a match, so not timed here.
  reset();
  convoy::share_paths(g);
  std::uint64_t nodes = 0, groups = 0, served = 0, calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    reset();
    state.ResumeTiming();
    convoy::share_paths(g);
    const convoy::CallFigures& f = convoy::last_call();
    nodes += f.nodes;
    groups += f.groups;
    served += f.served;
    ++calls;
  }
  const double n = static_cast<double>(calls ? calls : 1);
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["threads"] = static_cast<double>(threads);
  state.counters["nodes"] = static_cast<double>(nodes) / n;
  state.counters["groups"] = static_cast<double>(groups) / n;
  state.counters["served"] = static_cast<double>(served) / n;
  state.counters["map"] = static_cast<double>(g.nav.w);
}

BENCHMARK(BM_SharePaths)
    ->ArgNames({"requests", "threads"})
    ->ArgsProduct({{1000, 4000}, {1, 2, 6}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->UseRealTime();

}  // namespace
