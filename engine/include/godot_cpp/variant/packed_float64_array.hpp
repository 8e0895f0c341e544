// Engine API 4.4 stand-in: PackedFloat64Array.
#pragma once

#include <cstdint>

#include <godot_cpp/variant/packed_array_base.hpp>

namespace godot {

class PackedFloat64Array : public PackedArrayBase<double> {
 public:
  using PackedArrayBase::PackedArrayBase;
};

}  // namespace godot
