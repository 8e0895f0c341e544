// Per-unit pose work of a frame: the simple and the detailed poser over a
// mix of models and states, as the unit drawing calls them.

#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/alloc_count.hpp"

#include "render/src/combat.hpp"
#include "render/src/engine_pose.hpp"
#include "render/src/pose.hpp"
#include "render/tests/combat_fixture.hpp"

namespace pose = render::pose;

namespace {

// One row of poser inputs. The shared loop in run cycles through these rows.
struct Mix {
  std::string_view model;
  int state, task;
  bool biped, mounted;
};

// Only the knight rows are mounted and not biped. The state and task values are passed to the
// poser as they stand.
constexpr std::array<Mix, 12> MIX{{
    {"sword", 0, 0, true, false},
    {"sword", 1, 0, true, false},
    {"sword", 2, 0, true, false},
    {"pikeman", 1, 0, true, false},
    {"musket", 2, 0, true, false},
    {"archer", 2, 0, true, false},
    {"knight", 1, 0, false, true},
    {"knight", 2, 0, false, true},
    {"knight", 0, 0, false, true},
    {"citizen:nwe_med:m", 3, 4, true, false},
    {"citizen:nwe_med:f", 4, 9, true, false},
    {"caravan_x", 1, 0, true, false},
}};

// Templated on the poser function so that both posers run the same loop. The output image is
// reused across calls.
template <void (*Poser)(pose::PoseImage&, const pose::PoseArgs&)>
void run(benchmark::State& state) {
  pose::PoseImage out{};
  std::size_t i = 0;
  double t = 0;
  for (auto _ : state) {
    const Mix& m = MIX[i];
    // The index advances before the seed is taken from it, so row 0 gets seed 7919 and row 11 gets
    // seed 0.
    i = (i + 1) % MIX.size();
    t += 0.016;
    Poser(out, {.model = m.model,
                .state = m.state,
                .task = m.task,
                .stride = std::nullopt,
                .time = t,
                .seed = static_cast<double>(i * 7919),
                .speed = 1.6,
                .biped = m.biped,
                .mounted = m.mounted});
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("12 model/state mixes");
}

void BM_MotionPose(benchmark::State& state) { run<pose::motion_pose>(state); }
BENCHMARK(BM_MotionPose);
void BM_PoseFor(benchmark::State& state) { run<pose::pose_for>(state); }
BENCHMARK(BM_PoseFor);

// The combat pose of one armed figure of a kind (argument: wield value),
// fighting (second argument 1) or standing idle (0).
void BM_CombatPoseBody(benchmark::State& state) {
  // Runs over 1..16 as registered below.
  const auto kind = static_cast<render::combat::Wield>(state.range(0));
  const bool fighting = state.range(1) != 0;
  // Built once, outside the timed loop.
  const render::combat::Body body = render::testing::figure_body(render::combat::to_string(kind));
  pose::PoseImage out{};
  double t = 0;
  for (auto _ : state) {
    t += 0.016;
    // since_shot cycles through 0..2 against an interval of 1.5, and since_blow cycles through
    // 0..3. State 2 is used when fighting and 0 when idle.
    const render::combat::CombatInput in{.stride = std::nullopt,
                                         .time = t,
                                         .id = 17,
                                         .speed = 1,
                                         .since_shot = std::fmod(t, 2.0),
                                         .interval = 1.5,
                                         .since_blow = std::fmod(t, 3.0),
                                         .state = fighting ? 2 : 0};
    render::combat::pose_body(out, body, in);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::string(render::combat::to_string(kind)) + (fighting ? " fighting" : " idle"));
}
// 16 wield values times fighting or idle gives 32 runs.
BENCHMARK(BM_CombatPoseBody)->ArgsProduct({benchmark::CreateDenseRange(1, 16, 1), {0, 1}});

// The unit poser over a crowd of mixed units (figures, riders, armed units
// of every kind, carts and engines) for 100 frames: ns per unit per frame,
// and the allocations of a steady frame.
void BM_UnitPoserCrowd(benchmark::State& state) {
  constexpr std::size_t UNITS = 2000;
  constexpr int FRAMES = 100;
  std::vector<render::combat::Body> bodies;
  // k runs over 0..16 inclusive: 17 bodies, wield 0 included, indexed by i % 17 below.
  for (int k = 0; k <= 16; ++k) {
    bodies.push_back(
        render::testing::figure_body(render::combat::to_string(static_cast<render::combat::Wield>(k))));
  }
  constexpr std::array<std::string_view, 8> PLAIN{"sword",  "pikeman", "musket",    "citizen:nwe_med:m",
                                                  "oxCart", "cannon",  "trebuchet", "tank"};
  struct Unit {
    pose::PoseInput input;
    std::string_view model;
    const render::combat::Body* body;
    bool biped;
  };
  std::vector<Unit> units;
  for (std::size_t i = 0; i < UNITS; ++i) {
    const std::string_view model = PLAIN[i % PLAIN.size()];
    // Units whose model has an engine pose, and ox carts, get no figure body (nullptr).
    const bool engine = render::engine_pose::engine_for(model) != nullptr || model == "oxCart";
    // Every seventh unit has task 15, and every eleventh is mounted and not biped. since_blow is
    // kept far in the past.
    units.push_back({.input = {.speed = 1.4,
                               .interval = 1.5,
                               .since_blow = 1e9,
                               .id = static_cast<std::uint32_t>(i + 1),
                               .state = static_cast<std::int32_t>(i % 3),
                               .task = static_cast<std::int32_t>(i % 7 == 0 ? 15 : 0),
                               .mounted = i % 11 == 0},
                     .model = model,
                     .body = engine ? nullptr : &bodies[i % bodies.size()],
                     .biped = i % 11 != 0});
  }
  // One poser and one output image serve every unit, frame and iteration.
  pose::UnitPoser poser;
  pose::PoseImage out{};
  std::uint64_t steady_allocations = 0;
  double t = 0;
  for (auto _ : state) {
    for (int frame = 0; frame < FRAMES; ++frame) {
      t += 0.016;
      const std::uint64_t before = bench::allocations();
      for (std::size_t i = 0; i < units.size(); ++i) {
        Unit& u = units[i];
        // On frames 25 and 75, each unit's state steps 0 to 1, 1 to 2, and 2 to 0.
        if (frame % 50 == 25) u.input.state = (u.input.state + 1) % 3;  // state changes start blends
        poser.pose_body(u.input,
                        {.model = u.model,
                         .stride = u.input.state == 1 ? std::optional<double>(t * 7.0 + i) : std::nullopt,
                         .time = t,
                         .x = 0.01 * frame + i,
                         .z = 0.5 * i,
                         .since_shot = std::fmod(t + i, 3.0),
                         .biped = u.biped,
                         .body = u.body},
                        out);
        benchmark::DoNotOptimize(out);
      }
      // Frame 0 of each iteration is left out. The count sums frames 1..99 over all three
      // iterations.
      if (frame > 0) steady_allocations += bench::allocations() - before;
    }
  }
  state.SetItemsProcessed(state.iterations() * UNITS * FRAMES);
  // A rate counter inverted, so it reports the time per posed unit-frame rather than unit-frames
  // per second.
  state.counters["ns_per_unit_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations() * UNITS * FRAMES),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["steady_allocations"] = static_cast<double>(steady_allocations);
  state.SetLabel("2000 units x 100 frames");
}
// Fixed at three iterations of 100 frames each, which is what the steady allocation count is
// summed over.
BENCHMARK(BM_UnitPoserCrowd)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
