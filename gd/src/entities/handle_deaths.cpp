#include "gd/src/entities/mod.hpp"

namespace gd::entities {

// pending: death events are not turned into corpses and collapses yet
void EntityLayer::handle_deaths(std::span<const core::net::protocol::ClientEvent>, double) {}

}  // namespace gd::entities
