// Engine API 4.4 stand-in: PackedByteArray.
#pragma once

#include <cstdint>

#include <godot_cpp/variant/packed_array_base.hpp>

namespace godot {

class PackedByteArray : private packed_internal::PackedArray<uint8_t, PackedByteArray> {
  GODOT_PACKED_ARRAY_MEMBERS(PackedByteArray, uint8_t)
};

}  // namespace godot
