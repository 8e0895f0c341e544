// The binding helper's cost per script call: a const method with three
// arguments called by name through the helper's wrapper, against the same
// method bound directly.
//
// By design it hosts the engine stand-in's own engine, not a real one.

#include <benchmark/benchmark.h>

#include <godot_cpp/core/class_db.hpp>

#include "engine/src/testing/testing.hpp"
#include "gd/tests/bind_sample.hpp"

using namespace godot;
namespace et = engine::testing;

namespace {

struct Bench {
  et::Host host;
  Ref<gd_test::Sample> sample;

  Bench() {
    gd_test::register_sample();
    ClassDB::bind_method(D_METHOD("sum3_direct", "a", "b", "c"), &gd_test::Sample::sum3);
    sample.instantiate();
  }
};

void run(benchmark::State& state, const char* method) {
  Bench b;
  const Variant args[] = {int64_t(5), 2.5, int64_t(7)};
  int64_t sum = 0;
  for (auto _ : state) sum += int64_t(b.sample->call(method, args[0], args[1], args[2]));
  benchmark::DoNotOptimize(sum);
  if (sum != int64_t(state.iterations()) * 14) state.SkipWithError("wrong result");
}

void BM_CallThroughHelper(benchmark::State& state) { run(state, "sum3"); }
void BM_CallDirect(benchmark::State& state) { run(state, "sum3_direct"); }
BENCHMARK(BM_CallThroughHelper);
BENCHMARK(BM_CallDirect);

}  // namespace
