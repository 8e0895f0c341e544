// Engine API 4.4 stand-in: AudioEffect (no method of its own here).
#pragma once

#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/variant/dictionary.hpp>

namespace godot {

class AudioEffect : public Resource {
  GDCLASS(AudioEffect, Resource)

 public:
  AudioEffect() = default;

  // What the effect's setters stored, by property name (for tests).
  Dictionary _values;
};

}  // namespace godot
