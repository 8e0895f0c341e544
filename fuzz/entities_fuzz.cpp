// Arbitrary bytes read as an entity store inside a restore: every read
// either succeeds or fails with DecodeError (no crash, no huge allocation);
// a store that reads writes back and reads again to the same bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/src/sim/entities.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace {

namespace rec = data::util::record;
namespace codec = core::state::codec;
namespace ents = core::sim::entities;

std::vector<std::uint8_t> capture(const ents::Entities& store, bool named) {
  codec::Scope scope(true);
  return rec::to_msgpack(store, named);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ents::Entities store;
  try {
    codec::Scope restore(false);
    store = rec::from_msgpack<ents::Entities>(data::util::msgpack::Bytes(data, size));
  } catch (const data::util::DecodeError&) {
    return 0;
  }
  if (store.slot_count() > ents::Entities::ID_CEILING) __builtin_trap();
  // Written in a capture and read in a restore again, a store gives the same
  // bytes: ids renumber to the same saved numbers and memos to the same
  // indices. (NaN amounts compare unequal, so bytes are compared, not values.)
  for (bool named : {true, false}) {
    const auto once = capture(store, named);
    ents::Entities again;
    {
      codec::Scope restore(false);
      again = rec::from_msgpack<ents::Entities>(once);
    }
    if (again.live_count() != store.live_count()) __builtin_trap();
    if (capture(again, named) != once) __builtin_trap();
  }
  return 0;
}
