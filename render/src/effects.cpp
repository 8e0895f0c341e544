/*
 * Caches the effect palette once and throws particle bursts whose directions, speeds, lifetimes
 * and sizes all come from the record's own generator.
 */
#include <algorithm>

#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"
#include "render/src/effects.hpp"

namespace render::effects {

namespace js = data::util::js;
using ::data::util::math::TAU;

// Each colour is converted once here, so the per-frame fire and smoke drawing reuses the stored
// values.
Effects::Effects()
    : flame_outer(fx::color("#ff5a14")),
      flame_core(fx::color("#ffc23a")),
      ember(fx::color("#ff7a1a")),
      smoke_light(fx::color("#d8d2c8")),
      smoke_grey(fx::color("#8f8c88")),
      smoke_dark(fx::color("#3b3836")),
      bomb_mark(fx::color("#7a3a14")),
      blast_ground(fx::color("#ffb066")),
      blast_water(fx::color("#cfe6ff")) {}

void Effects::burst(std::uint32_t count, std::string_view colour, fx::FxSink& sink, double x, double y,
                    double z, double size_scale, double life_scale, double now, double rise_scale) {
  const Rgb col = fx::color(colour);
  count = std::min(count, MAX_BURST);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Five draws per particle, always in this order, keep the generator's sequence equal on every
    // client; a count of 10 takes 50 draws.
    const double u1 = random(), u2 = random(), u3 = random(), u4 = random(), u5 = random();
    const double theta = TAU * u1;
    const double speed = 0.5 + 1.5 * u2;  // the same for every burst
    sink.particle(
        fx::particle({x, y, z}, {js::cos(theta) * speed, rise_scale * (1 + 2 * u3), js::sin(theta) * speed},
                     now, life_scale * (0.6 + 0.6 * u4), size_scale * (0.5 + 0.8 * u5), 0, col, 1, 0));
  }
}

}  // namespace render::effects
