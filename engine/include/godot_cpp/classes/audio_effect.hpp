// Engine API 4.4 stand-in: AudioEffect (no method of its own here).
#pragma once

#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/variant/dictionary.hpp>

namespace godot {

class AudioEffect : public Resource {
  GDCLASS(AudioEffect, Resource)

 public:
  AudioEffect() = default;

 private:
  // What the setters stored, by property name: the recorder's and the
  // tests' view of the object (through the engine's access struct).
  Dictionary values_;
};

}  // namespace godot
