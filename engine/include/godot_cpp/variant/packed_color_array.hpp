// Engine API 4.4 stand-in: PackedColorArray.
#pragma once

#include <cstdint>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/packed_array_base.hpp>

namespace godot {

// Growing with resize() or reading out of range with get() yields Color(): 0, 0, 0, alpha 1.
class PackedColorArray : private packed_internal::PackedArray<Color, PackedColorArray> {
  GODOT_PACKED_ARRAY_MEMBERS(PackedColorArray, Color)
};

}  // namespace godot
