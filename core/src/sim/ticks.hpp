#pragma once
// The length of a tick, conversions between seconds and ticks, the
// computer players' turn count, and per-minute amounts as one tick applies
// them.

#include <cmath>

namespace core::sim::ticks {

// Game time of one tick, in seconds.
inline constexpr double TICK_SECONDS = 0.1;
// Ticks in a second of game time: the factor of every conversion below,
// kept whole so that a conversion multiplies or divides by 10 exactly (a
// division by 0.1 would not give the same floats).
inline constexpr double TICKS_PER_SECOND = 10;
// Ticks in a minute of game time.
inline constexpr double TICKS_PER_MINUTE = 600;
static_assert(60 / TICK_SECONDS == TICKS_PER_MINUTE);
static_assert(60 * TICKS_PER_SECOND == TICKS_PER_MINUTE);

// Seconds of game time as ticks, and back.
constexpr double seconds_to_ticks(double seconds) { return seconds * TICKS_PER_SECOND; }
constexpr double ticks_to_seconds(double ticks) { return ticks / TICKS_PER_SECOND; }

// The number of the ten-tick turn that holds `tick` (a computer player
// thinks once a turn): whole seconds of game time.
inline double turn_of(double tick) { return std::floor(tick / TICKS_PER_SECOND); }

// A per-minute amount as one tick applies it: (r / 60) x the tick, in that
// order, so that every machine gets the same float.
constexpr double per_tick(double per_minute) { return per_minute / 60 * TICK_SECONDS; }

}  // namespace core::sim::ticks
