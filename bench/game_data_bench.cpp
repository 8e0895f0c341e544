// What the scripts pay per call of the whole-table methods of GameData,
// each of which converts its whole table afresh: the units (one entry per
// unit variant and unique unit), the technologies and the nations. Called
// by name through the engine stand-in, as a script calls them.
//
// By design it hosts the engine stand-in's own engine, not a real one.

#include <benchmark/benchmark.h>

#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>

#include "engine/src/testing/testing.hpp"
#include "gd/src/data_api/game_data.hpp"
#include "gd/src/lib/bind.hpp"

using namespace godot;
namespace et = engine::testing;

namespace {

void run(benchmark::State& state, const char* method) {
  et::Host host;
  gd::lib::bind::register_class<gd::data_api::GameData>();
  int64_t entries = 0;
  for (auto _ : state) {
    const Variant v = host.call_static("GameData", method).value;
    entries = v.get_type() == Variant::DICTIONARY ? Dictionary(v).size() : Array(v).size();
    benchmark::DoNotOptimize(entries);
  }
  state.counters["entries"] = static_cast<double>(entries);
  if (entries == 0) state.SkipWithError("empty table");
}

void BM_UnitDefs(benchmark::State& state) { run(state, "unit_defs"); }
void BM_TechDefs(benchmark::State& state) { run(state, "tech_defs"); }
void BM_Nations(benchmark::State& state) { run(state, "nations"); }
BENCHMARK(BM_UnitDefs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TechDefs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Nations)->Unit(benchmark::kMicrosecond);

}  // namespace
