/*
 * Feeds every field of a map into a 64-bit FNV hash, in the fixed order the header describes, and
 * returns the final state. Counts and presence bytes are written before each variable-length part,
 * so the bytes written earlier fix where each field ends.
 */
#include "data/src/map/digest.hpp"

#include "data/src/util/fnv.hpp"

#include <cstddef>
#include <cstring>

namespace data::map::digest {

namespace {

using ::data::util::fnv::Fnv;

}  // namespace

std::uint64_t map_digest(const terrain::GameMap& m) {
  Fnv f;
  f.u64(m.w);
  f.u64(m.h);
  f.bytes(m.tiles.data(), m.tiles.size());
  for (const float v : m.heights) f.f32(v);
  f.u64(m.nodes.size());
  for (const terrain::MapNode& n : m.nodes) {
    f.u8(static_cast<std::uint8_t>(n.kind));
    // The presence byte keeps a missing rare apart from an empty one: the first hashes 0, the
    // second hashes 1 and then a length of 0.
    if (n.rare) {
      f.u8(1);
      f.u32(static_cast<std::uint32_t>(n.rare->size()));
      f.bytes(n.rare->data(), n.rare->size());
    } else {
      f.u8(0);
    }
    if (n.rich) {
      f.u8(1);
      f.f64(*n.rich);
    } else {
      f.u8(0);
    }
    f.f64(n.tx);
    f.f64(n.tz);
    f.f64(n.size);
  }
  f.u64(m.starts.size());
  for (const terrain::Start& s : m.starts) {
    f.f64(s.x);
    f.f64(s.z);
  }
  return f.h;
}

}  // namespace data::map::digest
