// Cost of drawing the Earth map's geography on its two sizes (1080 x 540 and
// the gigantic 2160 x 1080): filling every outline, the double box blur of
// the outline field, the ridge field, and the whole climate step.

#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "data/src/map/genkit.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/map/world.hpp"
#include "data/src/map/world_data.hpp"

namespace world = data::map::world;
namespace wd = data::map::world_data;
namespace genkit = data::map::genkit;
namespace terrain = data::map::terrain;

namespace {

// Each benchmark runs once per map size, with range(0) as the width and range(1) as the height,
// and reports in milliseconds.
void dims_args(benchmark::internal::Benchmark* b) {
  b->Args({1080, 540})->Args({2160, 1080})->Unit(benchmark::kMillisecond);
}

void label(benchmark::State& state) {
  state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)));
  // Items are cells times iterations, so the reported rate is cells per second. For 1080 x 540
  // that is 583,200 cells per iteration.
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

// Builds a 0/1 mask with one byte per cell, row-major, starting all zero.
std::vector<std::uint8_t> outline_grid(std::int32_t w, std::int32_t h) {
  std::vector<std::uint8_t> o(static_cast<std::size_t>(w) * h, 0);
  for (const auto& r : wd::LAND_OUTLINES())
    world::fill_polygon(o, w, h, world::smooth_outline(r.points, w, h), 1);
  // Sea outlines are painted with 0 after all land outlines, so wherever a sea outline overlaps
  // land the sea wins. Swapping the two loops would let land cover them instead.
  for (const auto& r : wd::SEA_OUTLINES())
    world::fill_polygon(o, w, h, world::smooth_outline(r.points, w, h), 0);
  return o;
}

void BM_FillOutlines(benchmark::State& state) {
  const auto w = static_cast<std::int32_t>(state.range(0)), h = static_cast<std::int32_t>(state.range(1));
  // The whole grid is rebuilt every iteration, including its allocation and the smoothing of every
  // outline.
  for (auto _ : state) benchmark::DoNotOptimize(outline_grid(w, h));
  label(state);
}
BENCHMARK(BM_FillOutlines)->Apply(dims_args);

void BM_BlurTwice(benchmark::State& state) {
  const auto w = static_cast<std::int32_t>(state.range(0)), h = static_cast<std::int32_t>(state.range(1));
  // The mask is built once outside the timed loop, so only the float copy and the two blurs are
  // measured.
  const auto o = outline_grid(w, h);
  for (auto _ : state) {
    // A fresh copy each iteration makes both blurs start from the same 0/1 input instead of from
    // the previous iteration's blurred result.
    std::vector<float> f(o.begin(), o.end());
    world::box_blur(f, w, h);
    world::box_blur(f, w, h);
    benchmark::DoNotOptimize(f.data());
  }
  label(state);
}
BENCHMARK(BM_BlurTwice)->Apply(dims_args);

void BM_RidgeField(benchmark::State& state) {
  const auto w = static_cast<std::int32_t>(state.range(0)), h = static_cast<std::int32_t>(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(world::ridge_field(w, h, world::size_factor(w, h)));
  label(state);
}
BENCHMARK(BM_RidgeField)->Apply(dims_args);

void BM_Climate(benchmark::State& state) {
  const auto w = static_cast<std::int32_t>(state.range(0)), h = static_cast<std::int32_t>(state.range(1));
  const auto land = outline_grid(w, h);
  // Cells where the mask is 0 are the sources for the distance field. The field is computed once,
  // untimed, and shared by every iteration.
  const auto dw = genkit::distance_from(
      w, h, [&](std::int32_t i) { return land[i] == 0; }, 14);
  for (auto _ : state) {
    // A new draft each iteration means apply_climate never works on a draft it has already
    // changed.
    genkit::MapDraft d(w, h, 1u, 42, terrain::Biome::temperate);
    benchmark::DoNotOptimize(world::apply_climate(d, land, dw, world::size_factor(w, h), 42));
  }
  label(state);
}
BENCHMARK(BM_Climate)->Apply(dims_args);

}  // namespace
