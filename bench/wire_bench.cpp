// The wire: writing a move order for 100 units as a client message, and
// packing and unpacking the largest maps (the 1528 x 1528 square map and the
// gigantic Earth map, 2160 x 1080), with the packed size beside the size of
// the map's text form.

#include <cstddef>
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "core/src/net/mapcodec.hpp"
#include "core/src/net/protocol.hpp"
#include "core/src/sim/commands.hpp"
#include "data/src/data/nations.hpp"
#include "data/src/map/mapgen.hpp"
#include "data/src/map/terrain.hpp"

namespace wire_bench {

namespace {

namespace terrain = data::map::terrain;
namespace mc = core::net::mapcodec;
namespace protocol = core::net::protocol;

// Times protocol::to_json on one Cmd message carrying a queued Move for 100 ids (1000, 1007, …
// 1693). The message is built once, before the loop, so only the serialising is measured.
void MoveCommandToJson(benchmark::State& state) {
  core::sim::commands::cmd::Move move;
  for (std::uint32_t i = 0; i < 100; ++i) move.ids.push_back(1000 + i * 7);
  move.x = 812.375;
  move.z = 90.0625;
  move.queue = true;
  const protocol::ClientMsg message = protocol::msg::Cmd{.cmd = move};
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = protocol::to_json(message);
    // bytes keeps the length of the last pass's text, which is reported after the loop as the size
    // of one message.
    bytes = text.size();
    // DoNotOptimize on the text's data stops the compiler from dropping the otherwise unused
    // string, and the to_json call along with it.
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["ids"] = 100;
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(MoveCommandToJson);

// The text form of the gigantic map of a type, made once.
const terrain::SerializedMap& gigantic(terrain::MapType type) {
  // Both statics are built the first time gigantic is called, whatever type is asked for, and are
  // then shared by every later benchmark and argument. So the first PackMap run pays for both map
  // generations, outside its timed loop.
  static const terrain::SerializedMap square = [] {
    data::map::mapgen::MapGenOptions o;
    o.map_type = terrain::MapType::continental;
    o.size = terrain::MapSize::gigantic;
    o.seed = 11;
    o.players = 4;
    o.rares = data::data::nations::rare_resource_ids();
    return terrain::serialize_map(data::map::mapgen::generate_map(o));
  }();
  static const terrain::SerializedMap earth = [] {
    data::map::mapgen::MapGenOptions o;
    o.map_type = terrain::MapType::world;
    o.size = terrain::MapSize::gigantic;
    o.seed = 11;
    o.players = 4;
    o.rares = data::data::nations::rare_resource_ids();
    return terrain::serialize_map(data::map::mapgen::generate_map(o));
  }();
  // Any type other than world gets the continental square map.
  return type == terrain::MapType::world ? earth : square;
}

void sizes(benchmark::State& state, const terrain::SerializedMap& form, const mc::PackedMap& p) {
  state.counters["w"] = static_cast<double>(form.w);
  state.counters["h"] = static_cast<double>(form.h);
  // The text size counts only the tile and height strings, matching the two packed parts counted
  // below.
  state.counters["text_bytes"] = static_cast<double>(form.tiles.size() + form.heights.size());
  state.counters["packed_bytes"] = static_cast<double>(p.tile_runs.size() + p.height_steps.size());
}

void PackMap(benchmark::State& state) {
  const terrain::SerializedMap& form = gigantic(static_cast<terrain::MapType>(state.range(0)));
  mc::PackedMap p;
  for (auto _ : state) {
    // Assigning into p on each pass also frees the previous pass's buffers inside the timed part.
    // The last result stays in p for sizes.
    p = mc::pack_map(form);
    benchmark::DoNotOptimize(p.tile_runs.data());
  }
  sizes(state, form, p);
}
// Each Arg passes a MapType as an int, and state.range(0) casts it back.
BENCHMARK(PackMap)
    ->Arg(static_cast<int>(terrain::MapType::continental))
    ->Arg(static_cast<int>(terrain::MapType::world))
    ->Unit(benchmark::kMillisecond);

void UnpackMap(benchmark::State& state) {
  const terrain::SerializedMap& form = gigantic(static_cast<terrain::MapType>(state.range(0)));
  // Packing happens once, before the loop, so only unpack_map is timed. Each pass builds and
  // destroys a whole GameMap.
  const mc::PackedMap p = mc::pack_map(form);
  for (auto _ : state) {
    terrain::GameMap m = mc::unpack_map(p);
    benchmark::DoNotOptimize(m.tiles.data());
  }
  sizes(state, form, p);
}
BENCHMARK(UnpackMap)
    ->Arg(static_cast<int>(terrain::MapType::continental))
    ->Arg(static_cast<int>(terrain::MapType::world))
    ->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace wire_bench
