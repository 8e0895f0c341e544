// Engine API 4.4 stand-in: PackedFloat64Array.
#pragma once

#include <cstdint>

#include <godot_cpp/variant/packed_array_base.hpp>

namespace godot {

class PackedFloat64Array : private packed_internal::PackedArray<double, PackedFloat64Array> {
  GODOT_PACKED_ARRAY_MEMBERS(PackedFloat64Array, double)
};

}  // namespace godot
