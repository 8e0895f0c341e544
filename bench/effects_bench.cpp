// What the effect models cost a frame, into a sink that only counts:
//
// Frame: 112 visible fires (the budget), 50 chimneys of 3 smoke points, 20
// falling bombs (model, shadow, mark and trail) and 20 bursts of 10
// particles.
// Missiles: 10 flights, 10 interceptors and 2 nuclear blasts per frame
// through `MissileFx::update`.
// Flights and wakes: 300 projectiles in flight (`fly` and
// `update_projectiles` with a drawer that only counts; a third of them
// torpedoes and flame throwers that leave trails) and 50 moving ships.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "render/src/effects.hpp"
#include "render/src/missiles.hpp"
#include "render/src/wake.hpp"

namespace {

namespace fx = render::fx;
namespace effects = render::effects;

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
    e.bomb_counter += 1;
  }
  CountingSink sink;
  double now = 1000;
  std::size_t drawn = 0;
  for (auto _ : state) {
    const double seconds = now / 1000;
    e.fires(
        fires, [](double, double) { return true; }, sink, seconds);
    for (std::uint32_t c = 0; c < 50; ++c) e.chimney(c, chimney, c % 3 == 0, sink, seconds, c, 2.0 * c, 0.4);
    e.update_bombs(
        sink, [&](const fx::Mat4&) { ++drawn; }, now);
    e.bomb_trails(sink, now);
    for (int b = 0; b < 20; ++b) e.burst(10, "#ff9a3a", sink, b, 0.5, 2, 0.7, 0.9, now, 1.1);
    now += 16;
  }
  benchmark::DoNotOptimize(drawn);
  state.SetLabel("per frame: " + std::to_string(sink.sprites / state.iterations()) + " sprites, " +
                 std::to_string(sink.decals / state.iterations()) + " decals, " +
                 std::to_string(sink.particles / state.iterations()) + " particles");
}
BENCHMARK(BM_EffectsFrame)->Unit(benchmark::kMicrosecond);

void BM_FlightsAndWakes(benchmark::State& state) {
  using data::data::types::ProjectileKind;
  effects::Effects e;
  const ProjectileKind kinds[] = {ProjectileKind::arrow, ProjectileKind::shell,  ProjectileKind::torpedo,
                                  ProjectileKind::flame, ProjectileKind::bullet, ProjectileKind::rock};
  for (int i = 0; i < 300; ++i) {
    effects::Projectile p;
    p.impact = 3;
    p.model = effects::projectile_model(kinds[i % 6], false);
    p.from = {double(i % 40), 1, double(i / 40)};
    p.to = {double(i % 40) + 6, 1, double(i / 40) + 4};
    p.start = 0;
    p.flight = 1e12;  // in flight for the whole run
    p.arc = 1.5;
    p.kind = kinds[i % 6];
    e.projectiles.push_back(p);
  }
  render::wake::Wake wake;
  CountingSink sink;
  double now = 1000;
  std::size_t drawn = 0;
  for (auto _ : state) {
    e.fly(sink, now);
    e.update_projectiles([&](std::string_view, const fx::Mat4&) { ++drawn; }, now);
    wake.begin();
    for (std::uint32_t s = 0; s < 50; ++s) {
      const double t = now / 1000;
      wake.ship({.x = 10.0 * s + 0.3 * t, .z = 0.25 * t, .heading = 0.8, .radius = 1.2, .id = s}, sink, now);
    }
    wake.end();
    now += 16;
  }
  benchmark::DoNotOptimize(drawn);
  state.SetLabel("300 projectiles, 50 ships; per frame " +
                 std::to_string(sink.particles / state.iterations()) + " particles");
}
BENCHMARK(BM_FlightsAndWakes)->Unit(benchmark::kMicrosecond);

void BM_MissilesFrame(benchmark::State& state) {
  render::missiles::MissileFx m;
  CountingSink sink;
  const auto ground = [](double, double) { return 0.2; };
  for (int i = 0; i < 10; ++i) {
    // Flights and interceptors that last for the whole run.
    m.launch({.model = "missile",
              .kind = "v2_rocket",
              .x0 = double(i),
              .z0 = 0,
              .x1 = 40.0 + i,
              .z1 = 30,
              .dur = 1e9,
              .arc_factor = i % 2 == 0 ? 0.4 : 0.06,
              .size = 3,
              .owner = i % 3,
              .nuclear = false},
             ground, sink, 0, 100);
    m.interceptor(9, false, 20, double(i), 60, 60, 1e9, 0, 100, ground, sink);
  }
  double now = 1000;
  std::size_t drawn = 0;
  for (auto _ : state) {
    while (m.nukes.size() < 2) m.nuke(sink, 10.0 * m.nukes.size(), 0, 5, 4, now);
    m.update(
        sink, [&](std::string_view, std::int32_t, const fx::Mat4&) { ++drawn; }, now, std::nullopt);
    now += 16;
  }
  benchmark::DoNotOptimize(drawn);
  state.SetLabel("10 flights, 10 interceptors, 2 nuclear blasts");
}
BENCHMARK(BM_MissilesFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
