/*
 * Runs the menu music's cross-fades: start ramps up the lowest-numbered player that no fade-out
 * still holds, stop hands the current player to the fading list with a ramp to 0, and tick turns
 * every ramp into gain operations and stops the fades that have ended. set_volume and set_hidden
 * re-aim only the current ramp, so fading players keep the fall they were given.
 */
#include "audio/src/music.hpp"

#include <algorithm>
#include <cmath>

namespace audio::music {
namespace {

constexpr double FADE_IN = 2.5;
constexpr double FADE_OUT = 1.2;
// The player is stopped a little after its level has reached 0.
constexpr double FADE_OUT_END = 1.25;
constexpr double VOLUME_GLIDE = 0.08;
constexpr double HIDE_GLIDE = 0.3;
constexpr double SHOW_GLIDE = 1.0;

}  // namespace

void Music::start(std::vector<engine::Op>& queue, double now) {
  if (!wanted || current) return;
  std::uint8_t player = 0;
  // Example: with players 0 and 2 still fading, the loop stops at 1.
  while (player < MUSIC_PLAYERS &&
         std::any_of(fading.begin(), fading.end(), [&](const Playing& p) { return p.player == player; })) {
    ++player;
  }
  if (player == MUSIC_PLAYERS) {
    // Every player is still fading out: the oldest fade is cut short.
    player = fading.front().player;
    fading.erase(fading.begin());
    queue.push_back(engine::MusicStop{player});
  }
  queue.push_back(engine::MusicStart{player});
  current = Playing{.level = engine::Ramp::linear(0.0, now, target(), FADE_IN), .player = player};
}

void Music::stop(double now) {
  if (!current) return;
  Playing p = *current;
  current.reset();
  // The fall starts from the level reached now, so a fade-in that is cut short does not jump.
  p.level = engine::Ramp::linear(p.level.value(now), now, 0.0, FADE_OUT);
  p.end = now + FADE_OUT_END;
  fading.push_back(p);
}

void Music::tick(std::vector<engine::Op>& queue, double now) {
  const auto send = [&](Playing& p) {
    const auto g = static_cast<float>(p.level.value(now));
    // Only changes above 0.0001 are sent; the first one always passes because last starts at -1.
    if (std::fabs(double(g) - double(p.last)) > 0.0001) {
      p.last = g;
      queue.push_back(engine::MusicGain{.player = p.player, .gain = g});
    }
  };
  if (current) send(*current);
  for (Playing& p : fading) send(p);
  std::erase_if(fading, [&](const Playing& p) {
    if (now < p.end) return false;
    queue.push_back(engine::MusicStop{p.player});
    return true;
  });
}

void Music::set_volume(double v, double now) {
  // A volume that is no number mutes rather than reach the player as one.
  volume = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
  if (current) current->level = engine::Ramp::linear(current->level.value(now), now, target(), VOLUME_GLIDE);
}

void Music::set_hidden(bool h, double now) {
  // An unchanged flag leaves the ramp alone rather than restart its glide.
  if (h == hidden) return;
  hidden = h;
  if (current) {
    current->level =
        engine::Ramp::linear(current->level.value(now), now, target(), h ? HIDE_GLIDE : SHOW_GLIDE);
  }
}

}  // namespace audio::music
