// Engine API 4.4 stand-in: PackedInt32Array.
#pragma once

#include <cstdint>

#include <godot_cpp/variant/packed_array_base.hpp>

namespace godot {

class PackedInt32Array : private packed_internal::PackedArray<int32_t, PackedInt32Array> {
  GODOT_PACKED_ARRAY_MEMBERS(PackedInt32Array, int32_t)
};

}  // namespace godot
