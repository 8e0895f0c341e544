// Arbitrary bytes read as one of the Game's small saved lists (the first
// byte picks which: hits in flight, queued commands, or bomb drops, help
// calls, informers, leaflets, missile strikes, the ships' batteries by
// unit id and risings), as a restore reads them: every read either
// succeeds or fails with DecodeError, and what reads writes back to bytes
// that read and write again to the same bytes. (NaN values compare unequal,
// so bytes are compared, not values.)

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/src/sim/game_lists.hpp"
#include "core/src/sim/missiles.hpp"
#include "core/src/sim/naval.hpp"
#include "core/src/sim/rebellion.hpp"
#include "core/src/state/codec.hpp"
#include "core/src/state/codec/game_lists.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/msgpack.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace {

namespace rec = data::util::record;
namespace codec = core::state::codec;
namespace game = core::sim::game;
namespace mp = data::util::msgpack;
using Bytes = std::vector<std::uint8_t>;

// read, write, read, write: the two writes are equal. `read` may throw on
// the input only.
template <class Read, class Write>
void settles(mp::Bytes in, Read read, Write write) {
  decltype(read(std::declval<mp::Reader&>())) v;
  try {
    codec::Scope restore(false);
    mp::Reader r(in);
    v = read(r);
  } catch (const data::util::DecodeError&) {
    return;
  }
  const Bytes once = write(v);
  codec::Scope restore(false);
  mp::Reader r(once);
  const Bytes twice = write(read(r));
  if (twice != once || !r.at_end()) __builtin_trap();
}

template <class T>
void small_list(mp::Bytes in) {
  for (bool named : {true, false}) {
    settles(
        in,
        [](mp::Reader& r) {
          std::vector<T> v;
          rec::read(r, v);
          return v;
        },
        [named](const std::vector<T>& v) { return rec::to_msgpack(v, named); });
  }
}

// The world's batteries: a map from unit id to battery, in both forms.
void batteries(mp::Bytes in) {
  using Batteries = data::util::OrderedMap<std::uint32_t, core::sim::naval::Battery>;
  for (bool named : {true, false}) {
    settles(
        in,
        [](mp::Reader& r) {
          Batteries v;
          rec::read(r, v);
          return v;
        },
        [named](const Batteries& v) { return rec::to_msgpack(v, named); });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const mp::Bytes in(data + 1, size - 1);
  switch (data[0] % 9) {
    case 0:
      settles(in, codec::pending_hits::deserialize, [](const std::vector<game::PendingHit>& v) {
        codec::Counted w;
        codec::pending_hits::serialize(v, w);
        return w.take();
      });
      break;
    case 1:
      // A command read from text writes a text that reads back to it, except
      // where a number overflows to infinity (saved as null, then dropped):
      // so the writes settle from the second round on.
      settles(in, codec::pending_commands::deserialize, [](const std::vector<game::PendingCommand>& v) {
        codec::Counted w;
        codec::pending_commands::serialize(v, w);
        mp::Reader r(w.bytes());
        const auto again = codec::pending_commands::deserialize(r);
        codec::Counted w2;
        codec::pending_commands::serialize(again, w2);
        return w2.take();
      });
      break;
    case 2:
      small_list<game::BombDrop>(in);
      break;
    case 3:
      small_list<game::HelpCall>(in);
      break;
    case 4:
      small_list<game::Informer>(in);
      break;
    case 5:
      small_list<game::Leaflets>(in);
      break;
    case 6:
      small_list<core::sim::missiles::Strike>(in);
      break;
    case 7:
      batteries(in);
      break;
    default:
      small_list<core::sim::rebellion::Movement>(in);
      break;
  }
  return 0;
}
