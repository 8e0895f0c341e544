// The Gather and Build orders.
#include "core/src/sim/behavior.hpp"

namespace core::sim::behavior {

void do_gather(game::Game&, std::uint32_t) {
  // pending: workers stand still until gathering is built
}

void do_build(game::Game&, std::uint32_t) {
  // pending: builders stand still until building is built
}

}  // namespace core::sim::behavior
