// The Attack order.
#include "core/src/sim/behavior.hpp"

namespace core::sim::behavior {

void do_attack(game::Game&, std::uint32_t) {
  // pending: attackers stand still until the attack order is built
}

}  // namespace core::sim::behavior
