#include <cmath>

#include "data/src/util/js.hpp"
#include "render/src/effects.hpp"

namespace render::effects {

namespace js = data::util::js;

namespace {

// A decal transform: uniform scale, no rotation.
Mat4 level_decal(double x, double y, double z, double scale) {
  return scatter::trs(x, y, z, 0, scale, scale, scale, 0, 0);
}

Rgb scaled_color(const Rgb& c, double f) { return {c[0] * f, c[1] * f, c[2] * f}; }

// Where a bomb is at fraction e of its fall: level speed, accelerating down.
Vec3 bomb_at(const Bomb& b, double e) {
  return {b.from[0] + (b.to[0] - b.from[0]) * e, b.from[1] + (b.to[1] - b.from[1]) * (e * e),
          b.from[2] + (b.to[2] - b.from[2]) * e};
}

}  // namespace

Mat4 Effects::bomb_matrix(const Bomb& b, double e) {
  // Wobble: a cyclic table read at a phase that runs with the fall; "mod"
  // keeps the sign of the dividend, twice so that the phase lands in [0, 1).
  const double q = std::fmod(std::fmod(b.seed * 0.37 + e * 2.2, 1.0) + 1, 1.0);
  const double v = 32 * q;
  const double fv = std::floor(v);
  const auto i = static_cast<std::size_t>(js::saturate<std::int64_t>(fv) & 31);  // NaN reads entry 0
  const double r = v - fv;
  const double noise = BOMB_WOBBLE[i] * (1 - r) + BOMB_WOBBLE[(i + 1) % 32] * r;
  const double w = (1 - 0.6 * e) * noise;
  const Vec3 p = bomb_at(b, e);
  const double down = 2 * (b.from[1] - b.to[1]) * e / (b.fall / 1000);
  const double pitch = js::atan(down / 4);
  return scatter::trs(p[0], p[1], p[2], b.heading + 0.12 * w, 3, 3, 3, pitch + 0.08 * w, 0.3 * w);
}

void Effects::bomb_marks(const Bomb& b, double e, fx::FxSink& sink) const {
  const Vec3& t = b.to;
  sink.decal(5, level_decal(t[0], t[1] + 0.04, t[2], 0.2 + 0.42 * e), Rgb{0, 0, 0}, 0.5);
  sink.decal(4, level_decal(t[0], t[1] + 0.05, t[2], 1.05 - 0.7 * e), scaled_color(bomb_mark, 0.5 + 0.5 * e),
             1);
}

void Effects::land(const Bomb& b, fx::FxSink& sink, double now) {
  const double x = b.to[0], y = b.to[1], z = b.to[2];
  if (b.water) {
    burst(14, "#eef6ff", sink, x, y + 0.05, z, 0.32, 0.9, now, 2.4);
    burst(6, "#9cc3dc", sink, x, y + 0.05, z, 0.5, 1.1, now, 0.7);
  } else {
    burst(12, "#ff9a3a", sink, x, y + 0.2, z, 0.75, 0.55, now, 1.1);
    burst(8, "#6b5a48", sink, x, y + 0.2, z, 0.95, 1.4, now, 0.7);
    burst(7, "#2e2822", sink, x, y + 0.1, z, 0.13, 1.1, now, 2.6);
  }
  blasts.push_back({.at = {x, y + 0.05, z}, .start = now, .water = b.water});
  ++impacts;
}

void Effects::update_blasts(fx::FxSink& sink, double now) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < blasts.size(); ++i) {
    const Blast bl = blasts[i];
    const double a = (now - bl.start) / 520;
    if (a >= 1) continue;
    const double fade = (1 - a) * (1 - a);
    const Rgb col = scaled_color(scaled_color(bl.water ? blast_water : blast_ground, 0.75), fade);
    sink.decal(4, level_decal(bl.at[0], bl.at[1], bl.at[2], 0.25 + 1.75 * std::sqrt(a)), col, 1);
    blasts[kept++] = bl;
  }
  blasts.resize(kept);
}

void Effects::bomb_trails(fx::FxSink& sink, double now) const {
  for (const Bomb& b : bombs) {
    const double e = (now - b.start) / b.fall;
    if (!(e >= 0.12 && e < 1)) continue;
    for (int k = 1; k <= 5; ++k) {
      // The puffs follow the bomb's own path, older ones higher behind it.
      const double at = e - 0.035 * k;
      if (at < 0.06) break;
      const Vec3 p = bomb_at(b, at);
      const double size = 0.1 + 0.03 * (k - 1);
      sink.sprite(0, smoke_light, p[0], p[1], p[2], size, size, 0.5);
    }
  }
}

}  // namespace render::effects
