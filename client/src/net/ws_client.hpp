#pragma once
// The game's one WebSocket client, shared by the server connection's network
// thread and by the usage reports. It speaks plain WebSocket only to this
// machine and TLS ("wss://") everywhere, always verifying the peer's
// certificate chain and host name.
//
// A client belongs to the one thread that created it: it is never blocked
// for long, because that thread pumps it in short rounds (`pump`), sending
// what was queued and handing over the text frames that arrived. The
// library behind it stays inside ws_client.cpp, so that nothing that
// includes this header pays for it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace client::net::ws {

// The largest message read: above the largest full snapshot and start
// record. A larger one fails the connection with close code 1009.
inline constexpr std::size_t MAX_MESSAGE = std::size_t{64} << 20;

inline constexpr std::uint16_t CLOSE_NORMAL = 1000;
inline constexpr std::uint16_t CLOSE_NO_STATUS = 1005;
inline constexpr std::uint16_t CLOSE_ABNORMAL = 1006;
inline constexpr std::uint16_t CLOSE_TOO_BIG = 1009;

// A WebSocket address taken apart.
struct Url {
  bool tls = false;
  std::string host{};  // without the brackets of an IPv6 literal
  std::string port{};
  std::string target{};  // the path and query, "/" at least
  bool ip_literal = false;
};

// None when the text is not a "ws://" or "wss://" address (the scheme in
// any case) with a host.
std::optional<Url> parse_url(std::string_view url);
// "localhost", an address in 127.0.0.0/8, or ::1.
bool is_this_machine(std::string_view host);

enum class UrlCheck : std::uint8_t {
  ok,
  bad_scheme,    // not a WebSocket address
  plain_remote,  // "ws://" to another machine: the token would travel in clear
};
// Checks the scheme in any case; a "ws://" address must name this machine.
UrlCheck check_url(std::string_view url);

// How to connect. Only code sets these: no setting or environment variable
// reaches them.
struct Options {
  // PEM certificates trusted instead of the system's trust store (tests
  // trust their own throwaway certificate this way).
  std::optional<std::string> trusted_pem{};
  // The TCP connection, the TLS handshake and the opening handshake together.
  std::chrono::milliseconds connect_timeout{10000};
  std::size_t max_message = MAX_MESSAGE;
};

enum class ErrorKind : std::uint8_t {
  unreachable,      // no TCP connection, or no answer in time
  tls_refused,      // the TLS handshake failed (certificate, host name, protocol)
  http_status,      // the server answered the opening handshake with another status
  address_refused,  // not an address this client opens
};
struct ConnectError {
  ErrorKind kind = ErrorKind::unreachable;
  int status = 0;        // the HTTP status of `http_status`
  std::string reason{};  // what failed (OpenSSL's reason for `tls_refused`); never message text
};
// One line for standard error: the kind, the host and the reason.
std::string describe(const ConnectError& error, std::string_view host);

// What one round of pumping saw.
struct Pumped {
  bool ended = false;  // the connection is over; `code` says how
  std::uint16_t code = CLOSE_ABNORMAL;
  bool send_failed = false;  // a send failed for another reason than waiting
  bool too_large = false;    // the server sent a message above the limit (code 1009)
};

class Client {
 public:
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  ~Client();

  // Connects and completes the opening handshake, bounded by the options'
  // time-out. Never throws.
  static std::variant<std::unique_ptr<Client>, ConnectError> connect(std::string_view url,
                                                                     const Options& options = {});

  // Queues one text frame; it goes out during the next pumps.
  void send_text(std::string text);
  // Whether nothing waits to be sent.
  bool flushed() const;
  // Runs the connection for at most `budget`, sending what is queued and
  // handing each text frame that arrived to `on_text` (binary, ping and pong
  // frames are not handed over). Returns early when nothing more is ready.
  Pumped pump(std::chrono::milliseconds budget, const std::function<void(std::string&&)>& on_text);
  // Sends what is queued and a close frame with `code`, then shuts the
  // connection down; bounded by `wait`.
  void close(std::uint16_t code, std::chrono::milliseconds wait);
  // The descriptor of the TCP socket beneath, owned by the client: for
  // reading its options (tests check how it sends).
  int native_socket() const;

 private:
  struct Impl;
  explicit Client(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace client::net::ws
