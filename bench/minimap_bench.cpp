// The minimap model on a gigantic map (1528 x 1528): the first refresh,
// which paints the whole image, and a refresh after 1 % of the fog tiles
// changed, which repaints only the blocks they fall in.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "data/src/util/rng.hpp"
#include "render/src/grid_watch.hpp"
#include "render/src/minimap.hpp"

namespace {

namespace mm = render::minimap;
using render::grid_watch::ChunkFlags;
using render::grid_watch::GridWatch;

constexpr std::uint32_t SIDE = 1528;

struct Scene {
  std::vector<std::uint8_t> tiles, fog, territory;
  std::vector<std::string> colors;
  Scene() : tiles(std::size_t{SIDE} * SIDE), fog(tiles.size()), territory(tiles.size()) {
    data::util::rng::Rng rng(3);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
      tiles[i] = static_cast<std::uint8_t>(rng.index(8));
      fog[i] = static_cast<std::uint8_t>(rng.index(3));
      territory[i] = static_cast<std::uint8_t>(i / SIDE * 8 / SIDE);
    }
    for (int s = 0; s < 8; ++s) colors.push_back("#" + std::string(6, static_cast<char>('3' + s)));
  }
  mm::Grids grids() const { return {tiles, fog, territory}; }
};

void BM_FirstRefresh(benchmark::State& state) {
  const Scene sc;
  for (auto _ : state) {
    mm::Minimap m(SIDE, SIDE, render::ground::Biome::temperate, sc.colors);
    ChunkFlags fog(SIDE, SIDE), ter(SIDE, SIDE);
    benchmark::DoNotOptimize(m.update({}, sc.grids(), {}, {}, fog, ter, 1000));
    benchmark::DoNotOptimize(m.image.data());
  }
}
BENCHMARK(BM_FirstRefresh)->Unit(benchmark::kMillisecond);

void BM_RefreshAfterOnePercentFog(benchmark::State& state) {
  Scene sc;
  mm::Minimap m(SIDE, SIDE, render::ground::Biome::temperate, sc.colors);
  ChunkFlags fog(SIDE, SIDE), ter(SIDE, SIDE);
  GridWatch watch(sc.fog.size());
  watch.scan(sc.fog, [](std::size_t, std::uint8_t, std::uint8_t) {});
  m.update({}, sc.grids(), {}, {}, fog, ter, 0);
  // 1 % of the fog tiles, in a band of rows as a moving army would change them.
  std::vector<std::size_t> changed;
  data::util::rng::Rng rng(9);
  for (std::size_t n = 0; n < sc.fog.size() / 100; ++n) changed.push_back(rng.index(sc.fog.size() / 8));
  double now = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t i : changed) sc.fog[i] = static_cast<std::uint8_t>((sc.fog[i] + 1) % 3);
    watch.scan(sc.fog, [&](std::size_t i, std::uint8_t, std::uint8_t) { fog.mark_index(i); });
    now += 250;
    state.ResumeTiming();
    benchmark::DoNotOptimize(m.update({}, sc.grids(), {}, {}, fog, ter, now));
  }
}
BENCHMARK(BM_RefreshAfterOnePercentFog)->Unit(benchmark::kMillisecond);

}  // namespace
