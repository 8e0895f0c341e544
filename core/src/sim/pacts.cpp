#include "core/src/sim/pacts.hpp"

#include "data/src/util/decode_error.hpp"
#include "data/src/util/fatal.hpp"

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

namespace data::util::record {

// pending: a pact is saved and read once trade pacts give it its fields; until then "pacts" stays empty
void Codec<core::sim::pacts::Pact>::write(msgpack::Writer&, const core::sim::pacts::Pact&) {
  fatal("pacts: a pact has no saved form in this version");
}
void Codec<core::sim::pacts::Pact>::read(msgpack::Reader&, core::sim::pacts::Pact&) {
  decode_fail("pacts: a saved pact cannot be read by this version");
}

}  // namespace data::util::record
