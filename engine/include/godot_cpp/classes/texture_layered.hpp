// Engine API 4.4 stand-in: TextureLayered (a type only: nothing is decoded).
#pragma once

#include <godot_cpp/classes/texture.hpp>

namespace godot {

class TextureLayered : public Texture {
  GDCLASS(TextureLayered, Texture)

 public:
  TextureLayered() = default;
};

}  // namespace godot
