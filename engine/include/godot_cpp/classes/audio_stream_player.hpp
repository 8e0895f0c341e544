// Engine API 4.4 stand-in: AudioStreamPlayer. Each start is recorded; a
// start ends once the time since it, times the pitch, passes the stream's
// length less the start position (unless the stream loops).
#pragma once

#include <godot_cpp/classes/audio_stream.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/ref.hpp>

namespace godot {

class AudioStreamPlayer : public Node {
  GDCLASS(AudioStreamPlayer, Node)

 public:
  AudioStreamPlayer() = default;
  ~AudioStreamPlayer() override;

  // A bus that does not exist plays on "Master".
  void set_bus(const StringName& p_bus) { bus_ = p_bus; }
  StringName get_bus() const { return bus_; }
  void set_stream(const Ref<AudioStream>& p_stream);
  Ref<AudioStream> get_stream() const { return stream_; }
  void set_volume_linear(float p_volume) { volume_linear_ = p_volume; }
  float get_volume_linear() const { return volume_linear_; }
  void set_pitch_scale(float p_pitch_scale) { pitch_scale_ = p_pitch_scale; }
  float get_pitch_scale() const { return pitch_scale_; }
  // Outside the tree nothing starts.
  void play(float p_from_position = 0.0f);
  void stop();
  bool is_playing() const { return playing_; }

 private:
  // The host's frame: ends a start whose stream has played out.
  void advance();

  Ref<AudioStream> stream_;
  StringName bus_ = "Master";
  float volume_linear_ = 1.0f;
  float pitch_scale_ = 1.0f;
  bool playing_ = false;
  uint64_t start_usec_ = 0;
  double from_ = 0;
  size_t start_index_ = 0;
};

}  // namespace godot
