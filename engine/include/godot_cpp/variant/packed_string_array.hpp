// Engine API 4.4 stand-in: PackedStringArray.
#pragma once

#include <cstdint>
#include <godot_cpp/variant/packed_array_base.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

// Copies share the Strings until one side writes; an out-of-range get() prints an error and
// returns an empty String.
class PackedStringArray : private packed_internal::PackedArray<String, PackedStringArray> {
  GODOT_PACKED_ARRAY_MEMBERS(PackedStringArray, String)
};

}  // namespace godot
