#include "core/src/sim/covert.hpp"

namespace core::sim::covert {

void covert_death(game::Game&, std::uint32_t, std::int32_t) {
  // pending: an agent's death exposes nobody until covert operations are built
}

void do_ability(game::Game&, std::uint32_t, entities::Order) {
  // pending: agents stand idle under an ability order until covert operations are built
}

void do_smuggle(game::Game&, std::uint32_t, entities::Order) {
  // pending: smugglers stand idle until covert operations are built
}

}  // namespace core::sim::covert
