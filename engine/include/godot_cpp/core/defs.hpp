// Engine API 4.4 stand-in: the scalar type of the vector types.
#pragma once

namespace godot {

// The bindings build with single precision by default: every component of
// the vector, rectangle, colour and matrix types is a float.
using real_t = float;

}  // namespace godot
