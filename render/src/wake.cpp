#include "render/src/wake.hpp"

#include <cmath>

#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"

namespace render::wake {

namespace js = data::util::js;
using ::data::util::math::PI;
using ::data::util::math::TAU;

namespace {

// The turn from `from` to `to`, the short way round.
double short_turn(double from, double to) {
  double delta = to - from;
  // A non-finite heading (from a bad sample) cannot be steered: snap.
  if (!std::isfinite(delta)) return delta;
  for (int i = 0; i < 4 && delta > PI; ++i) delta -= TAU;
  for (int i = 0; i < 4 && delta < -PI; ++i) delta += TAU;
  // Only a heading many turns away gets here; bring it into range at once.
  if (delta > PI || delta < -PI) delta = std::remainder(delta, TAU);
  return delta;
}

// One step of foam behind (and at the bow of) a ship at P heading h.
void foam_step(std::uint64_t& rng, fx::FxSink& sink, double px, double pz, double h, double radius, double k,
               double now) {
  const double fx_ = js::sin(h), fz = js::cos(h);  // forward
  const double nx = js::cos(h), nz = -js::sin(h);  // side
  const double bx = px - 0.95 * radius * fx_, bz = pz - 0.95 * radius * fz;
  const double j = (fx::random_unit(rng) - 0.5) * 0.12 * k;
  const double life = 0.9 * radius + 2.2;
  const double out = 0.05 * radius + 0.16;
  for (const double side : {-1.0, 1.0}) {
    const double off = j + side * 0.28 * radius;
    spawn(sink, bx + off * nx, bz + off * nz, side * out * nx - 0.05 * fx_, side * out * nz - 0.05 * fz, life,
          0.28 * k, 1.25 * k, 0.7, now);
  }
  spawn(sink, bx + j * nx, bz + j * nz, 0, 0, 0.7 * life, 0.4 * k, 0.9 * k, 0.6, now);
  if (fx::random_unit(rng) < 0.6) {
    const double bow_x = px + 0.85 * radius * fx_, bow_z = pz + 0.85 * radius * fz;
    for (const double side : {-1.0, 1.0}) {
      spawn(sink, bow_x + side * 0.2 * radius * nx, bow_z + side * 0.2 * radius * nz, side * 0.35 * nx,
            side * 0.35 * nz, 0.7, 0.16 * k, 0.5 * k, 0.5, now);
    }
  }
}

}  // namespace

void spawn(fx::FxSink& sink, double x, double z, double vx, double vz, double life, double size, double grow,
           double alpha, double now) {
  sink.particle(fx::particle({x, -0.07, z}, {vx, 0, vz}, now, life, size, grow, {0.93, 0.97, 1.0}, alpha, 4));
}

void Wake::ship(const ShipSample& s, fx::FxSink& sink, double now) {
  auto it = tracks.find(s.id);
  if (it == tracks.end()) {
    tracks.emplace(s.id, Track{.pos = {s.x, s.z}, .dist = 0, .heading = s.heading, .seen = frame});
    return;
  }
  Track& t = it.value();
  t.seen = frame;
  const double dx = s.x - t.pos[0], dz = s.z - t.pos[1];
  const double d = js::hypot(dx, dz);
  if (d < 0.0001) return;
  if (!(d <= 3)) {
    // A jump (teleport, long pause, or a position that is not a number):
    // follow it without foam.
    t.pos = {s.x, s.z};
    return;
  }
  const double delta = short_turn(t.heading, js::atan2(dx, dz));
  if (std::isfinite(delta)) {
    t.heading += delta * js::min(1.5 * d, 1.0);
  } else {
    t.heading = js::atan2(dx, dz);
  }
  t.pos = {s.x, s.z};
  t.dist += d;
  const double k = js::min(0.7 * s.radius + 0.8, 2.2);
  const double spacing = 0.22 * k;
  if (!(spacing > 0)) return;  // no foam for a ship without size
  // Every step of one call uses the same position and heading; the spacing
  // only sets how many steps are emitted.
  while (t.dist >= spacing) {
    foam_step(rng, sink, s.x, s.z, t.heading, s.radius, k, now);
    t.dist -= spacing;
  }
}

void Wake::end() {
  if (frame % 120 != 0) return;
  for (auto it = tracks.begin(); it != tracks.end();) {
    if (it->second.seen + 60 < frame) {
      it = tracks.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace render::wake
