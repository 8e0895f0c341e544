// The vegetation layers' costs: building one forest cell that is forest
// everywhere (1024 tiles), one frame of 50 felled tiles spread over 10
// built cells, and one node layer update culling 2000 nodes in view.
//
// By design it hosts the engine stand-in's own engine, not a real one.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/classes/world3d.hpp>

#include "core/src/net/client_world.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/forest.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/src/scatter.hpp"

using namespace godot;
namespace et = engine::testing;
namespace fs = std::filesystem;
using data::map::terrain::GameMap;

namespace {

// One triangle with upward normals and a single colour; each key a layer asks for below gets this
// same three-vertex model.
assets::packs::PackModel triangle() {
  assets::packs::PackModel m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}};
  m.normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
  m.colors = {{90, 120, 40, 255}, {90, 120, 40, 255}, {90, 120, 40, 255}};
  m.material = {0, 0, 0};
  m.indices = {0, 1, 2};
  return m;
}

// Holds the host and what the layers need from it: a resource root in a temporary directory, a
// model library, an empty fog texture and the scenario of the root's world.
struct Bench {
  et::Host host;
  fs::path dir;
  Ref<gd::meshes::ModelLibrary> lib;
  Ref<ImageTexture> fog;
  RID scenario;

  Bench() {
    host.recorder().set_logging(false);
    gd::lib::bind::register_class<gd::meshes::ModelLibrary>();
    // The process id in the directory name keeps two runs at once from writing to or removing each
    // other's directory.
    dir = fs::temp_directory_path() / ("forest_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir / "shaders");
    std::ofstream(dir / "shaders/model_static.gdshader") << "placeholder\n";
    host.set_res_root(dir.string());
    lib.instantiate();
    for (const char* k : {"tree:temperate:0", "tree:temperate:1", "tree:temperate:2", "node:metal"})
      lib->insert_model(k, triangle());
    fog.instantiate();
    // The probe node is added under the root only so that its world's scenario can be read.
    Node3D* probe = memnew(Node3D);
    host.tree()->get_root()->add_child(probe);
    scenario = probe->get_world_3d()->get_scenario();
  }
  ~Bench() {
    // The library is released before its resource directory is removed.
    lib.unref();
    fs::remove_all(dir);
  }
};

// Every tile gets the same kind; heights are per corner, hence (side + 1) squared, all at 0.5.
GameMap forest_map(std::uint64_t side) {
  GameMap m;
  m.w = m.h = side;
  m.tiles.assign(side * side, 5);
  m.heights.assign((side + 1) * (side + 1), 0.5F);
  return m;
}

// Timing pauses around creating and destroying the forest, so only make_cell is measured; a
// 64-tile map with 32-tile cells has cells 0 and 1 on each axis.
void BM_MakeForestCell(benchmark::State& state) {
  Bench b;
  const GameMap map = forest_map(64);
  for (auto _ : state) {
    state.PauseTiming();
    auto f = gd::forest::Forest::create(map, b.scenario, b.fog);
    state.ResumeTiming();
    f->make_cell(map, b.lib.ptr(), 1, 1);
    state.PauseTiming();
    f.reset();
    state.ResumeTiming();
  }
  state.counters["tiles"] = 32 * 32;
}
BENCHMARK(BM_MakeForestCell)->Unit(benchmark::kMicrosecond);

void BM_ForestFelling50In10Cells(benchmark::State& state) {
  Bench b;
  const GameMap map = forest_map(160);
  auto f = gd::forest::Forest::create(map, b.scenario, b.fog);
  // These untimed updates build the cells before the felled tiles arrive.
  for (int i = 0; i < 7; ++i) f->update(map, b.lib.ptr(), 0, 0, 160, 160, 80, 300, 80);
  core::net::client_world::ClientWorld world;
  world.map = map;
  world.cleared.assign(160 * 160, 0);
  std::vector<std::size_t> changed;
  // Ten cells in two rows of five, five tiles each on a diagonal 5 tiles apart: c = 0, k = 0 gives
  // row 3, column 4, index 484; the farthest, c = 9, k = 4, gives row 55, column 152.
  for (std::size_t c = 0; c < 10; ++c)
    for (std::size_t k = 0; k < 5; ++k)
      changed.push_back((c / 5 * 32 + 3 + k * 5) * 160 + (c % 5) * 32 + 4 + k * 5);
  // Toggling the flag makes each iteration undo the last one's change to the same 50 tiles.
  std::uint8_t flag = 1;
  for (auto _ : state) {
    for (std::size_t i : changed) world.cleared[i] = flag;
    flag ^= 1;
    f->tiles_changed(world, map, b.lib.ptr(), changed);
  }
  state.counters["tiles"] = 50;
  state.counters["cells"] = 10;
}
BENCHMARK(BM_ForestFelling50In10Cells)->Unit(benchmark::kMicrosecond);

void BM_NodeCulling2000(benchmark::State& state) {
  Bench b;
  core::net::client_world::ClientWorld world;
  world.map = forest_map(256);
  std::fill(world.map.tiles.begin(), world.map.tiles.end(), 2);
  // Fifty columns 5 tiles apart and forty rows 6 apart place the nodes between 0 and 245 across
  // and 0 and 234 down, all within the 256-tile view.
  for (std::uint32_t i = 0; i < 2000; ++i) {
    core::net::client_world::CNode n{
        .id = i + 1, .kind = 0, .tx = std::int32_t(i % 50) * 5, .tz = std::int32_t(i / 50) * 6, .size = 2};
    n.x = n.tx + 1;
    n.z = n.tz + 1;
    world.nodes.insert_or_assign(n.id, n);
  }
  gd::scatter::NodeLayer layer(world, b.scenario, b.fog);
  const gd::scatter::ViewRect view{0, 0, 256, 256};
  for (int i = 0; i < 20; ++i) layer.update(world, b.lib.ptr(), view);  // every cell built
  for (auto _ : state) {
    layer.update(world, b.lib.ptr(), view);
    benchmark::DoNotOptimize(layer.visible.data());
  }
  // Checked after the loop: a smaller visible list means the timing covered fewer than 2000 nodes.
  if (layer.visible.size() != 2000) state.SkipWithError("not all nodes in view");
  state.counters["nodes"] = 2000;
}
BENCHMARK(BM_NodeCulling2000)->Unit(benchmark::kMicrosecond);

}  // namespace
