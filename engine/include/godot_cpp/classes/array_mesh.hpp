// Engine API 4.4 stand-in: ArrayMesh, surfaces built from arrays. A surface
// is checked as the engine checks it and kept as given (shared copies).
#pragma once

#include <cstdint>
#include <vector>

#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/type_info.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/typed_array.hpp>

namespace godot {

class ArrayMesh : public Mesh {
  GDCLASS(ArrayMesh, Mesh)

 public:
  ArrayMesh() = default;

  // Triangles only; blend shapes and levels of detail are not offered (a
  // non-empty one is refused).
  void add_surface_from_arrays(PrimitiveType p_primitive, const Array& p_arrays,
                               const TypedArray<Array>& p_blend_shapes = TypedArray<Array>(),
                               const Dictionary& p_lods = Dictionary(), BitField<ArrayFormat> p_flags = 0);
  void clear_surfaces();
  int32_t get_surface_count() const { return int32_t(surfaces_.size()); }
  Ref<Material> surface_get_material(int32_t p_surface) const;
  void surface_set_material(int32_t p_surface, const Ref<Material>& p_material);
  // The arrays a surface was made from.
  Array surface_get_arrays(int32_t p_surface) const;

 private:
  // The flags a surface was made with (the host's record of it).
  int64_t surface_flags(int32_t p_surface) const;

  struct Surface {
    Array arrays;
    int64_t flags = 0;
    Ref<Material> material;
  };
  bool check_index(int32_t p_surface, const char* p_method) const;

  std::vector<Surface> surfaces_;
};

}  // namespace godot
