// Engine API 4.4 stand-in: PrimitiveMesh (no method of its own here).
#pragma once

#include <godot_cpp/classes/mesh.hpp>

namespace godot {

class PrimitiveMesh : public Mesh {
  GDCLASS(PrimitiveMesh, Mesh)

 public:
  PrimitiveMesh() = default;
};

}  // namespace godot
