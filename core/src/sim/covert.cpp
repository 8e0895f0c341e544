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

bool can_use(const game::Game&, std::uint32_t, ::data::data::types::AbilityId, std::uint32_t) {
  // pending: no agent may use an ability until covert operations are built
  return false;
}

bool smuggle_target(const game::Game&, std::int32_t, std::uint32_t) {
  // pending: no building takes smuggled arms until covert operations are built
  return false;
}

void covert_periodic(game::Game&) {
  // pending: no periodic covert operations until covert agents are built
}

}  // namespace core::sim::covert
