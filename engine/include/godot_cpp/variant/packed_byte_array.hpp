// Engine API 4.4 stand-in: PackedByteArray.
#pragma once

#include <cstdint>

#include <godot_cpp/variant/packed_array_base.hpp>

namespace godot {

class PackedByteArray : public PackedArrayBase<uint8_t> {
 public:
  using PackedArrayBase::PackedArrayBase;
};

}  // namespace godot
