#pragma once
// The looping curves a ship is drawn with: the pitch and roll of its sway on
// the swell and the kick of its guns. Each curve is 64 samples over one
// cycle; a lookup blends the two samples around a cycle fraction.

#include <array>

namespace render::ship_anim {

using Curve = std::array<double, 64>;

// Bow up and down over one swell: a quarter rise, a quarter fall, then the
// same below the waterline.
extern const Curve SHIP_PITCH_WAVE;
// Side to side over one swell; uneven, so that neighbours do not roll alike.
extern const Curve SHIP_ROLL_WAVE;
// A gun barrel's travel after a shot: kicked back, then run out again.
extern const Curve GUN_RECOIL;

// The curve at cycle fraction t: any finite t, negative ones wrapping
// forward; NaN for a non-finite t.
double curve(const Curve& table, double t);

}  // namespace render::ship_anim
