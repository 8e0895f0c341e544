// Engine API 4.4 stand-in: World3D, the scenario a viewport draws.
#pragma once

#include <godot_cpp/classes/resource.hpp>

namespace godot {

class World3D : public Resource {
  GDCLASS(World3D, Resource)

 public:
  World3D();

  RID get_scenario() const { return get_rid(); }
};

}  // namespace godot
