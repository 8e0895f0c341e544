#pragma once
// The entity layer: units, buildings and their colours as the engine draws
// them.

#include <array>
#include <string_view>

namespace gd::entities {

// Where a shot visibly starts, as the unit was last drawn.
struct ShotOrigin {
  std::array<double, 3> pos{};  // world point
  double extra = 0;             // a siege engine's or vehicle's launch delay (s); 0 for other units
  double size = 0;              // muzzle flash scale: ships 0.7 to 1.1, engines their own value, else 0
  bool light = false;           // hand-held weapons and aircraft
  bool black_powder = false;    // the shot makes black-powder smoke
};

// A linear colour, red, green and blue.
using Tint = std::array<float, 3>;

// The linear colour of a colour text ("#rrggbb" or "#rgb"); white when the
// text does not parse.
Tint hex_linear(std::string_view text);

}  // namespace gd::entities
