#include "core/src/sim/camp.hpp"

namespace core::sim::camp {

void hq_destroyed(game::Game&, std::uint32_t, std::int32_t) {
  // pending: a lost headquarters does not make its camp fall until rebel camps are built
}

}  // namespace core::sim::camp
