#pragma once
// Small helpers shared by the command rules split over exec_move.cpp,
// exec_build.cpp, exec_smart.cpp and exec_trade.cpp. Not part of the
// executor's interface.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/src/defs.hpp"
#include "core/src/sim/commands_fwd.hpp"
#include "core/src/sim/entities.hpp"
#include "core/src/sim/game.hpp"
#include "data/src/util/js.hpp"

namespace core::sim::exec::rules {

// A warning notice to the player, unless one with the same key went out
// less than `cooldown` ticks ago.
inline void warn(game::Game& g, std::int32_t player, std::string_view key, std::string_view text,
                 double cooldown) {
  g.notice(player, key, text, cooldown, commands::NoticeLevel::warn);
}

// "m:ss" of a count of seconds, as the interface shows waiting times.
inline std::string clock_text(double seconds) {
  namespace js = ::data::util::js;
  const double minutes = std::floor(seconds / 60);
  std::string secs = js::num_to_string(std::fmod(seconds, 60));
  if (secs.size() < 2) secs.insert(0, 2 - secs.size(), '0');
  return js::num_to_string(minutes) + ":" + secs;
}

}  // namespace core::sim::exec::rules
