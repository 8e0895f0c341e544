#pragma once
// The length of a tick, and per-minute amounts as one tick applies them.

namespace core::sim::ticks {

// Game time of one tick, in seconds.
inline constexpr double TICK_SECONDS = 0.1;
// Ticks in a minute of game time.
inline constexpr double TICKS_PER_MINUTE = 600;
static_assert(60 / TICK_SECONDS == TICKS_PER_MINUTE);

// A per-minute amount as one tick applies it: (r / 60) x the tick, in that
// order, so that every machine gets the same float.
constexpr double per_tick(double per_minute) { return per_minute / 60 * TICK_SECONDS; }

}  // namespace core::sim::ticks
