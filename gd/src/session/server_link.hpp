#pragma once
// ServerLink: the interface scripts' handle on the lobby connection to the
// game server. It converts engine values to the protocol's records and back
// and exposes the connection's lobby state; the connection itself (socket,
// network thread, reconnection, lobby messages) is the client's. The record
// is created by the first connect_to and kept for the object's life; a
// started match's remote transport and the Session that joins it share it.
// Every method takes the connection's lock for its work and holds no other.

#include <cstdint>
#include <memory>
#include <optional>

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "gd/src/lib/bind.hpp"

namespace client::net::server_connection {
struct Shared;
}

namespace gd::session {

// A lobby patch read from a script's Dictionary: its JSON value read as the
// protocol record (keys by name, unknown keys ignored, null as absent); a
// wrong type or an unknown name anywhere gives none. Defined for
// core::net::protocol::RoomSettingsPatch and SlotPatch.
template <class T>
std::optional<T> from_var(const godot::Variant& value);

class ServerLink : public lib::bind::ScriptClass<ServerLink, godot::RefCounted> {
  GDCLASS(ServerLink, RefCounted)

 public:
  static const lib::bind::ClassDecl& declaration();

  void connect_to(const godot::String& url, const godot::String& name, const godot::String& token);
  void close();
  int64_t poll();
  godot::Dictionary state() const;
  godot::Array take_events();
  void rename(const godot::String& name);
  void list_rooms();
  void create_room(const godot::String& name, const godot::Dictionary& settings);
  void join_room(const godot::String& id);
  void leave_room();
  void update_slot(int32_t slot, const godot::Dictionary& patch);
  void update_settings(const godot::Dictionary& patch);
  void set_ready(bool ready);
  void start_game();
  void send_chat(const godot::String& text);
  void clear_error();

  // The shared connection, none before the first connect_to.
  const std::shared_ptr<client::net::server_connection::Shared>& connection() const { return conn_; }

 private:
  std::shared_ptr<client::net::server_connection::Shared> conn_{};
};

}  // namespace gd::session
