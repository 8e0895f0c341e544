// Engine API 4.4 stand-in: PackedVector2Array.
#pragma once

#include <cstdint>
#include <godot_cpp/variant/packed_array_base.hpp>
#include <godot_cpp/variant/vector2.hpp>

namespace godot {

// Inherited privately, so no function can take it through a common packed-array base; the macro
// republishes each member publicly.
class PackedVector2Array : private packed_internal::PackedArray<Vector2, PackedVector2Array> {
  GODOT_PACKED_ARRAY_MEMBERS(PackedVector2Array, Vector2)
};

}  // namespace godot
