// Engine API 4.4 stand-in: AudioStreamPlayback, one playing of a stream.
// Mixing takes, for each output frame, the stream frame at the whole part
// of its position (no interpolation), so a test can tell which were mixed.
#pragma once

#include <cstdint>

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>

namespace godot {

class AudioStream;

class AudioStreamPlayback : public RefCounted {
  GDCLASS(AudioStreamPlayback, RefCounted)

 public:
  AudioStreamPlayback() = default;

  void start(double p_from_pos = 0.0);
  void stop() { playing_ = false; }
  bool is_playing() const { return playing_; }
  // p_frames stereo frames at the server's mix rate; the position moves by
  // p_rate_scale x stream rate / mix rate a frame. Zeros once stopped or
  // past the end of a stream that does not loop.
  PackedVector2Array mix_audio(float p_rate_scale, int32_t p_frames);

 private:
  friend class AudioStream;  // which makes its playbacks

  Ref<RefCounted> stream_;  // an AudioStream
  double position_ = 0;     // in stream frames
  bool playing_ = false;
};

}  // namespace godot
