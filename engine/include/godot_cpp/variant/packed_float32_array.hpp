// Engine API 4.4 stand-in: PackedFloat32Array.
#pragma once

#include <cstdint>

#include <godot_cpp/variant/packed_array_base.hpp>

namespace godot {

class PackedFloat32Array : public PackedArrayBase<float> {
 public:
  using PackedArrayBase::PackedArrayBase;
};

}  // namespace godot
