// Engine API 4.4 stand-in: GeometryInstance3D.
#pragma once

#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/visual_instance3d.hpp>

namespace godot {

// Keeps a 3D node's material override in a Ref, which holds the material alive while set; it
// starts null, and the getter returns that same material, not a copy.
class GeometryInstance3D : public VisualInstance3D {
  GDCLASS(GeometryInstance3D, VisualInstance3D)

 public:
  GeometryInstance3D() = default;

  void set_material_override(const Ref<Material>& p_material);
  Ref<Material> get_material_override() const { return material_override_; }

 private:
  Ref<Material> material_override_;
};

}  // namespace godot
