#pragma once
// The voice and loop scheduler: decides which sounds play, when, how loud, on
// which player slot, with which pan, filter and reverb share. It mixes
// nothing and never touches the engine: each decision becomes an Op in its
// queue, which the engine side drains once per frame. Times are seconds given
// by the caller.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include "audio/src/bank.hpp"

namespace audio {
class Rand;
}
namespace audio::spatial {
struct Spatial;
}

namespace audio::engine {

inline constexpr double FOREVER = std::numeric_limits<double>::infinity();

// A value gliding towards a target: exponentially with a time constant, or
// linearly until t1 when tau is 0.
struct Ramp {
  double from = 0;
  double t0 = 0;
  double to = 0;
  double tau = 0;
  double t1 = 0;

  double value(double t) const;
  // Glides exponentially from the present value.
  void retarget(double t, double target, double time_constant);
  static Ramp constant(double v) { return {.from = v, .t0 = 0, .to = v, .tau = 0, .t1 = 0}; }
  // A straight glide from the present value to target, reaching it at t + span.
  static Ramp linear(double from, double t, double target, double span) {
    return {.from = from, .t0 = t, .to = target, .tau = 0, .t1 = t + span};
  }
};

struct PlayOpts {
  std::optional<double> x{}, z{};          // both present to place the sound
  std::optional<double> gain{};            // extra linear gain, 1
  std::optional<double> rate{};            // extra playback speed, 1
  std::optional<double> delay{};           // seconds before the start, 0
  std::optional<std::uint32_t> variant{};  // chosen at random when absent
};

// One admitted one-shot sound.
struct Voice {
  double gain = 0;
  double start = 0;
  double length = 0;  // seconds at its rate
  double rate = 1;
  double pan = 0;
  double cutoff = 20000;
  double wet = 0;
  double end = FOREVER;
  double fade_start = 0;
  double fade_tau = 0;
  float last_gain = 0;
  std::optional<std::uint16_t> slot;
  std::uint8_t variant = 0;
  bank::SoundId sound = bank::SoundId::sword;
  bank::SoundCategory category = bank::SoundCategory::Melee;
  bool stopping = false;
  bool positioned = false;
  bool started = false;
};

// One running or fading loop.
struct LoopVoice {
  double silent_since = 0;  // 0 while audible
  Ramp gain, freq, pan;
  double wet = 0;
  double start = 0;
  double offset = 0;  // seconds into the recording
  double end = FOREVER;
  float last_gain = 0, last_freq = 0, last_pan = 0;
  bank::SoundId sound = bank::SoundId::tracks;
  std::optional<std::uint8_t> slot;
  bool started = false;
};

// The operations, in code order 0 to 10. Dry and wet are the linear levels of
// the direct and the reverb path.
struct VoiceStart {
  std::uint8_t variant = 0;
  std::uint8_t sound = 0;
  std::uint8_t positioned = 0;
  std::uint16_t slot = 0;
  float dry = 0, wet = 0, pitch = 1, pan = 0, cutoff = 0;
  bool operator==(const VoiceStart&) const = default;
};
struct VoiceGain {
  std::uint16_t slot = 0;
  float dry = 0, wet = 0;
  bool operator==(const VoiceGain&) const = default;
};
struct VoiceStop {
  std::uint16_t slot = 0;
  bool operator==(const VoiceStop&) const = default;
};
struct LoopStart {
  std::uint8_t slot = 0;
  std::uint8_t sound = 0;
  float position = 0;  // seconds
  bool operator==(const LoopStart&) const = default;
};
struct LoopUpdate {
  std::uint8_t slot = 0;
  float dry = 0, wet = 0, pan = 0, cutoff = 0;
  bool operator==(const LoopUpdate&) const = default;
};
struct LoopStop {
  std::uint8_t slot = 0;
  bool operator==(const LoopStop&) const = default;
};
struct WorldLevel {
  float level = 0;
  bool operator==(const WorldLevel&) const = default;
};
struct MasterLevel {
  float level = 0;
  bool operator==(const MasterLevel&) const = default;
};
struct MusicStart {
  std::uint8_t player = 0;
  bool operator==(const MusicStart&) const = default;
};
struct MusicGain {
  std::uint8_t player = 0;
  float gain = 0;
  bool operator==(const MusicGain&) const = default;
};
struct MusicStop {
  std::uint8_t player = 0;
  bool operator==(const MusicStop&) const = default;
};
// The kind code of an operation is its index in this variant.
using Op = std::variant<VoiceStart, VoiceGain, VoiceStop, LoopStart, LoopUpdate, LoopStop, WorldLevel,
                        MasterLevel, MusicStart, MusicGain, MusicStop>;

inline constexpr std::size_t VOICE_SLOTS = 64;
inline constexpr std::size_t LOOP_SLOTS = 10;
// Beyond this many voices (stopping ones included) a new one must replace one.
inline constexpr std::size_t VOICE_BUDGET = 40;

class Engine {
 public:
  Engine();

  void play_sound(bank::SoundId sound, const PlayOpts& opts, const spatial::Spatial& listener, Rand& random,
                  double now);
  void set_loop(bank::SoundId sound, Rand& random, double gain, double pan, double freq, double now);
  void drop_loop(bank::SoundId sound, double now);
  void tick(double now);
  void prune(double now);
  void set_enabled(bool on, double now);
  void apply_master(double now);
  void set_world_level(double level, double now);

  std::array<std::optional<double>, bank::SOUND_COUNT> last_start{};
  std::array<std::vector<double>, bank::CATEGORY_COUNT> recent;  // start times, oldest first
  std::vector<Voice> voices;                                     // admission order
  std::vector<LoopVoice> loops;
  std::vector<LoopVoice> fading;
  std::vector<std::uint16_t> free_voice_slots;  // a stack: back() is taken next
  std::vector<std::uint8_t> free_loop_slots;
  std::vector<Op> ops;  // read and emptied by the engine side
  double world_level = 1.0;
  Ramp master = Ramp::constant(1.0);
  Ramp world = Ramp::constant(1.0);
  std::array<std::array<double, bank::MAX_VARIANTS>, bank::SOUND_COUNT> variant_gain{};
  std::array<std::array<double, bank::MAX_VARIANTS>, bank::SOUND_COUNT> variant_length{};
  std::array<std::int32_t, bank::SOUND_COUNT> last_variant{};
  double mix_rate = 48000.0;
  float last_master = 1.0f, last_world = 1.0f;
  bool enabled = true;
  bool hidden = false;
  bool started = false;

 private:
  void first_use();
  LoopVoice* running_loop(bank::SoundId sound);
};

// Whether a sent level has moved far enough to be sent again: by more than a
// hundredth of a percent plus a small floor.
inline bool gain_moved(float now, float last) {
  const double a = now < 0 ? -double(now) : double(now), b = last < 0 ? -double(last) : double(last);
  const double d = double(now) - double(last);
  return (d < 0 ? -d : d) > (a > b ? a : b) * 0.0001 + 0.00001;
}

}  // namespace audio::engine
