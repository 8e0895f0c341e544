// Engine API 4.4 stand-in: Texture2D (a type only: nothing is decoded).
#pragma once

#include <godot_cpp/classes/texture.hpp>

namespace godot {

class Texture2D : public Texture {
  GDCLASS(Texture2D, Texture)

 public:
  Texture2D() = default;
};

}  // namespace godot
