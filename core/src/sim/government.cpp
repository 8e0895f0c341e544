#include "core/src/sim/government.hpp"

namespace core::sim::government {

void senate_built(game::Game&, std::uint32_t) {
  // pending: a finished senate leaves the capital where it is until government rules are built
}

}  // namespace core::sim::government
