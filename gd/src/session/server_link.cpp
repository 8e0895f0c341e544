/*
 * Gives the interface scripts a handle on the client's lobby connection: every method locks the
 * shared record's mutex, forwards to the ServerConnection inside it and converts between engine
 * values and protocol records. The record is made by the first connect_to; before that conn_ is
 * null and each method returns early with nothing, 0 or an empty value. poll drives the connection
 * and returns its version counter, state copies the lobby view into one Dictionary, and
 * take_events hands over queued events once each.
 */
#include "gd/src/session/server_link.hpp"

#include <exception>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/src/clock.hpp"
#include "client/src/net/server_connection.hpp"
#include "core/src/net/protocol.hpp"
#include "gd/src/session/convert.hpp"

namespace gd::session {

namespace sc = client::net::server_connection;
namespace protocol = core::net::protocol;
using godot::Array;
using godot::Dictionary;
using godot::String;
using godot::Variant;

namespace {

// A record's JSON value as engine values, keys as the JSON form has them;
// nil when the form cannot be made.
template <class T>
Variant record_var(const T& record) {
  try {
    // protocol::to_value may throw; any std::exception turns the whole record into nil instead of
    // reaching the engine.
    return json_var(protocol::to_value(record), false);
  } catch (const std::exception&) {
    return Variant();
  }
}

Dictionary chat_var(const sc::ChatLine& line) {
  Dictionary d;
  d["from"] = gstr(line.from);
  d["text"] = gstr(line.text);
  // An empty colour string is sent as nil.
  d["color"] = line.color.empty() ? Variant() : Variant(gstr(line.color));
  d["time"] = line.time;
  return d;
}

Dictionary lobby_event_var(const sc::ConnEvent& event) {
  Dictionary d;
  // Token and Started are tested for; every other event kind is reported as "noMatch".
  if (const auto* token = std::get_if<sc::conn_event::Token>(&event)) {
    d["event"] = "token";
    d["token"] = gstr(token->token);
  } else if (std::holds_alternative<sc::conn_event::Started>(event)) {
    d["event"] = "started";
  } else {
    d["event"] = "noMatch";
  }
  return d;
}

}  // namespace

template <class T>
std::optional<T> from_var(const godot::Variant& value) {
  // Only the read's value is kept; any error it carries is dropped, leaving none.
  return protocol::read_value<T>(var_json(value)).value;
}
// The only two instantiations made here; from_var for any other record type has no definition to
// link against.
template std::optional<protocol::RoomSettingsPatch> from_var<protocol::RoomSettingsPatch>(const Variant&);
template std::optional<protocol::SlotPatch> from_var<protocol::SlotPatch>(const Variant&);

const lib::bind::ClassDecl& ServerLink::declaration() {
  using lib::bind::method;
  static const lib::bind::ClassDecl decl{
      .name = "ServerLink",
      .base = "RefCounted",
      .methods =
          {
              {.fn = method<&ServerLink::connect_to>(), .args = {"url", "name", "token"}},
              {.fn = method<&ServerLink::close>()},
              {.fn = method<&ServerLink::poll>()},
              {.fn = method<&ServerLink::state>()},
              {.fn = method<&ServerLink::take_events>()},
              {.fn = method<&ServerLink::rename>(), .args = {"name"}},
              {.fn = method<&ServerLink::list_rooms>()},
              {.fn = method<&ServerLink::create_room>(), .args = {"name", "settings"}},
              {.fn = method<&ServerLink::join_room>(), .args = {"id"}},
              {.fn = method<&ServerLink::leave_room>()},
              {.fn = method<&ServerLink::update_slot>(), .args = {"slot", "patch"}},
              {.fn = method<&ServerLink::update_settings>(), .args = {"patch"}},
              {.fn = method<&ServerLink::set_ready>(), .args = {"ready"}},
              {.fn = method<&ServerLink::start_game>()},
              {.fn = method<&ServerLink::send_chat>(), .args = {"text"}},
              {.fn = method<&ServerLink::clear_error>()},
          },
  };
  return decl;
}

void ServerLink::connect_to(const String& url, const String& name, const String& token) {
  // The shared record is made once; later calls reconnect through the same record, so holders of
  // connection() keep seeing it.
  if (!conn_) {
    // The first reading fixes the client clock's origin before any
    // connection time is taken.
    (void)client::clock::Clock().perf_now();
    conn_ = sc::ServerConnection::new_shared();
  }
  // An empty token is passed on as none rather than as an empty string.
  const std::string t = ustr(token);
  sc::Lock lock(conn_->mutex);
  conn_->conn.connect(ustr(url), ustr(name), t.empty() ? std::nullopt : std::optional<std::string>(t));
}

void ServerLink::close() {
  if (!conn_) return;
  sc::Lock lock(conn_->mutex);
  conn_->conn.close();
}

int64_t ServerLink::poll() {
  // 0 before the first connect_to.
  if (!conn_) return 0;
  sc::Lock lock(conn_->mutex);
  conn_->conn.poll();
  return static_cast<int64_t>(conn_->conn.version);
}

Dictionary ServerLink::state() const {
  Dictionary d;
  // Before connect_to the Dictionary is empty, with none of the keys below; after it, every field
  // is read under one hold of the lock, so the snapshot is consistent.
  if (!conn_) return d;
  sc::Lock lock(conn_->mutex);
  const sc::ServerConnection& c = conn_->conn;
  d["status"] = gstr(sc::to_string(c.status));
  d["error"] = c.error ? Variant(gstr(*c.error)) : Variant();
  d["clientId"] = gstr(c.client_id);
  d["token"] = gstr(c.token);
  d["motd"] = gstr(c.motd);
  Array rooms;
  for (const protocol::RoomSummary& r : c.rooms) rooms.push_back(record_var(r));
  d["rooms"] = rooms;
  d["roomsAt"] = c.rooms_at;
  d["room"] = c.room ? record_var(*c.room) : Variant();
  // The server may name a slot the room does not have: that is no seat.
  const bool seated = c.room && c.my_slot >= 0 && static_cast<std::size_t>(c.my_slot) < c.room->slots.size();
  // Example: my_slot 4 in a room with 4 slots is out of range and reads as -1, the same as having
  // no room.
  d["mySlot"] = int64_t{seated ? c.my_slot : -1};
  Array chat;
  for (const sc::ChatLine& line : c.chat) chat.push_back(chat_var(line));
  d["chat"] = chat;
  d["url"] = gstr(c.url);
  d["latencyMs"] = c.latency_ms;
  d["outdated"] = c.outdated;
  // Online needs both an open socket and a client id from the server.
  d["online"] = c.status == sc::ConnStatus::open && !c.client_id.empty();
  d["isHost"] = c.room.has_value() && c.room->host_id == c.client_id;
  d["inGame"] = c.game_events.has_value();
  d["version"] = static_cast<int64_t>(c.version);
  return d;
}

Array ServerLink::take_events() {
  Array out;
  if (!conn_) return out;
  std::vector<sc::ConnEvent> events;
  {
    sc::Lock lock(conn_->mutex);
    // Swapping under the lock leaves the connection's queue empty, so each event is handed out
    // once; the conversion below runs after the lock is released.
    events.swap(conn_->conn.events);
  }
  for (const sc::ConnEvent& e : events) out.push_back(lobby_event_var(e));
  return out;
}

void ServerLink::rename(const String& name) {
  if (!conn_) return;
  sc::Lock lock(conn_->mutex);
  conn_->conn.rename(ustr(name));
}

void ServerLink::list_rooms() {
  if (!conn_) return;
  sc::Lock lock(conn_->mutex);
  conn_->conn.send(protocol::msg::ListRooms{});
}

void ServerLink::create_room(const String& name, const Dictionary& settings) {
  // The settings are read before the null check, and an unreadable Dictionary does not stop the
  // request: create_room is given none.
  auto patch = from_var<protocol::RoomSettingsPatch>(settings);
  if (!conn_) return;
  sc::Lock lock(conn_->mutex);
  conn_->conn.create_room(ustr(name), std::move(patch));
}

void ServerLink::join_room(const String& id) {
  if (!conn_) return;
  sc::Lock lock(conn_->mutex);
  conn_->conn.join_room(ustr(id));
}

void ServerLink::leave_room() {
  if (!conn_) return;
  sc::Lock lock(conn_->mutex);
  conn_->conn.leave_room();
}

void ServerLink::update_slot(int32_t slot, const Dictionary& patch) {
  auto read = from_var<protocol::SlotPatch>(patch);
  // An unreadable patch drops the request silently, unlike create_room.
  if (!conn_ || !read) return;
  sc::Lock lock(conn_->mutex);
  conn_->conn.update_slot(slot, std::move(*read));
}

void ServerLink::update_settings(const Dictionary& patch) {
  auto read = from_var<protocol::RoomSettingsPatch>(patch);
  if (!conn_ || !read) return;
  sc::Lock lock(conn_->mutex);
  conn_->conn.update_settings(std::move(*read));
}

void ServerLink::set_ready(bool ready) {
  if (!conn_) return;
  sc::Lock lock(conn_->mutex);
  conn_->conn.set_ready(ready);
}

void ServerLink::start_game() {
  if (!conn_) return;
  sc::Lock lock(conn_->mutex);
  conn_->conn.send(protocol::msg::Start{});
}

void ServerLink::send_chat(const String& text) {
  if (!conn_) return;
  sc::Lock lock(conn_->mutex);
  conn_->conn.send_chat(ustr(text));
}

void ServerLink::clear_error() {
  if (!conn_) return;
  sc::Lock lock(conn_->mutex);
  conn_->conn.error.reset();
  // The version is raised so that the next poll reports a change even though the network brought
  // nothing.
  ++conn_->conn.version;
}

}  // namespace gd::session
