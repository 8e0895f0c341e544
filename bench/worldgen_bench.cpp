// Generation time of the Earth map. Every size but gigantic draws the same
// 1080 x 540 map, so the runs cover medium (standing for tiny to huge) and
// gigantic (2160 x 1080), with twelve nations at their homelands and with
// twelve random starts, and the terrain stage alone (up to the survey).

#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "data/src/data/nations.hpp"
#include "data/src/map/mapgen.hpp"
#include "data/src/map/terrain.hpp"
#include "data/src/map/world_gen.hpp"

namespace {

namespace mg = data::map::mapgen;
namespace t = data::map::terrain;
namespace wd = data::map::world;

// Builds the options shared by every case: a world map of the given size and twelve players with a
// fixed nation list. It also sets the rare resources from the nation data, and `random` chooses
// random starts over homelands.
mg::MapGenOptions options(t::MapSize size, bool random) {
  mg::MapGenOptions o;
  o.map_type = t::MapType::world;
  o.size = size;
  // A fixed seed, so every iteration and every run times the generation from the same options.
  o.seed = 20240611;
  o.players = 12;
  o.random_starts = random;
  o.rares = ::data::data::nations::rare_resource_ids();
  o.nation_ids = {"americans", "mexicans", "british", "french",   "spanish",   "germans",
                  "italians",  "greeks",   "turks",   "russians", "egyptians", "chinese"};
  return o;
}

std::string label(const mg::MapGenOptions& o, const char* what) {
  const t::MapDims d = t::map_dims(t::MapType::world, o.size);
  return std::string(t::as_str(o.size)) + " " + std::to_string(d.w) + "x" + std::to_string(d.h) + " " + what;
}

void BM_GenerateWorld(benchmark::State& state) {
  // range(0) carries a MapSize value cast to an integer and range(1) is the random-starts flag, as
  // the registrations below pass them.
  const mg::MapGenOptions o = options(static_cast<t::MapSize>(state.range(0)), state.range(1) != 0);
  std::size_t nodes = 0;
  for (auto _ : state) {
    const t::GameMap m = mg::generate_map(o);
    // Kept from the last iteration and reported once as the "nodes" counter.
    nodes = m.nodes.size();
    benchmark::DoNotOptimize(m.tiles.data());
  }
  const t::MapDims d = t::map_dims(t::MapType::world, o.size);
  state.SetLabel(label(o, o.random_starts ? "12 random starts" : "12 nations"));
  state.counters["nodes"] = static_cast<double>(nodes);
  // Items are map tiles, so the reported rate is tiles per second: a medium run counts 1080 × 540
  // = 583,200 per iteration. The 64-bit first factor makes the whole product 64-bit.
  state.SetItemsProcessed(state.iterations() * std::int64_t{d.w} * d.h);
}

void BM_WorldTerrain(benchmark::State& state) {
  // Passes false as the random flag; this case takes only the size argument.
  const mg::MapGenOptions o = options(static_cast<t::MapSize>(state.range(0)), false);
  for (auto _ : state) {
    wd::WorldTerrain terrain = wd::world_terrain(o);
    benchmark::DoNotOptimize(terrain.land.data());
  }
  const t::MapDims d = t::map_dims(t::MapType::world, o.size);
  state.SetLabel(label(o, "terrain and survey"));
  state.SetItemsProcessed(state.iterations() * std::int64_t{d.w} * d.h);
}

// MapSize values as benchmark integers; each case casts them back.
constexpr auto MEDIUM = static_cast<std::int64_t>(t::MapSize::medium);
constexpr auto GIGANTIC = static_cast<std::int64_t>(t::MapSize::gigantic);

BENCHMARK(BM_GenerateWorld)
    ->Args({MEDIUM, 0})
    ->Args({MEDIUM, 1})
    ->Args({GIGANTIC, 0})
    ->Args({GIGANTIC, 1})
    ->ArgNames({"size", "random"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldTerrain)->Arg(MEDIUM)->Arg(GIGANTIC)->ArgNames({"size"})->Unit(benchmark::kMillisecond);

}  // namespace
