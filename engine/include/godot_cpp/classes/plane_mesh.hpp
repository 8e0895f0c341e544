// Engine API 4.4 stand-in: PlaneMesh, its size stored as set.
#pragma once

#include <godot_cpp/classes/primitive_mesh.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/vector2.hpp>

namespace godot {

class PlaneMesh : public PrimitiveMesh {
  GDCLASS(PlaneMesh, PrimitiveMesh)

 public:
  PlaneMesh() = default;

  void set_size(const Vector2& p_value);

 private:
  // What the setters stored, by property name: the recorder's and the
  // tests' view of the object (through the engine's access struct).
  Dictionary values_;
};

}  // namespace godot
