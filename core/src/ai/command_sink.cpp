/*
 * Forwards a bound sink's commands to the world under its slot and writes hushes into the shared
 * ai_hush map; world() makes any use of an unbound sink fatal.
 */
#include "core/src/ai/command_sink.hpp"

#include <utility>

#include "core/src/sim/commands.hpp"
#include "core/src/sim/game.hpp"
#include "data/src/util/fatal.hpp"

namespace core::ai {

sim::game::Game& CommandSink::world() const {
  if (game_ == nullptr) ::data::util::fatal("a computer player acted outside its turn");
  return *game_;
}

void CommandSink::issue(sim::commands::Command command) const { world().issue(slot_, std::move(command)); }

void CommandSink::hush(std::int32_t human, double until) const { world().ai_hush[human] = until; }

}  // namespace core::ai
