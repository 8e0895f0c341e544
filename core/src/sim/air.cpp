#include "core/src/sim/air.hpp"

namespace core::sim::air {

void update_aircraft(game::Game&, std::uint32_t) {
  // pending: aircraft neither fly nor land until air warfare is built
}

}  // namespace core::sim::air
