#include "core/src/sim/systems.hpp"

namespace core::sim::systems {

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
