// The local simulation thread at speed 4: wall time per tick, including the
// viewer's snapshot after every tick and the hand-over of each frame to the
// main thread. The viewer and 4 computer seats on a medium map. Speed 4
// runs 40 ticks a second, so a tick must take well under 25 ms; to keep up
// with room for the main thread it needs under about 8 ms. The thread runs
// on a manual clock moved by 500 ms per frame (six steps per wake, its
// most), with a wake every millisecond.
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

#include <benchmark/benchmark.h>

#include "client/src/clock.hpp"
#include "client/src/sim/sim_worker.hpp"
#include "core/src/sim/player_setup.hpp"

namespace {

namespace sw = client::sim::sim_worker;
namespace to = client::sim::protocol::to_worker;
namespace from = client::sim::protocol::from_worker;

core::sim::game::GameSettings wake_settings(int computers) {
  core::sim::game::GameSettings s;
  s.seed = 1;
  s.map_size = data::map::terrain::MapSize::medium;
  for (int i = 0; i <= computers; ++i) {
    core::sim::player::PlayerSetup seat;
    seat.name = "P" + std::to_string(i);
    seat.team = i;
    if (i > 0) seat.ai = core::sim::player::AiLevel::moderate;
    s.players.push_back(seat);
  }
  return s;
}

template <class M>
M wake_take(sw::Spawned& t) {
  auto got = t.from_worker.recv_for(std::chrono::seconds(60));
  if (!got) throw std::runtime_error("no message from the simulation thread");
  if (auto* m = std::get_if<M>(&*got.value)) return std::move(*m);
  throw std::runtime_error("unexpected message from the simulation thread");
}

void BM_LocalWakeSpeed4(benchmark::State& state) {
  const int computers = static_cast<int>(state.range(0));
  auto time = std::make_shared<client::clock::ManualTime>(0);
  sw::Spawned t =
      sw::spawn(client::clock::Clock(time), sw::SpawnOptions{.wake = std::chrono::milliseconds(1)});
  t.to_worker.send(to::Create{
      .you = 0, .settings = std::make_unique<core::sim::game::GameSettings>(wake_settings(computers))});
  wake_take<from::Ready>(t);
  t.to_worker.send(to::Start{.paused = false, .autosave = false, .speed = 4});
  wake_take<from::Frame>(t);
  double ticks = 0;
  double snapshots = 0;
  for (auto _ : state) {
    time->advance(500);
    from::Frame f = wake_take<from::Frame>(t);
    ticks += static_cast<double>(f.tick_ms.size());
    snapshots += static_cast<double>(f.snapshots.size());
    benchmark::DoNotOptimize(f);
  }
  state.counters["ticks"] = ticks;
  state.counters["snapshots"] = snapshots;
  state.counters["ms_per_tick"] =
      benchmark::Counter(ticks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["seats"] = computers + 1;
  state.SetLabel("medium map, viewer + " + std::to_string(computers) + " computer seats, speed 4");
  { auto gone = std::move(t.to_worker); }
  t.thread.join();
}
BENCHMARK(BM_LocalWakeSpeed4)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

}  // namespace
