// The road layer on the main thread: swapping a burst of 200 changed chunks
// onto the rendering server (engine meshes, instances, frees), and the wait
// for the worker when the layer is dropped in the middle of a large build.
//
// The stand-in's tick clock stands still, so the swap runs the whole burst
// in one call; `chunks_per_2ms` is how many chunks fit the frame budget at
// the measured cost per chunk.
//
// By design it hosts the engine stand-in's own engine, not a real one.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/texture_layered.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/classes/world3d.hpp>

#include "bench/road_towns.hpp"
#include "core/src/net/client_world.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/roads.hpp"
#include "render/src/road_network.hpp"

using namespace godot;
namespace et = engine::testing;
namespace rb = render::road_builder;
namespace cw = core::net::client_world;

namespace {

constexpr std::uint32_t BURST = 200;

RID scenario() {
  return engine::testing::world(
             *Object::cast_to<SceneTree>(Engine::get_singleton()->get_main_loop())->get_root())
      ->get_scenario();
}

// The road shader and the ground textures, so that no load fails.
void add_resources(et::Host& host) {
  Ref<Shader> shader;
  shader.instantiate();
  host.add_resource(gd::roads::ROAD_SHADER, shader);
  for (const char* path : {gd::roads::GROUND_ALBEDO, gd::roads::GROUND_NORMAL}) {
    Ref<TextureLayered> t;
    t.instantiate();
    host.add_resource(path, t);
  }
}

cw::ClientWorld bench_world() { return road_towns::world(); }

// The chunks of a first build of the bench world, repeated over the first
// BURST chunk numbers: real road meshes in a burst of the given size.
std::vector<rb::RoadChunk> burst(const cw::ClientWorld& w) {
  rb::RoadBuilder b(road_towns::ground(w));
  const rb::Request r = road_towns::request(w);
  std::vector<rb::RoadChunk> built;
  for (rb::RoadChunk& c : b.build(r))
    if (c.arrays) built.push_back(std::move(c));
  std::vector<rb::RoadChunk> out;
  for (std::uint32_t k = 0; k < BURST && !built.empty(); ++k)
    out.push_back({k, built[k % built.size()].arrays});
  return out;
}

void BM_SwapBurst(benchmark::State& state) {
  et::Host host;
  host.recorder().set_logging(false);
  add_resources(host);
  cw::ClientWorld w = bench_world();
  const auto chunks = std::make_shared<const std::vector<rb::RoadChunk>>(burst(w));
  std::size_t vertices = 0;
  for (const rb::RoadChunk& c : *chunks) vertices += c.arrays->pos.size() / 3;
  gd::roads::WorkerHooks hooks{
      .build = [chunks](rb::RoadBuilder&, const gd::roads::Request&) { return *chunks; }};
  gd::roads::RoadLayer layer(w, w.map.heights, scenario(), {}, hooks);
  for (auto _ : state) {
    state.PauseTiming();
    ++w.nodes_version;
    layer.update(w, 0, 128, 128);  // asks for the burst
    while (layer.busy()) {
      layer.receive();
      std::this_thread::yield();
    }
    state.ResumeTiming();
    layer.swap(128, 128);
    state.PauseTiming();
    if (layer.pending() != 0 || layer.meshes().size() != chunks->size())
      state.SkipWithError("burst not swapped");
    state.ResumeTiming();
  }
  state.counters["chunks"] = static_cast<double>(chunks->size());
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["s_per_chunk"] =
      benchmark::Counter(static_cast<double>(chunks->size()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["chunks_per_2ms"] = benchmark::Counter(0.002 * static_cast<double>(chunks->size()),
                                                        benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SwapBurst)->Unit(benchmark::kMillisecond);

// From the drop of the layer to the end of its worker, while the worker runs
// the first build of the whole bench world.
void BM_DropWhileBuilding(benchmark::State& state) {
  et::Host host;
  host.recorder().set_logging(false);
  add_resources(host);
  const cw::ClientWorld w = bench_world();
  for (auto _ : state) {
    state.PauseTiming();
    auto layer = std::make_unique<gd::roads::RoadLayer>(w, w.map.heights, scenario(), gd::roads::Textures{});
    layer->update(w, 0, 128, 128);  // the first request: a whole build
    if (!layer->busy()) state.SkipWithError("no request sent");
    state.ResumeTiming();
    layer.reset();
  }
  state.SetLabel(road_towns::LABEL);
}
BENCHMARK(BM_DropWhileBuilding)->Unit(benchmark::kMillisecond);

}  // namespace
