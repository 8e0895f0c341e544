// Engine API 4.4 stand-in: PackedInt64Array.
#pragma once

#include <cstdint>

#include <godot_cpp/variant/packed_array_base.hpp>

namespace godot {

class PackedInt64Array : public PackedArrayBase<int64_t> {
 public:
  using PackedArrayBase::PackedArrayBase;
};

}  // namespace godot
