#pragma once
// How a JSON writer spells 64-bit floats. `saved`: the shortest text that
// reads back as the same value, integral values with ".0" (12.0), for texts
// this library reads again. `wire`: JavaScript's number text (12, 1e+21), for
// the game server. Both write NaN and the infinities as null.

#include <cstdint>

namespace data::util::record {

enum class NumberStyle : std::uint8_t { saved, wire };

}  // namespace data::util::record
