#include "core/src/sim/systems.hpp"

namespace core::sim::systems {

void advance_research(game::Game&) {
  // pending: research does not progress until research is built
}

void resolve_hits(game::Game&) {
  // pending: queued hits stay unlanded until hits are built
}

void economy(game::Game&) {
  // pending: no income or upkeep until the economy is built
}

void produce_from_unit(game::Game&, std::uint32_t) {
  // pending: units train nothing until production is built
}

void update_building(game::Game&, std::uint32_t) {
  // pending: buildings do nothing per tick until buildings per tick are built
}

void periodic(game::Game&) {
  // pending: no periodic upkeep until the periodic systems are built
}

void victory(game::Game&) {
  // pending: nobody wins or loses until victory and defeat are built
}

}  // namespace core::sim::systems
