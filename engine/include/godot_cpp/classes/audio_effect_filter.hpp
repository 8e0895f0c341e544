// Engine API 4.4 stand-in: AudioEffectFilter, its values stored as set
// (nothing is filtered).
#pragma once

#include <godot_cpp/classes/audio_effect.hpp>

namespace godot {

class AudioEffectFilter : public AudioEffect {
  GDCLASS(AudioEffectFilter, AudioEffect)

 public:
  AudioEffectFilter() = default;

  void set_cutoff(float p_freq);
  void set_resonance(float p_amount);
};

}  // namespace godot
