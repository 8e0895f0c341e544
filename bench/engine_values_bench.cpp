// Engine values at the scale of the interface's unit lists: Dictionaries of
// 25 keys (ints, floats, Strings and one shared nested Dictionary) built into
// an Array and read back.

#include <benchmark/benchmark.h>

#include <godot_cpp/variant/variant.hpp>

using namespace godot;

namespace {

constexpr int UNITS = 5000;

void BM_UnitDictionaries(benchmark::State& state) {
  Dictionary shared;
  shared["kind"] = "spearman";
  shared["cost"] = 40;
  std::vector<StringName> keys;
  for (int k = 0; k < 24; ++k) keys.push_back(StringName(String("field_") + String::num_int64(k)));
  for (auto _ : state) {
    Array units;
    for (int u = 0; u < UNITS; ++u) {
      Dictionary d;
      for (int k = 0; k < 24; ++k) {
        switch (k % 3) {
          case 0:
            d[keys[k]] = u * 24 + k;
            break;
          case 1:
            d[keys[k]] = u * 0.5 + k;
            break;
          default:
            d[keys[k]] = String("text ") + String::num_int64(k);
            break;
        }
      }
      d["definition"] = shared;
      units.push_back(d);
    }
    double sum = 0;
    for (int64_t u = 0; u < units.size(); ++u) {
      Dictionary d = units[u];
      for (int k = 0; k < 24; k += 3) sum += int64_t(d[keys[k]]) + double(d[keys[k + 1]]);
      sum += Dictionary(d["definition"]).size();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_UnitDictionaries)->Unit(benchmark::kMillisecond);

}  // namespace
