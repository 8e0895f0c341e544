// Territory borders on a gigantic map (1528 x 1528, 24 owners): the change
// watch over an unchanged grid and over one with 1 % of its tiles changed,
// and the outlines and ribbons of every owner built one after another (the
// border layer spreads the owners over the worker pool); and the layer's
// own rebuild of every owner after a whole-map change, pooled and serial.
//
// By design it hosts the engine stand-in's own engine, not a real one.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/classes/world3d.hpp>

#include "core/src/net/client_world.hpp"
#include "data/src/util/rng.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/borders/borders.hpp"
#include "render/src/borders.hpp"
#include "render/src/grid_watch.hpp"

namespace {

constexpr std::uint32_t SIDE = 1528;
constexpr std::uint32_t OWNERS = 24;
constexpr std::uint32_t PER_ROW = (SIDE + 63) / 64;

// 24 owners in a 6 x 4 grid of regions whose borders wander by up to four
// tiles every eight rows or columns, a little unowned land around the sea
// corner, as land looks late in a game.
std::vector<std::uint8_t> territory() {
  std::vector<std::uint8_t> g(std::size_t{SIDE} * SIDE, 0);
  data::util::rng::Rng rng(11);
  std::vector<std::uint32_t> col_shift(SIDE / 8 + 1), row_shift(SIDE / 8 + 1);
  for (auto& s : col_shift) s = static_cast<std::uint32_t>(rng.index(5));
  for (auto& s : row_shift) s = static_cast<std::uint32_t>(rng.index(5));
  for (std::uint32_t r = 0; r < SIDE; ++r)
    for (std::uint32_t c = 0; c < SIDE; ++c) {
      const std::uint32_t gx = (c + row_shift[r / 8]) * 6 / (SIDE + 5);
      const std::uint32_t gz = (r + col_shift[c / 8]) * 4 / (SIDE + 5);
      const bool sea = r + c < 200;
      g[std::size_t{r} * SIDE + c] = sea ? 0 : static_cast<std::uint8_t>(gz * 6 + gx + 1);
    }
  return g;
}

void BM_ScanUnchanged(benchmark::State& state) {
  const auto grid = territory();
  render::grid_watch::GridWatch watch(grid.size());
  watch.scan(grid, [](std::size_t, std::uint8_t, std::uint8_t) {});
  std::size_t changed = 0;
  for (auto _ : state) {
    watch.scan(grid, [&](std::size_t, std::uint8_t, std::uint8_t) { ++changed; });
    benchmark::DoNotOptimize(changed);
  }
}
BENCHMARK(BM_ScanUnchanged)->Unit(benchmark::kMicrosecond);

void BM_ScanOnePercentChanged(benchmark::State& state) {
  auto a = territory();
  auto b = a;
  data::util::rng::Rng rng(5);
  for (std::size_t n = 0; n < a.size() / 100; ++n) {
    auto& t = b[rng.index(b.size())];
    t = static_cast<std::uint8_t>(t % OWNERS + 1);
  }
  render::grid_watch::GridWatch watch(a.size());
  watch.scan(a, [](std::size_t, std::uint8_t, std::uint8_t) {});
  std::size_t changed = 0;
  bool flip = false;
  for (auto _ : state) {
    watch.scan(flip ? a : b, [&](std::size_t, std::uint8_t, std::uint8_t) { ++changed; });
    flip = !flip;
    benchmark::DoNotOptimize(changed);
  }
}
BENCHMARK(BM_ScanOnePercentChanged)->Unit(benchmark::kMicrosecond);

void BM_AllOwnersSerial(benchmark::State& state) {
  const auto grid = territory();
  std::vector<std::vector<std::uint16_t>> counts(OWNERS + 1,
                                                 std::vector<std::uint16_t>(PER_ROW * PER_ROW, 0));
  for (std::uint32_t r = 0; r < SIDE; ++r)
    for (std::uint32_t c = 0; c < SIDE; ++c)
      ++counts[grid[std::size_t{r} * SIDE + c]][r / 64 * PER_ROW + c / 64];
  const auto height = [](double x, double z) { return 0.5 + 0.001 * (x - z); };
  std::size_t floats = 0;
  for (auto _ : state) {
    for (std::uint32_t o = 1; o <= OWNERS; ++o) {
      auto edges =
          render::borders::owner_edges(grid, SIDE, SIDE, static_cast<std::uint8_t>(o), counts[o], PER_ROW);
      floats += render::borders::ribbons(std::move(edges), SIDE, height, -0.1).size();
    }
    benchmark::DoNotOptimize(floats);
  }
}
BENCHMARK(BM_AllOwnersSerial)->Unit(benchmark::kMillisecond);

// The border layer's outlines of all 24 owners after a whole-map change
// (every tile new), on the worker pool (argument 1) or one after another
// (argument 0); the engine meshes are not part of it.
void BM_LayerRebuildAll(benchmark::State& state) {
  engine::testing::Host host;
  host.recorder().set_logging(false);
  core::net::client_world::ClientWorld w;
  w.map.w = SIDE;
  w.map.h = SIDE;
  for (std::uint32_t z = 0; z <= SIDE; ++z)
    for (std::uint32_t x = 0; x <= SIDE; ++x) w.map.heights.push_back(0.5F + 0.001F * (float(x) - float(z)));
  w.territory = territory();
  w.players.resize(OWNERS);
  w.territory_version = 1;
  const godot::RID scenario = engine::testing::world(*godot::Object::cast_to<godot::SceneTree>(
                                                          godot::Engine::get_singleton()->get_main_loop())
                                                          ->get_root())
                                  ->get_scenario();
  gd::borders::BorderLayer layer({}, SIDE, SIDE, scenario);
  layer.update(w);  // counts filled, every owner built once
  std::vector<std::uint8_t> owners;
  for (std::uint32_t o = 1; o <= OWNERS; ++o) owners.push_back(static_cast<std::uint8_t>(o));
  const bool pooled = state.range(0) == 1;
  std::size_t floats = 0;
  for (auto _ : state) {
    for (const auto& list : layer.outlines(w, owners, pooled)) floats += list.size();
    benchmark::DoNotOptimize(floats);
  }
  state.SetLabel(pooled ? "pooled" : "serial");
}
BENCHMARK(BM_LayerRebuildAll)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("pooled")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
