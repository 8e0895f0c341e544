// The military turn: the fixed order of its steps, and the turns on which
// the periodic ones run. Every decision lives in the step itself.

#include <cmath>

#include "core/src/ai/ai.hpp"
#include "core/src/sim/game.hpp"
#include "core/src/sim/ticks.hpp"

namespace core::ai::ai {

namespace ticks = ::core::sim::ticks;

namespace {

// Whether the turn counter falls on the slot's residue of `period`.
bool military_on(double turn, double period, std::int32_t slot) {
  return std::fmod(turn, period) == std::fmod(static_cast<double>(slot), period);
}

}  // namespace

MilitarySchedule military_schedule(double tick, std::int32_t slot, bool tactics) {
  // Staggered by slot, so that the players of a match hunt and smuggle on
  // different turns.
  const double turn = ticks::turn_of(tick);
  return MilitarySchedule{.hunt_camps = tactics && military_on(turn, 5, slot),
                          .smugglers = military_on(turn, 10, slot)};
}

void AiCore::military(const sim::game::Game& game, diplomacy::Diplomat& diplomat,
                      expedition::Expeditions& expeditions) {
  // Taken once: every step sees the army as the turn began.
  const IdList soldiers_now = army(game);
  diplomatic_turn(game, diplomat, soldiers_now);
  train_army(game, soldiers_now);
  if (seafaring(*this, game)) navy(game, soldiers_now);
  defend(game, soldiers_now, expeditions);
  hunt_rebels(game, soldiers_now, expeditions);
  const MilitarySchedule runs = military_schedule(game.tick, index, game.tactics_on());
  if (runs.hunt_camps) hunt_camps(game, soldiers_now);
  if (runs.smugglers) smugglers(game, diplomat);
  call_for_help(game);
  answer_help(game, soldiers_now, expeditions);
  attack(game, soldiers_now, diplomat, expeditions);
  air_strike(game, soldiers_now);
  missiles(game);
  patriot(game);
}

}  // namespace core::ai::ai
