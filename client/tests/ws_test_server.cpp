// The tests' WebSocket server over Beast and Asio, and its throwaway
// certificates over OpenSSL.

#include "client/tests/ws_test_server.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace ws_test_server {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// Throws on failure, with the text prefixed by "test certificate: ".
void need(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// Copies the memory BIO's contents, because the pointer refers into the BIO and is freed along
// with it.
std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(n));
}

}  // namespace

// Makes a self-signed P-256 certificate that is valid from a minute ago for one day. CN is the
// first DNS name, or "test" when there are none. It returns the certificate and its key as PEM and
// frees the OpenSSL objects.
Cert make_cert(const std::vector<std::string>& dns_names, const std::vector<std::string>& ips) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  need(key != nullptr, "key");
  X509* x = X509_new();
  need(x != nullptr, "certificate");
  // 2 is the zero-based value for X.509 v3, which the extensions below need.
  X509_set_version(x, 2);
  // The mask keeps the random serial non-negative within 31 bits.
  ASN1_INTEGER_set(X509_get_serialNumber(x), static_cast<long>(std::random_device{}() & 0x7fffffff));
  X509_gmtime_adj(X509_getm_notBefore(x), -60);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  const std::string cn = dns_names.empty() ? std::string("test") : dns_names.front();
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1,
                             -1, 0);
  // Issuer equals subject, which makes the certificate self-signed.
  X509_set_issuer_name(x, name);
  std::string alt;
  for (const auto& d : dns_names) alt += (alt.empty() ? "" : ",") + std::string("DNS:") + d;
  for (const auto& i : ips) alt += (alt.empty() ? "" : ",") + std::string("IP:") + i;
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  // CA:TRUE with keyCertSign lets a client take this certificate directly as its trust root.
  const std::pair<int, std::string> exts[] = {{NID_subject_alt_name, alt},
                                              {NID_basic_constraints, "critical,CA:TRUE"},
                                              {NID_key_usage, "critical,digitalSignature,keyCertSign"}};
  for (const auto& [nid, value] : exts) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    need(ext != nullptr, "extension");
    X509_add_ext(x, ext, -1);
    // X509_add_ext stores its own copy, so this one is freed.
    X509_EXTENSION_free(ext);
  }
  // The certificate is signed with its own key over SHA-256.
  need(X509_sign(x, key, EVP_sha256()) > 0, "signature");
  Cert out;
  BIO* cb = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(cb, x);
  out.cert_pem = bio_text(cb);
  BIO_free(cb);
  BIO* kb = BIO_new(BIO_s_mem());
  // The key is written as unencrypted PEM because no cipher is given.
  PEM_write_bio_PrivateKey(kb, key, nullptr, nullptr, 0, nullptr, nullptr);
  out.key_pem = bio_text(kb);
  BIO_free(kb);
  X509_free(x);
  EVP_PKEY_free(key);
  return out;
}

// ---------------------------------------------------------------- sessions

namespace {

// Lets Impl act on the latest session without knowing whether its stream is plain or TLS.
struct Session {
  virtual ~Session() = default;
  virtual void send(std::string data, bool text) = 0;
  virtual void close(std::uint16_t code) = 0;
  virtual void drop() = 0;
};

}  // namespace

// Shared by the io thread's handlers and the test's calls. The mutex guards mode, reply, inbox,
// all, the counters, sni and latest, and changed wakes the waiters.
struct Server::Impl {
  asio::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  std::optional<ssl::context> tls{};
  std::thread thread{};

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  Mode mode = Mode::normal;
  std::function<std::vector<std::string>(const std::string&)> reply{};
  // inbox is consumed by next_message, while all keeps every text message for received.
  std::deque<std::string> inbox{};
  std::vector<std::string> all{};
  int accepted = 0;
  int upgrades = 0;
  std::string sni{};

  // The most recently upgraded session, which send, close and drop act on.
  std::weak_ptr<Session> latest{};
  // Keeps sockets and sessions alive for as long as the context lives.
  std::vector<std::shared_ptr<void>> held{};  // silent connections and live sessions

  void accept();
  template <class Stream>
  void serve(std::shared_ptr<Stream> stream);
  // Stores the text and copies the reply callback under the lock. It then calls the callback
  // outside the lock and sends each answer back on the same session as text.
  void record(const std::string& text, Session& from) {
    std::function<std::vector<std::string>(const std::string&)> r;
    {
      std::lock_guard lock(mutex);
      inbox.push_back(text);
      all.push_back(text);
      r = reply;
    }
    changed.notify_all();
    if (r)
      for (auto& answer : r(text)) from.send(std::move(answer), true);
  }
};

namespace {

template <class Stream>
struct WsSession final : Session, std::enable_shared_from_this<WsSession<Stream>> {
  WsSession(Stream&& s, Server::Impl* server) : ws(std::move(s)), owner(server) {}

  // Writes whole messages and allows reads up to 256 MiB. The accept reuses the HTTP request that
  // was already read. A successful upgrade is counted and becomes latest before reading starts.
  void start(http::request<http::string_body> req) {
    ws.auto_fragment(false);
    ws.read_message_max(std::size_t{256} << 20);
    auto self = this->shared_from_this();
    ws.async_accept(req, [self](beast::error_code ec) {
      if (ec) return;
      {
        std::lock_guard lock(self->owner->mutex);
        ++self->owner->upgrades;
        self->owner->latest = self;
      }
      self->owner->changed.notify_all();
      self->read();
    });
  }
  // Reads one message at a time. Only text is recorded, and the buffer is emptied before the next
  // read. Any error ends the loop.
  void read() {
    auto self = this->shared_from_this();
    ws.async_read(buffer, [self](beast::error_code ec, std::size_t) {
      if (ec) return;
      if (self->ws.got_text()) {
        const std::string text = beast::buffers_to_string(self->buffer.data());
        self->owner->record(text, *self);
      }
      self->buffer.consume(self->buffer.size());
      self->read();
    });
  }
  void send(std::string data, bool text) override {
    out.emplace_back(std::move(data), text);
    write();
  }
  // Only one async_write runs at a time. The front item stays queued until its write completes,
  // because the buffer must live that long. On success it is popped and the next one starts; on
  // error nothing further is written.
  void write() {
    if (writing || out.empty() || closed) return;
    writing = true;
    ws.text(out.front().second);
    auto self = this->shared_from_this();
    ws.async_write(asio::buffer(out.front().first), [self](beast::error_code ec, std::size_t) {
      self->writing = false;
      if (ec) return;
      self->out.pop_front();
      self->write();
    });
  }
  // Starts the closing handshake once. closed stops any further writes.
  void close(std::uint16_t code) override {
    if (closed) return;
    closed = true;
    auto self = this->shared_from_this();
    ws.async_close(websocket::close_reason(code), [self](beast::error_code) {});
  }
  // Shuts down and closes the TCP socket with no closing handshake, ignoring errors.
  void drop() override {
    closed = true;
    beast::error_code ignored;
    beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws).socket().close(ignored);
  }

  websocket::stream<Stream> ws;
  Server::Impl* owner;
  beast::flat_buffer buffer{};
  std::deque<std::pair<std::string, bool>> out{};
  bool writing = false;
  bool closed = false;
};

// OpenSSL's servername callback records the requested host name, or an empty string when the
// client sent none, and always lets the handshake go on.
int sni_seen(SSL* ssl, int*, void* arg) {
  auto* impl = static_cast<Server::Impl*>(arg);
  const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
  std::lock_guard lock(impl->mutex);
  impl->sni = name != nullptr ? name : "";
  return SSL_TLSEXT_ERR_OK;
}

}  // namespace

template <class Stream>
void Server::Impl::serve(std::shared_ptr<Stream> stream) {
  Impl* self = this;
  auto buffer = std::make_shared<beast::flat_buffer>();
  auto req = std::make_shared<http::request<http::string_body>>();
  // buffer and req are shared so they outlive the read until its handler runs.
  http::async_read(*stream, *buffer, *req, [self, stream, buffer, req](beast::error_code ec, std::size_t) {
    if (ec) return;
    Mode m;
    {
      std::lock_guard lock(self->mutex);
      m = self->mode;
    }
    if (m == Mode::refuse_404 || m == Mode::refuse_410) {
      auto res = std::make_shared<http::response<http::string_body>>(
          m == Mode::refuse_404 ? http::status::not_found : http::status::gone, req->version());
      res->set(http::field::content_type, "text/plain");
      res->body() = "gone";
      res->prepare_payload();
      // stream and res are captured so they stay alive during the write.
      http::async_write(*stream, *res, [stream, res](beast::error_code, std::size_t) {
        beast::error_code ignored;
        beast::get_lowest_layer(*stream).socket().shutdown(tcp::socket::shutdown_both, ignored);
      });
      return;
    }
    auto session = std::make_shared<WsSession<Stream>>(std::move(*stream), self);
    self->held.push_back(session);
    session->start(std::move(*req));
  });
}

// Every accepted socket is counted, even in silent mode, and the waiters are woken. A silent
// socket is kept open but never read. A TLS socket is served only after its handshake succeeds.
void Server::Impl::accept() {
  Impl* self = this;
  acceptor.async_accept([self](beast::error_code ec, tcp::socket socket) {
    if (ec) return;
    Mode m;
    {
      std::lock_guard lock(self->mutex);
      ++self->accepted;
      m = self->mode;
    }
    self->changed.notify_all();
    if (m == Mode::silent) {
      self->held.push_back(std::make_shared<tcp::socket>(std::move(socket)));
    } else if (!self->tls) {
      self->serve(std::make_shared<beast::tcp_stream>(std::move(socket)));
    } else {
      auto stream = std::make_shared<beast::ssl_stream<beast::tcp_stream>>(std::move(socket), *self->tls);
      stream->async_handshake(ssl::stream_base::server, [self, stream](beast::error_code hec) {
        if (hec) return;
        self->serve(stream);
      });
    }
    // Re-arms the accept for the next connection. An accept error ends the chain.
    self->accept();
  });
}

Server::Server(std::optional<Cert> cert) : impl_(std::make_shared<Impl>()) {
  if (cert) {
    impl_->tls.emplace(ssl::context::tls_server);
    impl_->tls->use_certificate_chain(asio::buffer(cert->cert_pem));
    impl_->tls->use_private_key(asio::buffer(cert->key_pem), ssl::context::pem);
    SSL_CTX_set_tlsext_servername_callback(impl_->tls->native_handle(), sni_seen);
    SSL_CTX_set_tlsext_servername_arg(impl_->tls->native_handle(), impl_.get());
  }
  const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(at.protocol());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(at);
  impl_->acceptor.listen();
  impl_->accept();
  // The raw Impl pointer stays valid because the destructor joins this thread.
  impl_->thread = std::thread([impl = impl_.get()] { impl->ioc.run(); });
}

Server::~Server() {
  impl_->ioc.stop();
  impl_->thread.join();
  // The sessions' pending operations go with the context, never run.
}

std::uint16_t Server::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string Server::url(std::string_view host, std::string_view path) const {
  const bool v6 = host.find(':') != std::string_view::npos;
  return std::string(impl_->tls ? "wss://" : "ws://") + (v6 ? "[" : "") + std::string(host) +
         (v6 ? "]" : "") + ":" + std::to_string(port()) + std::string(path);
}

void Server::set_mode(Mode mode) {
  std::lock_guard lock(impl_->mutex);
  impl_->mode = mode;
}

void Server::on_message(std::function<std::vector<std::string>(const std::string&)> reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->reply = std::move(reply);
}

// Waits up to wait for a message, then pops and returns the oldest one. It returns nullopt on
// timeout.
std::optional<std::string> Server::next_message(std::chrono::milliseconds wait) {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->changed.wait_for(lock, wait, [&] { return !impl_->inbox.empty(); })) return std::nullopt;
  std::string text = std::move(impl_->inbox.front());
  impl_->inbox.pop_front();
  return text;
}

// Returns a copy of every text message without consuming them.
std::vector<std::string> Server::received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->all;
}

int Server::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepted;
}

int Server::upgraded() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->upgrades;
}

// Returns true once at least n upgrades have happened, or false on timeout.
bool Server::wait_upgraded(int n, std::chrono::milliseconds wait) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, wait, [&] { return impl_->upgrades >= n; });
}

std::string Server::last_sni() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->sni;
}

namespace {
template <class F>
void on_latest(Server::Impl* impl, F f) {
  asio::post(impl->ioc, [impl, f = std::move(f)]() mutable {
    std::shared_ptr<Session> s;
    {
      std::lock_guard lock(impl->mutex);
      s = impl->latest.lock();
    }
    if (s) f(*s);
  });
}
}  // namespace

void Server::send(std::string text) {
  on_latest(impl_.get(), [text = std::move(text)](Session& s) mutable { s.send(std::move(text), true); });
}
// Sends the bytes as a binary message.
void Server::send_binary(std::string bytes) {
  on_latest(impl_.get(), [bytes = std::move(bytes)](Session& s) mutable { s.send(std::move(bytes), false); });
}
void Server::close(std::uint16_t code) {
  on_latest(impl_.get(), [code](Session& s) { s.close(code); });
}
// Ends the latest connection abruptly, without a close frame.
void Server::drop() {
  on_latest(impl_.get(), [](Session& s) { s.drop(); });
}

}  // namespace ws_test_server
