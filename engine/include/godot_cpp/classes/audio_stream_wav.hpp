// Engine API 4.4 stand-in: AudioStreamWAV. 16-bit little-endian PCM plays;
// another format plays silence (with an error print at the start).
#pragma once

#include <cstdint>

#include <godot_cpp/classes/audio_stream.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>

namespace godot {

class AudioStreamWAV : public AudioStream {
  GDCLASS(AudioStreamWAV, AudioStream)

 public:
  enum Format { FORMAT_8_BITS = 0, FORMAT_16_BITS = 1, FORMAT_IMA_ADPCM = 2, FORMAT_QOA = 3 };
  enum LoopMode { LOOP_DISABLED = 0, LOOP_FORWARD = 1, LOOP_PINGPONG = 2, LOOP_BACKWARD = 3 };

  AudioStreamWAV() = default;

  void set_format(Format p_format);
  void set_stereo(bool p_stereo);
  void set_mix_rate(int32_t p_mix_rate);
  // Forward loops wrap to the start; ping-pong and backward are not offered
  // (they play as forward, with an error print).
  void set_loop_mode(LoopMode p_loop_mode);
  void set_data(const PackedByteArray& p_data);

 private:
  friend class AudioStream;

  const char* silence_reason() const;
  void decode();

  Format format_ = FORMAT_8_BITS;
  bool stereo_ = false;
  int32_t mix_rate_ = 44100;
  LoopMode loop_mode_ = LOOP_DISABLED;
  PackedByteArray data_;
};

}  // namespace godot
