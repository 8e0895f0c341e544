// Engine API 4.4 stand-in: PackedVector3Array.
#pragma once

#include <cstdint>
#include <godot_cpp/variant/packed_array_base.hpp>
#include <godot_cpp/variant/vector3.hpp>

namespace godot {

class PackedVector3Array : public PackedArrayBase<Vector3> {
 public:
  using PackedArrayBase::PackedArrayBase;
};

}  // namespace godot
