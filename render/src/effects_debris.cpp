/*
 * Throws the one-shot debris of unit deaths, building collapses, water columns and splinters, and
 * draws the fires and the chimney and funnel smoke that are recomputed each frame. The one-shot
 * effects take five generator draws per particle, and their float-derived counts pass through
 * debris_count. The per-frame effects read only time, a seed or id and offsets, wrapping each
 * puff's age into a fixed cycle.
 */
#include <cmath>
#include <limits>

#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"
#include "render/src/effects.hpp"

namespace render::effects {

namespace js = data::util::js;
using ::data::util::math::PI;
using ::data::util::math::TAU;

namespace {

// A particle count from a float: truncated toward zero, none when not
// positive (NaN included), capped where a burst would be.
std::uint32_t debris_count(double c) {
  // The negated comparison makes NaN fail too; 0.7 or -12 gives 0, and 30.9 gives 30.
  if (!(c >= 1)) return 0;
  if (c >= MAX_BURST) return MAX_BURST;
  return static_cast<std::uint32_t>(c);
}

// Tongues of a fire: frequency, two phases, placement angle, height factor.
struct FlameTongue {
  // freq scales time in the main sine, phase offsets it, flicker offsets the fast term, angle
  // places the tongue around the centre, height scales it.
  double freq, phase, flicker, angle, height;
};
constexpr std::array<FlameTongue, 3> FLAME_TONGUES{{
    {.freq = 9, .phase = 0, .flicker = 0, .angle = 0, .height = 1},
    {.freq = 12.1, .phase = 2, .flicker = 1, .angle = 2.1, .height = 0.7},
    {.freq = 15.2, .phase = 4, .flicker = 2, .angle = 4.2, .height = 0.7},
}};

constexpr std::uint8_t SPRITE_PLAIN = 0;
constexpr std::uint8_t SPRITE_ADDITIVE = 1;

}  // namespace

void Effects::death(bool building, fx::FxSink& sink, double size, double x, double y, double z, double now) {
  // A dying unit always throws five particles, 25 generator draws.
  if (!building) {
    burst(5, "#9a8a70", sink, x, y + 0.3, z, 0.35, 0.7, now, 1.0);
    return;
  }
  const double h = size;
  // Size 2 gives 30, 18, 12 and 16 particles, 380 draws; a size of -3 or less empties the first
  // burst, though its colour is still converted.
  burst(debris_count(6 * h + 18), "#8a7a66", sink, x, y + 0.5, z, 0.25 * h + 0.9, 2.4, now, 0.45);
  burst(debris_count(4 * h + 10), "#b3a68f", sink, x, y + 0.3, z, 0.2 * h + 0.6, 3.2, now, 0.2);
  burst(debris_count(2 * h + 8), "#ff8a3a", sink, x, y + 0.8, z, 0.9, 0.8, now, 1.0);
  burst(debris_count(3 * h + 10), "#3a3029", sink, x, y + 0.6, z, 0.18, 1.4, now, 1.8);
}

void Effects::column(fx::FxSink& sink, double x, double z, double h, double now) {
  const Rgb spray = fx::color("#f2f6fa");
  // Spread and rise scale with the square root of h: h 4 gives a radius from 0.2 to 0.9 and a rise
  // from 3.8 to 7.4.
  const double root = std::sqrt(h);
  // h 1.5 gives 26 spray particles at five draws each; the mist and the foam draw none.
  const std::uint32_t n = debris_count(12 * h + 8);
  for (std::uint32_t i = 0; i < n; ++i) {
    const double u1 = random(), u2 = random(), u3 = random(), u4 = random(), u5 = random();
    const double theta = TAU * u1;
    const double r = (0.1 + 0.35 * u2) * root;
    const double rise = (1.6 + 1.8 * u3) * root + 0.6;
    fx::Particle p = fx::particle({x, -0.05, z}, {}, now, 0.9 + 0.6 * u4,
                                  (0.12 + 0.12 * u5) * (0.5 + 0.5 * h), 0, spray, 1, 0);
    p.vel = {js::cos(theta) * r, rise, js::sin(theta) * r};
    sink.particle(p);
  }
  if (h >= 1.5) {
    // The mist starts at 0.6h - 0.1, which is 0.8 for h 1.5.
    fx::Particle mist = fx::particle({x, 0.6 * h - 0.1, z}, {}, now, 2.2, 0.35 * h, 1.4, spray, 0.5, 1);
    mist.vel = {0, 0.1, 0};
    sink.particle(mist);
  }
  sink.particle(fx::particle({x, -0.09, z}, {}, now, 2.5, 0.15 * h, 0.9 * h, fx::color("#f4f8fb"), 0.85, 4));
}

void Effects::splinters(fx::FxSink& sink, double x, double y, double z, double dx, double dz, double now) {
  // The 1e-6 floor avoids dividing by zero; with no direction, ux and uz are 0 and the splinters
  // rise straight up.
  const double len = js::max(std::sqrt(dx * dx + dz * dz), 1e-6);
  const double ux = dx / len, uz = dz / len;
  // The three groups together throw 17 splinters, 85 generator draws; the dust puff draws none.
  for (const SplinterGroup& g : SPLINTER_GROUPS) {
    const Rgb col = fx::color(g.color);
    for (std::uint32_t i = 0; i < g.count; ++i) {
      const double u1 = random(), u2 = random(), u3 = random(), u4 = random(), u5 = random();
      // Each splinter leaves within 1.1 radians either side of the throw direction; the velocity
      // below rotates (ux, uz) by that angle.
      const double spread = (u1 - 0.5) * 2.2;
      const double speed = 0.8 + 1.8 * u2;
      const double rise = (0.8 + 1.6 * u3) * g.rise;
      fx::Particle p =
          fx::particle({x, y, z}, {}, now, 1.0 + 0.8 * u4, g.size * (0.6 + 0.8 * u5), 0, col, 1, 0);
      const double c = js::cos(spread), s = js::sin(spread);
      p.vel = {(c * ux - s * uz) * speed, rise, (s * ux + c * uz) * speed};
      sink.particle(p);
    }
  }
  fx::Particle dust = fx::particle({x, y, z}, {}, now, 2.0, 0.22, 1.5, fx::color("#8f877c"), 0.6, 1);
  dust.vel = {0.2 * ux, 0.15, 0.2 * uz};
  sink.particle(dust);
}

void Effects::fire(const Fire& f, fx::FxSink& sink, double t) const {
  const double phi = f.seed * 1.37;
  const double strength = f.flame;
  if (strength > 0.02) {
    for (const FlameTongue& k : FLAME_TONGUES) {
      // The height factor ranges from 0.38 to 1.12, times flame strength, fire size and the
      // tongue's height.
      const double h =
          (0.75 + 0.25 * js::sin(k.freq * t + phi + k.phase) + 0.12 * js::sin(23 * t + 2 * phi + k.flicker)) *
          strength * f.size * k.height;
      const double ox = js::sin(phi + k.angle) * 0.35 * f.size, oz = js::cos(phi + k.angle) * 0.35 * f.size;
      sink.sprite(SPRITE_ADDITIVE, flame_outer, f.x + ox, f.y + 0.45 * h, f.z + oz, 0.8 * h, 1.3 * h, 1);
      sink.sprite(SPRITE_ADDITIVE, flame_core, f.x + 0.6 * ox, f.y + 0.3 * h, f.z + 0.6 * oz, 0.45 * h,
                  0.7 * h, 1);
    }
    for (int e = 0; e < 2; ++e) {
      // Embers rise and shrink over each one-second cycle.
      const double g = std::fmod(0.9 * t + phi + 0.5 * e, 1.0);
      const double size = (1 - g) * 0.05 * strength;
      sink.sprite(SPRITE_ADDITIVE, ember, f.x + 0.15 * js::sin(4 * g + 3 * phi + e),
                  f.y + (2.2 * g + 0.4) * f.size, f.z + 0.15 * js::cos(2 * phi + e), size, size, 1);
    }
  }
  if (f.smoke > 0.02) {
    for (const double o : {0.0, 0.8, 1.6, 2.4, 3.2}) {
      // Each puff rises and drifts toward +x and +z for four seconds, then
      // starts again at the fire.
      const double age = std::fmod(t + phi + o, 4.0);
      const double k = age / 4;
      const double size = (0.1 + 0.55 * k) * (f.size + 0.5) * f.smoke;
      // Puffs are grey for their first 0.6 s and dark after; size 1 and smoke 1 at age 2 give
      // 0.5625.
      sink.sprite(SPRITE_PLAIN, k < 0.15 ? smoke_grey : smoke_dark,
                  f.x + 0.22 * age + 0.06 * js::sin(1.3 * age + phi), f.y + 0.6 * f.size + 0.45 * age,
                  f.z + 0.08 * age, size, size, 0.5);
    }
  }
}

void Effects::chimney(std::uint32_t site, std::span<const double> points, bool dark, fx::FxSink& sink,
                      double t, double x, double z, double y) const {
  const Rgb& col = dark ? smoke_grey : smoke_light;
  // Points are read in triples, and one or two trailing values are ignored; idx is 0, 3, 6, so
  // each chimney gets its own phase.
  for (std::size_t i = 0; i + 3 <= points.size(); i += 3) {
    const double px = points[i], py = points[i + 1], pz = points[i + 2];
    const double idx = static_cast<double>(i);
    for (const double o : {0.0, 0.75, 1.5, 2.25}) {
      const double age = std::fmod(std::fmod(0.37 * site + idx, 3.0) + t + o, 3.0);
      const double k = age / 3;
      const double swing = js::sin(1.7 * age + idx);
      // Size swells to 0.26 near k 0.43, falls to 0.04 by k 0.87 and stays there.
      const double size = js::sin(js::min(1.15 * k, 1.0) * PI) * 0.22 + 0.04;
      sink.sprite(SPRITE_PLAIN, col, x + px + 0.12 * age + 0.03 * swing, y + py + 0.32 * age, z + pz, size,
                  size, 0.5);
    }
  }
}

void Effects::funnels(std::uint32_t ship, const Vec3& pos, std::span<const double> points, bool fire_ship,
                      double t, double heading, bool moving, fx::FxSink& sink) const {
  const Rgb& col = fire_ship ? smoke_dark : smoke_grey;
  // (px, q) is rotated by the heading; heading 0 leaves them as given.
  const double sh = js::sin(heading), ch = js::cos(heading);
  for (std::size_t i = 0; i + 3 <= points.size(); i += 3) {
    const double px = points[i], py = points[i + 1], pz = points[i + 2];
    const double idx = static_cast<double>(i);
    for (const double o : {0.0, 1.0, 2.0}) {
      const double age = std::fmod(std::fmod(0.41 * ship + idx, 3.0) + t + o, 3.0);
      // The same swell as a chimney, peaking at 0.19, and 1.3 times larger for a fire ship.
      double size = js::sin(js::min(1.15 * age / 3, 1.0) * PI) * 0.16 + 0.03;
      if (fire_ship) size *= 1.3;
      // Smoke trails aft faster while the ship moves.
      const double q = pz - (moving ? 0.5 * age : 0.1 * age);
      sink.sprite(SPRITE_PLAIN, col, pos[0] + ch * px + sh * q + 0.1 * age, pos[1] + py + 0.3 * age,
                  pos[2] - sh * px + ch * q, size, size, 0.5);
    }
  }
}

}  // namespace render::effects
