#pragma once
// The saved form of the world: the game record, one MessagePack map of the
// Game's 76 saved fields keyed by their names, in the order of the struct.
// Its field declaration lives in game_record.cpp: spelled out here it would
// cost every file that includes this header the expansion of a 76-field
// record, and only the codec needs it.
//
// The settings travel as their compact JSON text, the map by
// core/src/state/codec_map.hpp, the per-tile and per-pair tables as blobs.
// Only "forest_wood" and "refinery_count" may be missing. A read world
// is not yet playable: `Game::after_restore` checks its tables against the
// map and the players and rebuilds what the record leaves out.

#include "core/src/sim/game.hpp"
#include "data/src/util/fields.hpp"

namespace data::util::msgpack {
class Writer;
class Reader;
}  // namespace data::util::msgpack

namespace core::sim::game {

// What a reader fills: a world whose unsaved fields hold what a read world
// starts with (no events, no hooks, a roster marked out of date, the
// default victory switches, reveal "normal", rebellions "on").
Game blank_of(const Game*);

}  // namespace core::sim::game

template <>
struct data::util::record::Codec<core::sim::game::Game> {
  static void write(msgpack::Writer& w, const core::sim::game::Game& v);
  static void read(msgpack::Reader& r, core::sim::game::Game& v);
};
