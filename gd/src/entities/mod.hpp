#pragma once
// The entity layer: units, buildings and their colours as the engine draws
// them.

#include <array>
#include <string_view>

namespace gd::entities {

// A linear colour, red, green and blue.
using Tint = std::array<float, 3>;

// The linear colour of a colour text ("#rrggbb" or "#rgb"); white when the
// text does not parse.
Tint hex_linear(std::string_view text);

}  // namespace gd::entities
