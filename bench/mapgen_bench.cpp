// Map generation time of the square maps at every size of every square type,
// with four players (and a gigantic map with the most players a gigantic map
// takes). Each run is labelled type/size/players and reports tiles per second.

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "data/src/data/nations.hpp"
#include "data/src/map/mapgen.hpp"
#include "data/src/map/terrain.hpp"

namespace {

namespace mg = data::map::mapgen;
namespace t = data::map::terrain;

void BM_GenerateSquareMap(benchmark::State& state) {
  mg::MapGenOptions o;
  o.map_type = static_cast<t::MapType>(state.range(0));
  o.size = static_cast<t::MapSize>(state.range(1));
  o.players = static_cast<std::size_t>(state.range(2));
  o.seed = 20240611;
  o.rares = ::data::data::nations::rare_resource_ids();
  std::size_t nodes = 0;
  for (auto _ : state) {
    const t::GameMap m = mg::generate_map(o);
    nodes = m.nodes.size();
    benchmark::DoNotOptimize(m.tiles.data());
  }
  const auto side = static_cast<std::int64_t>(t::map_size_tiles(o.size));
  state.SetLabel(std::string(t::as_str(o.map_type)) + "/" + std::string(t::as_str(o.size)) + " " +
                 std::to_string(side) + "x" + std::to_string(side) + " players " + std::to_string(o.players));
  state.counters["nodes"] = static_cast<double>(nodes);
  state.SetItemsProcessed(state.iterations() * side * side);
}

void square_args(benchmark::internal::Benchmark* b) {
  for (const t::MapType type :
       {t::MapType::continental, t::MapType::lakes, t::MapType::highlands, t::MapType::mediterranean}) {
    for (const t::MapSize size : t::ALL_MAP_SIZES) {
      b->Args({static_cast<std::int64_t>(type), static_cast<std::int64_t>(size), 4});
    }
    b->Args({static_cast<std::int64_t>(type), static_cast<std::int64_t>(t::MapSize::gigantic),
             static_cast<std::int64_t>(t::max_players_for_size(type, t::MapSize::gigantic))});
  }
  b->ArgNames({"type", "size", "players"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_GenerateSquareMap)->Apply(square_args);

}  // namespace
