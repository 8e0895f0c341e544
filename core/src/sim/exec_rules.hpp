#pragma once
// Small helpers shared by the command rules split over exec_move.cpp,
// exec_build.cpp, exec_smart.cpp and exec_trade.cpp. Not part of the
// executor's interface. Defined in exec.cpp, so that this header costs its
// includers nothing of the world.

#include <cstdint>
#include <string>
#include <string_view>

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::exec::rules {

// A warning notice to the player, unless one with the same key went out
// less than `cooldown` ticks ago.
void warn(game::Game& g, std::int32_t player, std::string_view key, std::string_view text, double cooldown);

// "m:ss" of a count of seconds, as the interface shows waiting times.
std::string clock_text(double seconds);

}  // namespace core::sim::exec::rules
