#pragma once
// Small shaping functions shared by the map generators.

namespace data::util::math {

// The cubic ease t * t * (3 - 2t). No clamping: callers clamp where needed.
inline double smoothstep(double t) { return t * t * (3.0 - 2.0 * t); }

}  // namespace data::util::math
