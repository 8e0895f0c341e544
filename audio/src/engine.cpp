// The scheduler's one-shot voices: admission under cooldowns, rates, voice
// limits and the global budget, and their removal.
#include <cmath>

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
  double gain = opts.gain.value_or(1.0);
  double wet = spec.wet;

  // Placement comes first: an inaudible sound is dropped before it is
  // charged against any limit.
  double pan = 0, cutoff = 20000;
  bool positioned = false;
  if (!spec.unplaced && opts.x && opts.z) {
    const spatial::SpatialMix m = listener.place(*opts.x, *opts.z);
    if (m.gain < MIN_PLACED_GAIN) return;
    gain *= m.gain;
    pan = m.pan;
    cutoff = m.cutoff;
    wet *= m.wet_scale;
    positioned = true;
  }

  const double delay = opts.delay.value_or(0.0);
  double start = now + 0.01 + delay;
  // A start that is no finite time would never come, and its voice would
  // hold a slot for good.
  if (!std::isfinite(start)) return;
  if (const auto& t = last_start[s]) {
    const double ready = *t + spec.cooldown_ms / 1000.0;
    if (ready > start) {
      if (ready - now > delay + limits.max_wait + 0.01) return;
      start = ready;
    }
  }

  auto& window = recent[bank::category_index(spec.category)];
  std::size_t old = 0;
  while (old < window.size() && window[old] < start - 1.0) ++old;
  window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(old));
  if (window.size() >= limits.max_starts) return;

  const auto n = static_cast<std::uint32_t>(bank::variants(sound).size());
  std::uint32_t variant = 0;
  if (opts.variant) {
    variant = std::min(*opts.variant, n - 1);
  } else if (n >= 2) {
    variant = random_variant(last_variant[s], n, random());
  }
  // Only a source outside [0, 1) could reach past the last variant.
  variant = std::min(variant, n - 1);
  gain *= variant_gain[s][variant];
  gain *= js::pow(10.0, ((2.0 * random() - 1.0) * spec.volume_db) / 20.0);

  std::size_t crowd = 0;
  for (const Voice& v : voices) crowd += v.category == spec.category && !v.stopping;
  gain /= std::sqrt(1.0 + 0.15 * static_cast<double>(crowd));

  if (!(crowd < limits.max_voices && voices.size() < VOICE_BUDGET)) {
    // Steal: from every voice when only the global budget is exceeded, else
    // from the category's own. The quietest goes, if the new one is clearly
    // louder.
    const bool any_category = crowd < limits.max_voices;
    Voice* victim = nullptr;
    double victim_level = 0;
    for (Voice& v : voices) {
      if (v.stopping || (!any_category && v.category != spec.category)) continue;
      const double level = current_level(v, now);
      if (!victim || level < victim_level) {
        victim = &v;
        victim_level = level;
      }
    }
    if (!victim || gain < 1.3 * victim_level) return;
    victim->stopping = true;
    victim->fade_start = now;
    victim->fade_tau = STEAL_TAU;
    victim->end = now + STEAL_END;
  }

  last_variant[s] = static_cast<std::int32_t>(variant);
  last_start[s] = start;
  window.push_back(start);
  const double pitch = js::pow(2.0, ((2.0 * random() - 1.0) * spec.pitch_cents) / 1200.0);
  const double rate = static_cast<float>(pitch * opts.rate.value_or(1.0));
  Voice v;
  v.gain = gain;
  v.start = start;
  v.length = variant_length[s][variant] / rate;
  v.rate = rate;
  v.pan = pan;
  v.cutoff = js::min(cutoff, 0.45 * mix_rate);
  v.wet = wet > 0.01 ? js::min(wet, 1.5) : 0.0;
  if (!free_voice_slots.empty()) {
    v.slot = free_voice_slots.back();
    free_voice_slots.pop_back();
  }
  v.variant = static_cast<std::uint8_t>(variant);
  v.sound = sound;
  v.category = spec.category;
  v.positioned = positioned;
  voices.push_back(v);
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
