// Training citizens up to the level's target: one at each city free to train,
// paid from what the player can spare beside the food it keeps for its next
// age. Citizens are the only units trained here.

#include "core/src/ai/ai.hpp"
#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"

namespace core::ai::ai {

namespace {

// Training stops this far below the population cap, so that a unit of the
// military turn still fits.
constexpr double CAP_MARGIN = 2;
// A city with more than this many items queued is left alone.
constexpr std::size_t CITIZEN_QUEUE_MAX = 1;

}  // namespace

void AiCore::train_citizens(const Game& game, double count) {
  double n = count;
  const double target = citizen_target(game);
  if (n >= target) return;
  {
    const sim::player::Player& p = sim::game::player_at(game, index);
    if (p.pop >= p.pop_cap() - CAP_MARGIN) return;
  }
  if (island_full(game)) return;
  const auto food = ::data::data::types::Res::food;
  const Cost kept = Cost::of(food, n >= age_threshold(game) ? age_reserve(game, false, true).at(food) : 0.0);
  // Every city charges the same price: one that cannot be paid ends the step.
  const Cost cost = sim::game::player_at(game, index).unit_cost("citizen");
  for (const std::uint32_t city : cities(game)) {
    const sim::entities::Building& b = game.b(city);
    if (b.assimilate > 0 || b.queue.size() > CITIZEN_QUEUE_MAX) continue;
    if (!afford_with_reserve(index, game.players, cost, kept)) return;
    cmd(train(city, "citizen"));
    n += 1;
    if (n >= target) return;
  }
}

}  // namespace core::ai::ai
