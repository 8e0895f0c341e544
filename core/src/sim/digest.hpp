#pragma once
// A fingerprint of a whole world, for telling runs apart: the match tool
// prints it, and tests compare runs of equal settings with it.
//
// FNV-1a 64 (see data/src/util/fnv.hpp), integers and floats little-endian,
// texts as a u32 length and their bytes, over:
//   tick                        f64
//   world generator state       u32
//   player count (u64), then per player in slot order: the six resources
//                               (f64 each), age (f64), tech count (u64) and
//                               each tech (text) in insertion order,
//                               population (f64)
//   per entity slot in id order that holds an entity: id (u32), kind (u8:
//                               0 unit, 1 building, 2 node), owner (i32 as
//                               u32), type (text; a node's kind as u8),
//                               x, z, hit points (f64; 0 for a node),
//                               alive (u8), a unit's order kind (u8)
//   relations, met              one byte per cell, row-major
//   territory                   the owner byte of every tile
//   vision                      grid count (u64), then per grid in map order
//                               its team (i32 as u32) and its bytes
//   memories                    count (u64), then each in list order:
//                               observer, subject (i32 as u32), kind (u8),
//                               size, at, fade (f64), detail (text; a zero
//                               length when there is none)
//   opinion_version             f64
//   pacts                       count (u64), then each in list order: a, b
//                               (i32 as u32); per side of `send` whether it
//                               has a bag (u8) and, when it has, per
//                               resource its presence (u8) and amount (f64,
//                               0 when absent); both limits, both trips,
//                               since (f64)
//   pact_version                f64
//   proposals                   count (u64), then each in list order: from,
//                               to (i32 as u32), kind (u8), tick (f64), give
//                               and ask as the pacts' bags, caravans,
//                               people: presence (u8) and value(s) (f64, 0
//                               when absent); cities: presence (u8) and,
//                               when present, per list its count (u64) and
//                               ids (u32)
//   proposal_cooldown           count (u64), then each key (text) and its
//                               tick (f64), in insertion order
//   diplo_version               f64
//   leaflets                    count (u64), then each in list order: city
//                               (u32), by (i32 as u32), until (f64)
//   players_version             f64
//   per player in slot order    dissidents_until, disinfo_until, foreign,
//                               plot_exposed_at, homecoming_at (f64 each);
//                               casus_belli: count (u64), then each slot
//                               (i32 as u32) and tick (f64) in insertion
//                               order; recognized_by: count (u64), then
//                               each slot (i32 as u32)
// Two worlds with the same digest are, for all practical purposes, in the
// same state.

#include <cstdint>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::digest {

std::uint64_t world_digest(const game::Game& game);

}  // namespace core::sim::digest
