#pragma once
// Saved forms of two of the Game's queues, each one MessagePack array in
// queue order: the hits in flight ("hits") and the commands waiting for the
// next step ("pending_commands").

#include <cstdint>
#include <string>
#include <vector>

#include "core/src/sim/commands.hpp"
#include "core/src/sim/game_lists.hpp"
#include "core/src/state/codec.hpp"

namespace core::state::codec {

namespace pending_hits {

// A hit is saved as the record "Hit": all thirteen keys in field order,
// absent values as nil. Nothing is checked against the world on reading.
using Hit = core::sim::game::PendingHit;

void serialize(const std::vector<Hit>& hits, msgpack::Writer& w);
// Any malformed list, record or value throws DecodeError.
std::vector<Hit> deserialize(msgpack::Reader& r);

// The list as a field of the game record (`rec::via<pending_hits::Field>`).
struct Field {
  static void write(msgpack::Writer& w, const std::vector<Hit>& v) { serialize(v, w); }
  static void read(msgpack::Reader& r, std::vector<Hit>& v) { v = deserialize(r); }
};

}  // namespace pending_hits

namespace pending_commands {

// One queued command: the slot and the command as compact JSON text (the
// saved, exactly round-tripping number form, not the wire's).
struct Pending {
  std::int32_t player = 0;
  std::string cmd{};
  friend bool operator==(const Pending&, const Pending&) = default;
};

constexpr auto record_of(const Pending*) {
  namespace rec = ::data::util::record;
  return rec::fields("Pending", rec::field("player", &Pending::player), rec::field("cmd", &Pending::cmd));
}

void serialize(const std::vector<core::sim::game::PendingCommand>& queue, msgpack::Writer& w);
// A malformed list or record throws DecodeError. A text that does not read
// as a command loses only that command, silently: one bad entry never costs
// the rest of the queue or the match.
std::vector<core::sim::game::PendingCommand> deserialize(msgpack::Reader& r);

// The queue as a field of the game record (`rec::via<pending_commands::Field>`).
struct Field {
  using Queue = std::vector<core::sim::game::PendingCommand>;
  static void write(msgpack::Writer& w, const Queue& v) { serialize(v, w); }
  static void read(msgpack::Reader& r, Queue& v) { v = deserialize(r); }
};

}  // namespace pending_commands

}  // namespace core::state::codec
