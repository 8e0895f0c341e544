// Engine API 4.4 stand-in: PackedFloat32Array.
#pragma once

#include <cstdint>

#include <godot_cpp/variant/packed_array_base.hpp>

namespace godot {

class PackedFloat32Array : private packed_internal::PackedArray<float, PackedFloat32Array> {
  GODOT_PACKED_ARRAY_MEMBERS(PackedFloat32Array, float)
};

}  // namespace godot
