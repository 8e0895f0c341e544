// The engine stand-in's own share of a drawing frame: 50 multimeshes of 400
// instances each get a new buffer every frame, with the call log on and off
// (the drawing issues' frame benchmarks subtract this).
//
// By design it hosts the engine stand-in's own engine, not a real one.

#include <benchmark/benchmark.h>

#include <vector>

#include <godot_cpp/classes/rendering_server.hpp>

#include "engine/src/testing/testing.hpp"

using namespace godot;

namespace {

constexpr int MULTIMESHES = 50;
constexpr int INSTANCES = 400;
constexpr int FRAMES = 600;
constexpr int FLOATS = INSTANCES * 12;

void frames(benchmark::State& state, bool p_logging) {
  for (auto _ : state) {
    engine::testing::Host host;
    host.recorder().set_logging(p_logging);
    RenderingServer* rs = RenderingServer::get_singleton();
    std::vector<RID> mms;
    for (int m = 0; m < MULTIMESHES; ++m) {
      mms.push_back(rs->multimesh_create());
      rs->multimesh_allocate_data(mms.back(), INSTANCES, RenderingServer::MULTIMESH_TRANSFORM_3D);
    }
    for (int f = 0; f < FRAMES; ++f) {
      for (int m = 0; m < MULTIMESHES; ++m) {
        PackedFloat32Array buffer;
        buffer.resize(FLOATS);
        float* w = buffer.ptrw();
        for (int i = 0; i < FLOATS; ++i) w[i] = float(f + i);
        rs->multimesh_set_buffer(mms[size_t(m)], buffer);
      }
      host.frame(1.0 / 60.0);
    }
    benchmark::DoNotOptimize(host.recorder().uploads(FRAMES - 1).floats);
    for (const RID& mm : mms) rs->free_rid(mm);
  }
  state.counters["per_frame"] = benchmark::Counter(
      double(FRAMES), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FrameLogging(benchmark::State& state) { frames(state, true); }
void BM_FrameNoLog(benchmark::State& state) { frames(state, false); }

}  // namespace

BENCHMARK(BM_FrameLogging)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FrameNoLog)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
