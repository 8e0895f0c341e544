// The scheduler's one-shot voices: admission under cooldowns, rates, voice
// limits and the global budget, and their removal.
#include <cmath>
#include <optional>
#include <vector>

#include "audio/src/audio.hpp"
#include "audio/src/engine.hpp"
#include "audio/src/spatial.hpp"
#include "data/src/util/js.hpp"

namespace audio::engine {
namespace js = data::util::js;

namespace {

// Below this a placed sound is not worth a voice.
constexpr double MIN_PLACED_GAIN = 0.015;
// A stolen voice fades this fast and is cut this much later.
constexpr double STEAL_TAU = 1.0 / 75.0;
constexpr double STEAL_END = 0.06;

// ⌊x⌋ held within 0 … 2^32 − 1 (not-a-number gives 0).
std::uint32_t floor_u32(double x) {
  const double f = std::floor(x);
  if (!(f > 0)) return 0;
  if (f >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(f);
}

// A variant chosen at random never repeats the sound's previous one.
std::uint32_t random_variant(std::int32_t last, std::uint32_t n, double r) {
  if (last < 0) return floor_u32(r * n);
  const auto prev = static_cast<std::uint32_t>(last);
  const std::uint32_t m = prev < n ? n - 1 : n;
  const std::uint32_t k = floor_u32(r * m);
  return prev < n && k >= prev ? k + 1 : k;
}

// How loud a voice is now: its gain until it starts, then decaying over its
// length (at least a quarter second).
double current_level(const Voice& v, double now) {
  if (now < v.start) return v.gain;
  return v.gain * js::exp(-(now - v.start) / js::max(0.25, 0.35 * v.length));
}

// Where a sound sits for the listener. Unplaced sounds (or sounds without a
// position) keep the neutral mix; a placed one too quiet to hear is nothing.
struct Placement {
  spatial::SpatialMix mix{.gain = 1, .pan = 0, .cutoff = 20000, .wet_scale = 1};
  bool positioned = false;
};

std::optional<Placement> placement(const bank::SoundSpec& spec, const PlayOpts& opts,
                                   const spatial::Spatial& listener) {
  if (spec.unplaced || !opts.x || !opts.z) return Placement{};
  const spatial::SpatialMix m = listener.place(*opts.x, *opts.z);
  if (m.gain < MIN_PLACED_GAIN) return std::nullopt;
  return Placement{.mix = m, .positioned = true};
}

// When the sound may start: after its delay, and not before its cooldown
// has passed. Nothing when the cooldown would hold it longer than the
// category waits, or when the time is no finite time (it would never come,
// and its voice would hold a slot for good).
std::optional<double> start_time(const Engine& e, std::size_t s, const bank::SoundSpec& spec,
                                 const bank::CategoryLimits& limits, double delay, double now) {
  double start = now + 0.01 + delay;
  if (!std::isfinite(start)) return std::nullopt;
  if (const auto& t = e.last_start[s]) {
    const double ready = *t + spec.cooldown_ms / 1000.0;
    if (ready > start) {
      if (ready - now > delay + limits.max_wait + 0.01) return std::nullopt;
      start = ready;
    }
  }
  return start;
}

// Drops the category's starts older than a second before `start` and
// answers whether one more may start within the category's rate.
bool rate_allows(std::vector<double>& window, std::size_t max_starts, double start) {
  std::size_t old = 0;
  while (old < window.size() && window[old] < start - 1.0) ++old;
  window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(old));
  return window.size() < max_starts;
}

// The variant asked for (held to the last one), else one at random that
// differs from the sound's previous variant; the random number is drawn only
// when there are two or more to choose from.
std::uint32_t choose_variant(const Engine& e, bank::SoundId sound, std::size_t s, const PlayOpts& opts,
                             Rand& random) {
  const auto n = static_cast<std::uint32_t>(bank::variants(sound).size());
  std::uint32_t variant = 0;
  if (opts.variant) {
    variant = std::min(*opts.variant, n - 1);
  } else if (n >= 2) {
    variant = random_variant(e.last_variant[s], n, random());
  }
  // Only a source outside [0, 1) could reach past the last variant.
  return std::min(variant, n - 1);
}

// Voices of the category that are not already on their way out.
std::size_t crowd_of(const Engine& e, bank::SoundCategory category) {
  std::size_t crowd = 0;
  for (const Voice& v : e.voices) crowd += v.category == category && !v.stopping;
  return crowd;
}

// Room for a voice of `gain`: there is room while the category and the
// global budget have it; otherwise the quietest voice is stolen (from every
// voice when only the global budget is exceeded, else from the category's
// own), if the new one is clearly louder. Answers whether there is room.
bool make_room(Engine& e, bank::SoundCategory category, const bank::CategoryLimits& limits, std::size_t crowd,
               double gain, double now) {
  if (crowd < limits.max_voices && e.voices.size() < VOICE_BUDGET) return true;
  const bool any_category = crowd < limits.max_voices;
  Voice* victim = nullptr;
  double victim_level = 0;
  for (Voice& v : e.voices) {
    if (v.stopping || (!any_category && v.category != category)) continue;
    const double level = current_level(v, now);
    if (!victim || level < victim_level) {
      victim = &v;
      victim_level = level;
    }
  }
  if (!victim || gain < 1.3 * victim_level) return false;
  victim->stopping = true;
  victim->fade_start = now;
  victim->fade_tau = STEAL_TAU;
  victim->end = now + STEAL_END;
  return true;
}

// A sound on its way to a voice: what the stages before the voice decided.
struct Admission {
  bank::SoundId sound = bank::SoundId::sword;
  std::size_t s = 0;  // the sound's index
  std::uint32_t variant = 0;
  double start = 0;
  double gain = 1;
  double wet = 0;
  double pan = 0;
  double cutoff = 20000;
  bool positioned = false;
};

// The admitted voice: the sound remembers its variant and start, the pitch
// is drawn, and the voice takes a free slot when one is left.
void admit(Engine& e, const Admission& a, const bank::SoundSpec& spec, const PlayOpts& opts, Rand& random) {
  e.last_variant[a.s] = static_cast<std::int32_t>(a.variant);
  e.last_start[a.s] = a.start;
  const double pitch = js::pow(2.0, ((2.0 * random() - 1.0) * spec.pitch_cents) / 1200.0);
  const double rate = static_cast<float>(pitch * opts.rate.value_or(1.0));
  Voice v;
  v.gain = a.gain;
  v.start = a.start;
  v.length = e.variant_length[a.s][a.variant] / rate;
  v.rate = rate;
  v.pan = a.pan;
  v.cutoff = js::min(a.cutoff, 0.45 * e.mix_rate);
  v.wet = a.wet > 0.01 ? js::min(a.wet, 1.5) : 0.0;
  if (!e.free_voice_slots.empty()) {
    v.slot = e.free_voice_slots.back();
    e.free_voice_slots.pop_back();
  }
  v.variant = static_cast<std::uint8_t>(a.variant);
  v.sound = a.sound;
  v.category = spec.category;
  v.positioned = a.positioned;
  e.voices.push_back(v);
}

}  // namespace

Engine::Engine() {
  for (auto& q : recent) q.reserve(128);
  voices.reserve(VOICE_SLOTS);
  loops.reserve(LOOP_SLOTS);
  fading.reserve(LOOP_SLOTS);
  ops.reserve(64);
  free_voice_slots.reserve(VOICE_SLOTS);
  for (std::size_t i = VOICE_SLOTS; i-- > 0;) free_voice_slots.push_back(static_cast<std::uint16_t>(i));
  free_loop_slots.reserve(LOOP_SLOTS);
  for (std::size_t i = LOOP_SLOTS; i-- > 0;) free_loop_slots.push_back(static_cast<std::uint8_t>(i));
  for (std::size_t s = 0; s < bank::SOUND_COUNT; ++s) {
    const auto vs = bank::variants(static_cast<bank::SoundId>(s));
    for (std::size_t v = 0; v < vs.size(); ++v) {
      variant_gain[s][v] = vs[v].gain;
      variant_length[s][v] = vs[v].samples / bank::SAMPLE_RATE;
    }
  }
  last_variant.fill(-1);
}

void Engine::first_use() {
  if (started) return;
  started = true;
  master = Ramp::constant(hidden || !enabled ? 0.0 : 1.0);
  world = Ramp::constant(world_level);
}

void Engine::play_sound(bank::SoundId sound, const PlayOpts& opts, const spatial::Spatial& listener,
                        Rand& random, double now) {
  if (!enabled) return;
  prune(now);
  first_use();
  const std::size_t s = bank::index_of(sound);
  const bank::SoundSpec& spec = bank::spec(sound);
  const bank::CategoryLimits& limits = bank::limits(spec.category);

  // Placement comes first: an inaudible sound is dropped before it is
  // charged against any limit.
  const std::optional<Placement> placed = placement(spec, opts, listener);
  if (!placed) return;
  Admission a{.sound = sound, .s = s, .gain = opts.gain.value_or(1.0), .wet = spec.wet};
  if (placed->positioned) {
    a.gain *= placed->mix.gain;
    a.wet *= placed->mix.wet_scale;
  }
  a.pan = placed->mix.pan;
  a.cutoff = placed->mix.cutoff;
  a.positioned = placed->positioned;

  const std::optional<double> start = start_time(*this, s, spec, limits, opts.delay.value_or(0.0), now);
  if (!start) return;
  a.start = *start;
  auto& window = recent[bank::category_index(spec.category)];
  if (!rate_allows(window, limits.max_starts, a.start)) return;

  a.variant = choose_variant(*this, sound, s, opts, random);
  a.gain *= variant_gain[s][a.variant];
  a.gain *= js::pow(10.0, ((2.0 * random() - 1.0) * spec.volume_db) / 20.0);
  const std::size_t crowd = crowd_of(*this, spec.category);
  a.gain /= std::sqrt(1.0 + 0.15 * static_cast<double>(crowd));
  if (!make_room(*this, spec.category, limits, crowd, a.gain, now)) return;

  window.push_back(a.start);
  admit(*this, a, spec, opts, random);
}

void Engine::prune(double now) {
  std::size_t keep = 0;
  for (std::size_t i = 0; i < voices.size(); ++i) {
    Voice& v = voices[i];
    if (now >= js::min(v.end, v.start + v.length)) {
      if (v.slot) {
        // A voice that ran to its end has stopped by itself.
        if (v.started && v.stopping) ops.push_back(VoiceStop{*v.slot});
        free_voice_slots.push_back(*v.slot);
      }
      continue;
    }
    if (keep != i) voices[keep] = v;
    ++keep;
  }
  voices.resize(keep);
}

}  // namespace audio::engine
