// Per-unit pose work of a frame: the simple and the detailed poser over a
// mix of models and states, as the unit drawing calls them.

#include <array>
#include <string_view>

#include <benchmark/benchmark.h>

#include "render/src/pose.hpp"

namespace pose = render::pose;

namespace {

struct Mix {
  std::string_view model;
  int state, task;
  bool biped, mounted;
};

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

template <void (*Poser)(pose::PoseImage&, const pose::PoseArgs&)>
void run(benchmark::State& state) {
  pose::PoseImage out{};
  std::size_t i = 0;
  double t = 0;
  for (auto _ : state) {
    const Mix& m = MIX[i];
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

}  // namespace
