#pragma once
// The Session benchmarks' interface state: every short list of a client
// session at its bound (8 pings, 20 markers, 12 exchanges, 6 notices, 200
// feed lines, pact flashes of three partners) and a woodcutter placement
// beside a 10 x 10 forest. The session's map must reach past tile 25.

#include <cstddef>
#include <cstdint>
#include <string>

#include "client/src/game/session/mod.hpp"
#include "data/src/map/terrain.hpp"

namespace session_lists {

inline void fill(client::game::session::GameSession& g) {
  namespace gs = client::game::session;
  namespace types = data::data::types;
  auto& map = g.world.map;
  for (std::size_t z = 15; z < 25; ++z)
    for (std::size_t x = 15; x < 25; ++x) map.tiles[z * map.w + x] = data::map::terrain::TILE_FOREST;
  for (int i = 0; i < 8; ++i)
    g.pings.push_back(gs::AttackPing{.x = double(i), .z = 1, .at = double(i), .help = i % 2 == 0});
  for (int i = 0; i < 20; ++i) g.marker(static_cast<std::uint8_t>(i % 4), i, i);
  for (int i = 0; i < 12; ++i)
    g.exchanges.push_back(gs::Exchange{.pact = {.mine = types::Cost::of(types::Res::food, 5),
                                                .theirs = types::Cost::of(types::Res::metal, 7)},
                                       .x = double(i),
                                       .z = 2,
                                       .time = 100000,
                                       .partner = 1 + i % 3});
  for (int i = 0; i < 6; ++i) g.notice("Notice " + std::to_string(i), gs::NoticeLevel::info, 1.0, 2.0);
  for (int i = 0; i < 200; ++i)
    g.push_feed(gs::FeedEntry{.text = "Line " + std::to_string(i), .kind = gs::FeedKind::system});
  for (std::int32_t slot = 1; slot < 4; ++slot) g.last_exchange.insert_or_assign(slot, 100000.0);
  g.set_mode(gs::mode::Place{.building = "woodcutter"});
  g.update_placement(20, 20);
}

}  // namespace session_lists
