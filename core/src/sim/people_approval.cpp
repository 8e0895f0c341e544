// Each nation's approval of its own government, its food upkeep, and what
// nations make of soldiers who kill civilians.
#include "core/src/sim/game.hpp"
#include "core/src/sim/people.hpp"
#include "core/src/sim/player.hpp"

namespace core::sim::people {

double city_allowance(const game::Game&, std::int32_t) {
  // pending: city room is being built
  return 0;
}

void approval_stage(game::Game&, std::int32_t) {
  // pending: approval reasons are being built
}

double war_weariness(const game::Game&, std::int32_t) {
  // pending: war weariness is being built
  return 0;
}

void civilian_killed(game::Game&, std::int32_t, std::int32_t) {
  // pending: a killed civilian moves no one's opinion until approval is built
}

void shoot_orders(game::Game&, std::int32_t) {
  // pending: the order to shoot civilians is not remembered until approval is built
}

}  // namespace core::sim::people
