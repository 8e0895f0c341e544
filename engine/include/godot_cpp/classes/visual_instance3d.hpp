// Engine API 4.4 stand-in: VisualInstance3D (no method of its own here).
#pragma once

#include <godot_cpp/classes/node3d.hpp>

namespace godot {

class VisualInstance3D : public Node3D {
  GDCLASS(VisualInstance3D, Node3D)

 public:
  VisualInstance3D() = default;
};

}  // namespace godot
