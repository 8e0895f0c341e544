#include "core/src/sim/research.hpp"

namespace core::sim::research {

void release_queue(game::Game&, std::uint32_t, std::span<const std::uint32_t>) {
  // pending: a lost building's queue is neither moved nor refunded until research is built
}

}  // namespace core::sim::research
