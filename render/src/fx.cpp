/*
 * Provides the effect models' colour parsing through the ground decoder, a flat decal transform,
 * and a xorshift random draw.
 */
#include "render/src/fx.hpp"

namespace render::fx {

Rgb color(std::string_view text) { return ground::three_color(text); }

Mat4 flat(double x, double y, double z, double yaw, double size) {
  return scatter::trs(x, y, z, yaw, size, 1, size, 0, 0);
}

double random_unit(std::uint64_t& state) {
  std::uint64_t s = state;
  s ^= s >> 12;
  s ^= s << 25;
  s ^= s >> 27;
  state = s;
  // The top 53 bits of the product times 2^-53 fill the double's mantissa exactly.
  return static_cast<double>((s * 0x2545f4914f6cdd1dULL) >> 11) * 0x1.0p-53;
}

}  // namespace render::fx
