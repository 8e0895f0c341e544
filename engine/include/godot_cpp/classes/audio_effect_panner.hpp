// Engine API 4.4 stand-in: AudioEffectPanner, its pan stored as set.
#pragma once

#include <godot_cpp/classes/audio_effect.hpp>

namespace godot {

class AudioEffectPanner : public AudioEffect {
  GDCLASS(AudioEffectPanner, AudioEffect)

 public:
  AudioEffectPanner() = default;

  void set_pan(float p_pan);
};

}  // namespace godot
