// The first use of the far levels of detail of every model of a 200-model
// pack: simplification and engine mesh building, the spike the first frame
// of a match pays. The counter `s_per_model_level` is the cost of one model
// at one level.
//
// By design it hosts the engine stand-in's own engine, not a real one.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "assets/src/pack_writer.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/meshes/library.hpp"

using namespace godot;
namespace et = engine::testing;
namespace fs = std::filesystem;

namespace {

constexpr int models = 200;

void BM_FirstFarLevels(benchmark::State& state) {
  et::Host host;
  host.recorder().set_logging(false);
  gd::lib::bind::register_class<gd::meshes::ModelLibrary>();
  const fs::path dir = fs::temp_directory_path() / ("model_library_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  host.set_res_root(dir.string());
  assets::pack_writer::Pack pack;
  for (int i = 0; i < models; ++i)
    pack.models.push_back(assets::pack_writer::strip("m" + std::to_string(i), 300, i % 2 == 0));
  const auto bytes = assets::pack_writer::file(pack);
  std::ofstream(dir / "pack.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::vector<std::string> keys;
  for (const auto& m : pack.models) keys.push_back(m.name);
  for (auto _ : state) {
    state.PauseTiming();
    Ref<gd::meshes::ModelLibrary> lib;
    lib.instantiate();
    if (lib->load_pack("res://pack.bin") != models) state.SkipWithError("pack not loaded");
    state.ResumeTiming();
    for (const std::string& k : keys) {
      benchmark::DoNotOptimize(lib->mesh_lod(k, 1));
      benchmark::DoNotOptimize(lib->mesh_lod(k, 2));
    }
    state.PauseTiming();
    if (lib->cached_lods() != 2 * keys.size()) state.SkipWithError("levels not built");
    lib.unref();
    state.ResumeTiming();
  }
  state.counters["s_per_model_level"] = benchmark::Counter(
      2.0 * models, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  fs::remove_all(dir);
}
BENCHMARK(BM_FirstFarLevels)->Unit(benchmark::kMillisecond);

}  // namespace
