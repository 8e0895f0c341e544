// Arbitrary bytes read as a saved road map inside a restore: every read
// either succeeds or fails with DecodeError (no crash, no huge allocation).
// A map that reads encodes its logged tiles as the snapshot views do, takes
// a few more roads, and writes back and reads again to the same bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/src/sim/roads.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/msgpack.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace {

namespace rec = data::util::record;
namespace codec = core::state::codec;
namespace roads = core::sim::roads;

roads::RoadMap restore(data::util::msgpack::Bytes bytes) {
  const codec::Scope scope(false);
  return rec::from_msgpack<roads::RoadMap>(bytes);
}

std::vector<std::uint8_t> capture(const roads::RoadMap& m, bool named) {
  const codec::Scope scope(true);
  return rec::to_msgpack(m, named);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  roads::RoadMap m;
  try {
    m = restore(data::util::msgpack::Bytes(data, size));
  } catch (const data::util::DecodeError&) {
    return 0;
  }
  const auto encoded = roads::encode_road_tiles(m.log, m.owner);
  if (encoded.size() != 2 * m.log.size()) __builtin_trap();
  const std::size_t logged = m.log.size();
  for (const std::size_t t : {std::size_t{0}, m.owner.size() / 2, m.owner.size() - 1, m.owner.size()}) {
    m.set(t, 3);
    m.set(t, -1);
  }
  if (m.log.size() > logged + 6) __builtin_trap();  // the tile past the end is never taken
  (void)roads::encode_road_tiles(m.log, m.owner);
  // NaN trail positions compare unequal, so bytes are compared, not values.
  for (const bool named : {true, false}) {
    const auto once = capture(m, named);
    if (capture(restore(once), named) != once) __builtin_trap();
  }
  return 0;
}
