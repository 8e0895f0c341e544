#pragma once
// The menu music: whether it plays, how loud, and the cross-fades over three
// engine players that all play the same stream. A fade-out keeps its player
// until it has ended, so switching the music off and on again quickly fades
// in on another player. It appends its operations to the scheduler's queue.

#include <cstdint>
#include <optional>
#include <vector>

#include "audio/src/engine.hpp"

namespace audio::music {

inline constexpr std::uint8_t MUSIC_PLAYERS = 3;

// One track on one player.
struct Playing {
  engine::Ramp level;            // the player's linear gain
  double end = engine::FOREVER;  // when the player is stopped
  float last = -1;               // the gain last sent; -1 so that the first is always sent
  std::uint8_t player = 0;
};

struct Music {
  std::optional<Playing> current;  // fading in or playing
  std::vector<Playing> fading;     // oldest first
  double volume = 1.0;
  bool wanted = false;  // switched on by the audio node
  bool hidden = false;  // the window is hidden

  Music() { fading.reserve(MUSIC_PLAYERS); }

  // 0.7 × volume², silent while hidden.
  double target() const { return hidden ? 0.0 : 0.7 * volume * volume; }
  void start(std::vector<engine::Op>& queue, double now);
  void stop(double now);
  void tick(std::vector<engine::Op>& queue, double now);
  void set_volume(double v, double now);
  void set_hidden(bool h, double now);
};

}  // namespace audio::music
