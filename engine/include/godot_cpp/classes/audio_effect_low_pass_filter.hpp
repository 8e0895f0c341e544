// Engine API 4.4 stand-in: AudioEffectLowPassFilter.
#pragma once

#include <godot_cpp/classes/audio_effect_filter.hpp>

namespace godot {

class AudioEffectLowPassFilter : public AudioEffectFilter {
  GDCLASS(AudioEffectLowPassFilter, AudioEffectFilter)

 public:
  AudioEffectLowPassFilter() = default;
};

}  // namespace godot
