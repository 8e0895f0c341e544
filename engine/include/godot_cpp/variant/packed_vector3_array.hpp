// Engine API 4.4 stand-in: PackedVector3Array.
#pragma once

#include <cstdint>
#include <godot_cpp/variant/packed_array_base.hpp>
#include <godot_cpp/variant/vector3.hpp>

namespace godot {

// An index outside the array aborts through operator[], while get() and set() only print an error.
class PackedVector3Array : private packed_internal::PackedArray<Vector3, PackedVector3Array> {
  GODOT_PACKED_ARRAY_MEMBERS(PackedVector3Array, Vector3)
};

}  // namespace godot
