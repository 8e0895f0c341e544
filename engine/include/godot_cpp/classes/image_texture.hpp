// Engine API 4.4 stand-in: ImageTexture, a texture made from an Image (it
// keeps its own copy of the pixels, as the engine keeps them on the GPU).
#pragma once

#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/variant/vector2.hpp>

namespace godot {

class ImageTexture : public Texture2D {
  GDCLASS(ImageTexture, Texture2D)

 public:
  ImageTexture() = default;

  // Null with an error print for a null image.
  static Ref<ImageTexture> create_from_image(const Ref<Image>& p_image);
  // Same size and format only; otherwise an error print, the texture kept.
  void update(const Ref<Image>& p_image);
  // Any size and format.
  void set_image(const Ref<Image>& p_image);
  Vector2 get_size() const;
  // For tests: a copy of the pixels held.
  Ref<Image> get_image() const;

 private:
  Ref<Image> image_;
};

}  // namespace godot
