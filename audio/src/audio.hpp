#pragma once
// The audio facade: one value holding the whole engine-free audio state (the
// scheduler, the listener, the music, the battle state and the random source)
// that turns what happens in a match into sound requests. It takes wall-clock
// milliseconds and hands seconds to the scheduler and the music. The engine
// side owns one and reaches it from the main thread only.

#include <cstdint>
#include <functional>
#include <utility>

#include "audio/src/bank.hpp"
#include "audio/src/battle_sounds.hpp"
#include "audio/src/engine.hpp"
#include "audio/src/music.hpp"
#include "audio/src/sfx.hpp"
#include "audio/src/spatial.hpp"
#include "core/src/net/client_world.hpp"
#include "core/src/sim/commands_fwd.hpp"

namespace audio {

// A source of uniform numbers in [0, 1), one per call. The audio core seeds
// it; tests hand it a callable that scripts the exact sequence.
class Rand {
 public:
  explicit Rand(std::function<double()> next) : next_(std::move(next)) {}
  // One step of SplitMix64 per number: the top 53 bits of its output over 2^53.
  static Rand from_seed(std::uint64_t seed);

  double operator()() { return next_(); }

 private:
  std::function<double()> next_;
};

class Audio {
 public:
  // A scheduler, no view, an empty battle state, music at volume 1, sound
  // enabled and not yet chosen.
  static Audio with_rand(Rand random);

  // Voices one game event (shots, booms, blows, bombs, deaths, interceptions).
  void battle_sound(const core::sim::commands::GameEvent& event,
                    const core::net::client_world::ClientWorld& world, double now_ms);
  // The per-frame work: listener, world level, engine and fray loops, melee rhythm.
  void battle_frame(const core::net::client_world::ClientWorld& world, const spatial::CameraView& view,
                    bool dimmed, double now_ms);
  // The blow a fighter strikes now (draws one number unless it chops).
  battle_sounds::BlowSound blow(const core::net::client_world::ClientWorld& world,
                                const core::net::client_world::CUnit& unit);
  void set_hidden(bool hidden, double now_ms);
  void set_music_volume(double v, double now_ms);
  // Switches the menu music on or off; the music's wanted flag is the
  // switch, so a repeated call changes nothing.
  void set_menu_music(bool on, double now_ms);
  // Requests one sound of the scheduler with the facade's listener and random
  // source, at wall-clock milliseconds.
  void play(bank::SoundId sound, const engine::PlayOpts& opts, double now_ms);
  // The ambience restarts from silence: what a view asks for when it is torn down.
  void reset_ambience();

  engine::Engine engine;
  spatial::Spatial listener;
  battle_sounds::Battle battle;
  music::Music music;
  sfx::Sfx expected;
  bool sound_enabled = true;
  bool sound_chosen = false;  // the player's sound setting was chosen or applied in this run
  Rand random;

 private:
  explicit Audio(Rand r) : random(std::move(r)) {}
  void play_shot(const core::sim::commands::ev::Shot& shot, const core::net::client_world::ClientWorld& world,
                 double now_ms);
  // The stages of `play_shot`: the shooter's own sound (held back while its
  // repeat gap runs), then the impact at the far end.
  void voice_shot(const core::sim::commands::ev::Shot& shot, int kind,
                  const core::net::client_world::ClientWorld& world, double now_ms);
  void play_impact(const core::sim::commands::ev::Shot& shot, int kind,
                   const core::net::client_world::ClientWorld& world, double now_ms);
  void play_boom(double x, double z, double size, double now_ms);
  void play_death(const core::sim::commands::ev::Death& death, double now_ms);
  void voice_fighter(const core::net::client_world::ClientWorld& world,
                     const core::net::client_world::CUnit& unit, double now_ms);
};

}  // namespace audio
