// Arbitrary bytes read as a saved player record, as a restore reads it:
// every read either succeeds or fails with DecodeError, and what reads
// writes back to bytes that read and write again to the same bytes.

#include <cstddef>
#include <cstdint>

#include "core/src/sim/player.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/msgpack.hpp"
#include "data/src/util/record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace rec = data::util::record;
  using core::sim::player::Player;
  const core::state::codec::Scope restore(false);
  Player p;
  try {
    p = rec::from_msgpack<Player>(data::util::msgpack::Bytes(data, size));
  } catch (const data::util::DecodeError&) {
    return 0;
  }
  if (!p.stat_cache.empty() || p.stat_cache_held) __builtin_trap();
  for (bool named : {true, false}) {
    const auto once = rec::to_msgpack(p, named);
    const Player again = rec::from_msgpack<Player>(once);
    if (rec::to_msgpack(again, named) != once) __builtin_trap();
  }
  return 0;
}
