// The WebSocket client over Boost.Beast and Boost.Asio, with TLS through
// OpenSSL. This is the only library file that includes them: their headers
// cost seconds per file.

#include "client/src/net/ws_client.hpp"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cctype>
#include <deque>
#include <utility>

namespace client::net::ws {

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using std::chrono::steady_clock;

// Copies the text and lowers each byte through unsigned char, so bytes above 127 never reach
// std::tolower as negative values.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool ws_starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

}  // namespace

// ---------------------------------------------------------------- addresses

std::optional<Url> parse_url(std::string_view url) {
  const std::string low = lower_ascii(url);
  Url out;
  std::size_t at = 0;
  if (ws_starts_with(low, "wss://")) {
    out.tls = true;
    at = 6;
  } else if (ws_starts_with(low, "ws://")) {
    at = 5;
  } else {
    return std::nullopt;
  }
  std::string_view rest = url.substr(at);
  const std::size_t slash = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, slash);
  std::string_view target = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;  // no credentials in addresses
  const std::size_t hash = target.find('#');
  if (hash != std::string_view::npos) target = target.substr(0, hash);
  out.target = target.empty() ? "/" : std::string(target);
  if (out.target[0] == '?') out.target.insert(0, "/");
  std::string_view port;
  // A bracketed IPv6 literal: "[::1]:9000" gives host "::1" and port "9000". Anything after ']'
  // other than ":port" is refused, and so is "[]" through the empty-host test.
  if (!authority.empty() && authority[0] == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    out.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else {
    // Without brackets the first colon splits host from port, so "a:b:c" gives the port "b:c",
    // which the digit test then refuses.
    const std::size_t colon = authority.find(':');
    out.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (out.host.empty()) return std::nullopt;
  if (!port.empty()) {
    // At most five digits, so stoi cannot overflow. The range test then refuses "0" and "99999".
    if (port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    const int n = std::stoi(std::string(port));
    if (n <= 0 || n > 65535) return std::nullopt;
    out.port = std::string(port);
  } else {
    out.port = out.tls ? "443" : "80";
  }
  // The host counts as an IP literal exactly when it parses as an address; connect uses this to
  // leave SNI out.
  boost::system::error_code ec;
  asio::ip::make_address(out.host, ec);
  out.ip_literal = !ec;
  return out;
}

bool is_this_machine(std::string_view host) {
  if (lower_ascii(host) == "localhost") return true;
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(std::string(host), ec);
  if (ec) return false;
  if (address.is_v4()) return (address.to_v4().to_uint() >> 24) == 127;
  return address.to_v6() == asio::ip::address_v6::loopback();
}

UrlCheck check_url(std::string_view url) {
  const std::string low = lower_ascii(url);
  if (!ws_starts_with(low, "ws://") && !ws_starts_with(low, "wss://")) return UrlCheck::bad_scheme;
  const auto parsed = parse_url(url);
  // Every other parse failure (credentials, a bad port, no host) is also reported as bad_scheme.
  if (!parsed) return UrlCheck::bad_scheme;
  if (!parsed->tls && !is_this_machine(parsed->host)) return UrlCheck::plain_remote;
  return UrlCheck::ok;
}

// For {http_status, 403, ""} and host "h" this gives "WebSocket connection to h failed: HTTP
// status 403"; a reason is appended in parentheses only when it is non-empty.
std::string describe(const ConnectError& error, std::string_view host) {
  std::string out = "WebSocket connection to " + std::string(host) + " failed: ";
  switch (error.kind) {
    case ErrorKind::unreachable:
      out += "unreachable";
      break;
    case ErrorKind::tls_refused:
      out += "TLS refused";
      break;
    case ErrorKind::http_status:
      out += "HTTP status " + std::to_string(error.status);
      break;
    case ErrorKind::address_refused:
      out += "address refused";
      break;
  }
  if (!error.reason.empty()) out += " (" + error.reason + ")";
  return out;
}

// ---------------------------------------------------------------- the connection

// What the client needs of either stream. Named, not file-local: the
// client's own record holds one.
namespace conn {
// Only completion handlers and Client's methods touch the flags and queues below, all on the
// thread that runs the io_context. At most one read and one write are in flight at a time.
struct Conn {
  virtual ~Conn() = default;
  virtual void start_read() = 0;
  virtual void start_write() = 0;
  virtual void start_close(std::uint16_t code) = 0;
  // Drops the TCP connection: every pending operation then completes.
  virtual void abort() = 0;
  virtual int native_socket() = 0;

  // Text frames waiting to be sent. The front stays queued while it is being written and is popped
  // only once the write completes.
  std::deque<std::string> out{};
  bool writing = false;
  bool reading = false;
  bool closing = false;
  // Set when the close handshake completes, with or without an error, or when there is nothing
  // left to close; Client::close waits on it.
  bool closed_done = false;
  // Texts received since the last pump, handed over and cleared there.
  std::vector<std::string> inbox{};
  Pumped state{};
};
}  // namespace conn

namespace {

using conn::Conn;

template <class Stream>
struct ConnOver final : Conn {
  explicit ConnOver(std::unique_ptr<websocket::stream<Stream>> s) : ws(std::move(s)) {}

  // Chains itself: each completion stores a text frame, drops the buffer's contents (binary frames
  // are read and discarded too) and re-arms. The first error ends the chain through ended_by.
  void start_read() override {
    if (reading || state.ended) return;
    reading = true;
    ws->async_read(buffer, [this](beast::error_code ec, std::size_t) {
      reading = false;
      if (ec) return ended_by(ec);
      if (ws->got_text()) inbox.push_back(beast::buffers_to_string(buffer.data()));
      buffer.consume(buffer.size());
      start_read();
    });
  }

  // Does nothing while a write is in flight, the queue is empty, the connection has ended or a
  // close has begun. Pushing at the back of a deque keeps the reference to the front valid, so
  // send_text may queue more while out.front() is being written.
  void start_write() override {
    if (writing || out.empty() || state.ended || closing) return;
    writing = true;
    ws->text(true);
    ws->async_write(asio::buffer(out.front()), [this](beast::error_code ec, std::size_t) {
      writing = false;
      // A failed write leaves its frame queued and records send_failed, unless the read side has
      // already ended the connection.
      if (ec) {
        if (!state.ended) state.send_failed = true;
        return;
      }
      out.pop_front();
      start_write();
    });
  }

  // When a close has already begun or the connection has ended, closed_done is set at once so that
  // Client::close stops waiting.
  void start_close(std::uint16_t code) override {
    if (closing || state.ended) {
      closed_done = true;
      return;
    }
    closing = true;
    ws->async_close(websocket::close_reason(code), [this](beast::error_code) { closed_done = true; });
  }

  void abort() override {
    beast::error_code ignored;
    beast::get_lowest_layer(*ws).socket().close(ignored);
  }

  int native_socket() override { return beast::get_lowest_layer(*ws).socket().native_handle(); }

  // Only the first end is recorded. An oversized message gives 1009. A close from the peer gives
  // its code, or 1005 when it sent none. Any other error gives the code received, or 1006, as for
  // a reset with no close frame.
  void ended_by(beast::error_code ec) {
    if (state.ended) return;
    state.ended = true;
    const std::uint16_t received = ws->reason().code;
    if (ec == websocket::error::message_too_big) {
      state.too_large = true;
      state.code = CLOSE_TOO_BIG;
    } else if (ec == websocket::error::closed) {
      state.code = received != 0 ? received : CLOSE_NO_STATUS;
    } else {
      state.code = received != 0 ? received : CLOSE_ABNORMAL;
    }
  }

  std::unique_ptr<websocket::stream<Stream>> ws;
  beast::flat_buffer buffer{};
};

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// Runs the io_context until `done` or the deadline; on the deadline `cancel`
// runs and the context goes on until the operation has completed.
template <class Done, class Cancel>
bool run_until(asio::io_context& ioc, steady_clock::time_point deadline, Done done, Cancel cancel) {
  // restart is needed because an earlier run that ran out of work leaves the context stopped. On
  // the deadline it cancels, then drains in 200 ms slices until done or a slice runs nothing, and
  // returns false even if the operation finished while draining.
  ioc.restart();
  while (!done()) {
    const auto now = steady_clock::now();
    if (now >= deadline) {
      cancel();
      ioc.restart();
      while (!done() && ioc.run_one_for(std::chrono::milliseconds(200)) > 0) {
      }
      return false;
    }
    // Nothing ran and the context has no work left: waiting longer cannot change the result.
    if (ioc.run_one_for(deadline - now) == 0 && ioc.stopped()) return done();
  }
  return true;
}

// A failed certificate check is reported by OpenSSL's verify string; any other failure falls back
// to the error code's message.
std::string openssl_reason(SSL* ssl, const beast::error_code& ec) {
  if (ssl != nullptr) {
    const long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK) return X509_verify_cert_error_string(verify);
  }
  return ec.message();
}

}  // namespace

struct Client::Impl {
  // The concurrency hint of 1 matches the single thread that drives the context.
  asio::io_context ioc{1};
  std::optional<ssl::context> tls{};
  std::unique_ptr<conn::Conn> conn{};
};

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The connection is released before the context, so no handler that refers to it is left to run.
Client::~Client() {
  if (!impl_) return;
  // Pending operations are dropped with the context, never run.
  impl_->conn.reset();
}

namespace {

// The stages of connecting, in one place for both streams.
template <class Stream>
std::optional<ConnectError> open_stream(asio::io_context& ioc, websocket::stream<Stream>& ws, const Url& url,
                                        const Options& options, SSL* ssl) {
  // One deadline bounds resolving, connecting, TLS and the opening handshake together.
  const auto deadline = steady_clock::now() + options.connect_timeout;
  auto& tcp_layer = beast::get_lowest_layer(ws);

  // Resolve and connect.
  tcp::resolver resolver(ioc);
  std::optional<beast::error_code> resolved;
  tcp::resolver::results_type endpoints;
  resolver.async_resolve(url.host, url.port, [&](beast::error_code ec, tcp::resolver::results_type r) {
    endpoints = std::move(r);
    resolved = ec;
  });
  // After a cancel, `resolved` may hold the aborted error, whose message is then reported; "timed
  // out" is used only when no completion came.
  if (!run_until(
          ioc, deadline, [&] { return resolved.has_value(); }, [&] { resolver.cancel(); }) ||
      *resolved)
    return ConnectError{ErrorKind::unreachable, 0, resolved ? resolved->message() : "timed out"};

  std::optional<beast::error_code> connected;
  // The stream's own expiry fires at the deadline. run_until allows 100 ms more, so the stream
  // reports its timeout before the cancel fallback is needed. The same expiry still bounds the TLS
  // handshake.
  tcp_layer.expires_at(deadline);
  tcp_layer.async_connect(endpoints, [&](beast::error_code ec, const tcp::endpoint&) { connected = ec; });
  if (!run_until(
          ioc, deadline + std::chrono::milliseconds(100), [&] { return connected.has_value(); },
          [&] { tcp_layer.cancel(); }) ||
      *connected)
    return ConnectError{ErrorKind::unreachable, 0, connected ? connected->message() : "timed out"};
  // Orders, chat lines and pings are small and often written right behind
  // one another. Under Nagle's algorithm a write waits while an earlier one
  // is unacknowledged, and servers delay their acknowledgements by 40 ms or
  // more: every message goes out at once instead. A socket that refuses the
  // option still works, only later.
  beast::error_code no_delay_refused;
  tcp_layer.socket().set_option(tcp::no_delay(true), no_delay_refused);

  // TLS.
  if constexpr (std::is_same_v<Stream, TlsStream>) {
    std::optional<beast::error_code> shaken;
    ws.next_layer().async_handshake(ssl::stream_base::client, [&](beast::error_code ec) { shaken = ec; });
    if (!run_until(
            ioc, deadline + std::chrono::milliseconds(100), [&] { return shaken.has_value(); },
            [&] { tcp_layer.cancel(); }))
      return ConnectError{ErrorKind::unreachable, 0, "timed out"};
    if (*shaken) {
      // The stream's expiry during the TLS handshake counts as unreachable, not as a TLS refusal.
      if (*shaken == beast::error::timeout) return ConnectError{ErrorKind::unreachable, 0, "timed out"};
      return ConnectError{ErrorKind::tls_refused, 0, openssl_reason(ssl, *shaken)};
    }
  }

  // The opening handshake; from here the WebSocket's own time-outs apply.
  tcp_layer.expires_never();
  // At least 1 ms, so that a deadline already passed still gives a positive limit: with a 10 s
  // timeout and 9.7 s spent, the handshake gets 300 ms.
  const auto left =
      std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now()),
               std::chrono::milliseconds(1));
  // No idle timeout and no keep-alive pings: after connecting, every wait is bounded by the
  // caller's pump budget or close wait.
  websocket::stream_base::timeout limits{};
  limits.handshake_timeout = left;
  limits.idle_timeout = websocket::stream_base::none();
  limits.keep_alive_pings = false;
  ws.set_option(limits);
  // A larger incoming message fails the read with message_too_big, which ended_by turns into 1009.
  ws.read_message_max(options.max_message);
  // Each message goes out as a single frame.
  ws.auto_fragment(false);
  // An IPv6 host contains ':' and is bracketed: host "::1" with port "9000" gives "[::1]:9000",
  // and a name gives "example.com:443".
  std::string host_header = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  host_header += ":" + url.port;
  websocket::response_type response;
  std::optional<beast::error_code> upgraded;
  ws.async_handshake(response, host_header, url.target, [&](beast::error_code ec) { upgraded = ec; });
  // An extra second, so that the handshake timeout set above fires before the cancel fallback.
  if (!run_until(
          ioc, deadline + std::chrono::seconds(1), [&] { return upgraded.has_value(); },
          [&] { tcp_layer.cancel(); }))
    return ConnectError{ErrorKind::unreachable, 0, "timed out"};
  if (*upgraded) {
    // A parsed status other than 101 is reported as http_status, such as 403. Status 0 means no
    // response was parsed, so the error's message goes out as unreachable.
    const unsigned status = response.result_int();
    if (status != 0 && status != 101)
      return ConnectError{ErrorKind::http_status, static_cast<int>(status), ""};
    return ConnectError{ErrorKind::unreachable, 0, upgraded->message()};
  }
  // Later waits are bounded by whoever pumps: a close handshake by `close`.
  limits.handshake_timeout = std::chrono::seconds(2);
  ws.set_option(limits);
  return std::nullopt;
}

}  // namespace

std::variant<std::unique_ptr<Client>, ConnectError> Client::connect(std::string_view text,
                                                                    const Options& options) {
  const auto url = parse_url(text);
  // Both address checks come before anything is allocated or any socket is opened.
  if (!url) return ConnectError{ErrorKind::address_refused, 0, "not a WebSocket address"};
  if (!url->tls && !is_this_machine(url->host))
    return ConnectError{ErrorKind::address_refused, 0, "an unencrypted address must name this machine"};
  auto impl = std::make_unique<Impl>();
  try {
    if (!url->tls) {
      auto ws = std::make_unique<websocket::stream<PlainStream>>(impl->ioc);
      if (auto error = open_stream(impl->ioc, *ws, *url, options, nullptr)) return *error;
      impl->conn = std::make_unique<ConnOver<PlainStream>>(std::move(ws));
    } else {
      impl->tls.emplace(ssl::context::tls_client);
      auto& ctx = *impl->tls;
      // Refuses protocol versions below TLS 1.2.
      SSL_CTX_set_min_proto_version(ctx.native_handle(), TLS1_2_VERSION);
      ctx.set_options(ssl::context::default_workarounds | ssl::context::no_compression);
      // The given certificates replace the system trust store rather than adding to it.
      if (options.trusted_pem) {
        ctx.add_certificate_authority(asio::buffer(*options.trusted_pem));
      } else {
        ctx.set_default_verify_paths();
      }
      ctx.set_verify_mode(ssl::verify_peer);
      auto ws = std::make_unique<websocket::stream<TlsStream>>(impl->ioc, ctx);
      SSL* handle = ws->next_layer().native_handle();
      // Names, not addresses, go out as SNI; the certificate must name the
      // host either way (an IP literal is checked against its IP entries).
      if (!url->ip_literal && SSL_set_tlsext_host_name(handle, url->host.c_str()) != 1)
        return ConnectError{ErrorKind::tls_refused, 0, "could not set the server name"};
      // The peer's certificate must match the host, whether it is a name or an IP literal.
      ws->next_layer().set_verify_callback(ssl::host_name_verification(url->host));
      if (auto error = open_stream(impl->ioc, *ws, *url, options, handle)) return *error;
      impl->conn = std::make_unique<ConnOver<TlsStream>>(std::move(ws));
    }
  } catch (const std::exception& e) {
    // Only setting up the TLS context throws (a trusted certificate that
    // does not read, a trust store that does not load).
    return ConnectError{ErrorKind::tls_refused, 0, e.what()};
  }
  // The first read is armed before returning, so frames that arrive before the first pump are read
  // when the context next runs.
  impl->conn->start_read();
  return std::unique_ptr<Client>(new Client(std::move(impl)));
}

void Client::send_text(std::string text) {
  impl_->conn->out.push_back(std::move(text));
  // Frames only move while pump or close runs the context. start_write does nothing if a write is
  // already in flight.
  impl_->conn->start_write();
}

// The frame being written still counts, since it is popped only when its write completes.
bool Client::flushed() const { return impl_->conn->out.empty(); }

// poll runs only the handlers that are ready, without blocking. The budget is checked between
// rounds, so a slow on_text can overrun it.
Pumped Client::pump(std::chrono::milliseconds budget, const std::function<void(std::string&&)>& on_text) {
  auto& conn = *impl_->conn;
  auto& ioc = impl_->ioc;
  const auto deadline = steady_clock::now() + budget;
  // Starts sending the front of the queue if no write is in flight.
  conn.start_write();
  ioc.restart();
  for (;;) {
    const std::size_t ran = ioc.poll();
    // Texts are handed over before the end check, so frames read before the connection ended still
    // reach on_text.
    for (auto& text : conn.inbox) on_text(std::move(text));
    conn.inbox.clear();
    if (conn.state.ended || conn.state.send_failed) break;
    if (ran == 0 || steady_clock::now() >= deadline) break;
  }
  return conn.state;
}

int Client::native_socket() const { return impl_->conn->native_socket(); }

// Both phases share one deadline: first the queue drains, then the close handshake runs. Either
// phase aborts the socket when time runs out.
void Client::close(std::uint16_t code, std::chrono::milliseconds wait) {
  auto& conn = *impl_->conn;
  auto& ioc = impl_->ioc;
  const auto deadline = steady_clock::now() + wait;
  // What was queued goes first.
  run_until(
      ioc, deadline, [&] { return conn.out.empty() || conn.state.ended || conn.state.send_failed; },
      [&] { conn.abort(); });
  // A connection already over sends no close frame.
  if (conn.state.ended) return;
  conn.start_close(code);
  run_until(
      ioc, deadline, [&] { return conn.closed_done; }, [&] { conn.abort(); });
}

}  // namespace client::net::ws
