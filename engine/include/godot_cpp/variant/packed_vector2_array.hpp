// Engine API 4.4 stand-in: PackedVector2Array.
#pragma once

#include <cstdint>
#include <godot_cpp/variant/packed_array_base.hpp>
#include <godot_cpp/variant/vector2.hpp>

namespace godot {

class PackedVector2Array : public PackedArrayBase<Vector2> {
 public:
  using PackedArrayBase::PackedArrayBase;
};

}  // namespace godot
