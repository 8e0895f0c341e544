// Pushing overlapping units apart.
#include "core/src/sim/behavior.hpp"

namespace core::sim::behavior {

void separate(game::Game&) {
  // pending: units are not pushed apart until separation is built
}

}  // namespace core::sim::behavior
