// The server connection: its network thread, the main thread's pump, the
// lobby requests, reconnection and the resumption of a running match. The
// server address and the recognition of an outdated client live here too.

#include "client/src/net/server_connection.hpp"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <utility>

#include <openssl/crypto.h>

#include "client/src/util/thread.hpp"
#include "core/src/net/client_world.hpp"
#include "data/src/util/fatal.hpp"

namespace client::net::server_connection {

namespace {

using std::chrono::milliseconds;
namespace event = transport::event;
namespace msg = protocol::msg;
namespace server = protocol::server;

// How long the thread waits for an outgoing item, and how long it pumps the
// socket, per round.
constexpr milliseconds SOCKET_ROUND{4};
// A close handshake never holds the thread longer than this.
constexpr milliseconds SOCKET_CLOSE_WAIT{2000};

// `live_network_threads` counts threads by this name, so the spawn and the count must use the same
// value.
constexpr std::string_view SOCKET_THREAD = "corvanth-ws";

// Appends `text` with every byte outside printable ASCII written as \xNN,
// but no more than `room` bytes of it; whether all of it fitted.
bool append_escaped(std::string& out, std::string_view text, std::size_t room) {
  static constexpr char HEX[] = "0123456789abcdef";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // A backslash counts as not plain, so it is written as \x5c and a real backslash can never be
    // confused with the start of an escape.
    const bool plain = c >= 0x20 && c < 0x7f && c != '\\';
    // It stops before a partial escape, so the output never holds half of "\xNN"; the caller then
    // marks the cut with "...".
    if (room < (plain ? 1u : 4u)) return false;
    if (plain) {
      out += ch;
      room -= 1;
    } else {
      out += "\\x";
      out += HEX[c >> 4];
      out += HEX[c & 15];
      room -= 4;
    }
  }
  return true;
}

}  // namespace

// Builds the line by scanning the error once and copying plain bytes escaped. Each quoted string
// is replaced by a fixed placeholder, and only the first backquoted part is kept as an excerpt.
// For example, `bad `x` in "tok"` gives `bad `x` in "..."`.
std::string dropped_notice(std::string_view error, std::size_t length) {
  // The reader quotes the message's own strings in double quotes and its
  // last token in single quotes (after "last read: "): either may hold a
  // token, so neither is shown. Names and numbers come in backquotes: the
  // first shows as a short excerpt, the others not at all.
  std::string kind;
  bool excerpt_shown = false;
  std::size_t i = 0;
  // The bound is checked before each step, so the last step's output can carry `kind` past
  // DROPPED_ERROR_MAX.
  while (i < error.size() && kind.size() < DROPPED_ERROR_MAX) {
    const char c = error[i];
    if (c == '"') {
      std::size_t j = i + 1;
      while (j < error.size() && error[j] != '"') j += error[j] == '\\' ? 2 : 1;
      kind += "\"...\"";
      // For an unterminated string, or one ending in a backslash, i passes the end and the scan
      // stops.
      i = j + 1;
    } else if (c == '\'' && kind.ends_with("last read: ")) {
      // The last token runs to the last single quote: it may hold quotes.
      const std::size_t close = error.rfind('\'');
      kind += "'...'";
      // If the last single quote is this one, the rest of the error is skipped.
      i = close > i ? close + 1 : error.size();
    } else if (c == '`') {
      std::size_t j = error.find('`', i + 1);
      if (j == std::string_view::npos) j = error.size();
      const std::string_view inner = error.substr(i + 1, j - i - 1);
      kind += '`';
      if (!excerpt_shown) {
        if (!append_escaped(kind, inner, DROPPED_EXCERPT_MAX)) kind += "...";
        excerpt_shown = true;
      } else {
        kind += "...";
      }
      kind += '`';
      i = j + 1;
    } else {
      // Room 4 always fits the four-byte escape of one byte.
      append_escaped(kind, error.substr(i, 1), 4);
      ++i;
    }
  }
  // Marks that the error was cut short by the bound.
  if (i < error.size()) kind += "...";
  return "Dropped a message from the game server that does not read (" + kind + ", " +
         std::to_string(length) + " bytes)";
}

namespace {

// The network thread's body: connect, then rounds of sending what the main
// side queued and reading what the server sent, until either side ends.
void run_socket(const std::string& url, const ws::Options& options, channel::Receiver<SockIn>& in,
                channel::Sender<SockOut>& out) {
  auto connected = ws::Client::connect(url, options);
  if (auto* error = std::get_if<ws::ConnectError>(&connected)) {
    // Outdated is sent before Failed, so when `poll` handles Failed it sees `outdated` already set
    // and keeps the outdated text instead of the unreachable one.
    if (error->kind == ws::ErrorKind::http_status && (error->status == 404 || error->status == 410))
      out.send(sock_out::Outdated{});
    if (error->kind == ws::ErrorKind::tls_refused) {
      const auto parsed = ws::parse_url(url);
      std::cerr << ws::describe(*error, parsed ? parsed->host : std::string("?")) << '\n';
    }
    out.send(sock_out::Failed{});
    out.send(sock_out::Closed{ws::CLOSE_ABNORMAL});
    return;
  }
  auto& client = *std::get<std::unique_ptr<ws::Client>>(connected);
  // If the main side's receiver is already gone, the socket is closed at once.
  if (!out.send(sock_out::Opened{})) return client.close(ws::CLOSE_NORMAL, SOCKET_CLOSE_WAIT);

  bool main_gone = false;
  // After one failed send every later text is ignored; the loop sees `main_gone` once the pump
  // returns and closes.
  const auto on_text = [&](std::string&& text) {
    if (main_gone) return;
    auto read = protocol::read_server_msg(text);
    SockOut item =
        read.value ? SockOut{sock_out::Message{std::make_unique<protocol::ServerMsg>(std::move(*read.value))}}
                   : SockOut{sock_out::Dropped{std::move(read.error), text.size()}};
    if (!out.send(std::move(item))) main_gone = true;
  };
  for (;;) {
    // Outgoing items: wait a little for the first, then take what is queued.
    auto item = in.recv_for(SOCKET_ROUND);
    // A closed channel means the main side dropped its Socket; this is treated like a Close
    // request.
    bool close = item.status == channel::Status::closed;
    // Texts go out in queue order; a Close item stops the batch, and anything queued after it is
    // never sent.
    while (item.status == channel::Status::ok && !close) {
      if (auto* text = std::get_if<sock_in::Text>(&*item.value)) {
        client.send_text(std::move(text->text));
      } else {
        close = true;
        break;
      }
      item = in.try_recv();
      if (item.status == channel::Status::closed) close = true;
    }
    if (close) return client.close(ws::CLOSE_NORMAL, SOCKET_CLOSE_WAIT);

    // Reads for up to one round, calling `on_text` for each complete text message.
    const ws::Pumped state = client.pump(SOCKET_ROUND, on_text);
    if (main_gone) return client.close(ws::CLOSE_NORMAL, SOCKET_CLOSE_WAIT);
    // TooLarge is checked before `ended`, so an oversized message is reported with 1009 whatever
    // else the pump saw.
    if (state.too_large) {
      out.send(sock_out::TooLarge{});
      out.send(sock_out::Closed{ws::CLOSE_TOO_BIG});
      return;
    }
    if (state.ended) {
      out.send(sock_out::Closed{state.code});
      return;
    }
    if (state.send_failed) {
      out.send(sock_out::Failed{});
      out.send(sock_out::Closed{ws::CLOSE_ABNORMAL});
      return;
    }
  }
}

}  // namespace

// An out-of-range value falls back to "idle".
std::string_view to_string(ConnStatus status) {
  switch (status) {
    case ConnStatus::idle:
      return "idle";
    case ConnStatus::connecting:
      return "connecting";
    case ConnStatus::open:
      return "open";
    case ConnStatus::reconnecting:
      return "reconnecting";
    case ConnStatus::closed:
      return "closed";
  }
  return "idle";
}

// Built once. The five listed delays come first, and resize fills the rest with 10000 up to 34
// entries, so attempts 6 to 34 each wait 10 s.
const std::vector<double>& RECONNECT_DELAYS() {
  static const std::vector<double> delays = [] {
    std::vector<double> d{500, 1000, 2000, 4000, 8000};
    d.resize(RECONNECT_ATTEMPTS, 10000);
    return d;
  }();
  return delays;
}

int live_network_threads() { return client::util::thread::live_threads(SOCKET_THREAD); }

Socket open_socket(const std::string& url, const ws::Options& options) {
  // Network threads are detached and may still be inside the TLS library
  // when the program exits; its exit-time clean-up would free its state
  // under them. The memory goes back to the system at exit anyway.
  static const bool tls_kept_to_the_end = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
  (void)tls_kept_to_the_end;
  // Each call makes a fresh pair of channels and a fresh thread, so a socket's items never mix
  // with another socket's.
  auto [to_thread, thread_in] = channel::channel<SockIn>();
  auto [thread_out, from_thread] = channel::channel<SockOut>();
  auto shared_in = std::make_shared<channel::Receiver<SockIn>>(std::move(thread_in));
  // The thread's two ends are held by shared pointers that the lambda captures by copy, so the
  // thread keeps them alive after this function returns.
  auto shared_out = std::make_shared<channel::Sender<SockOut>>(std::move(thread_out));
  if (!client::util::thread::spawn_detached(
          std::string(SOCKET_THREAD),
          [url, options, shared_in, shared_out] { run_socket(url, options, *shared_in, *shared_out); })) {
    throw ::data::util::Fatal("could not start the network thread");
  }
  return Socket{std::move(to_thread), std::move(from_thread)};
}

// ---------------------------------------------------------------- the connection

ServerConnection::ServerConnection() = default;
ServerConnection::~ServerConnection() = default;

// The weak self-reference lets `handle_start` hand the remote transport a strong reference without
// the connection owning itself.
SharedConnection ServerConnection::new_shared(
    std::optional<std::shared_ptr<client::clock::ManualTime>> clock) {
  auto shared = std::make_shared<Shared>();
  if (clock) shared->conn.clock = std::move(*clock);
  shared->conn.self_ref = shared;
  return shared;
}

double ServerConnection::now() const { return client::clock::Clock(clock).date_now(); }

void ServerConnection::send(const protocol::ClientMsg& message) {
  // Messages are dropped before the thread reports the socket open, and after close or a drop, not
  // queued for later.
  if (!socket || !open_) return;
  socket->to_thread.send(sock_in::Text{protocol::to_json(message)});
}

void ServerConnection::send_hello() {
  send(msg::Hello{.name = name,
                  .version = protocol::PROTOCOL_VERSION,
                  .token = token.empty() ? std::nullopt : std::optional<std::string>(token)});
}

void ServerConnection::connect(std::string_view url_, std::string_view name_,
                               std::optional<std::string> token_) {
  // `close` first clears timers, flags, room and match, and tells any running thread to close, so
  // a reconnect to a new address starts from nothing.
  close();
  url = std::string(url_);
  name = std::string(name_);
  token = token_.value_or("");
  client_id.clear();
  latency_ms = -1;
  status = ConnStatus::connecting;
  error.reset();
  outdated = false;
  // The counter is bumped whenever shown state changes.
  ++version;
  open();
}

void ServerConnection::close() {
  next_ping.reset();
  reconnect_at.reset();
  attempts = 0;
  interrupted = false;
  leaving = false;
  if (socket) {
    // Close is sent before the ends are dropped, so the thread gets an explicit request even
    // though a closed channel would also end it.
    socket->to_thread.send(sock_in::Close{});
    socket.reset();
  }
  open_ = false;
  status = ConnStatus::idle;
  room.reset();
  game_events.reset();
  // The waiting transport holds the connection: kept, it would keep a
  // connection closed in the lobby alive for ever.
  waiting_transport.reset();
  rooms.clear();
  rooms_at = 0;
}

void ServerConnection::open() {
  // A bad address never starts a thread: the status goes straight to closed with the reason in
  // `error`.
  const ws::UrlCheck check = ws::check_url(url);
  if (check != ws::UrlCheck::ok) {
    status = ConnStatus::closed;
    error = "Invalid server address: " + url;
    if (check == ws::UrlCheck::plain_remote)
      *error += " (an unencrypted ws:// address must name this machine; use wss://)";
    ++version;
    return;
  }
  Socket fresh = open_socket(url, socket_options);
  // Dropping the old Socket closes its channel, so a thread still running for it sees the channel
  // closed and closes its socket.
  socket.reset();
  socket.emplace(std::move(fresh));
  open_ = false;
  // Resets the count so the first dropped text of each new socket is logged again.
  dropped = 0;
}

// Due timers are handled before draining the channel, so a ping or reconnection falls within the
// same call. The drain loop re-checks `socket` after each item, because a Closed item resets it
// and anything after it is not read.
void ServerConnection::poll() {
  const double t = now();
  // `next_ping` is set only once the socket is open and is cleared on close, so pings run only
  // while connected.
  if (next_ping && t >= *next_ping) {
    send(msg::Ping{t});
    next_ping = t + PING_EVERY_MS;
  }
  // The reconnection timer set by `handle_closed` starts a new socket here.
  if (reconnect_at && t >= *reconnect_at) {
    reconnect_at.reset();
    open();
  }
  while (socket) {
    auto item = socket->from_thread.try_recv();
    if (!item) break;
    std::visit(
        [&](auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, sock_out::Opened>) {
            handle_opened(t);
          } else if constexpr (std::is_same_v<T, sock_out::Failed>) {
            // A failure during reconnection, or after the server was found outdated, keeps the
            // error already shown.
            if (status != ConnStatus::reconnecting && !outdated) {
              error = std::string(TEXT_UNREACHABLE);
              ++version;
            }
          } else if constexpr (std::is_same_v<T, sock_out::Outdated>) {
            outdated = true;
            error = std::string(TEXT_OUTDATED);
            end_game(TEXT_OUTDATED);
          } else if constexpr (std::is_same_v<T, sock_out::Closed>) {
            handle_closed(v.code, t);
          } else if constexpr (std::is_same_v<T, sock_out::Message>) {
            handle_message(*v.msg, t);
          } else if constexpr (std::is_same_v<T, sock_out::Dropped>) {
            // Only the first dropped text per socket is logged; the count keeps growing.
            if (++dropped == 1) std::cerr << dropped_notice(v.error, v.length) << '\n';
          } else if constexpr (std::is_same_v<T, sock_out::TooLarge>) {
            // Closed with 1009 follows from the thread and is handled by `handle_closed`.
            error = std::string(TEXT_TOO_LARGE);
          }
        },
        *item.value);
  }
}

// Hello goes before the first ping so that the server learns who this is first. `open_` is set
// only if a socket still exists, since a close may have run in between.
void ServerConnection::handle_opened(double t) {
  if (socket) open_ = true;
  status = ConnStatus::open;
  attempts = 0;
  send_hello();
  send(msg::Ping{t});
  next_ping = t + PING_EVERY_MS;
  ++version;
}

// Three outcomes: an outdated client stays closed; a drop after a Welcome (so `client_id` is set)
// other than 4001 schedules a reconnection; anything else closes and ends the match with the
// reason.
void ServerConnection::handle_closed(std::uint16_t code, double t) {
  socket.reset();
  open_ = false;
  next_ping.reset();
  if (outdated) {
    reconnect_at.reset();
    status = ConnStatus::closed;
  } else if (code != 4001 && !client_id.empty()) {
    if (code == 1001) {
      end_game("The server restarted for an update.");
    } else if (game_events && !interrupted) {
      interrupted = true;
      game_events->send(event::Connection{false});
    }
    status = ConnStatus::reconnecting;
    if (attempts < RECONNECT_ATTEMPTS) {
      // Example: the first drop with attempts 0 waits 500 ms and sets attempts to 1. After 34
      // attempts the next close gives up and ends the match.
      reconnect_at = t + RECONNECT_DELAYS().at(attempts);
      ++attempts;
    } else {
      status = ConnStatus::closed;
      error = "Lost the connection to the game server.";
      end_game("Connection to the server was lost.");
      ++version;
    }
  } else {
    status = ConnStatus::closed;
    if (code == 4001) {
      error = "Signed in from another window.";
      end_game("You signed in from another window.");
    } else {
      end_game("Connection to the server was lost.");
    }
  }
  ++version;
}

// Each server message updates the lobby state, and messages that concern a match are forwarded
// over `game_events` when one is running.
void ServerConnection::handle_message(protocol::ServerMsg& message, double t) {
  std::visit(
      [&](auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, server::Welcome>) {
          outdated = false;
          client_id = m.client_id;
          token = m.token;
          motd = m.motd.value_or("");
          events.push_back(conn_event::Token{token});
          // A leave requested while reconnecting is sent now that the server knows this client
          // again.
          if (leaving) {
            send(msg::LeaveRoom{});
          } else if (room && !interrupted) {
            room.reset();
            my_slot = -1;
            chat.clear();
            error = "The connection dropped, so you left the room.";
          }
          ++version;
        } else if constexpr (std::is_same_v<T, server::Rooms>) {
          rooms = std::move(m.rooms);
          rooms_at = t;
          events.push_back(conn_event::NoMatch{});
          leaving = false;
          // A lobby list that comes while a match waits to resume means the server did not restart
          // it, so the match is ended.
          if (interrupted) end_game("Your match ended while you were disconnected.");
          ++version;
        } else if constexpr (std::is_same_v<T, server::Room>) {
          my_slot = -1;
          // The server's own slot wins; otherwise the slot whose client_id is this client's is
          // used, and -1 if none is found.
          if (m.you) {
            my_slot = *m.you;
          } else {
            for (std::size_t i = 0; i < m.room.slots.size(); ++i) {
              if (m.room.slots[i].client_id == client_id) {
                my_slot = static_cast<std::int32_t>(i);
                break;
              }
            }
          }
          room = std::move(m.room);
          ++version;
        } else if constexpr (std::is_same_v<T, server::Left>) {
          room.reset();
          my_slot = -1;
          chat.clear();
          leaving = false;
          ++version;
        } else if constexpr (std::is_same_v<T, server::Error>) {
          // The error text is shown in every case; it also marks the client outdated when it names
          // a server version.
          if (update::mismatched_server_version(m.message)) outdated = true;
          error = m.message;
          ++version;
        } else if constexpr (std::is_same_v<T, server::Chat>) {
          // Whispers stay out of the lobby chat but still reach a match. The lobby chat keeps the
          // newest CHAT_KEPT lines by dropping the oldest.
          if (m.channel != protocol::ChatChannel::whisper) {
            while (chat.size() >= CHAT_KEPT) chat.erase(chat.begin());
            chat.push_back(ChatLine{m.from, m.text, m.color.value_or(""), t});
          }
          if (game_events)
            game_events->send(event::Chat{.from = m.from,
                                          .text = m.text,
                                          .color = m.color,
                                          .whisper = m.whisper,
                                          .channel = m.channel.value_or(protocol::ChatChannel::all)});
          ++version;
        } else if constexpr (std::is_same_v<T, server::Start>) {
          handle_start(m.init);
          ++version;
        } else if constexpr (std::is_same_v<T, server::Snap>) {
          if (game_events)
            game_events->send(event::Snapshot{std::make_unique<protocol::Snapshot>(std::move(m.s))});
        } else if constexpr (std::is_same_v<T, server::Pong>) {
          // The latency is the time since the echoed ping was sent. During a match the pong does
          // not bump `version`.
          latency_ms = t - m.time;
          if (!game_events) ++version;
        } else if constexpr (std::is_same_v<T, server::StatAck>) {
          ++version;
        }
      },
      message);
}

// Resumes or starts a match. The same key while interrupted resumes the running transport with a
// "connected" event. Any other start replaces the match channel and leaves a new remote transport
// waiting, with a Started event for the lobby. A start while leaving is ignored.
void ServerConnection::handle_start(protocol::GameInit& init) {
  if (leaving) return;
  // A start the client world cannot be built from (a viewer beyond the
  // player list) is refused here, before any transport sees it.
  if (auto refusal = core::net::client_world::check_start(init)) {
    error = std::move(*refusal);
    return;
  }
  const GameKey key{.seed = init.settings.seed, .width = init.map.w, .height = init.map.h, .you = init.you};
  // Example: a drop then a Start with the same seed, map size and slot resumes; a different seed
  // starts anew.
  if (interrupted && game_events && game_key == key) {
    interrupted = false;
    game_events->send(event::Connection{true});
    return;
  }
  interrupted = false;
  auto [sender, receiver] = channel::channel<transport::TransportEvent>();
  // Resetting drops the old match's sender before the new one is stored.
  game_events.reset();
  game_events.emplace(std::move(sender));
  game_key = key;
  // If the shared connection is already gone, no transport is made and no Started event is queued.
  if (auto self = self_ref.lock()) {
    waiting_transport =
        std::make_unique<transport::RemoteTransport>(std::move(init), std::move(receiver), std::move(self));
    events.push_back(conn_event::Started{});
  }
}

// ---------------------------------------------------------------- lobby requests

void ServerConnection::create_room(std::string_view room_name,
                                   std::optional<protocol::RoomSettingsPatch> settings) {
  send(msg::CreateRoom{.name = std::string(room_name), .settings = std::move(settings)});
}
void ServerConnection::join_room(std::string_view room_id) { send(msg::JoinRoom{std::string(room_id)}); }
void ServerConnection::update_slot(std::int32_t slot, protocol::SlotPatch patch) {
  send(msg::UpdateSlot{.slot = slot, .patch = std::move(patch)});
}
void ServerConnection::update_settings(protocol::RoomSettingsPatch settings) {
  send(msg::UpdateSettings{std::move(settings)});
}
void ServerConnection::set_ready(bool ready) { send(msg::Ready{ready}); }
void ServerConnection::send_chat(std::string_view text) { send(msg::Chat{.text = std::string(text)}); }

// While reconnecting nothing can be sent, so the leave is remembered and sent after the next
// Welcome. Meanwhile starts are ignored, and a lobby list clears the flag.
void ServerConnection::leave_room() {
  if (status == ConnStatus::reconnecting) {
    leaving = true;
    room.reset();
    my_slot = -1;
  } else {
    send(msg::LeaveRoom{});
  }
  interrupted = false;
  // Dropping the match channel's sender detaches any running match from this connection.
  game_events.reset();
}

void ServerConnection::rename(std::string_view name_) {
  if (name_ == name) return;
  name = std::string(name_);
  // Hello is sent again only while connected, identified, and outside any room or match.
  if (status == ConnStatus::open && !client_id.empty() && !room && !game_events) send_hello();
}

void ServerConnection::end_game(std::string_view text) {
  interrupted = false;
  if (!game_events) return;
  // The sender is moved out first, so it is still alive to deliver Ended after the connection
  // forgets the match.
  auto sender = std::move(*game_events);
  game_events.reset();
  room.reset();
  my_slot = -1;
  sender.send(event::Ended{std::string(text)});
}

}  // namespace client::net::server_connection

// ---------------------------------------------------------------- the server address

namespace client::net::server_url {

std::string default_endpoint() { return "wss://" + std::string(DEFAULT_HOST) + "/ws"; }

std::string server_url() { return server_url(std::getenv("CV_SERVER")); }

std::string server_url(const char* env) {
  if (env != nullptr) {
    std::string_view v(env);
    const auto space = [](char c) {
      return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!v.empty() && space(v.front())) v.remove_prefix(1);
    while (!v.empty() && space(v.back())) v.remove_suffix(1);
    std::string low(v);
    for (char& c : low)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (low.rfind("ws://", 0) == 0 || low.rfind("wss://", 0) == 0) return std::string(v);
  }
  return default_endpoint() + "/p" + core::net::protocol::js_number(core::net::protocol::PROTOCOL_VERSION) +
         "s17";
}

}  // namespace client::net::server_url

namespace client::net::update {

// Only the digits right after the phrase count: "... does not match server version 17." gives
// "17", and a phrase followed by a non-digit gives nothing.
std::optional<std::string> mismatched_server_version(std::string_view text) {
  constexpr std::string_view phrase = "does not match server version ";
  const std::size_t at = text.find(phrase);
  if (at == std::string_view::npos) return std::nullopt;
  std::string digits;
  for (std::size_t i = at + phrase.size(); i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    digits += text[i];
  if (digits.empty()) return std::nullopt;
  return digits;
}

}  // namespace client::net::update
