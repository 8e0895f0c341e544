#include "core/src/sim/missiles.hpp"

#include "data/src/util/decode_error.hpp"
#include "data/src/util/fatal.hpp"

namespace core::sim::missiles {

const MissileSpec* missile_spec(std::string_view) {
  // pending: the MISSILES table comes with the missile types and silos; until then no type is found
  return nullptr;
}

void empty_silo(game::Game&, std::uint32_t, std::int32_t) {
  // pending: a lost silo keeps its missiles and its owner hears nothing until silos are built
}

void step_missiles(game::Game&) {
  // pending: no strike is ever in flight until missile strikes are built
}

void launch_command(game::Game&, std::int32_t, const commands::cmd::Launch&) {
  // pending: no missile is launched until missile strikes are built
}

void reload_command(game::Game&, std::int32_t, const commands::cmd::Reload&) {
  // pending: silos are not reloaded until missile silos are built
}

void load_missile(game::Game&, std::uint32_t, std::string_view) {
  // pending: a finished missile is not loaded until silos are built
}

void queue_missile(game::Game&, std::int32_t, std::uint32_t, std::string_view, bool) {
  // pending: no missile is queued until missile silos are built
}

void recount_missiles(game::Game&, std::int32_t) {
  // pending: the missile stock is not counted from the silos until silos are built
}

}  // namespace core::sim::missiles

namespace data::util::record {

// pending: a strike is saved and read once missile strikes give it its fields; until then "strikes" stays empty
void Codec<core::sim::missiles::Strike>::write(msgpack::Writer&, const core::sim::missiles::Strike&) {
  fatal("strikes: a strike has no saved form in this version");
}
void Codec<core::sim::missiles::Strike>::read(msgpack::Reader&, core::sim::missiles::Strike&) {
  decode_fail("strikes: a saved strike cannot be read by this version");
}

}  // namespace data::util::record
