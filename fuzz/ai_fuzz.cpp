// Arbitrary bytes read as a saved computer player, as a restore reads it:
// every read either succeeds or fails with DecodeError, and what reads
// writes back, named and positional, to bytes that read and write again to
// the same bytes.

#include <cstddef>
#include <cstdint>

#include "core/src/ai/ai.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/msgpack.hpp"
#include "data/src/util/record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace rec = data::util::record;
  using core::ai::ai::AiPlayer;
  const core::state::codec::Scope restore(false);
  AiPlayer a;
  try {
    a = rec::from_msgpack<AiPlayer>(data::util::msgpack::Bytes(data, size));
  } catch (const data::util::DecodeError&) {
    return 0;
  }
  for (bool named : {true, false}) {
    const auto once = rec::to_msgpack(a, named);
    const AiPlayer again = rec::from_msgpack<AiPlayer>(once);
    if (rec::to_msgpack(again, named) != once) __builtin_trap();
  }
  return 0;
}
