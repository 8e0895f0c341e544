// The scheduler's loops, the master and world levels, and the per-frame tick
// that turns due decisions into operations.
#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/src/audio.hpp"
#include "audio/src/engine.hpp"
#include "data/src/util/js.hpp"

namespace audio::engine {
namespace js = data::util::js;

namespace {

// A loop whose requested gain is below this counts as silent.
constexpr double SILENT_LOOP = 0.003;
// Time constant in seconds with which set_loop glides a loop's gain, filter frequency and pan
// towards each new request.
constexpr double LOOP_GLIDE = 0.12;
// A dropped loop's gain decays with this time constant and the loop is cut LOOP_FADE_END later:
// 0.3 s is six time constants, so about e^-6 ≈ 0.25% of its level is left when it stops.
constexpr double LOOP_FADE_TAU = 0.05;
constexpr double LOOP_FADE_END = 0.3;

// Moved by more than 0.1% of the new frequency, with a floor of 0.001; a cutoff of 1000 must shift
// by more than 1 before it is sent again.
bool freq_moved(float f, float last) {
  return std::fabs(double(f) - double(last)) > std::max(std::fabs(double(f)), 1.0) * 0.001;
}
bool pan_moved(float p, float last) { return std::fabs(double(p) - double(last)) > 0.001; }

// A voice with a slot: started once its time has come (unless it was
// stopped before), then faded while it is stopping.
void tick_voice(Voice& v, std::vector<Op>& ops, double now) {
  if (!v.slot) return;
  if (!v.started) {
    // The 10 ms lookahead matches the 0.01 s that start times are set ahead; a voice whose end was
    // set at or before its start was stopped before sounding and never sends VoiceStart.
    if (now + 0.01 >= v.start && v.start < v.end) {
      v.started = true;
      v.last_gain = static_cast<float>(v.gain);
      ops.push_back(VoiceStart{.variant = v.variant,
                               .sound = static_cast<std::uint8_t>(v.sound),
                               .positioned = static_cast<std::uint8_t>(v.positioned ? 1 : 0),
                               .slot = *v.slot,
                               .dry = static_cast<float>(v.gain),
                               .wet = static_cast<float>(v.wet * v.gain),
                               .pitch = static_cast<float>(v.rate),
                               .pan = static_cast<float>(v.pan),
                               .cutoff = static_cast<float>(v.cutoff)});
    }
  } else if (v.stopping) {
    // Exponential fade from the voice's gain; with STEAL_TAU of 1/75 s, 0.02 s after fade_start
    // the level is gain·e^-1.5, about 0.22 of it.
    const double level = now > v.fade_start ? v.gain * js::exp(-(now - v.fade_start) / v.fade_tau) : v.gain;
    const auto g = static_cast<float>(level);
    if (gain_moved(g, v.last_gain)) {
      v.last_gain = g;
      ops.push_back(VoiceGain{.slot = *v.slot, .dry = g, .wet = static_cast<float>(v.wet) * g});
    }
  }
}

// A running or fading loop with a slot: started once its time has come,
// then updated whenever its gain, filter or pan has moved enough.
void tick_loop(LoopVoice& l, std::vector<Op>& ops, double now) {
  if (!l.slot) return;
  if (!l.started) {
    // Not due yet: no start and no update this frame.
    if (l.start > now + 0.01) return;
    l.started = true;
    ops.push_back(LoopStart{.slot = *l.slot,
                            .sound = static_cast<std::uint8_t>(l.sound),
                            .position = static_cast<float>(l.offset)});
    // Forces the first update right behind the start.
    l.last_gain = l.last_freq = -1;
    l.last_pan = -9;
  }
  // The freq ramp's value is what goes out as the loop's filter cutoff.
  const auto g = static_cast<float>(l.gain.value(now));
  const auto f = static_cast<float>(l.freq.value(now));
  const auto p = static_cast<float>(l.pan.value(now));
  if (gain_moved(g, l.last_gain) || freq_moved(f, l.last_freq) || pan_moved(p, l.last_pan)) {
    l.last_gain = g;
    l.last_freq = f;
    l.last_pan = p;
    ops.push_back(
        LoopUpdate{.slot = *l.slot, .dry = g, .wet = static_cast<float>(l.wet) * g, .pan = p, .cutoff = f});
  }
}

// Fading loops whose time is up are stopped (when they had started) and
// give their slots back; the others keep their order.
void end_faded_loops(Engine& e, double now) {
  std::size_t keep = 0;
  for (std::size_t i = 0; i < e.fading.size(); ++i) {
    LoopVoice& l = e.fading[i];
    // l.end is set by drop_loop; a fading loop that never got a slot is simply discarded.
    if (now >= l.end) {
      if (l.slot) {
        if (l.started) e.ops.push_back(LoopStop{*l.slot});
        e.free_loop_slots.push_back(*l.slot);
      }
      continue;
    }
    // Compacts in place, keeping the order of the survivors.
    if (keep != i) e.fading[keep] = l;
    ++keep;
  }
  e.fading.resize(keep);
}

// The master and world levels, sent when they have moved (the master also
// when it crosses silence).
void tick_levels(Engine& e, double now) {
  const auto m = static_cast<float>(e.master.value(now));
  // The zero check also sends a step to or from silence that is too small for gain_moved's
  // absolute floor.
  if (gain_moved(m, e.last_master) || ((m == 0) != (e.last_master == 0))) {
    e.last_master = m;
    e.ops.push_back(MasterLevel{m});
  }
  const auto w = static_cast<float>(e.world.value(now));
  if (gain_moved(w, e.last_world)) {
    e.last_world = w;
    e.ops.push_back(WorldLevel{w});
  }
}

}  // namespace

// Example: from 0 towards 1 with tau 0.12, the value at t0 + 0.12 is 1 − e^-1 ≈ 0.63; before t0 it
// stays at from.
double Ramp::value(double t) const {
  if (t <= t0) return from;
  if (tau > 0) return to + (from - to) * js::exp(-(t - t0) / tau);
  if (t0 < t1 && t < t1) return from + (to - from) * (t - t0) / (t1 - t0);
  return to;
}

// Setting t1 to t keeps the linear branch of value off, so the glide is purely exponential from
// wherever the ramp was.
void Ramp::retarget(double t, double target, double time_constant) {
  from = value(t);
  t0 = t;
  to = target;
  tau = time_constant;
  t1 = t;
}

LoopVoice* Engine::running_loop(bank::SoundId sound) {
  for (LoopVoice& l : loops) {
    if (l.sound == sound) return &l;
  }
  return nullptr;
}

// Each call retargets the loop; a loop is only created for an audible gain, and a loop left
// without a free slot is still tracked but never sent, since tick_loop skips it.
void Engine::set_loop(bank::SoundId sound, Rand& random, double gain, double pan, double freq, double now) {
  if (!enabled) return;
  prune(now);
  first_use();
  const std::size_t s = bank::index_of(sound);
  LoopVoice* loop = running_loop(sound);
  if (!loop) {
    if (gain < SILENT_LOOP) return;
    LoopVoice l;
    // A random offset into the first variant, kept 0.1 s short of its end.
    l.offset = random() * (variant_length[s][0] - 0.1);
    const double f = js::min(freq, 0.45 * mix_rate);
    if (!free_loop_slots.empty()) {
      l.slot = free_loop_slots.back();
      free_loop_slots.pop_back();
    }
    // Gain starts at 0, so a new loop fades in through the glide below.
    l.gain = Ramp::constant(0);
    l.freq = Ramp::constant(f);
    l.pan = Ramp::constant(0);
    l.wet = bank::spec(sound).wet;
    l.start = now + 0.01;
    l.last_gain = 0;
    l.last_freq = static_cast<float>(f);
    l.last_pan = 0;
    l.sound = sound;
    loops.push_back(l);
    loop = &loops.back();
  }
  loop->gain.retarget(now, variant_gain[s][0] * gain, LOOP_GLIDE);
  loop->freq.retarget(now, js::min(freq, 0.45 * mix_rate), LOOP_GLIDE);
  loop->pan.retarget(now, pan, LOOP_GLIDE);
  // Only after more than 2 s of silent requests is the loop dropped into the fading list.
  if (gain < SILENT_LOOP) {
    if (loop->silent_since == 0) loop->silent_since = now;
    if (now - loop->silent_since > 2.0) drop_loop(sound, now);
  } else {
    loop->silent_since = 0;
  }
}

void Engine::drop_loop(bank::SoundId sound, double now) {
  const auto it =
      std::find_if(loops.begin(), loops.end(), [&](const LoopVoice& l) { return l.sound == sound; });
  if (it == loops.end()) return;
  // A copy moves to fading because erase invalidates pointers into loops.
  LoopVoice l = *it;
  loops.erase(it);
  l.gain.retarget(now, 0, LOOP_FADE_TAU);
  l.end = now + LOOP_FADE_END;
  fading.push_back(l);
}

// Pruning first returns slots of finished voices; fading loops are ended after their last update,
// so in ops a LoopStop follows that loop's final LoopUpdate.
void Engine::tick(double now) {
  prune(now);
  for (Voice& v : voices) tick_voice(v, ops, now);
  for (LoopVoice& l : loops) tick_loop(l, ops, now);
  for (LoopVoice& l : fading) tick_loop(l, ops, now);
  end_faded_loops(*this, now);
  if (started) tick_levels(*this, now);
}

// Disabling fades every voice over about 50 ms and moves all loops to fading; each drop_loop
// removes the front loop, so the while loop ends.
void Engine::set_enabled(bool on, double now) {
  prune(now);
  enabled = on;
  apply_master(now);
  if (on) return;
  for (Voice& v : voices) {
    if (v.stopping) continue;
    v.stopping = true;
    v.fade_start = now;
    v.fade_tau = 0.01;
    v.end = now + 0.05;
  }
  while (!loops.empty()) drop_loop(loops.front().sound, now);
}

// Before first use only the flags change; first_use builds the master ramp from them.
void Engine::apply_master(double now) {
  if (started) master.retarget(now, hidden || !enabled ? 0.0 : 1.0, 0.03);
}

// Before first use only world_level is stored, and first_use starts the world ramp at it.
void Engine::set_world_level(double level, double now) {
  if (level == world_level) return;
  world_level = level;
  if (started) world.retarget(now, level, 0.2);
}

}  // namespace audio::engine
