#pragma once
// Messages between a client and the game server. So far the event as a
// client receives it and the match-start payload; the rest of the wire protocol (messages, chat, the
// packed map) comes with it.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/src/net/mapcodec.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game_settings.hpp"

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

// A resource node as viewers know it, in the match-start payload and in
// snapshots.
struct NodeInfo {
  std::uint32_t id = 0;
  data::map::terrain::NodeKind kind = data::map::terrain::NodeKind::metal;
  std::int32_t tx = 0;
  std::int32_t tz = 0;
  std::int32_t size = 0;
  std::int32_t rare = -1;  // index in the rare-resource table, -1 for none
  friend bool operator==(const NodeInfo&, const NodeInfo&) = default;
};

// What every viewer may know of a player.
struct PublicInfo {
  std::int32_t index = 0;
  std::string name{};
  std::string nation{};
  std::string color{};
  std::int32_t team = 0;
  bool alive = true;
  friend bool operator==(const PublicInfo&, const PublicInfo&) = default;
};

// The match-start payload of one viewer.
struct GameInit {
  mapcodec::PackedMap map{};
  std::vector<NodeInfo> nodes{};
  sim::game::GameSettings settings{};
  std::vector<PublicInfo> players{};
  double tick_rate = 10;
  double snapshot_every = 1;
  std::int32_t you = -1;
};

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
