#include "core/src/sim/rebellion.hpp"

#include "data/src/util/decode_error.hpp"
#include "data/src/util/fatal.hpp"

namespace core::sim::rebellion {

// pending: the rebellion rules (risings, movements, secession, collapse, rebel_event) are not built yet.

const Movement* faith_rising(const game::Game&, std::int32_t) {
  // pending: risings carry no cause until the rebellion rules are built, so none rose for faith
  return nullptr;
}

void rebellion_periodic(game::Game&) {
  // pending: no risings are rolled or advanced until rebellion is built
}

void rebels_gone(game::Game&) {
  // pending: rising slots are not freed until rebellion is built
}

void restore_government(game::Game&, std::int32_t) {
  // pending: a suspended government stays suspended until rebellion is built
}

}  // namespace core::sim::rebellion

namespace data::util::record {

// pending: a movement is saved and read once the rebellion rules give it its fields; until then "movements" stays empty
void Codec<core::sim::rebellion::Movement>::write(msgpack::Writer&, const core::sim::rebellion::Movement&) {
  fatal("movements: a movement has no saved form in this version");
}
void Codec<core::sim::rebellion::Movement>::read(msgpack::Reader&, core::sim::rebellion::Movement&) {
  decode_fail("movements: a saved movement cannot be read by this version");
}

}  // namespace data::util::record
