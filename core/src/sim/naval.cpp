#include "core/src/sim/naval.hpp"

#include "data/src/data/types.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/fatal.hpp"

namespace core::sim::naval {

Drill drill(const data::data::types::UnitDef&) {
  // pending: ship types have no salvo pattern until ship gunnery is built
  return {};
}

void attack_step(game::Game&, std::uint32_t, std::uint32_t, std::uint32_t, const Drill&) {
  // pending: ships fire as other units do until ship gunnery is built
}

}  // namespace core::sim::naval

namespace data::util::record {

// pending: a battery is saved and read once ship gunnery give it its fields; until then "batteries" stays empty
void Codec<core::sim::naval::Battery>::write(msgpack::Writer&, const core::sim::naval::Battery&) {
  fatal("batteries: a battery has no saved form in this version");
}
void Codec<core::sim::naval::Battery>::read(msgpack::Reader&, core::sim::naval::Battery&) {
  decode_fail("batteries: a saved battery cannot be read by this version");
}

}  // namespace data::util::record
