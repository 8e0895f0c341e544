// Engine API 4.4 stand-in: TypedArray<T>, here a thin Array that names its
// element type.
#pragma once

#include <godot_cpp/variant/array.hpp>

namespace godot {

template <class T>
class TypedArray : public Array {
 public:
  TypedArray() = default;
  TypedArray(const Array& p_array) : Array(p_array) {}
};

}  // namespace godot
