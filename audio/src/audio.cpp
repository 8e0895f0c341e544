#include "audio/src/audio.hpp"

namespace audio {

Rand Rand::from_seed(std::uint64_t seed) {
  return Rand([state = seed]() mutable {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
  });
}

Audio Audio::with_rand(Rand random) { return Audio(std::move(random)); }

void Audio::play(bank::SoundId sound, const engine::PlayOpts& opts, double now_ms) {
  engine.play_sound(sound, opts, listener, random, now_ms / 1000.0);
}

void Audio::set_hidden(bool hidden, double now_ms) {
  if (hidden != engine.hidden) {
    engine.hidden = hidden;
    engine.apply_master(now_ms / 1000.0);
  }
  music.set_hidden(hidden, now_ms / 1000.0);
}

void Audio::set_music_volume(double v, double now_ms) { music.set_volume(v, now_ms / 1000.0); }

void Audio::set_menu_music(bool on, double now_ms) {
  if (on == music.wanted) return;
  music.wanted = on;
  if (on) {
    music.start(engine.ops, now_ms / 1000.0);
  } else {
    music.stop(now_ms / 1000.0);
  }
}

void Audio::reset_ambience() {
  battle.ambience_level.fill(0.0);
  battle.last_ambience.reset();
}

}  // namespace audio
