// Engine API 4.4 stand-in: AudioStreamOggVorbis (content only from tests).
#pragma once

#include <godot_cpp/classes/audio_stream.hpp>

namespace godot {

class AudioStreamOggVorbis : public AudioStream {
  GDCLASS(AudioStreamOggVorbis, AudioStream)

 public:
  AudioStreamOggVorbis() = default;

  void set_loop(bool p_enable) { loop_ = p_enable; }
  bool has_loop() const { return loop_; }

 private:
  bool loop_ = false;
};

}  // namespace godot
