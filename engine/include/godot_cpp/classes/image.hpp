// Engine API 4.4 stand-in: Image, pixels in memory. The formats offered are
// R8 (1 byte a pixel), RGBA8 (4) and RGBAF (16); no mipmaps are made.
#pragma once

#include <cstdint>

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/vector2i.hpp>

namespace godot {

class Image : public Resource {
  GDCLASS(Image, Resource)

 public:
  enum Format {
    FORMAT_L8 = 0,
    FORMAT_LA8 = 1,
    FORMAT_R8 = 2,
    FORMAT_RG8 = 3,
    FORMAT_RGB8 = 4,
    FORMAT_RGBA8 = 5,
    FORMAT_RGBA4444 = 6,
    FORMAT_RGB565 = 7,
    FORMAT_RF = 8,
    FORMAT_RGF = 9,
    FORMAT_RGBF = 10,
    FORMAT_RGBAF = 11,
  };
  static constexpr int32_t MAX_WIDTH = 16777216;
  static constexpr int32_t MAX_HEIGHT = 16777216;

  Image() = default;

  // Null with an error print unless the data holds exactly width x height
  // pixels of a format offered, the sizes are positive and within the
  // limits, and no mipmaps are asked for.
  static Ref<Image> create_from_data(int32_t p_width, int32_t p_height, bool p_use_mipmaps, Format p_format,
                                     const PackedByteArray& p_data);
  // Zero-filled.
  static Ref<Image> create_empty(int32_t p_width, int32_t p_height, bool p_use_mipmaps, Format p_format);
  // Overwrites this image with the data (shared until either side writes);
  // the same rules as create_from_data, and on a fault (an error print) the
  // image is left as it was.
  void set_data(int32_t p_width, int32_t p_height, bool p_use_mipmaps, Format p_format,
                const PackedByteArray& p_data);
  // Writes the colour in the image's format (8-bit channels scaled by 255,
  // clamped and truncated).
  void fill(const Color& p_color);

  int32_t get_width() const { return width_; }
  int32_t get_height() const { return height_; }
  Vector2i get_size() const { return Vector2i(width_, height_); }
  Format get_format() const { return format_; }
  PackedByteArray get_data() const { return data_; }

 private:
  friend class ImageTexture;  // copies the pixels into its own image in place

  int32_t width_ = 0;
  int32_t height_ = 0;
  Format format_ = FORMAT_L8;
  PackedByteArray data_;
};

}  // namespace godot
