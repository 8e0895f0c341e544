// Engine API 4.4 stand-in: PackedColorArray.
#pragma once

#include <cstdint>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/packed_array_base.hpp>

namespace godot {

class PackedColorArray : public PackedArrayBase<Color> {
 public:
  using PackedArrayBase::PackedArrayBase;
};

}  // namespace godot
