// Engine API 4.4 stand-in: Sky: the material drawn as a world's sky.
#pragma once

#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/variant/dictionary.hpp>

namespace godot {

class Sky : public Resource {
  GDCLASS(Sky, Resource)

 public:
  Sky() = default;

  void set_material(const Ref<Material>& p_value);

 private:
  // What the setters stored, by property name: the recorder's and the
  // tests' view of the object (through the engine's access struct).
  Dictionary values_;
};

}  // namespace godot
