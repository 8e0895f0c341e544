#pragma once
// The compiled-in catalogue of every sound the game can make: its id, name
// (also the stem of its files), playback rules, recorded variants and the
// limits of its category. Nothing here changes at run time; the scheduler
// reads the rules for every decision and the engine side loads one file per
// variant.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace audio::bank {

// Everything keyed by sound is indexed by this number.
enum class SoundId : std::uint8_t {
  sword,
  spear,
  shield,
  cavalry,
  elephant,
  blunt,
  chop,
  bow,
  crossbow,
  catapult,
  trebuchet,
  musket,
  rifle,
  mgun,
  airgun,
  atrifle,
  rocket,
  missile,
  salvo,
  cannon,
  broadside,
  artillery,
  tankgun,
  flak,
  naval,
  torpedo,
  blast,
  bigblast,
  ballhit,
  hull,
  rockhit,
  collapse,
  tracks,
  motor,
  prop,
  jet,
  fray,
  horn,
  horn_call,
  notify,
  launch,
  nuke,
  click,
  error,
  trained,
  built,
  research,
  age,
  victory,
  defeat,
};
inline constexpr std::size_t SOUND_COUNT = 50;
// The byte that stands for "no sound" where an optional id crosses an interface.
inline constexpr std::uint8_t NO_SOUND = 255;

inline constexpr std::size_t index_of(SoundId id) { return static_cast<std::size_t>(id); }
// The id of a byte, or none for a byte that names no sound (255 among them).
std::optional<SoundId> from_byte(std::uint8_t b);
inline std::uint8_t to_byte(std::optional<SoundId> id) {
  return id ? static_cast<std::uint8_t>(*id) : NO_SOUND;
}

enum class SoundCategory : std::uint8_t { Melee, Shots, Heavy, Impacts, Ambience, Alerts, Interface };
inline constexpr std::size_t CATEGORY_COUNT = 7;
inline constexpr std::size_t category_index(SoundCategory c) { return static_cast<std::size_t>(c); }

struct SoundSpec {
  SoundCategory category = SoundCategory::Melee;
  double cooldown_ms = 0;  // shortest time between two starts of the sound
  double pitch_cents = 0;  // width of the random pitch spread
  double volume_db = 0;    // width of the random loudness spread
  double wet = 0;          // share sent to the reverb before spatial scaling
  std::uint32_t render_order = 0;
  bool unplaced = false;  // always centred, never placed in the world
  bool looped = false;    // a continuous loop, played through loop slots only
};

struct SoundVariant {
  double gain = 0;            // evens out the loudness of the recordings
  std::uint32_t samples = 0;  // length at SAMPLE_RATE
};
// The rate at which variant lengths are counted.
inline constexpr double SAMPLE_RATE = 32000.0;
inline constexpr std::size_t MAX_VARIANTS = 4;

struct CategoryLimits {
  std::uint64_t max_voices = 0;  // playing, not being stopped
  std::uint64_t max_starts = 0;  // within any 1-second window
  double max_wait = 0;           // seconds a cooldown may push a start
};

std::string_view name(SoundId id);
// The id whose name equals the text byte for byte; none otherwise.
std::optional<SoundId> lookup(std::string_view name);
const SoundSpec& spec(SoundId id);
std::span<const SoundVariant> variants(SoundId id);
const CategoryLimits& limits(SoundCategory category);
// The engine resource of one recorded variant, e.g. "res://assets/sfx/sword-0.ogg".
std::string file_path(SoundId id, unsigned variant);

}  // namespace audio::bank
