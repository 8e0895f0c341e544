// The remote transport: a match on the game server. Commands and chat go
// out through the shared connection; events come in over a channel of their
// own, read without the connection's mutex.

#include <utility>

#include "client/src/net/server_connection.hpp"
#include "client/src/net/transport.hpp"

namespace client::net::transport {

namespace {
namespace sc = client::net::server_connection;
namespace msg = core::net::protocol::msg;
}  // namespace

RemoteTransport::RemoteTransport(core::net::protocol::GameInit init,
                                 channel::Receiver<TransportEvent> events_, SharedConnection conn_)
    : game_init(std::move(init)), events(std::move(events_)), conn(std::move(conn_)) {}

RemoteTransport::~RemoteTransport() = default;

void RemoteTransport::send(core::sim::commands::Command command) {
  const sc::Lock hold(conn->mutex);
  conn->conn.send(msg::Cmd{std::move(command)});
}

void RemoteTransport::chat(std::string_view text, ChatChannel channel, std::optional<std::int32_t> target) {
  chat(text, std::optional<ChatChannel>(channel), target);
}

void RemoteTransport::chat(std::string_view text, std::optional<ChatChannel> channel,
                           std::optional<std::int32_t> target) {
  const sc::Lock hold(conn->mutex);
  conn->conn.send(msg::Chat{.text = std::string(text), .channel = channel, .to = target});
}

std::vector<TransportEvent> RemoteTransport::poll() {
  {
    const sc::Lock hold(conn->mutex);
    conn->conn.poll();
  }
  for (auto got = events.try_recv(); got; got = events.try_recv()) {
    TransportEvent& ev = *got.value;
    // Before the session starts, a full snapshot makes the earlier ones
    // useless: only the latest state and the changes after it are kept.
    if (const auto* snap = std::get_if<event::Snapshot>(&ev);
        snap && snap->snapshot && snap->snapshot->full.value_or(false) && !started && !pending.empty()) {
      std::erase_if(pending,
                    [](const TransportEvent& e) { return std::holds_alternative<event::Snapshot>(e); });
    }
    pending.push_back(std::move(ev));
  }
  if (!started) return {};
  return std::exchange(pending, {});
}

}  // namespace client::net::transport
