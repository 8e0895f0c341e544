// Engine API 4.4 stand-in: AudioServer, its buses kept as state (there is
// no output device). It starts with the bus "Master" at index 0.
#pragma once

#include <cstdint>

#include <godot_cpp/classes/audio_effect.hpp>
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/string_name.hpp>

namespace godot {

class AudioServer : public Object {
  GDCLASS(AudioServer, Object)

 public:
  static AudioServer* get_singleton();

  // -1 for a name no bus has.
  int32_t get_bus_index(const StringName& p_bus_name) const;
  // A bus with a unique default name, appended at -1.
  void add_bus(int32_t p_at_position = -1);
  int32_t get_bus_count() const;
  void set_bus_name(int32_t p_bus_idx, const String& p_name);
  String get_bus_name(int32_t p_bus_idx) const;
  void set_bus_send(int32_t p_bus_idx, const StringName& p_send);
  int32_t get_bus_effect_count(int32_t p_bus_idx);
  void remove_bus_effect(int32_t p_bus_idx, int32_t p_effect_idx);
  void add_bus_effect(int32_t p_bus_idx, const Ref<AudioEffect>& p_effect, int32_t p_at_position = -1);
  void set_bus_volume_linear(int32_t p_bus_idx, float p_volume_linear);
  // 44100 unless the host sets another.
  float get_mix_rate() const;
};

}  // namespace godot
