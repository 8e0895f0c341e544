// Building a viewer's snapshot at the sizes of real matches: 4 players x
// 300 units on a medium map and 8 x 200 on a large one, set up as the tick
// bench does (units gathering and attack-moving through Game::issue). The
// world steps between builds outside the timing; the time is that of
// `SnapshotView::build` alone, for a player in its fog and for a spectator,
// and of a full snapshot. Counters: the wire JSON bytes of the change-only
// and of the full snapshots, and the allocations per build (a replaced
// global operator new counts them). The client side: the same snapshots
// applied to the viewer's mirror, its fog of war included.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <oneapi/tbb/task_arena.h>

#include "core/src/net/client_world.hpp"
#include "core/src/net/mapcodec.hpp"
#include "core/src/net/protocol.hpp"
#include "core/src/net/snapshot.hpp"
#include "core/src/sim/game.hpp"

#include "bench/alloc_count.hpp"
#include "bench/bench_world.hpp"

namespace {

namespace game = core::sim::game;
namespace terrain = data::map::terrain;
namespace snapshot = core::net::snapshot;

struct Setup {
  terrain::MapSize size = terrain::MapSize::medium;
  int seats = 4;
  int units = 300;
  std::int32_t viewer = 0;  // -1: a spectator
};

// Steady state: a step (not timed), then the viewer's events and build.
void change_only(benchmark::State& state, const Setup& s) {
  tbb::task_arena one(1);
  one.execute([&] {
    game::Game g = bench_world::make_match(s.size, s.seats, s.units);
    snapshot::SnapshotView view{.viewer = s.viewer};
    const std::string first = core::net::protocol::write_json(view.build(g, true));
    std::uint64_t builds = 0, bytes = 0, allocs = 0;
    for (auto _ : state) {
      g.step();
      const std::uint64_t before = bench::allocations();
      const auto t0 = std::chrono::steady_clock::now();
      view.push_events(g, g.events);
      const core::net::protocol::Snapshot snap = view.build(g, false);
      const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      allocs += bench::allocations() - before;
      state.SetIterationTime(secs);
      bytes += core::net::protocol::write_json(snap).size();
      ++builds;
    }
    const double n = static_cast<double>(builds ? builds : 1);
    state.counters["bytes_change_mean"] = static_cast<double>(bytes) / n;
    state.counters["bytes_first_full"] = static_cast<double>(first.size());
    state.counters["allocs_per_build"] = static_cast<double>(allocs) / n;
    state.counters["units"] = static_cast<double>(g.units.size());
  });
}

// A full snapshot of the same world, again and again.
void full(benchmark::State& state, const Setup& s) {
  tbb::task_arena one(1);
  one.execute([&] {
    game::Game g = bench_world::make_match(s.size, s.seats, s.units);
    snapshot::SnapshotView view{.viewer = s.viewer};
    std::uint64_t builds = 0, bytes = 0, allocs = 0;
    for (auto _ : state) {
      const std::uint64_t before = bench::allocations();
      const auto t0 = std::chrono::steady_clock::now();
      const core::net::protocol::Snapshot snap = view.build(g, true);
      const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      allocs += bench::allocations() - before;
      state.SetIterationTime(secs);
      bytes += core::net::protocol::write_json(snap).size();
      ++builds;
    }
    const double n = static_cast<double>(builds ? builds : 1);
    state.counters["bytes_full"] = static_cast<double>(bytes) / n;
    state.counters["allocs_per_build"] = static_cast<double>(allocs) / n;
  });
}

// The viewer's match start record, as a match sends it (every node listed:
// the bench's worlds hide no oil).
core::net::protocol::GameInit start_of(const game::Game& g, std::int32_t viewer) {
  core::net::protocol::GameInit out;
  for (const std::uint32_t id : g.nodes) out.nodes.push_back(snapshot::node_record(g.n(id)));
  out.map = core::net::mapcodec::pack_map(terrain::serialize_map(g.map));
  out.map.nodes.clear();
  out.settings = g.settings;
  for (const auto& p : g.players) out.players.push_back(snapshot::public_info(p));
  out.tick_rate = 10;
  out.snapshot_every = 1;
  out.you = viewer;
  return out;
}

// Steady state on the client: a step and the viewer's snapshot (not timed),
// then `ClientWorld::apply` of it, the vision update included.
void mirror(benchmark::State& state, const Setup& s) {
  tbb::task_arena one(1);
  one.execute([&] {
    game::Game g = bench_world::make_match(s.size, s.seats, s.units);
    snapshot::SnapshotView view{.viewer = s.viewer};
    auto made = core::net::client_world::ClientWorld::create(start_of(g, s.viewer));
    auto& world = std::get<core::net::client_world::ClientWorld>(made);
    double now = 0;
    world.apply(view.build(g, true), now);
    for (auto _ : state) {
      g.step();
      view.push_events(g, g.events);
      core::net::protocol::Snapshot snap = view.build(g, false);
      now += 100;
      const auto t0 = std::chrono::steady_clock::now();
      world.apply(std::move(snap), now);
      const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      state.SetIterationTime(secs);
      world.events.clear();
    }
    state.counters["units"] = static_cast<double>(world.units.size());
  });
}

using terrain::MapSize;
void BM_SnapshotMedium4x300Fog(benchmark::State& s) {
  change_only(s, {.size = MapSize::medium, .viewer = 0});
}
void BM_SnapshotMedium4x300Spectator(benchmark::State& s) {
  change_only(s, {.size = MapSize::medium, .viewer = -1});
}
void BM_SnapshotLarge8x200Fog(benchmark::State& s) {
  change_only(s, {.size = MapSize::large, .seats = 8, .units = 200, .viewer = 0});
}
void BM_SnapshotLarge8x200Spectator(benchmark::State& s) {
  change_only(s, {.size = MapSize::large, .seats = 8, .units = 200, .viewer = -1});
}
void BM_SnapshotFullMedium4x300Fog(benchmark::State& s) { full(s, {.size = MapSize::medium, .viewer = 0}); }
void BM_SnapshotFullMedium4x300Spectator(benchmark::State& s) {
  full(s, {.size = MapSize::medium, .viewer = -1});
}
void BM_SnapshotFullLarge8x200Fog(benchmark::State& s) {
  full(s, {.size = MapSize::large, .seats = 8, .units = 200, .viewer = 0});
}
void BM_SnapshotFullLarge8x200Spectator(benchmark::State& s) {
  full(s, {.size = MapSize::large, .seats = 8, .units = 200, .viewer = -1});
}

BENCHMARK(BM_SnapshotMedium4x300Fog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_SnapshotMedium4x300Spectator)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_SnapshotLarge8x200Fog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_SnapshotLarge8x200Spectator)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_SnapshotFullMedium4x300Fog)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotFullMedium4x300Spectator)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotFullLarge8x200Fog)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotFullLarge8x200Spectator)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ApplyMedium4x300Fog(benchmark::State& s) { mirror(s, {.size = MapSize::medium, .viewer = 0}); }
void BM_ApplyMedium4x300Spectator(benchmark::State& s) { mirror(s, {.size = MapSize::medium, .viewer = -1}); }
void BM_ApplyLarge8x200Fog(benchmark::State& s) {
  mirror(s, {.size = MapSize::large, .seats = 8, .units = 200, .viewer = 0});
}
void BM_ApplyLarge8x200Spectator(benchmark::State& s) {
  mirror(s, {.size = MapSize::large, .seats = 8, .units = 200, .viewer = -1});
}
BENCHMARK(BM_ApplyMedium4x300Fog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_ApplyMedium4x300Spectator)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_ApplyLarge8x200Fog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ApplyLarge8x200Spectator)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
