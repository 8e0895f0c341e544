// Engine API 4.4 stand-in: PackedInt32Array.
#pragma once

#include <cstdint>

#include <godot_cpp/variant/packed_array_base.hpp>

namespace godot {

class PackedInt32Array : public PackedArrayBase<int32_t> {
 public:
  using PackedArrayBase::PackedArrayBase;
};

}  // namespace godot
