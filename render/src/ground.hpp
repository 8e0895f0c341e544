#pragma once
// Colours of the drawing side: colour texts and their linear light.

#include <array>
#include <string_view>

namespace render::ground {

// Three double components (red, green, blue).
using Rgb = std::array<double, 3>;

// The linear colour of a text; white when the text does not parse.
Rgb three_color(std::string_view text);

}  // namespace render::ground
