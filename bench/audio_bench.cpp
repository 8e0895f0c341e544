// The audio scheduler under a heavy battle: 500 sound requests a frame, most
// of them dropped by cooldowns, rates and voice limits or stealing a place,
// then the frame's tick; time and allocations per frame after the first.

#include <cstdint>

#include <benchmark/benchmark.h>

#include "audio/src/audio.hpp"
#include "audio/src/bank.hpp"
#include "audio/src/engine.hpp"
#include "audio/src/spatial.hpp"
#include "bench/alloc_count.hpp"
#include "data/src/util/rng.hpp"

namespace bm {

namespace engine = audio::engine;
namespace bank = audio::bank;

constexpr int REQUESTS_PER_FRAME = 500;
constexpr double FRAME_S = 1.0 / 60.0;

// One frame: requests spread over the one-shot sounds and over a view of
// 40 x 25 map units (some fall outside it and are dropped unheard).
void schedule_frame(engine::Engine& e, const audio::spatial::Spatial& listener, audio::Rand& random,
                    data::util::rng::Rng& pick, double now) {
  for (int i = 0; i < REQUESTS_PER_FRAME; ++i) {
    auto sound = static_cast<bank::SoundId>(pick.index(bank::SOUND_COUNT));
    if (bank::spec(sound).looped) sound = bank::SoundId::blast;
    engine::PlayOpts o;
    o.x = pick.range(-60, 60);
    o.z = pick.range(-40, 40);
    if (i % 4 == 0) o.delay = pick.range(0, 0.3);
    e.play_sound(sound, o, listener, random, now);
  }
  e.tick(now);
  e.ops.clear();  // what the engine side does once it has applied them
}

void BM_SchedulerFrame(benchmark::State& state) {
  engine::Engine e;
  audio::spatial::Spatial listener;
  listener.set_view(audio::spatial::ListenerView{
      .x = 0, .z = 0, .yaw = 0.3, .dist = 40, .half_width = 20, .half_depth = 12.5});
  audio::Rand random = audio::Rand::from_seed(7);
  data::util::rng::Rng pick(11);
  double now = 1000;
  // Warm-up: lists and queues reach their working sizes.
  for (int f = 0; f < 120; ++f, now += FRAME_S) schedule_frame(e, listener, random, pick, now);
  const std::uint64_t before = bench::allocations();
  for (auto _ : state) {
    schedule_frame(e, listener, random, pick, now);
    now += FRAME_S;
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(bench::allocations() - before) / static_cast<double>(state.iterations());
  state.counters["voices"] = static_cast<double>(e.voices.size());
  state.counters["requests_per_frame"] = REQUESTS_PER_FRAME;
}
BENCHMARK(BM_SchedulerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace bm
