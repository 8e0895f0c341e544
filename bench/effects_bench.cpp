// What the effect models cost a frame: 112 visible fires (the budget), 50
// chimneys of 3 smoke points, 20 falling bombs (model, shadow, mark and
// trail) and 20 bursts of 10 particles, into a sink that only counts.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "render/src/effects.hpp"

namespace {

namespace fx = render::fx;
namespace effects = render::effects;

// Draws nothing. It only counts calls of each kind, so the label can report per-frame averages and
// the sink's own cost stays near zero.
struct CountingSink : fx::FxSink {
  std::size_t particles = 0, sprites = 0, decals = 0;
  void particle(const fx::Particle&) override { ++particles; }
  void sprite(std::uint8_t, const fx::Rgb&, double, double, double, double, double, double) override {
    ++sprites;
  }
  void decal(std::uint8_t, const fx::Mat4&, fx::Rgb, double) override { ++decals; }
};

void BM_EffectsFrame(benchmark::State& state) {
  effects::Effects e;
  std::vector<effects::Fire> fires;
  // x runs 0 to 111 with the index, and the third field cycles through 0 to 8.
  for (int i = 0; i < 112; ++i) fires.push_back({double(i), 0.5, double(i % 9), 1.5, 0.8, 0.7, double(i)});
  const std::vector<double> chimney{0.3, 1.2, 0.1, -0.2, 1.4, 0.3, 0.0, 1.1, -0.4};
  for (int i = 0; i < 20; ++i) {
    // Long falls, so that every frame draws all twenty.
    e.bombs.push_back({.from = {double(i), 7, 3},
                       .to = {double(i) + 2, 0.2, 5},
                       .start = 0,
                       .fall = 1e12,
                       .heading = 0.1 * i,
                       .seed = e.bomb_counter,
                       .water = i % 2 == 0});
    // Each bomb takes the counter's value as its seed before the increment, so the twenty seeds
    // are consecutive and distinct.
    e.bomb_counter += 1;
  }
  CountingSink sink;
  double now = 1000;
  std::size_t drawn = 0;
  for (auto _ : state) {
    // `now` is in milliseconds. Fires and chimneys take seconds, while bombs and bursts take the
    // millisecond value.
    const double seconds = now / 1000;
    e.fires(
        fires, [](double, double) { return true; }, sink, seconds);
    // Every third chimney passes true for its flag.
    for (std::uint32_t c = 0; c < 50; ++c) e.chimney(c, chimney, c % 3 == 0, sink, seconds, c, 2.0 * c, 0.4);
    e.update_bombs(
        sink, [&](const fx::Mat4&) { ++drawn; }, now);
    e.bomb_trails(sink, now);
    for (int b = 0; b < 20; ++b) e.burst(10, "#ff9a3a", sink, b, 0.5, 2, 0.7, 0.9, now, 1.1);
    // Each iteration advances by 16 ms, about one frame at 60 Hz.
    now += 16;
  }
  benchmark::DoNotOptimize(drawn);
  // Totals are divided by the iteration count with integer division, so the per-frame figures are
  // truncated averages.
  state.SetLabel("per frame: " + std::to_string(sink.sprites / state.iterations()) + " sprites, " +
                 std::to_string(sink.decals / state.iterations()) + " decals, " +
                 std::to_string(sink.particles / state.iterations()) + " particles");
}
BENCHMARK(BM_EffectsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
