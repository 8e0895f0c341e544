// The audio logic under a heavy battle. The scheduler: 500 sound requests a
// frame, most of them dropped by cooldowns, rates and voice limits or
// stealing a place, then the frame's tick. The battle sounds: 500 shot events
// a frame over a mirror of 2,000 units, and the per-frame ambience and melee
// rhythm over 2,000 units of which 200 fight in melee. Time and allocations
// per frame after a warm-up.

#include <cstdint>

#include <benchmark/benchmark.h>

#include "audio/src/audio.hpp"
#include "audio/src/bank.hpp"
#include "audio/src/engine.hpp"
#include "audio/src/spatial.hpp"
#include "bench/alloc_count.hpp"
#include "core/src/sim/events.hpp"
#include "core/tests/client_world_fixture.hpp"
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

namespace cw = core::net::client_world;
namespace ev = core::sim::commands::ev;

constexpr std::size_t UNITS = 2000, FIGHTERS = 200, SIDE = 128;

// A 128 x 128 map with 2,000 units of four players all at war: gunmen,
// archers, siege guns, tanks, ships, machine gunners and lorries spread over
// it, the first 200 of them swordsmen and spearmen fighting in melee in pairs
// around the view centre.
cw::ClientWorld battle_world() {
  static const std::string row(SIDE, '.');
  const std::vector<std::string_view> rows(SIDE, row);
  cw::ClientWorld w = client_world_fixture::world(client_world_fixture::start(rows, 4, 0));
  w.relations = std::vector<std::uint8_t>(16, 1);
  for (auto& p : w.players) p.age = 6;
  const char* ranged[] = {"rifleman",    "yeoman",         "bombard",  "tank",
                          "man_of_war",  "machine_gunner", "catapult", "field_gun",
                          "armored_car", "motor_lorry",    "trireme",  "rocket_artillery"};
  data::util::rng::Rng pick(5);
  for (std::uint32_t id = 1; id <= UNITS; ++id) {
    const bool melee = id <= FIGHTERS;
    const char* type = melee ? (id % 2 ? "legion" : "hoplite") : ranged[pick.index(std::size(ranged))];
    const double x = melee ? 48 + pick.range(0, 32) : pick.range(0, SIDE);
    const double z = melee ? 48 + pick.range(0, 32) : pick.range(0, SIDE);
    cw::CUnit u = client_world_fixture::unit(id, static_cast<std::int32_t>(id % 4), type, x, z);
    u.task = melee ? 2 : static_cast<std::int32_t>(pick.index(3));
    w.units.insert(id, std::move(u));
  }
  return w;
}

audio::spatial::CameraView battle_camera() {
  return {.tx = 64, .tz = 64, .yaw = 0.4, .dist = 40, .pitch = 0.9, .fov = 50, .aspect = 16.0 / 9.0};
}

void BM_BattleShots(benchmark::State& state) {
  const cw::ClientWorld world = battle_world();
  audio::Audio a = audio::Audio::with_rand(audio::Rand::from_seed(3));
  data::util::rng::Rng pick(17);
  std::vector<core::sim::commands::GameEvent> events;
  double now = 1.0e9;
  a.battle_frame(world, battle_camera(), false, now);
  const auto make_frame = [&] {
    events.clear();
    for (int i = 0; i < REQUESTS_PER_FRAME; ++i) {
      const auto from = static_cast<std::uint32_t>(1 + pick.index(UNITS));
      const auto to = static_cast<std::uint32_t>(1 + pick.index(UNITS));
      const cw::CUnit& s = *world.units.get(from);
      const cw::CUnit& t = *world.units.get(to);
      events.push_back(ev::Shot{.from = from,
                                .to = to,
                                .kind = static_cast<double>(s.def->projectile),
                                .x0 = s.x,
                                .z0 = s.z,
                                .x1 = t.x,
                                .z1 = t.z,
                                .dur = 8});
      if (i % 10 == 0) events.push_back(ev::Boom{.x = t.x, .z = t.z, .size = 1.2});
    }
  };
  const auto run_frame = [&] {
    for (const auto& e : events) a.battle_sound(e, world, now);
    a.engine.tick(now / 1000);
    a.engine.ops.clear();
    now += 16;
  };
  for (int f = 0; f < 60; ++f) {
    make_frame();
    run_frame();
  }
  std::uint64_t allocs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    make_frame();
    const std::uint64_t before = bench::allocations();
    state.ResumeTiming();
    run_frame();
    allocs += bench::allocations() - before;
  }
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
  state.counters["shots_per_frame"] = REQUESTS_PER_FRAME;
  state.counters["units"] = static_cast<double>(world.units.size());
}
BENCHMARK(BM_BattleShots)->Unit(benchmark::kMicrosecond);

void BM_BattleFrame(benchmark::State& state) {
  const cw::ClientWorld world = battle_world();
  audio::Audio a = audio::Audio::with_rand(audio::Rand::from_seed(4));
  double now = 1.0e9;
  for (int f = 0; f < 60; ++f, now += 16) a.battle_frame(world, battle_camera(), false, now);
  const std::uint64_t before = bench::allocations();
  for (auto _ : state) {
    a.battle_frame(world, battle_camera(), false, now);
    a.engine.tick(now / 1000);
    a.engine.ops.clear();
    now += 16;
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(bench::allocations() - before) / static_cast<double>(state.iterations());
  state.counters["units"] = static_cast<double>(world.units.size());
  state.counters["melee"] = FIGHTERS;
}
BENCHMARK(BM_BattleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace bm
