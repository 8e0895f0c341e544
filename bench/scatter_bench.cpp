// What the trees and the construction sites cost a frame.
//
// Site: ns per `site` call for a 4 x 4 building of kind 1 with a crane, two
// levels up, into a sink that only counts.
// Felling: µs per `FellingLayer::update` with 300 trees in all phases of
// their fall (the cap), into counting sinks.
// Trees: µs per `trees_on` over the 1024 tiles of a 32 x 32 forest cell.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "render/src/construction.hpp"
#include "render/src/felling.hpp"
#include "render/src/scatter.hpp"

namespace {

namespace cs = render::construction;

struct CountingSink : cs::SiteSink {
  std::size_t pieces = 0, cranes = 0;
  void piece(bool, std::uint8_t, const cs::Mat4&) override { ++pieces; }
  void crane(std::uint8_t, const cs::Mat4&, const cs::PoseImage&) override { ++cranes; }
  void rubble(std::uint8_t, const cs::Mat4&) override {}
};

void BM_Site(benchmark::State& state) {
  const cs::SiteInfo info{.x = 40,
                          .z = 40,
                          .ground = 1,
                          .size = 4,
                          .half_x = 1.8,
                          .half_z = 1.6,
                          .height = 2.5,
                          .rise = 1.0,
                          .seed = 5,
                          .kind = 1};
  CountingSink sink;
  double t = 0;
  for (auto _ : state) {
    cs::site(
        sink, info, [](std::uint8_t) { return true; }, t);
    t += 0.016;
  }
  state.SetLabel("4 x 4 site with a crane, " + std::to_string(sink.pieces / state.iterations()) + " pieces");
}
BENCHMARK(BM_Site)->Unit(benchmark::kNanosecond);

void BM_FellingUpdate(benchmark::State& state) {
  render::felling::FellingLayer layer;
  std::vector<std::uint32_t> tiles(400);
  for (std::uint32_t i = 0; i < tiles.size(); ++i) tiles[i] = i;
  const std::vector<std::uint8_t> fog(64 * 64, 2);
  layer.fell(
      tiles, 64, fog, 0.0, [](double, double) { return std::optional<render::felling::GroundPoint>{}; },
      [](double, double) { return 1.0; });
  // Spread the starts over the whole fall so that every phase is drawn.
  for (std::size_t i = 0; i < layer.items.size(); ++i)
    layer.items[i].start = -6.3 * static_cast<double>(i) / 300.0;
  // At time 0 no tree has ended, so every call animates all of them.
  std::size_t drawn = 0, dust = 0;
  for (auto _ : state) {
    layer.update([&](std::size_t, const render::felling::Mat4&) { ++drawn; },
                 [&](double, double, double, double) { ++dust; }, 0.0);
  }
  benchmark::DoNotOptimize(drawn + dust);
  state.SetLabel(std::to_string(layer.items.size()) + " trees");
}
BENCHMARK(BM_FellingUpdate)->Unit(benchmark::kMicrosecond);

void BM_TreesOnCell(benchmark::State& state) {
  double sum = 0;
  for (auto _ : state) {
    for (std::int32_t z = 0; z < 32; ++z) {
      for (std::int32_t x = 0; x < 32; ++x) {
        for (const auto& t : render::scatter::trees_on(x + 320, z + 64, 3)) sum += t.x;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetLabel("32 x 32 tiles");
}
BENCHMARK(BM_TreesOnCell)->Unit(benchmark::kMicrosecond);

}  // namespace
