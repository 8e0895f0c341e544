// What the ground costs the terrain chunk builder and the building pads.
//
// Vertex: ns per vertex of vertex_color plus vertex_normal over every vertex
// of a gigantic map (1528 x 1528 tiles), fixed-seed codes and relief with
// rocky peaks, the way one chunk worker walks its vertices.
//
// Pads: one PadSet::sync of 2000 unchanged sites (the frame without a
// building change: one lookup per site) on the same map; and the sync after
// a server's snapshot of N buildings of one owner around a home on a 96 x 96
// map (sizes 2 to 5, within 20 tiles of the home): all N new at once, and
// one of them moved among the others.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "data/src/util/rng.hpp"
#include "render/src/ground.hpp"
#include "render/src/terrain_field.hpp"

namespace {

namespace tf = render::terrain_field;
namespace ground = render::ground;

constexpr std::size_t SIDE = 1528;

struct Map {
  std::vector<std::uint8_t> tiles;
  std::vector<float> heights;
  Map() : tiles(SIDE * SIDE), heights((SIDE + 1) * (SIDE + 1)) {
    data::util::rng::Rng rng(1528);
    for (auto& t : tiles) t = static_cast<std::uint8_t>(rng.index(8));
    for (auto& h : heights) h = static_cast<float>(rng.range(-1, 6));
  }
};

const Map& map() {
  static const Map m;
  return m;
}

void BM_VertexColorAndNormal(benchmark::State& state) {
  const Map& m = map();
  const ground::TilePalette palette = ground::tile_palette(ground::Biome::tundra);
  double sink = 0;
  for (auto _ : state) {
    for (std::size_t z = 0; z <= SIDE; ++z) {
      for (std::size_t x = 0; x <= SIDE; ++x) {
        const auto c = tf::vertex_color(m.tiles, m.heights, SIDE, SIDE, x, z, palette);
        const auto n = tf::vertex_normal(m.heights, SIDE, SIDE, x, z);
        sink += c[0] + n[1];
      }
    }
    benchmark::DoNotOptimize(sink);
  }
  const double vertices = static_cast<double>((SIDE + 1) * (SIDE + 1));
  state.counters["ns_per_vertex"] = benchmark::Counter(
      vertices * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel("map 1528 x 1528, " + std::to_string(static_cast<long long>(vertices)) + " vertices");
}
BENCHMARK(BM_VertexColorAndNormal)->Unit(benchmark::kMillisecond);

void BM_PadSyncUnchanged(benchmark::State& state) {
  const Map& m = map();
  std::vector<float> work = m.heights;
  tf::PadSet pads(SIDE, SIDE);
  std::vector<tf::PadSite> sites;
  data::util::rng::Rng rng(2000);
  for (std::uint32_t id = 1; id <= 2000; ++id) {
    sites.push_back(
        {rng.range(2, SIDE - 2), rng.range(2, SIDE - 2), static_cast<double>(1 + rng.index(4)), id});
  }
  pads.sync(work, m.heights, sites);
  for (auto _ : state) {
    auto changed = pads.sync(work, m.heights, sites);
    benchmark::DoNotOptimize(changed);
  }
  state.SetLabel("2000 unchanged sites on 1528 x 1528");
}
BENCHMARK(BM_PadSyncUnchanged)->Unit(benchmark::kMicrosecond);

// N sites of one owner around (48, 48) on a 96 x 96 map.
std::vector<tf::PadSite> crowd(std::size_t n) {
  std::vector<tf::PadSite> sites;
  data::util::rng::Rng rng(96);
  for (std::uint32_t id = 1; id <= n; ++id)
    sites.push_back({rng.range(28, 68), rng.range(28, 68), static_cast<double>(2 + rng.index(4)), id});
  return sites;
}

std::vector<float> small_relief() {
  std::vector<float> heights(97 * 97);
  data::util::rng::Rng rng(97);
  for (auto& h : heights) h = static_cast<float>(rng.range(-1, 6));
  return heights;
}

void BM_PadSyncCrowdArrives(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<float> base = small_relief();
  const std::vector<tf::PadSite> sites = crowd(n);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<float> work = base;
    tf::PadSet pads(96, 96);
    state.ResumeTiming();
    auto changed = pads.sync(work, base, sites);
    benchmark::DoNotOptimize(changed);
  }
  state.SetLabel(std::to_string(n) + " new sites around a home on 96 x 96");
}
BENCHMARK(BM_PadSyncCrowdArrives)->Arg(2000)->Arg(18432)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_PadSyncOneMovesInACrowd(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<float> base = small_relief();
  std::vector<tf::PadSite> sites = crowd(n);
  std::vector<float> work = base;
  tf::PadSet pads(96, 96);
  pads.sync(work, base, sites);
  double step = 1;
  for (auto _ : state) {
    sites[n / 2].x += step;
    step = -step;
    auto changed = pads.sync(work, base, sites);
    benchmark::DoNotOptimize(changed);
  }
  state.SetLabel("1 of " + std::to_string(n) + " sites moves, 96 x 96");
}
BENCHMARK(BM_PadSyncOneMovesInACrowd)->Arg(2000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace
