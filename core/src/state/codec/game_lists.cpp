#include "core/src/state/codec/game_lists.hpp"

#include <utility>

#include "data/src/util/record_msgpack.hpp"

namespace core::state::codec {

namespace rec = ::data::util::record;

namespace pending_hits {

void serialize(const std::vector<Hit>& hits, msgpack::Writer& w) { rec::write(w, hits); }

std::vector<Hit> deserialize(msgpack::Reader& r) {
  std::vector<Hit> hits;
  rec::read(r, hits);
  return hits;
}

}  // namespace pending_hits

namespace pending_commands {

void serialize(const std::vector<core::sim::game::PendingCommand>& queue, msgpack::Writer& w) {
  w.array(queue.size());
  Pending p;
  for (const auto& q : queue) {
    p.player = q.player;
    p.cmd.clear();
    core::sim::commands::write_saved(p.cmd, q.command);
    rec::RecordCodec<Pending>::write(w, p);
  }
}

std::vector<core::sim::game::PendingCommand> deserialize(msgpack::Reader& r) {
  // The whole list is read before any text is parsed: a malformed record
  // fails the restore even after unreadable commands.
  std::vector<Pending> saved;
  rec::read(r, saved);
  std::vector<core::sim::game::PendingCommand> queue;
  queue.reserve(saved.size());
  for (const Pending& p : saved) {
    auto read = core::sim::commands::read_command(p.cmd);
    if (!read.command) continue;
    queue.push_back({std::move(*read.command), p.player});
  }
  return queue;
}

}  // namespace pending_commands

}  // namespace core::state::codec
