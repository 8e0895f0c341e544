// Cost of the generator toolkit on the largest maps: noise over every tile,
// connected components, capped distances, vertex heights, node scattering,
// and the text form of a whole map. Sizes: the gigantic square map
// (1528 x 1528) and the gigantic Earth map (2160 x 1080).

#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "data/src/data/nations.hpp"
#include "data/src/map/genkit.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/util/noise.hpp"

namespace g = data::map::genkit;
namespace t = data::map::terrain;
namespace noise = data::util::noise;

namespace {

// Registers the two sizes that cached() has drafts for; a width other than 1528 would silently get
// the Earth draft.
void dims_args(benchmark::internal::Benchmark* b) {
  b->Args({1528, 1528})->Args({2160, 1080})->Unit(benchmark::kMillisecond);
}

void label(benchmark::State& state) {
  state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)));
  // Items are tiles, so the reported rate is tiles per second; for the square map each iteration
  // counts 1528 * 1528 = 2,334,784 tiles.
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

// A draft painted like a generator would: fbm land and sea, ridged mountains.
g::MapDraft painted(std::int32_t w, std::int32_t h) {
  g::MapDraft d(w, h, 12345, 777, t::Biome::temperate);
  d.rares = ::data::data::nations::rare_resource_ids();
  for (std::int32_t z = 0; z < h; ++z) {
    for (std::int32_t x = 0; x < w; ++x) {
      // Dividing by 224 and multiplying by 4 puts the noise coordinate at 4 when x reaches 224, so
      // the land pattern scales with tile position.
      const double e = noise::fbm(x / 224.0 * 4, z / 224.0 * 4, 777, 5);
      const std::size_t i = d.idx(x, z);
      d.elev[i] = static_cast<float>(e);
      // Elevation below 0.42 gives deep water, 0.42 up to 0.47 gives shallow water, and higher
      // ground becomes mountain where the ridged noise exceeds 0.8, otherwise grass. Fixed seeds
      // make every run paint the same draft.
      if (e < 0.42) {
        d.tiles[i] = t::TILE_DEEP_WATER;
      } else if (e < 0.47) {
        d.tiles[i] = t::TILE_SHALLOW_WATER;
      } else if (noise::ridged(x / 224.0 * 5, z / 224.0 * 5, 854, 4) > 0.8) {
        d.tiles[i] = t::TILE_MOUNTAIN;
      } else {
        d.tiles[i] = t::TILE_GRASS;
      }
    }
  }
  return d;
}

// Both function-local statics are painted on the first call, even when only one size is needed.
// Later calls reuse them, so painting stays out of the timed loops. The height argument is
// ignored, and the draft is chosen by width alone.
const g::MapDraft& cached(std::int32_t w, std::int32_t) {
  static g::MapDraft square = painted(1528, 1528);
  static g::MapDraft earth = painted(2160, 1080);
  return w == 1528 ? square : earth;
}

void BM_Fbm5OverMap(benchmark::State& state) {
  const auto w = static_cast<std::int32_t>(state.range(0)), h = static_cast<std::int32_t>(state.range(1));
  for (auto _ : state) {
    double sum = 0;
    for (std::int32_t z = 0; z < h; ++z) {
      for (std::int32_t x = 0; x < w; ++x) sum += noise::fbm(x * 0.02, z * 0.02, 99, 5);
    }
    benchmark::DoNotOptimize(sum);
  }
  label(state);
}
BENCHMARK(BM_Fbm5OverMap)->Apply(dims_args);

void BM_Components(benchmark::State& state) {
  const auto w = static_cast<std::int32_t>(state.range(0)), h = static_cast<std::int32_t>(state.range(1));
  const g::MapDraft& d = cached(w, h);
  for (auto _ : state) {
    // The predicate gets a flat tile index, the same indexing d.idx gives to d.tiles.
    auto c = g::components(w, h, [&](std::int32_t i) { return t::is_walkable_tile(d.tiles[i]); });
    benchmark::DoNotOptimize(c.sizes.data());
  }
  label(state);
}
BENCHMARK(BM_Components)->Apply(dims_args);

void BM_DistanceFrom(benchmark::State& state) {
  const auto w = static_cast<std::int32_t>(state.range(0)), h = static_cast<std::int32_t>(state.range(1));
  const g::MapDraft& d = cached(w, h);
  for (auto _ : state) {
    auto dist = g::distance_from(
        w, h, [&](std::int32_t i) { return d.tiles[i] >= 2; }, 40);
    benchmark::DoNotOptimize(dist.data());
  }
  label(state);
}
BENCHMARK(BM_DistanceFrom)->Apply(dims_args);

void BM_VertexHeights(benchmark::State& state) {
  const auto w = static_cast<std::int32_t>(state.range(0)), h = static_cast<std::int32_t>(state.range(1));
  // Copied rather than referenced, because the starts added below would otherwise change the
  // shared cached draft that other benchmarks read.
  g::MapDraft d = cached(w, h);
  for (int i = 0; i < 24; ++i) d.starts.push_back({100.0 + 50 * i, 100.0 + 37 * i});
  const g::Relief relief = [](std::int32_t x, std::int32_t z) {
    return noise::value_noise(x * 0.9, z * 0.9, 11);
  };
  for (auto _ : state) {
    auto v = d.vertex_heights(relief);
    benchmark::DoNotOptimize(v.data());
  }
  label(state);
}
BENCHMARK(BM_VertexHeights)->Apply(dims_args);

// Map-wide node placement with 24 starts: scatter of metal, rare and fish,
// the offshore oil, and forest patches.
void BM_PlaceNodes(benchmark::State& state) {
  const auto w = static_cast<std::int32_t>(state.range(0)), h = static_cast<std::int32_t>(state.range(1));
  std::size_t nodes = 0;
  for (auto _ : state) {
    // The copy and the start setup are made while timing is paused, so only placement is measured.
    // Each iteration needs a fresh copy, because scattering adds nodes to the draft.
    state.PauseTiming();
    g::MapDraft d = cached(w, h);
    for (int i = 0; i < 24; ++i) d.starts.push_back({100.0 + 50 * i, 100.0 + 37 * i});
    state.ResumeTiming();
    // Counts scale with area. On the square map the area is 2,334,784, which gives 583 metal
    // nodes, 285 rare nodes, 285 fish nodes and 194 offshore nodes.
    const double area = static_cast<double>(w) * h;
    d.scatter(t::NodeKind::metal, static_cast<std::int32_t>(area / 4000), nullptr, {}, 17, 10);
    d.scatter(
        t::NodeKind::rare, static_cast<std::int32_t>(area / 8192),
        [](g::MapDraft& m) { return m.pick_rare(); }, {}, 16, 9);
    d.scatter(t::NodeKind::fish, static_cast<std::int32_t>(area / 8192), nullptr, {}, 6, 6);
    d.scatter_offshore(static_cast<std::int32_t>(area / 12000), g::OffshoreSpec{}, 16, 10);
    // The 400 blob centres step by 97 and 61 modulo the map sides, which spreads them over the map
    // in the same way on every run.
    for (int i = 0; i < 400; ++i) d.forest_blob((i * 97) % w, (i * 61) % h, 3.6);
    nodes = d.nodes.size();
  }
  // Holds the node count of the last iteration only; every iteration starts from the same draft.
  state.counters["nodes"] = static_cast<double>(nodes);
  label(state);
}
BENCHMARK(BM_PlaceNodes)->Apply(dims_args);

void BM_TextFormRoundTrip(benchmark::State& state) {
  const auto w = static_cast<std::uint64_t>(state.range(0)), h = static_cast<std::uint64_t>(state.range(1));
  const g::MapDraft& d = cached(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
  t::GameMap m;
  m.w = w;
  m.h = h;
  m.tiles = d.tiles;
  // One height per tile corner, so (w + 1) * (h + 1); for the square map that is 1529 * 1529 =
  // 2,337,841 values.
  m.heights.assign((w + 1) * (h + 1), 0.0f);
  // Heights cycle with period 997 over the range -3 to 6.96.
  for (std::size_t i = 0; i < m.heights.size(); ++i) m.heights[i] = static_cast<float>(i % 997) * 0.01f - 3;
  for (auto _ : state) {
    const t::SerializedMap form = t::serialize_map(m);
    // Both directions run inside the timed loop, so the figure is the cost of serialising and
    // parsing together.
    const t::GameMap back = t::deserialize_map(form);
    benchmark::DoNotOptimize(back.heights.data());
  }
  label(state);
}
BENCHMARK(BM_TextFormRoundTrip)->Apply(dims_args);

}  // namespace
