#pragma once
// Tests call a computer player's planner steps straight away, outside the
// think step; this readies the player as a turn does first.

#include "core/src/ai/ai.hpp"
#include "core/src/ai/command_sink.hpp"
#include "core/src/sim/game.hpp"

namespace ai_turn_fixture {

// Relabels the grid's changes (the planners read the world read-only and
// refuse stale labels) and binds the player's commands to the world, as the
// think step does at the start of a turn. Call it after the test's last
// change of the grid and before the step.
inline core::ai::ai::AiCore& ready(core::ai::ai::AiCore& core, core::sim::game::Game& game) {
  game.nav.refresh_components();
  core.out = core::ai::CommandSink(game, core.index);
  return core;
}

}  // namespace ai_turn_fixture
