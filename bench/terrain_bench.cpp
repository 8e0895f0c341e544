// The ground layer's costs: one chunk body (64 x 64 tiles) serial and the
// bodies of a chunk row on the pool, the first full build of a gigantic map
// (1528 x 1528 tiles, 576 chunks) through the view with no limit, and one
// apron repaint of 500 buildings after one of them moved.
//
// By design it hosts the engine stand-in's own engine, not a real one.

#include <benchmark/benchmark.h>

#include <oneapi/tbb/task_arena.h>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/shader_material.hpp>
#include <godot_cpp/classes/window.hpp>

#include "engine/src/testing/testing.hpp"
#include "gd/src/terrain.hpp"

using namespace godot;
namespace et = engine::testing;
using gd::terrain::GameMap;
using gd::terrain::Terrain;

namespace {

GameMap bench_map(std::uint64_t side) {
  GameMap m;
  m.w = m.h = side;
  m.tiles.resize(side * side);
  for (std::size_t i = 0; i < m.tiles.size(); ++i) m.tiles[i] = std::uint8_t((i * 7 + i / side) % 8);
  m.heights.resize((side + 1) * (side + 1));
  for (std::size_t i = 0; i < m.heights.size(); ++i) m.heights[i] = float(i % 13) * 0.4F - 0.5F;
  return m;
}

struct Scene {
  et::Host host;
  Node3D* root = nullptr;
  Ref<ShaderMaterial> material;
  Scene() {
    host.recorder().set_logging(false);
    root = memnew(Node3D);
    host.tree()->get_root()->add_child(root);
    material.instantiate();
  }
};

void BM_ChunkBodySerial(benchmark::State& state) {
  Scene s;
  const GameMap map = bench_map(256);
  Terrain t(map, s.root, s.material);
  const gd::terrain::ChunkInputs in{map, t.base_heights(), t.cleared(), t.palette()};
  for (auto _ : state) benchmark::DoNotOptimize(gd::terrain::chunk_body(in, 1, 1));
  state.counters["tiles"] = 64 * 64;
}
BENCHMARK(BM_ChunkBodySerial)->Unit(benchmark::kMicrosecond);

// Four chunk bodies at once on the pool (the view's usual batch is up to 6).
void BM_ChunkBodiesOnPool(benchmark::State& state) {
  Scene s;
  const GameMap map = bench_map(256);
  Terrain t(map, s.root, s.material);
  const std::vector<gd::terrain::ChunkCoord> row{{0, 1}, {1, 1}, {2, 1}, {3, 1}};
  for (auto _ : state) benchmark::DoNotOptimize(t.chunk_bodies(map, row));
  state.counters["chunks"] = double(row.size());
  state.counters["threads"] = tbb::this_task_arena::max_concurrency();
}
BENCHMARK(BM_ChunkBodiesOnPool)->Unit(benchmark::kMicrosecond);

void BM_GiganticFirstBuild(benchmark::State& state) {
  Scene s;
  GameMap map = bench_map(1528);
  for (auto _ : state) {
    state.PauseTiming();
    Node3D* node = memnew(Node3D);
    s.root->add_child(node);
    auto t = std::make_unique<Terrain>(map, node, s.material);
    state.ResumeTiming();
    t->ensure_view(map, SIZE_MAX, 0, 0, 1528, 1528);
    state.PauseTiming();
    if (t->chunk(23, 23) == 0) state.SkipWithError("not built");
    t.reset();
    node->queue_free();
    s.host.frame(0.016);
    state.ResumeTiming();
  }
  state.counters["chunks"] = 24 * 24;
  state.counters["side"] = 1528;
}
BENCHMARK(BM_GiganticFirstBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Aprons500OneMoved(benchmark::State& state) {
  Scene s;
  const GameMap map = bench_map(512);
  Terrain t(map, s.root, s.material);
  std::vector<gd::terrain::ApronSite> sites;
  for (std::uint32_t i = 0; i < 500; ++i)
    sites.push_back({.x = std::int64_t(i % 25) * 20 + 3,
                     .z = std::int64_t(i / 25) * 24 + 2,
                     .size = 2 + i % 3,
                     .color = {0.3, 0.25, 0.1 + 0.001 * i},
                     .id = i + 1});
  t.sync_aprons(sites, "0");
  std::uint64_t key = 1;
  for (auto _ : state) {
    sites[250].x += (key % 2 == 0) ? -1 : 1;
    t.sync_aprons(sites, std::to_string(key++));
  }
  state.counters["sites"] = 500;
  state.counters["map_side"] = 512;
}
BENCHMARK(BM_Aprons500OneMoved)->Unit(benchmark::kMicrosecond);

}  // namespace
