// Road geometry on the road worker: the mesh buffer per vertex and the key
// texts.

#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "data/src/util/rng.hpp"
#include "render/src/road_geometry/mesh.hpp"

namespace rg = render::road_geometry;

namespace {

struct FlatSampler : rg::GroundSampler {
  rg::GroundSample sample_ground(double, double) const override { return {{0.3, 0.4, 0.2}, {0, 1, 0}}; }
};

// MeshBuf::vy (half the vertices blended into the ground, mottled) and the
// conversion to arrays, per vertex.
void BM_MeshVertex(benchmark::State& state) {
  FlatSampler sampler;
  const std::size_t n = 4096;
  const rg::Rgb col{0.5, 0.4, 0.3};
  for (auto _ : state) {
    rg::MeshBuf m;
    m.sampler = &sampler;
    m.mottle = 0.02;
    for (std::size_t i = 0; i < n; ++i) {
      const double x = static_cast<double>(i) * 0.07;
      m.vy(true, col, x, 0.01, x * 0.5, (i & 1) ? 0.5 : 0.0, 0);
      if (i >= 2 && (i & 1))
        m.tri(static_cast<std::uint32_t>(i - 2), static_cast<std::uint32_t>(i - 1),
              static_cast<std::uint32_t>(i));
    }
    benchmark::DoNotOptimize(m.arrays());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
  state.counters["vertices"] = static_cast<double>(n);
}
BENCHMARK(BM_MeshVertex);

void BM_JsToFixed2(benchmark::State& state) {
  data::util::rng::Rng r(5);
  std::vector<double> v(1024);
  for (double& x : v) x = r.range(-3000, 3000);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rg::js_to_fixed(v[i], 2));
    i = (i + 1) & 1023;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JsToFixed2);

}  // namespace
