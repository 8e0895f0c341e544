// Engine API 4.4 stand-in: Texture (a type only).
#pragma once

#include <godot_cpp/classes/resource.hpp>

namespace godot {

class Texture : public Resource {
  GDCLASS(Texture, Resource)

 public:
  Texture();
};

}  // namespace godot
