#pragma once
// The client's one link to the game server, for the lobby and for an online
// match alike. Its network thread "corvanth-ws" owns the WebSocket; the main
// thread reaches it only through two channels and pumps the connection with
// `poll`, which turns server messages into lobby state and into match events
// for the remote transport. The connection reconnects by itself after a
// drop, resumes a match still running on the server, and ends the match for
// the player when it cannot.
//
// One connection is shared, behind one mutex, by the lobby link and by the
// remote transport of an online match; every operation here runs with that
// mutex held.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client/src/clock.hpp"
#include "client/src/net/transport.hpp"
#include "client/src/net/ws_client.hpp"
#include "client/src/util/channel.hpp"
#include "core/src/net/protocol.hpp"

namespace client::net::server_connection {

namespace channel = client::util::channel;
namespace protocol = core::net::protocol;

enum class ConnStatus : std::uint8_t { idle, connecting, open, reconnecting, closed };
std::string_view to_string(ConnStatus status);

// Events for the lobby interface ("started", "token", "noMatch").
namespace conn_event {
struct Started {};
struct Token {
  std::string token{};
};
struct NoMatch {};
}  // namespace conn_event
using ConnEvent = std::variant<conn_event::Started, conn_event::Token, conn_event::NoMatch>;

struct ChatLine {
  std::string from{};
  std::string text{};
  std::string color{};  // empty when the message had none
  double time = 0;
};

// Main thread to network thread.
namespace sock_in {
struct Text {
  std::string text{};
};
struct Close {};
}  // namespace sock_in
using SockIn = std::variant<sock_in::Text, sock_in::Close>;

// Network thread to main thread.
namespace sock_out {
struct Opened {};
struct Message {
  std::unique_ptr<protocol::ServerMsg> msg{};  // boxed: a snapshot is large
};
struct Failed {};
struct Closed {
  std::uint16_t code = 1006;
};
// The server refused the opening handshake with HTTP status 404 or 410.
struct Outdated {};
// Not a message of the server: the thread dropped a text that did not read
// (counted by the connection; the first of each connection is logged, as
// `dropped_notice` words it).
struct Dropped {
  std::string error{};
  std::size_t length = 0;
};
// The server sent a message above ws::MAX_MESSAGE; `Closed` with 1009 follows.
struct TooLarge {};
}  // namespace sock_out
using SockOut = std::variant<sock_out::Opened, sock_out::Message, sock_out::Failed, sock_out::Closed,
                             sock_out::Outdated, sock_out::Dropped, sock_out::TooLarge>;

// The one line logged for a dropped message: the reader's error (its kind
// and where the text failed) without the strings it quotes from the
// message, at most one short excerpt of a quoted name or number (control
// and other non-ASCII bytes escaped), and the message's length. Never
// longer than about 200 bytes, whatever the error quotes.
inline constexpr std::size_t DROPPED_ERROR_MAX = 72;
inline constexpr std::size_t DROPPED_EXCERPT_MAX = 32;
std::string dropped_notice(std::string_view error, std::size_t length);

// The main side's ends of a running network thread's channels.
struct Socket {
  channel::Sender<SockIn> to_thread;
  channel::Receiver<SockOut> from_thread;
};

// Starts the detached network thread for `url`; fatal ("could not start the
// network thread") when no thread can start.
Socket open_socket(const std::string& url, const ws::Options& options);
// Network threads still running in this process (tests wait for them).
int live_network_threads();

// The match's identity: seed, map width and height, viewer slot.
struct GameKey {
  double seed = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::int32_t you = 0;
  friend bool operator==(const GameKey&, const GameKey&) = default;
};

// The delays before each reconnection attempt, in milliseconds.
inline constexpr std::size_t RECONNECT_ATTEMPTS = 34;
const std::vector<double>& RECONNECT_DELAYS();
inline constexpr double PING_EVERY_MS = 5000;
inline constexpr std::size_t CHAT_KEPT = 100;

inline constexpr std::string_view TEXT_UNREACHABLE =
    "Could not reach the game server. Check your internet connection and try again.";
inline constexpr std::string_view TEXT_OUTDATED =
    "This version of the game can no longer play online: a newer version is out. Update the game to play "
    "online.";
inline constexpr std::string_view TEXT_TOO_LARGE = "The game server sent a message too large to read.";

using transport::SharedConnection;

struct ServerConnection {
  ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;
  ~ServerConnection();

  // A new connection, idle, behind its mutex, holding a weak reference to
  // itself; `clock`: a manual time read instead of the wall clock.
  static SharedConnection new_shared(std::optional<std::shared_ptr<client::clock::ManualTime>> clock = {});

  void connect(std::string_view url, std::string_view name, std::optional<std::string> token);
  void close();
  void open();
  void poll();

  void create_room(std::string_view name, std::optional<protocol::RoomSettingsPatch> settings);
  void join_room(std::string_view room_id);
  void update_slot(std::int32_t slot, protocol::SlotPatch patch);
  void update_settings(protocol::RoomSettingsPatch settings);
  void set_ready(bool ready);
  void send_chat(std::string_view text);
  void leave_room();
  void rename(std::string_view name);
  void end_game(std::string_view text);

  // Queues a message on the socket when one exists and is open; else drops it.
  void send(const protocol::ClientMsg& message);
  double now() const;

  std::optional<double> next_ping{};
  std::optional<double> reconnect_at{};
  std::unique_ptr<transport::RemoteTransport> waiting_transport{};
  std::optional<channel::Sender<transport::TransportEvent>> game_events{};
  std::optional<GameKey> game_key{};
  std::optional<Socket> socket{};
  bool open_ = false;  // `open`: the network thread reported the WebSocket open
  std::string client_id{};
  std::string token{};
  std::string motd{};
  std::vector<protocol::RoomSummary> rooms{};
  std::vector<ChatLine> chat{};
  std::string url{};
  std::vector<ConnEvent> events{};
  std::string name{};
  std::optional<std::string> error{};
  std::optional<protocol::RoomState> room{};
  std::weak_ptr<Shared> self_ref{};
  double rooms_at = 0;
  double latency_ms = -1;
  std::uint64_t version = 0;
  std::uint32_t attempts = 0;
  std::shared_ptr<client::clock::ManualTime> clock{};
  std::int32_t my_slot = -1;
  bool outdated = false;
  bool interrupted = false;
  bool leaving = false;
  ConnStatus status = ConnStatus::idle;

  // Set by code only (tests): how the network thread connects.
  ws::Options socket_options{};
  // Server texts dropped because they did not read, on this connection.
  std::uint64_t dropped = 0;

 private:
  void handle_opened(double now);
  void handle_closed(std::uint16_t code, double now);
  void handle_message(protocol::ServerMsg& msg, double now);
  void handle_start(protocol::GameInit& init);
  void send_hello();
};

// The connection and its mutex, shared by the lobby link and the remote
// transport.
struct Shared {
  std::mutex mutex;
  ServerConnection conn;
};

// The mutex held over one operation.
using Lock = std::lock_guard<std::mutex>;

}  // namespace client::net::server_connection

namespace client::net::server_url {
// The default game server's host (the path is fixed by the protocol version).
inline constexpr std::string_view DEFAULT_HOST = "play.corvanth.net";
// The default game server's endpoint, "wss://" + DEFAULT_HOST + "/ws": the
// address a session token is first issued for.
std::string default_endpoint();
// `CV_SERVER` when it holds a WebSocket address (trimmed), else the default
// endpoint with the protocol's path.
std::string server_url();
// The same rule for a given value of `CV_SERVER` (null: not set). Tests use
// it: changing the environment while network threads may read it is not safe.
std::string server_url(const char* cv_server);
}  // namespace client::net::server_url

namespace client::net::update {
// The server's version when the text says this client does not match it.
std::optional<std::string> mismatched_server_version(std::string_view text);
}  // namespace client::net::update
