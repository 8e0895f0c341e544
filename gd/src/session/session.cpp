#include "gd/src/session/session.hpp"

namespace gd::session {

const core::net::client_world::ClientWorld* Session::world() const {
  // pending: the session class (match lifecycle and its client world) is built by the session issue
  return nullptr;
}

}  // namespace gd::session
