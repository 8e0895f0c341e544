#include "core/src/sim/pacts.hpp"

namespace core::sim::pacts {

void end_pact(game::Game&, std::int32_t, std::int32_t, std::int32_t) {
  // pending: pacts are never ended here until trade pacts are built
}

}  // namespace core::sim::pacts
