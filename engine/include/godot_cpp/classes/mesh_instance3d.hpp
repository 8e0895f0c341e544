// Engine API 4.4 stand-in: MeshInstance3D.
#pragma once

#include <godot_cpp/classes/geometry_instance3d.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/ref.hpp>

namespace godot {

// Adds a mesh to a geometry instance, kept alive by its Ref; it starts null, and get_mesh returns
// that same mesh object.
class MeshInstance3D : public GeometryInstance3D {
  GDCLASS(MeshInstance3D, GeometryInstance3D)

 public:
  MeshInstance3D() = default;

  void set_mesh(const Ref<Mesh>& p_mesh);
  Ref<Mesh> get_mesh() const { return mesh_; }

 private:
  Ref<Mesh> mesh_;
};

}  // namespace godot
