// Archipelago map generation time at every size, with two, five and eight
// players, through the generation entry. Each run is labelled
// size/players, reports tiles per second and the islands' node count, and
// the process's peak resident memory so far (the gigantic runs come last, so
// their figure is the largest map's peak).

#include <sys/resource.h>

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "data/src/data/nations.hpp"
#include "data/src/map/mapgen.hpp"
#include "data/src/map/terrain.hpp"

namespace {

namespace mg = data::map::mapgen;
namespace t = data::map::terrain;

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void BM_GenerateArchipelago(benchmark::State& state) {
  mg::MapGenOptions o;
  o.map_type = t::MapType::archipelago;
  o.size = static_cast<t::MapSize>(state.range(0));
  o.players = static_cast<std::size_t>(state.range(1));
  o.seed = 20240611;
  o.rares = ::data::data::nations::rare_resource_ids();
  std::size_t nodes = 0;
  for (auto _ : state) {
    const t::GameMap m = mg::generate_map(o);
    nodes = m.nodes.size();
    benchmark::DoNotOptimize(m.tiles.data());
  }
  const auto side = static_cast<std::int64_t>(t::map_size_tiles(o.size));
  state.SetLabel(std::string(t::as_str(o.size)) + " " + std::to_string(side) + "x" + std::to_string(side) +
                 " players " + std::to_string(o.players));
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["peak_MiB"] = peak_rss_mib();
  state.SetItemsProcessed(state.iterations() * side * side);
}

void archipelago_args(benchmark::internal::Benchmark* b) {
  for (const t::MapSize size : t::ALL_MAP_SIZES) {
    for (const std::int64_t players : {2, 5, 8}) b->Args({static_cast<std::int64_t>(size), players});
  }
  b->ArgNames({"size", "players"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_GenerateArchipelago)->Apply(archipelago_args);

}  // namespace
