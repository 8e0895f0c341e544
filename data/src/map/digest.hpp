#pragma once
// A fingerprint of a whole map, for telling generated maps apart: the map
// tool prints it, and tests pin generator output with it.
//
// FNV-1a 64 (offset basis 0xcbf29ce484222325, prime 0x100000001b3) over these
// bytes, integers and floats little-endian:
//   w, h                      u64 each
//   tiles                     one byte per tile, row-major
//   heights                   the bits of each f32, row-major
//   node count (u64), then per node kind (u8); rare: 0, or 1 + length (u32)
//                             + bytes; rich: 0, or 1 + f64; tx, tz, size as f64
//   start count (u64), then per start x, z as f64
// Two maps with the same digest are, for all practical purposes, the same map.

#include <cstdint>

#include "data/src/map/terrain.hpp"

namespace data::map::digest {

std::uint64_t map_digest(const terrain::GameMap& m);

}  // namespace data::map::digest
