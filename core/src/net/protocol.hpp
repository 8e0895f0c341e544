#pragma once
// Messages between a client and the game server. So far only the event as a
// client receives it; the rest of the wire protocol (messages, chat, the
// packed map) comes with it.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "core/src/sim/events.hpp"

namespace core::net::protocol {

// An event as it travels to a client, in snapshots and on the wire, with no
// tag of its own: a game event, written and read exactly as the event itself.
// Chat lines join as a second form with the wire protocol; reading tries the
// game event first.
using ClientEvent = std::variant<sim::commands::GameEvent>;

// A client event read from JSON, or why the JSON holds none.
struct ClientEventRead {
  std::optional<ClientEvent> event{};
  std::string error{};
};
ClientEventRead read_client_event(std::string_view text);

}  // namespace core::net::protocol

namespace data::util::json {
class Cursor;
}  // namespace data::util::json

// The client event as a field of other JSON records (the snapshot's event
// list); expanded in protocol.cpp.
template <>
struct data::util::record::Codec<core::net::protocol::ClientEvent> {
  using ClientEvent = core::net::protocol::ClientEvent;
  static void write_json(std::string& o, const ClientEvent& v);
  static void write_json(std::string& o, const ClientEvent& v, NumberStyle style);
  static void read_json(json::Cursor& c, ClientEvent& v);
  static nlohmann::json to_value(const ClientEvent& v);
};
