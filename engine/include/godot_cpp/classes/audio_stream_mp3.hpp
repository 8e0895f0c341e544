// Engine API 4.4 stand-in: AudioStreamMP3 (content only from tests).
#pragma once

#include <godot_cpp/classes/audio_stream.hpp>

namespace godot {

class AudioStreamMP3 : public AudioStream {
  GDCLASS(AudioStreamMP3, AudioStream)

 public:
  AudioStreamMP3() = default;

  void set_loop(bool p_enable) { loop_ = p_enable; }
  bool has_loop() const { return loop_; }
  // Seconds from the start where a loop comes back to.
  void set_loop_offset(double p_seconds) { loop_offset_ = p_seconds; }
  double get_loop_offset() const { return loop_offset_; }

 private:
  bool loop_ = false;
  double loop_offset_ = 0;
};

}  // namespace godot
