#pragma once
// The engine-facing half of the game's sound: one core per main thread owns
// the buses, players, effects and streams the audio logic's operations are
// applied to, and the audio facade itself.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include <godot_cpp/classes/audio_effect_low_pass_filter.hpp>
#include <godot_cpp/classes/audio_effect_panner.hpp>
#include <godot_cpp/classes/audio_server.hpp>
#include <godot_cpp/classes/audio_stream.hpp>
#include <godot_cpp/classes/audio_stream_player.hpp>
#include <godot_cpp/classes/node.hpp>

#include "audio/src/audio.hpp"
#include "audio/src/bank.hpp"
#include "gd/src/audio/layer.hpp"
#include "gd/src/lib/bind.hpp"

namespace gd::audio {

// The node every audio player belongs to, and the scripts' audio class: its
// static methods play interface sounds, drive loops and switch sound and the
// menu music; its callbacks keep audio going every frame, also while the
// game is paused, and close audio when the core's own node leaves the tree.
class CvAudio : public lib::bind::ScriptClass<CvAudio, godot::Node> {
  GDCLASS(CvAudio, Node)

 public:
  static const lib::bind::ClassDecl& declaration();

  // --- Script methods (static: scripts call them on the class).
  static void play(const godot::String& name);
  static void play_at(const godot::String& name, double x, double z);
  static void set_sound_enabled(bool on);
  static bool sound_enabled();
  static void apply_saved_sound(bool on);
  static void set_menu_music(bool on);
  static void set_loop(const godot::String& name, double level, double pan, double cutoff);
  static void set_music_volume(double v);

  // --- Engine callbacks.
  void _ready() override;
  void _process(double delta) override;
  void _exit_tree() override;
};

// The one audio clock: the wall-clock milliseconds at its first reading in the
// process plus the whole milliseconds the engine's monotonic tick count has
// moved since. It starts at the wall clock and never goes back, so setting the
// system clock back cannot stall the scheduler.
double now_ms();

// One pair of players (dry, wet) with their own buses and effects.
struct Slot {
  std::array<godot::AudioStreamPlayer*, 2> players{};
  std::array<godot::StringName, 2> buses;
  std::array<godot::Ref<godot::AudioEffectLowPassFilter>, 2> filters;
  std::array<godot::Ref<godot::AudioEffectPanner>, 2> panners;
  float gain_scale = 1.0f;
  std::uint8_t route = 2;  // 2 not set, 0 shared interface buses, 1 own buses

  // Equal-power placement: both panners, both filters and gain_scale.
  void place(float pan, float cutoff);
  // The dry and wet players' volumes, scaled by the placement's gain.
  void set_gains(float dry, float wet);
  void stop();
};

using StreamTable = std::array<std::array<godot::Ref<godot::AudioStream>, 4>, ::audio::bank::SOUND_COUNT>;

struct Core {
  // Builds buses, node, players and streams; nothing in it can fail.
  Core();

  // Advances scheduler and music when time moved on, then applies the queue
  // when the node is in the tree.
  void tick(double now_ms);
  bool ready() const;
  // tick's stages: one queued operation applied to the players and buses,
  // and the start of a voice (its route, place and two players).
  void apply(const ::audio::engine::Op& op, godot::AudioServer& server);
  void start_voice(const ::audio::engine::VoiceStart& o);
  // Stages of the constructor: every sound of the bank (looped ones set to
  // loop, the rest queued for rendering in their order), and the menu music.
  void load_streams();
  void load_menu_music();

  ::audio::Audio audio;
  godot::Ref<godot::AudioStream> menu_music;  // null when loading failed
  std::array<Slot, ::audio::engine::VOICE_SLOTS> voices;
  std::array<Slot, ::audio::engine::LOOP_SLOTS> loops;
  std::array<godot::AudioStreamPlayer*, 3> music{};
  StreamTable streams;
  StreamTable rendered;
  std::deque<std::pair<std::uint8_t, unsigned>> render_queue;
  CvAudio* node = nullptr;
  std::uint64_t node_id = 0;
  godot::StringName ui_bus;
  godot::StringName reverb_bus;
  double last_tick_ms = -1.0;
  std::int32_t world_bus = -1;
  std::int32_t sfx_bus = -1;
  bool hidden = false;
  bool headless = false;
};

// Index of the named bus, appended with the send when missing; an existing
// bus is left exactly as it is.
std::int32_t bus(godot::AudioServer& server, const char* name, const char* send);
// A per-slot bus, found or appended, cleared and refitted with a fresh
// low-pass filter and panner.
std::pair<godot::Ref<godot::AudioEffectLowPassFilter>, godot::Ref<godot::AudioEffectPanner>> voice_bus(
    godot::AudioServer& server, const godot::String& name, const char* send);
Slot slot(godot::Node& node, godot::AudioServer& server, const godot::String& dry, const godot::String& wet,
          const char* dry_send);
godot::AudioStreamPlayer* player(godot::Node& node, const godot::String& name, const godot::String& bus);

// Turns the engine's error printing off for its lifetime and puts back the
// setting it found, also when the work in between throws: a failed load is
// ours to report (once per file), and a print left off would hide every
// later engine error.
class QuietErrors {
 public:
  QuietErrors();
  ~QuietErrors();
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  bool was_printing_;
};

// The shared core of the main thread. Access rule:
// - `with_core` runs `work` on the core unless the audio is closed or the core
//   is already borrowed; a core whose node is gone is dropped and rebuilt, an
//   empty cell gets a new core.
// - `with_existing` only borrows a core that exists, when the cell is free.
// Both answer whether the work ran. A nested call during a borrow does nothing
// (a script method then answers as if sound were off): the alternative would
// hand out a second borrow of a half-updated core. The borrow is released by a
// guard, also when the work throws.
bool with_core(const std::function<void(Core&)>& work);
bool with_existing(const std::function<void(Core&)>& work);

// A named sound without position, as scripts and the session ask for one:
// nothing while sound is off; a "boom" the battle sounds already scheduled
// uses up that expectation instead of sounding twice; a name that is neither
// a bank name nor an alias plays nothing.
void play_named(Core& core, std::string_view name, double now_ms);

// Works off the pre-render queue for one time slice: entries are taken while
// no more than 1.5 ms have passed on `clock` since the slice began (read
// before each entry), so the entry in progress may overrun it.
void pre_render(Core& core, const std::function<double()>& clock);

struct Cell {
  std::optional<Core> core;
  bool borrowed = false;
};
extern thread_local Cell CORE;
extern thread_local bool CLOSED;

}  // namespace gd::audio
