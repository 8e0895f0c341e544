// Engine API 4.4 stand-in: Color.
#pragma once

namespace godot {

class String;

struct Color {
  float r = 0, g = 0, b = 0, a = 1;

  // Not constexpr (nor = default, which would be): 4.4 has no constant
  // values of the maths types.
  Color() {}
  Color(float p_r, float p_g, float p_b, float p_a = 1.0f) : r(p_r), g(p_g), b(p_b), a(p_a) {}

  // "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa", the "#" optional. A text of
  // another shape prints an error and gives the default colour.
  static Color html(const String& p_rgba);
  static bool html_is_valid(const String& p_color);

  bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const Color& o) const { return !(*this == o); }
};

}  // namespace godot
