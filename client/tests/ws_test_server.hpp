#pragma once
// A scripted WebSocket server on 127.0.0.1 for the tests of the server
// connection and the usage reports: plain or TLS (with a throwaway
// certificate made at run time), on an ephemeral port, on a thread of its
// own that the destructor stops. It answers with messages, records what it
// receives, closes with a code, drops the TCP connection, refuses the
// upgrade with an HTTP status, sends malformed or oversized messages, or
// never answers. The library behind it stays in ws_test_server.cpp.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ws_test_server {

struct Cert {
  std::string cert_pem{};
  std::string key_pem{};
};
// A self-signed certificate valid for a day, naming the given hosts and IP
// addresses.
Cert make_cert(const std::vector<std::string>& dns_names, const std::vector<std::string>& ips);

enum class Mode : std::uint8_t {
  normal,
  refuse_404,  // answers the upgrade request with HTTP 404
  refuse_410,
  silent,  // accepts the TCP connection and never answers
};

class Server {
 public:
  // Plain WebSocket without a certificate, TLS with one.
  explicit Server(std::optional<Cert> tls = std::nullopt);
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server();

  std::uint16_t port() const;
  // "ws://" or "wss://", the host, the port and the path.
  std::string url(std::string_view host = "127.0.0.1", std::string_view path = "/ws/test") const;

  void set_mode(Mode mode);
  // Called on the server's thread for each text received; what it returns
  // is sent back on that connection.
  void on_message(std::function<std::vector<std::string>(const std::string&)> reply);

  // The next text received on any connection, in order; none after `wait`.
  std::optional<std::string> next_message(std::chrono::milliseconds wait = std::chrono::seconds(5));
  // Every text received so far.
  std::vector<std::string> received() const;
  // TCP connections accepted, and WebSocket upgrades completed.
  int connections() const;
  int upgraded() const;
  // Waits until `n` upgrades completed; false after `wait`.
  bool wait_upgraded(int n, std::chrono::milliseconds wait = std::chrono::seconds(5)) const;
  // The name the last TLS client sent (SNI); empty when none.
  std::string last_sni() const;

  // To the latest upgraded connection:
  void send(std::string text);
  void send_binary(std::string bytes);
  void close(std::uint16_t code);
  void drop();  // the TCP connection, without a close frame

  struct Impl;  // the server's inside, in ws_test_server.cpp

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace ws_test_server
