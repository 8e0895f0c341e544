/*
 * Implements ArrayMesh, Image and ImageTexture as holders of data that is validated before it is
 * stored. The validators return an empty string for acceptable input and a reason otherwise; the
 * caller turns the reason into an engine error and leaves the object unchanged. ArrayMesh keeps a
 * list of surfaces, each holding its arrays, format flags and a material. Image keeps width,
 * height, format and raw bytes for R8, RGBA8 and RGBAF. ImageTexture keeps its own Image, copied
 * with logging switched off so that only the script's own call reaches the log.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/variant/packed_color_array.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

#include "engine/src/host/scene.hpp"

namespace godot {

namespace host = engine::host;

// ---- ArrayMesh

namespace {

// Why a surface's arrays are refused, or empty when they are accepted.
std::string surface_fault(Mesh::PrimitiveType p_primitive, const Array& p_arrays, int64_t p_flags) {
  // Checks run in order and the first failure is returned, so a surface with several faults names
  // only the earliest one.
  if (p_primitive != Mesh::PRIMITIVE_TRIANGLES) return "only triangles are offered";
  if (p_arrays.size() != Mesh::ARRAY_MAX) return "the arrays must have ARRAY_MAX (13) entries";
  const Variant& vertices = p_arrays[Mesh::ARRAY_VERTEX];
  if (vertices.get_type() != Variant::PACKED_VECTOR3_ARRAY)
    return "ARRAY_VERTEX must be a PackedVector3Array";
  // n is the vertex count, and every per-vertex array below must have exactly n entries.
  const int64_t n = PackedVector3Array(vertices).size();
  if (n == 0) return "ARRAY_VERTEX is empty";
  struct PerVertex {
    int slot;
    Variant::Type type;
    const char* name;
  };
  static constexpr PerVertex per_vertex[] = {
      {Mesh::ARRAY_NORMAL, Variant::PACKED_VECTOR3_ARRAY, "ARRAY_NORMAL"},
      {Mesh::ARRAY_COLOR, Variant::PACKED_COLOR_ARRAY, "ARRAY_COLOR"},
      {Mesh::ARRAY_TEX_UV, Variant::PACKED_VECTOR2_ARRAY, "ARRAY_TEX_UV"},
  };
  for (const PerVertex& p : per_vertex) {
    const Variant& v = p_arrays[p.slot];
    // A NIL slot means the array is absent, which is allowed for normals, colors and UVs.
    if (v.get_type() == Variant::NIL) continue;
    if (v.get_type() != p.type) return std::string(p.name) + " is of the wrong type";
    // Each size is read through the packed type that matches the slot.
    int64_t size = p.type == Variant::PACKED_VECTOR3_ARRAY ? PackedVector3Array(v).size()
                   : p.type == Variant::PACKED_COLOR_ARRAY ? PackedColorArray(v).size()
                                                           : PackedVector2Array(v).size();
    if (size != n) return std::string(p.name) + " does not have one entry per vertex";
  }
  // These slots must stay NIL; an array in any of them refuses the surface.
  for (int slot : {int(Mesh::ARRAY_TANGENT), int(Mesh::ARRAY_TEX_UV2), int(Mesh::ARRAY_CUSTOM3),
                   int(Mesh::ARRAY_BONES), int(Mesh::ARRAY_WEIGHTS)})
    if (p_arrays[slot].get_type() != Variant::NIL)
      return "array " + std::to_string(slot) + " is not offered by this engine stand-in";
  for (int c = 0; c < 3; ++c) {
    const Variant& v = p_arrays[Mesh::ARRAY_CUSTOM0 + c];
    // Each custom channel's format sits in its own bit field of the flags. The field is shifted by
    // ARRAY_FORMAT_CUSTOM_BASE plus c times ARRAY_FORMAT_CUSTOM_BITS and then masked, so channel 1
    // starts one field above channel 0.
    const int64_t format =
        (p_flags >> (Mesh::ARRAY_FORMAT_CUSTOM_BASE + c * Mesh::ARRAY_FORMAT_CUSTOM_BITS)) &
        Mesh::ARRAY_FORMAT_CUSTOM_MASK;
    const std::string name = "ARRAY_CUSTOM" + std::to_string(c);
    if (v.get_type() == Variant::NIL) {
      // Format bits with no array are refused, and so is an array without an RG or RGBA float
      // format.
      if (format != 0) return name + " has format bits but no array";
      continue;
    }
    if (format != Mesh::ARRAY_CUSTOM_RG_FLOAT && format != Mesh::ARRAY_CUSTOM_RGBA_FLOAT)
      return name + " needs the format bits of RG or RGBA floats";
    if (v.get_type() != Variant::PACKED_FLOAT32_ARRAY) return name + " must be a PackedFloat32Array";
    const int64_t per = format == Mesh::ARRAY_CUSTOM_RG_FLOAT ? 2 : 4;
    // Example: 4 vertices need 16 floats in RGBA format and 8 floats in RG format.
    if (PackedFloat32Array(v).size() != n * per)
      return name + " must have " + std::to_string(per) + " floats per vertex";
  }
  const Variant& index = p_arrays[Mesh::ARRAY_INDEX];
  if (index.get_type() != Variant::NIL) {
    if (index.get_type() != Variant::PACKED_INT32_ARRAY) return "ARRAY_INDEX must be a PackedInt32Array";
    const PackedInt32Array indices(index);
    // Indices must form whole triangles, and each must lie in 0..n-1. With 3 vertices, an index of
    // 3 is refused.
    if (indices.size() % 3 != 0) return "the index count is not a multiple of 3";
    for (int64_t i = 0; i < indices.size(); ++i)
      if (indices[i] < 0 || indices[i] >= n)
        return "index " + std::to_string(indices[i]) + " is outside the vertices";
  }
  return std::string();
}

}  // namespace

void ArrayMesh::add_surface_from_arrays(PrimitiveType p_primitive, const Array& p_arrays,
                                        const TypedArray<Array>& p_blend_shapes, const Dictionary& p_lods,
                                        BitField<ArrayFormat> p_flags) {
  host::record("ArrayMesh", "add_surface_from_arrays", get_instance_id(),
               {int64_t(p_primitive), p_arrays, int64_t(p_flags)});
  std::string fault = surface_fault(p_primitive, p_arrays, int64_t(p_flags));
  // Blend shapes and LODs are tested only after the arrays pass, so a fault in the arrays is
  // reported first.
  if (fault.empty() && (!p_blend_shapes.is_empty() || !p_lods.is_empty()))
    fault = "blend shapes and levels of detail are not offered by this engine stand-in";
  if (!fault.empty()) {
    host::engine_error("add_surface_from_arrays", "add_surface_from_arrays: " + fault + ".");
    return;
  }
  // The arrays are stored as a shallow duplicate, so later changes to the caller's Array do not
  // alter the surface. The surface's material starts out null.
  surfaces_.push_back(Surface{p_arrays.duplicate(false), int64_t(p_flags), Ref<Material>()});
}

void ArrayMesh::clear_surfaces() {
  host::record("ArrayMesh", "clear_surfaces", get_instance_id());
  surfaces_.clear();
}

// This is the bound check shared by the surface getters and setters. Valid indices run from 0 to
// size-1, and the error names the calling method.
bool ArrayMesh::check_index(int32_t p_surface, const char* p_method) const {
  if (p_surface >= 0 && size_t(p_surface) < surfaces_.size()) return true;
  host::engine_error(p_method, std::string(p_method) + ": index p_idx = " + std::to_string(p_surface) +
                                   " is out of bounds (" + std::to_string(surfaces_.size()) + " surfaces).");
  return false;
}

Ref<Material> ArrayMesh::surface_get_material(int32_t p_surface) const {
  // An out-of-range index returns a null material after the error.
  return check_index(p_surface, "surface_get_material") ? surfaces_[size_t(p_surface)].material
                                                        : Ref<Material>();
}

void ArrayMesh::surface_set_material(int32_t p_surface, const Ref<Material>& p_material) {
  host::record("ArrayMesh", "surface_set_material", get_instance_id(), {p_surface, Variant(p_material)});
  if (check_index(p_surface, "surface_set_material")) surfaces_[size_t(p_surface)].material = p_material;
}

Array ArrayMesh::surface_get_arrays(int32_t p_surface) const {
  return check_index(p_surface, "surface_get_arrays") ? surfaces_[size_t(p_surface)].arrays : Array();
}

int64_t ArrayMesh::surface_flags(int32_t p_surface) const {
  // The error text names surface_get_format as the method; an out-of-range index yields 0 flags.
  return check_index(p_surface, "surface_get_format") ? surfaces_[size_t(p_surface)].flags : 0;
}

// ---- Image

namespace {

// Returns the bytes per pixel, where RGBAF is four 4-byte floats. A result of 0 marks a format
// this code does not handle, and image_fault refuses it.
int64_t pixel_size(Image::Format p_format) {
  switch (p_format) {
    case Image::FORMAT_R8:
      return 1;
    case Image::FORMAT_RGBA8:
      return 4;
    case Image::FORMAT_RGBAF:
      return 16;
    default:
      return 0;
  }
}

// Why an image of this shape cannot be made, or empty.
std::string image_fault(int32_t p_width, int32_t p_height, bool p_use_mipmaps, Image::Format p_format) {
  // Checks run in order: a positive size, the upper bound, the format, then mipmaps.
  if (p_width <= 0 || p_height <= 0) return "the width and height must be positive";
  if (p_width > Image::MAX_WIDTH || p_height > Image::MAX_HEIGHT) return "the image is larger than 16777216";
  if (pixel_size(p_format) == 0)
    return "format " + std::to_string(int(p_format)) + " is not offered (R8, RGBA8, RGBAF)";
  if (p_use_mipmaps) return "this engine stand-in makes no mipmaps";
  return std::string();
}

// Scales to 0..255, clamps, then truncates: 0.5 gives 127, 1.2 gives 255 and -0.1 gives 0.
uint8_t unorm8(float p_channel) { return uint8_t(std::clamp(p_channel * 255.0f, 0.0f, 255.0f)); }

// Why this data cannot fill an image of this shape, or empty.
std::string data_fault(int32_t p_width, int32_t p_height, bool p_use_mipmaps, Image::Format p_format,
                       const PackedByteArray& p_data) {
  std::string fault = image_fault(p_width, p_height, p_use_mipmaps, p_format);
  // The product is taken in 64 bits, since width times height times 16 can exceed 32 bits near the
  // size limit. Example: a 4 by 2 RGBA8 image needs 32 bytes.
  if (fault.empty() && p_data.size() != int64_t(p_width) * p_height * pixel_size(p_format))
    fault = "the data has " + std::to_string(p_data.size()) + " bytes, not " +
            std::to_string(int64_t(p_width) * p_height * pixel_size(p_format));
  return fault;
}

}  // namespace

Ref<Image> Image::create_from_data(int32_t p_width, int32_t p_height, bool p_use_mipmaps, Format p_format,
                                   const PackedByteArray& p_data) {
  // Refused data creates and records nothing. The record comes after creation so that its target
  // is the new image.
  if (std::string fault = data_fault(p_width, p_height, p_use_mipmaps, p_format, p_data); !fault.empty()) {
    host::engine_error("create_from_data", "Image.create_from_data: " + fault + ".");
    return Ref<Image>();
  }
  Ref<Image> image;
  image.instantiate();
  image->width_ = p_width;
  image->height_ = p_height;
  image->format_ = p_format;
  image->data_ = p_data;
  host::record("Image", "create_from_data", image->get_instance_id(), {p_width, p_height, int64_t(p_format)});
  return image;
}

void Image::set_data(int32_t p_width, int32_t p_height, bool p_use_mipmaps, Format p_format,
                     const PackedByteArray& p_data) {
  // Unlike create_from_data, set_data records before validating, so refused calls appear in the
  // log.
  host::record("Image", "set_data", get_instance_id(), {p_width, p_height, int64_t(p_format)});
  if (std::string fault = data_fault(p_width, p_height, p_use_mipmaps, p_format, p_data); !fault.empty()) {
    host::engine_error("set_data", "Image.set_data: " + fault + ".");
    return;
  }
  width_ = p_width;
  height_ = p_height;
  format_ = p_format;
  data_ = p_data;
}

Ref<Image> Image::create_empty(int32_t p_width, int32_t p_height, bool p_use_mipmaps, Format p_format) {
  // The shape is validated here so the error names create_empty. Mipmaps are already refused at
  // this point, so false is passed on.
  if (std::string fault = image_fault(p_width, p_height, p_use_mipmaps, p_format); !fault.empty()) {
    host::engine_error("create_empty", "Image.create_empty: " + fault + ".");
    return Ref<Image>();
  }
  PackedByteArray zeros;
  zeros.resize(int64_t(p_width) * p_height * pixel_size(p_format));
  // The new image appears in the log as a create_from_data call.
  return create_from_data(p_width, p_height, false, p_format, zeros);
}

void Image::fill(const Color& p_color) {
  host::record("Image", "fill", get_instance_id(), {p_color});
  // Sixteen bytes hold the largest pixel, RGBAF.
  uint8_t pixel[16];
  const int64_t size = pixel_size(format_);
  if (format_ == FORMAT_R8) {
    pixel[0] = unorm8(p_color.r);
  } else if (format_ == FORMAT_RGBA8) {
    pixel[0] = unorm8(p_color.r);
    pixel[1] = unorm8(p_color.g);
    pixel[2] = unorm8(p_color.b);
    pixel[3] = unorm8(p_color.a);
  } else if (format_ == FORMAT_RGBAF) {
    const float channels[4] = {p_color.r, p_color.g, p_color.b, p_color.a};
    std::memcpy(pixel, channels, sizeof channels);
  } else {
    return;  // an empty image
  }
  uint8_t* out = data_.ptrw();
  // One pixel pattern is copied across the data in steps of the pixel size, so a 2 by 2 RGBA8
  // image takes four 4-byte copies. ptrw first gives this image its own bytes if they are shared.
  for (int64_t at = 0; at < data_.size(); at += size) std::memcpy(out + at, pixel, size_t(size));
}

// ---- ImageTexture

namespace {

Ref<Image> copy_of(const Ref<Image>& p_image) {
  host::State& s = host::state();
  // The previous flag is restored rather than forced on, so a copy made while logging is already
  // off leaves logging off.
  const bool logging = s.part<host::Recording>().logging;
  s.part<host::Recording>().logging = false;  // the copy is the texture's own business
  Ref<Image> copy = Image::create_from_data(p_image->get_width(), p_image->get_height(), false,
                                            p_image->get_format(), p_image->get_data());
  s.part<host::Recording>().logging = logging;
  return copy;
}

}  // namespace

// The texture keeps a copy of the image, so a later set_data or fill on the caller's image does
// not reach the texture.
Ref<ImageTexture> ImageTexture::create_from_image(const Ref<Image>& p_image) {
  if (p_image.is_null()) {
    host::engine_error("create_from_image", "Invalid image: image is empty");
    return Ref<ImageTexture>();
  }
  Ref<ImageTexture> texture;
  texture.instantiate();
  texture->image_ = copy_of(p_image);
  // Recorded after creation so that the log target is the new texture.
  host::record("ImageTexture", "create_from_image", texture->get_instance_id(), {Variant(p_image)});
  return texture;
}

void ImageTexture::update(const Ref<Image>& p_image) {
  host::record("ImageTexture", "update", get_instance_id(), {Variant(p_image)});
  if (p_image.is_null()) {
    host::engine_error("update", "Invalid image.");
    return;
  }
  // update refreshes pixels only when size and format match; any other change must go through
  // set_image.
  if (image_.is_null() || p_image->get_size() != image_->get_size() ||
      p_image->get_format() != image_->get_format()) {
    host::engine_error("update", "The new image's size or format differs from the texture's; use set_image.");
    return;
  }
  // Rewritten in place, as the engine rewrites the texture's memory: a
  // steady update costs no allocation, and the pixels stay the texture's
  // own (writing detaches them from any image that still shares them).
  const PackedByteArray& from = p_image->data_;
  PackedByteArray& to = image_->data_;
  // An equal, non-empty byte count is copied in place; otherwise the texture takes a fresh copy.
  if (to.size() == from.size() && !to.is_empty())
    std::copy_n(from.ptr(), from.size(), to.ptrw());
  else
    image_ = copy_of(p_image);
}

void ImageTexture::set_image(const Ref<Image>& p_image) {
  host::record("ImageTexture", "set_image", get_instance_id(), {Variant(p_image)});
  if (p_image.is_null()) {
    host::engine_error("set_image", "Invalid image: image is empty");
    return;
  }
  // Replaces the texture's image with a copy, whatever its size or format.
  image_ = copy_of(p_image);
}

Vector2 ImageTexture::get_size() const {
  // A texture without an image reports a zero size.
  return image_.is_null() ? Vector2() : Vector2(real_t(image_->get_width()), real_t(image_->get_height()));
}

// Returns a copy, so changes to the result do not alter the texture.
Ref<Image> ImageTexture::get_image() const { return image_.is_null() ? Ref<Image>() : copy_of(image_); }

}  // namespace godot
