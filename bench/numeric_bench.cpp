// Throughput of the numeric helpers on the simulation's inner loops: the
// generator, JavaScript rounding and hypotenuse, and the search heap.

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "data/src/util/heap.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/rng.hpp"

namespace js = data::util::js;
using data::util::heap::MinHeap;
using data::util::rng::Rng;

namespace {

std::vector<double> sample_values(std::size_t n, double scale) {
  Rng r(99);
  std::vector<double> v(n);
  for (auto& x : v) x = r.range(-scale, scale);
  return v;
}

void BM_RngNext(benchmark::State& state) {
  Rng r(12345);
  for (auto _ : state) benchmark::DoNotOptimize(r.next());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RngNext);

void BM_JsRound(benchmark::State& state) {
  const auto v = sample_values(4096, 1e6);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(js::round(v[i]));
    i = (i + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JsRound);

void BM_JsHypot(benchmark::State& state) {
  const auto v = sample_values(4096, 1e3);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(js::hypot(v[i], v[(i + 1) & 4095]));
    i = (i + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JsHypot);

// Push n random keys, then pop them all, on a heap reused across iterations
// as the path searches reuse theirs.
void BM_HeapPushPop(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Rng r(7);
  std::vector<double> keys(n);
  for (auto& k : keys) k = r.range(0, 1000);
  MinHeap h;
  for (auto _ : state) {
    h.clear();
    for (std::size_t i = 0; i < n; ++i) h.push(keys[i], static_cast<std::uint32_t>(i));
    std::uint64_t sum = 0;
    while (h.size() > 0) sum += h.pop();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
  state.counters["entries"] = static_cast<double>(n);
}
BENCHMARK(BM_HeapPushPop)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
