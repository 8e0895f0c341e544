// Engine API 4.4 stand-in: PackedInt64Array.
#pragma once

#include <cstdint>

#include <godot_cpp/variant/packed_array_base.hpp>

namespace godot {

class PackedInt64Array : private packed_internal::PackedArray<int64_t, PackedInt64Array> {
  GODOT_PACKED_ARRAY_MEMBERS(PackedInt64Array, int64_t)
};

}  // namespace godot
