// Joining the online match the lobby started: the Session takes the remote
// transport that the link's connection prepared when the server's start
// message arrived, and from then on shares that connection with the link.

#include <memory>
#include <utility>

#include "client/src/game/session/mod.hpp"
#include "client/src/input/input_controller.hpp"
#include "client/src/net/server_connection.hpp"
#include "client/src/net/transport.hpp"
#include "gd/src/session/server_link.hpp"
#include "gd/src/session/session.hpp"

namespace gd::session {

namespace sc = client::net::server_connection;

bool Session::join_remote(ServerLink* link) {
  // The binding has checked that the link is a ServerLink; a call from C++
  // may still pass none.
  if (link == nullptr || !link->connection()) return false;
  std::shared_ptr<sc::Shared> conn = link->connection();
  std::unique_ptr<client::net::transport::RemoteTransport> transport;
  {
    sc::Lock lock(conn->mutex);
    transport = std::move(conn->conn.waiting_transport);
  }
  if (!transport) return false;
  auto next = std::make_unique<client::game::session::GameSession>(std::move(transport), std::nullopt, clock);
  next->start();
  install(std::move(next));
  input = std::make_unique<client::input::input_controller::Input>(clock);
  this->link = std::move(conn);
  last_version = -1;
  return true;
}

}  // namespace gd::session
