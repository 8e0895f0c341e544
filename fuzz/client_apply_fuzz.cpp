// Snapshots from arbitrary bytes applied to a small client world: an 8 x 8
// map, three players (the viewer, a teammate and another) and a few resource
// nodes. The bytes are read as a snapshot's JSON; a snapshot that reads is
// applied twice, then the queries run and the building grid is rebuilt.
// Under the sanitizers no write may fall outside a layer, and a huge node
// size, territory run or road gap must not make it loop over them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/src/net/client_world.hpp"
#include "core/src/net/mapcodec.hpp"
#include "core/src/net/protocol.hpp"

namespace {

namespace cw = core::net::client_world;
namespace protocol = core::net::protocol;
namespace terrain = data::map::terrain;

protocol::GameInit fuzz_start() {
  terrain::GameMap map;
  map.w = 8;
  map.h = 8;
  map.tiles.assign(64, 3);
  for (std::size_t i = 0; i < 8; ++i) map.tiles[i] = 5;  // a row of forest
  map.heights.assign(81, 0.0f);
  protocol::GameInit init;
  init.you = 0;
  init.map = core::net::mapcodec::pack_map(terrain::serialize_map(map));
  init.map.nodes.clear();
  for (std::int32_t i = 0; i < 3; ++i) {
    init.players.push_back(protocol::PublicPlayerInfo{.index = i,
                                                      .name = "P" + std::to_string(i),
                                                      .nation = "italians",
                                                      .color = "#336699",
                                                      .team = i == 1 ? 0 : i});
  }
  init.nodes = {{.id = 1, .kind = 0, .tx = 1, .tz = 1, .size = 2},
                {.id = 2, .kind = 1, .tx = 5, .tz = 5, .size = 3},
                {.id = 3, .kind = 2, .tx = 0, .tz = 7, .size = 1}};
  init.tick_rate = 10;
  init.snapshot_every = 1;
  return init;
}

const cw::ClientWorld& fuzz_base() {
  static const cw::ClientWorld base = [] {
    auto made = cw::ClientWorld::create(fuzz_start());
    if (!std::holds_alternative<cw::ClientWorld>(made)) __builtin_trap();
    return std::move(std::get<cw::ClientWorld>(made));
  }();
  return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  protocol::Read<protocol::Snapshot> read = protocol::read_json<protocol::Snapshot>(text);
  if (!read.value) return 0;
  cw::ClientWorld w = fuzz_base();
  w.apply(*read.value, 0);
  w.apply(std::move(*read.value), 100);
  for (std::int32_t a = -1; a < 4; ++a) {
    for (std::int32_t b = -1; b < 4; ++b) {
      (void)w.is_ally(a, b);
      (void)w.is_enemy(a, b);
      (void)w.is_peace(a, b);
      (void)w.offer_terms(a, b);
    }
    (void)w.country_name(a, true);
    (void)w.pact_with(a);
  }
  (void)w.nations();
  const auto mine = w.my_units();
  (void)cw::ClientWorld::idle_military(mine);
  for (const cw::CBuilding* b : w.my_buildings()) (void)w.buildings_near(w.me, *b);
  // What the snapshots' changes redid is what a whole rebuild makes.
  cw::ClientWorld whole = w;
  whole.rebuild_building_grid();
  if (whole.building_grid != w.building_grid) __builtin_trap();
  for (const cw::CBuilding& b : w.buildings) {
    if (whole.buildings.get(b.id)->city != b.city) __builtin_trap();
  }
  w.rebuild_building_grid();
  w.update_vision();
  return 0;
}
