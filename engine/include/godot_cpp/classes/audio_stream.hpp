// Engine API 4.4 stand-in: AudioStream. Its content is stereo frames at a
// rate: a WAV's come from its data; Ogg and MP3 streams get theirs only
// from tests (engine::testing::audio_content); nothing is decoded.
#pragma once

#include <vector>

#include <godot_cpp/classes/audio_stream_playback.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/variant/vector2.hpp>

namespace godot {

class AudioStream : public Resource {
  GDCLASS(AudioStream, Resource)

 public:
  AudioStream() = default;

  // Seconds: frames / rate.
  double get_length() const;
  // None for a plain AudioStream, as the engine's base class gives.
  Ref<AudioStreamPlayback> instantiate_playback();

 private:
  friend class AudioStreamPlayback;
  friend class AudioStreamPlayer;

  // The content (not part of the engine's interface): a WAV's decoded data,
  // else what a test gave (both through the engine's access struct).
  std::vector<Vector2> frames_;
  double rate_ = 44100;

  // How the content plays, as each stream class's settings say: whether it
  // loops and from where, and why it plays silence (empty when it does not).
  bool loops() const;
  double loop_offset() const;
  const char* silence_reason() const;
};

}  // namespace godot
