#pragma once
// The one way a computer player changes the world. Its planners read the
// world through a `const Game&`, so the compiler holds them to it; what they
// decide leaves through here: commands queued in the player's slot for the
// next command phase (checked only when they run), and the hush the
// diplomat puts on the computer players' proposals to a human player (a
// field of the world that they share).
//
// The think step binds a sink to the world for the length of one turn. An
// unbound sink refuses every use: a planner that issues outside a turn has
// nowhere sound to send its command.

#include <cstdint>

#include "core/src/sim/commands_fwd.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::ai {

class CommandSink {
 public:
  CommandSink() = default;
  CommandSink(sim::game::Game& game, std::int32_t slot) : game_(&game), slot_(slot) {}

  // Queues the command in the bound slot. Fatal when unbound.
  void issue(sim::commands::Command command) const;
  // Keeps every computer player from proposing to the human player `human`
  // before tick `until`. Fatal when unbound.
  void hush(std::int32_t human, double until) const;
  bool bound() const { return game_ != nullptr; }

  // A sink is working state of a turn, no part of a planner's value.
  friend bool operator==(const CommandSink&, const CommandSink&) { return true; }

 private:
  sim::game::Game& world() const;

  sim::game::Game* game_ = nullptr;
  std::int32_t slot_ = 0;
};

}  // namespace core::ai
