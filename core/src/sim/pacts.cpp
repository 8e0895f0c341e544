#include "core/src/sim/pacts.hpp"

namespace core::sim::pacts {

void end_pact(game::Game&, std::int32_t, std::int32_t, std::int32_t) {
  // pending: pacts are never ended here until trade pacts are built
}

void pact_command(game::Game&, std::int32_t, const commands::cmd::Pact&) {
  // pending: pacts are not changed by command until trade pacts are built
}

bool pact_wants(const game::Game&, std::int32_t, std::int32_t, std::optional<std::uint32_t>) {
  // pending: no pact asks for caravans until trade pacts are built
  return false;
}

void pact_trip(game::Game&, std::uint32_t, std::uint32_t) {
  // pending: a caravan's arrival counts toward no pact until trade pacts are built
}

void expire_pacts(game::Game&) {
  // pending: trade pacts never lapse until trade pacts are built
}

}  // namespace core::sim::pacts
