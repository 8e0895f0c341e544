#include "core/src/ai/ai.hpp"

#include <cmath>
#include <string>

#include "core/src/sim/game.hpp"
#include "core/src/sim/slots.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"

namespace core::ai::ai {

LevelSettings level_settings(sim::player::AiLevel level) {
  using sim::player::AiLevel;
  switch (level) {
    case AiLevel::easy:
      return {14, 3, 6, 2, 900, 360, 0.3, 1.5, false};
    case AiLevel::moderate:
      return {22, 5, 8, 3, 660, 270, 0.38, 1.2, false};
    case AiLevel::hard:
      return {30, 6, 10, 3, 540, 210, 0.42, 1.0, true};
    case AiLevel::expert:
      return {36, 7, 12, 4, 420, 180, 0.45, 0.9, true};
  }
  return {};
}

Turn turn_at(std::int32_t index, double tick) {
  // The remainder keeps the dividend's sign, as the game's clock expects.
  const double phase = std::fmod(3.0 * static_cast<double>(index) + tick, 10.0);
  if (phase == 0.0) return Turn::economy;
  if (phase == 5.0) return Turn::military;
  return Turn::none;
}

AiPlayer AiPlayer::create(const sim::game::Game& game, std::int32_t slot, sim::player::AiLevel level) {
  AiPlayer a{};
  a.core.index = slot;
  a.core.level = level;
  a.core.settings = level_settings(level);
  a.core.rng = ::data::util::rng::Rng(
      ::data::util::js::to_u32(static_cast<double>(slot) * 977.0 + game.settings.seed * 31.0));
  a.core.next_attack_tick = 10.0 * a.core.settings.first_attack_secs;
  a.diplomat = diplomacy::Diplomat::create(game, slot, level);
  a.expeditions = expedition::Expeditions(slot, level);
  return a;
}

void AiPlayer::retune() {
  core.settings = level_settings(core.level);
  expeditions.set_params(expedition::params_of(core.level));
}

void AiPlayer::tick(sim::game::Game& game) {
  const auto& player = sim::game::player_at(game, core.index);
  if (!player.alive || game.over) return;
  const Turn turn = turn_at(core.index, game.tick);
  if (turn == Turn::none) return;
  // The world's lazy caches are brought up to date before the planners
  // read it: the per-player roster and the grid's component labels. Nothing
  // a planner does changes the grid (its commands run later in the step),
  // so the labels stay fresh for the whole turn, and for the turns of the
  // other players of the same tick.
  game.refresh_roster();
  game.nav.refresh_components();
  // The planners' one way into the world, bound for this turn only: the
  // binding before it comes back however the turn ends. A planner's fatal
  // error (a stale label read, a command outside a turn, a broken invariant)
  // leaves the turn and ends the match, never only this player's turn: the
  // match's think hook poisons its computer players and rethrows.
  struct Bound {
    CommandSink& sink;
    CommandSink before;
    ~Bound() { sink = before; }
  } bound{.sink = core.out, .before = core.out};
  core.out = CommandSink(game, core.index);
  if (turn == Turn::economy) {
    core.economy(game, diplomat, expeditions);
  } else {
    core.military(game, diplomat, expeditions);
  }
}

}  // namespace core::ai::ai
