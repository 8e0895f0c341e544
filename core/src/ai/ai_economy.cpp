// The economy turn: the fixed order of its steps, and the turns on which the
// periodic ones run. Every decision lives in the step itself.

#include <cmath>

#include "core/src/ai/ai.hpp"
#include "core/src/sim/faith.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/ticks.hpp"

namespace core::ai::ai {

namespace ticks = ::core::sim::ticks;

namespace {

// Whether the turn counter falls on `residue` of `period`.
bool economy_on(double turn, double period, double residue) { return std::fmod(turn, period) == residue; }

}  // namespace

EconomySchedule economy_schedule(double tick, bool tactics, bool scout_sent) {
  // Every player's turn of one ten-tick window gets the same counter, so
  // the periodic steps of all players fall on the same windows.
  const double turn = ticks::turn_of(tick);
  return EconomySchedule{.rebalance = economy_on(turn, 5, 0),
                         .resettle = economy_on(turn, 5, 3),
                         .trade = economy_on(turn, 4, 2),
                         .captives = economy_on(turn, 5, 1),
                         .custody = economy_on(turn, 5, 4) && tactics,
                         .faith = economy_on(turn, 30, 7),
                         .scout = !scout_sent};
}

void AiCore::economy(sim::game::Game& game, diplomacy::Diplomat& diplomat,
                     expedition::Expeditions& expeditions) {
  ordered.clear();
  // Taken once: a later step sees the citizens as the turn began.
  const IdList people = citizens(game);
  handle_construction_workers(game, people);
  assign_idle(game, people);
  const EconomySchedule runs = economy_schedule(game.tick, game.tactics_on(), scout_sent);
  if (runs.rebalance) rebalance(game, people);
  if (runs.resettle) resettle(game, people);
  if (runs.trade) trade(game);
  CoreHooks host(*this);
  expeditions.tick(game, host);
  train_citizens(game, static_cast<double>(people.size()));
  plan_buildings(game, people, expeditions);
  research(game);
  civilians(game);
  if (runs.captives) captives(game, diplomat);
  if (runs.custody) custody(game);
  if (runs.faith) sim::faith::ai_faith(game, index);
  strays(game, expeditions);
  if (runs.scout) scout(game);
}

}  // namespace core::ai::ai
