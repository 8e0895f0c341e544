#include <algorithm>
#include <cmath>

#include "data/src/util/js.hpp"
#include "data/src/util/math.hpp"
#include "render/src/effects.hpp"

namespace render::effects {

namespace js = data::util::js;
using data::data::types::ProjectileKind;
using data::util::math::PI;
using data::util::math::TAU;

namespace {

// Arc height of a projectile kind over a flight of horizontal length d.
double arc_of(ProjectileKind kind, double d, bool lofted) {
  switch (kind) {
    case ProjectileKind::arrow:
      return 0.18 * d;
    case ProjectileKind::javelin:
      return 0.15 * d;
    case ProjectileKind::bullet:
      return 0.02 * d;
    case ProjectileKind::rock:
      return 0.35 * d;
    case ProjectileKind::shell:
      return 0.12 * d;
    case ProjectileKind::missile:
      return lofted ? 0.4 * d : 0.02 * d;
    case ProjectileKind::depthCharge:
      return 0.25;
    case ProjectileKind::flame:
      return 0.04 * d;
    default:
      return 0;  // bomb, torpedo
  }
}

// A count from a rounded float: a negative or NaN value counts as 0.
std::uint32_t puff_count(double rounded) {
  if (!(rounded > 0)) return 0;
  return rounded >= MAX_BURST ? MAX_BURST : static_cast<std::uint32_t>(rounded);
}

}  // namespace

std::string_view projectile_model(ProjectileKind kind, bool roundshot) {
  switch (kind) {
    case ProjectileKind::arrow:
      return "arrow";
    case ProjectileKind::javelin:
      return "javelin";
    case ProjectileKind::bullet:
      return "bullet";
    case ProjectileKind::rock:
      return "rock";
    case ProjectileKind::shell:
      return roundshot ? "roundshot" : "shell";
    case ProjectileKind::missile:
      return "missile";
    case ProjectileKind::bomb:
      return "bomb";
    case ProjectileKind::torpedo:
      return "torpedo";
    case ProjectileKind::depthCharge:
      return "bomb";
    case ProjectileKind::flame:
      return "flame";
    case ProjectileKind::none:
      break;
  }
  return "";
}

Mat4 projectile_matrix(const Projectile& p, double t) {
  const double f = (t - p.start) / p.flight;
  const double dx = p.to[0] - p.from[0], dz = p.to[2] - p.from[2], dy = p.to[1] - p.from[1];
  const double x = p.from[0] + dx * f, z = p.from[2] + dz * f;
  const double y = p.from[1] + dy * f + p.arc * js::sin(PI * f);
  const double yaw = js::atan2(dx, dz);
  const double pitch = -js::atan2(dy + p.arc * PI * js::cos(PI * f), std::sqrt(dx * dx + dz * dz));
  return scatter::trs(x, y, z, yaw, 1, 1, 1, pitch, 0);
}

namespace {

// Where the shot leaves from: the shooter's muzzle, or for a fixed origin
// the given point raised by 0.6 (the shooter's ground raised by 1.4 without
// one).
Vec3 launch_point(const ShotRequest& req, GroundFn ground) {
  if (req.origin_kind != 2) return req.origin;
  return req.fixed_origin ? Vec3{(*req.fixed_origin)[0], (*req.fixed_origin)[1] + 0.6, (*req.fixed_origin)[2]}
                          : Vec3{req.shooter_x, ground(req.shooter_x, req.shooter_z) + 1.4, req.shooter_z};
}

// The projectile from `s` to `t`, launched after the shot's delay (at once
// from a fixed origin) and flying at least 60 ms.
Projectile projectile_of(const ShotRequest& req, const Vec3& s, const Vec3& t, double d, double now,
                         double ms_per_tick) {
  const double duration = js::max(ms_per_tick * req.flight_ticks, 60);
  const double wait = req.origin_kind == 2 ? 0 : js::min(1000 * req.delay, duration / 2);
  Projectile p;
  p.impact = req.impact;
  p.impact_value = req.impact_value;
  p.model = projectile_model(req.kind, req.roundshot);
  p.from = s;
  p.to = {t[0], req.impact == code(Impact::Column) ? -0.1 : t[1] + 0.5, t[2]};
  if (req.kind == ProjectileKind::torpedo) {
    p.from[1] = -0.13;
    p.to[1] = -0.1;
  }
  if (req.kind == ProjectileKind::depthCharge) p.to[1] = -0.1;
  p.start = now + wait;
  p.flight = duration - wait;
  p.arc = arc_of(req.kind, d, req.lofted);
  p.kind = req.kind;
  return p;
}

// The muzzle of a shot, at `s` facing (ux, uz).
struct Muzzle {
  Vec3 s;
  double ux = 0, uz = 0;
  bool heavy = false;  // a heavy weapon's own origin
};

// A rigged weapon's flash; a heavy one adds a bank of white smoke.
void rigged_flash(Effects& e, const Muzzle& m, fx::FxSink& sink, double now) {
  const Vec3& s = m.s;
  const double px = s[0] + 0.04 * m.ux, pz = s[2] + 0.04 * m.uz;
  e.burst(2, "#ffe7a0", sink, px, s[1], pz, m.heavy ? 0.2 : 0.12, 0.12, now, 0.3);
  if (!m.heavy) return;
  const Rgb smoke = fx::color("#f3f2f0");
  for (int i = 0; i < 5; ++i) {
    const double u1 = e.random(), u2 = e.random(), u3 = e.random(), u4 = e.random(), u5 = e.random();
    const double speed = 0.08 + 0.1 * i + 0.25 * u1;
    const double w = (u2 - 0.5) * 0.9;
    sink.particle(fx::particle(s, {(m.ux - m.uz * w) * speed, 0.04 + 0.14 * u3, (m.uz + m.ux * w) * speed},
                               now, 3.5 + 2.5 * u4, 0.2 + 0.12 * u5, 1.8, smoke, 0.5, 1));
  }
}

// Flames out of the muzzle, then puffs of smoke as many as the flash
// calls for.
void flame_and_smoke(Effects& e, const Muzzle& m, double flash, fx::FxSink& sink, double now) {
  const Vec3& s = m.s;
  const Rgb flame = fx::color("#ffcf6e");
  for (int i = 0; i < 3; ++i) {
    const double u1 = e.random(), u2 = e.random(), u3 = e.random();
    const double speed = 0.6 + 1.4 * u1;
    sink.particle(fx::particle(s, {m.ux * speed, 0.1, m.uz * speed}, now, 0.09 + 0.08 * u2,
                               (0.22 + 0.15 * u3) * flash, 0.8, flame, 1, 3));
  }
  const std::uint32_t puffs = 3 + puff_count(js::round(3 * flash));
  const Rgb smoke = fx::color(m.heavy ? "#efede8" : "#a39d93");
  const double smoke_alpha = m.heavy ? 0.75 : 0.6;
  for (std::uint32_t i = 0; i < puffs; ++i) {
    const double u1 = e.random(), u2 = e.random(), u3 = e.random(), u4 = e.random(), u5 = e.random();
    const double speed = 0.25 + 0.35 * i + 0.4 * u1;
    const double w = (u2 - 0.5) * 0.7;
    sink.particle(fx::particle(s, {(m.ux - m.uz * w) * speed, 0.06 + 0.2 * u3, (m.uz + m.ux * w) * speed},
                               now, 2.6 + 2.4 * u4, (0.22 + 0.16 * u5) * flash, 1.7, smoke, smoke_alpha, 1));
  }
}

// Dust thrown up by a muzzle close to the ground.
void muzzle_dust(Effects& e, const Muzzle& m, double flash, fx::FxSink& sink, double now) {
  const Rgb dust = fx::color("#a8977a");
  const Vec3 at{m.s[0] + 0.15 * m.ux, m.s[1] + 0.04, m.s[2] + 0.15 * m.uz};
  for (int i = 0; i < 4; ++i) {
    const double u1 = e.random(), u2 = e.random(), u3 = e.random();
    const double theta = TAU * u1, r = 0.4 + 0.6 * u2;
    sink.particle(fx::particle(at, {r * js::cos(theta) + 0.4 * m.ux, 0.08, r * js::sin(theta) + 0.4 * m.uz},
                               now, 1.4 + 1.2 * u3, 0.2 * flash, 1.5, dust, 0.5, 1));
  }
}

}  // namespace

void Effects::shot(const ShotRequest& req, GroundFn ground, fx::FxSink& sink, double now,
                   double ms_per_tick) {
  if (req.kind == ProjectileKind::none) return;
  const bool fixed = req.origin_kind == 2;
  const Vec3 s = launch_point(req, ground);
  const Vec3 t = req.aim ? *req.aim : Vec3{req.target_x, ground(req.target_x, req.target_z), req.target_z};
  const double dx = t[0] - s[0], dz = t[2] - s[2];
  const double d = js::hypot(dx, dz);
  projectiles.push_back(projectile_of(req, s, t, d, now, ms_per_tick));

  // The muzzle effect, at once even when the launch is delayed.
  const double len = js::max(d, 1e-6);
  const Muzzle m{.s = s, .ux = dx / len, .uz = dz / len, .heavy = req.origin_kind == 1};
  if (fixed || (!req.rigged && req.flash == 0)) {
    if (req.kind == ProjectileKind::bullet || req.kind == ProjectileKind::shell ||
        req.kind == ProjectileKind::missile) {
      burst(2, "#ffd27a", sink, s[0], s[1], s[2], 0.25, 0.25, now, 1.0);
    }
    return;
  }
  if (req.rigged) {
    rigged_flash(*this, m, sink, now);
    return;
  }
  flame_and_smoke(*this, m, req.flash, sink, now);
  if (s[1] - ground(s[0], s[2]) < 0.9) muzzle_dust(*this, m, req.flash, sink, now);
}

void Effects::prune_projectiles(double now) {
  const auto gone = std::remove_if(projectiles.begin(), projectiles.end(),
                                   [now](const Projectile& p) { return !(p.flight > now - p.start); });
  projectiles.erase(gone, projectiles.end());
}

std::optional<Mat4> Effects::drawn_matrix(const Projectile& p, double now) {
  if (p.kind != ProjectileKind::depthCharge) return projectile_matrix(p, now);
  // A depth charge reaches the water at a quarter of its flight and sinks
  // out of sight for the rest.
  if (!((now - p.start) / p.flight < 0.25)) return std::nullopt;
  Projectile quarter = p;
  quarter.flight = p.flight * 0.25;
  return projectile_matrix(quarter, now);
}

namespace {

// Notes what the projectiles in flight show this frame (trails of torpedoes
// and flames, the splash of a depth charge at a quarter of its flight, the
// impact of an arrived one, once), then drops the arrived ones.
void note_flights(Effects& e, double now) {
  e.noted_impacts.clear();
  e.noted_trails.clear();
  e.noted_splashes.clear();
  for (Projectile& p : e.projectiles) {
    if (p.start > now) continue;
    const double f = (now - p.start) / p.flight;
    if (f >= 1) {
      if (p.impact != 0) {
        e.noted_impacts.push_back({p.impact, p.impact_value, p.to, p.to[0] - p.from[0], p.to[2] - p.from[2]});
        p.impact = 0;
      }
    } else if (f < 1) {
      if (p.kind == ProjectileKind::torpedo || p.kind == ProjectileKind::flame) {
        const Mat4 m = projectile_matrix(p, now);
        e.noted_trails.push_back(
            {{m[12], m[13], m[14]}, js::atan2(p.to[0] - p.from[0], p.to[2] - p.from[2]), p.kind});
      } else if (p.kind == ProjectileKind::depthCharge && f >= 0.25 && !p.splashed) {
        p.splashed = true;
        e.noted_splashes.push_back({p.to[0], p.to[2]});
      }
    }
  }
  const auto done = std::remove_if(e.projectiles.begin(), e.projectiles.end(), [now](const Projectile& p) {
    return now - p.start >= p.flight && p.impact == 0;
  });
  e.projectiles.erase(done, e.projectiles.end());
}

// A torpedo's wake now and then; a flame's fire and, now and then, its smoke.
void draw_trail(Effects& e, const Effects::NotedTrail& t, fx::FxSink& sink, double now) {
  if (t.kind == ProjectileKind::torpedo) {
    if (e.random() < 0.7) {
      const double life = 2.2 + e.random();
      sink.particle(fx::particle({t.at[0], -0.09, t.at[2]}, {0, 0, 0}, now, life, 0.08, 0.22,
                                 fx::color("#f4f8fb"), 0.75, 4));
    }
    return;
  }
  const Rgb flame = fx::color("#ff8a2a");
  for (int i = 0; i < 2; ++i) {
    const double u1 = e.random(), u2 = e.random(), u3 = e.random();
    const double speed = 0.3 + 0.5 * u1;
    sink.particle(fx::particle(t.at, {js::sin(t.yaw) * speed, 0.2, js::cos(t.yaw) * speed}, now,
                               0.25 + 0.2 * u2, 0.18 + 0.12 * u3, 1.2, flame, 1, 3));
  }
  if (e.random() < 0.4) {
    sink.particle(fx::particle({t.at[0], t.at[1] + 0.1, t.at[2]}, {0, 0.3, 0}, now, 1.6, 0.2, 1.6,
                               fx::color("#2a2622"), 0.6, 1));
  }
}

// What an arrived projectile shows by its impact code.
void draw_impact(Effects& e, const Effects::NotedImpact& i, fx::FxSink& sink, double now) {
  const double x = i.at[0], y = i.at[1], z = i.at[2];
  switch (static_cast<Impact>(i.code)) {
    case Impact::Column:
      e.column(sink, x, z, i.value, now);
      break;
    case Impact::Splinters:
      e.splinters(sink, x, y, z, i.dx, i.dz, now);
      break;
    case Impact::Ground:
      e.burst(3, "#ffcf6e", sink, x, y, z, 0.35, 0.18, now, 0.4);
      e.burst(6, "#ffd27a", sink, x, y, z, 0.05, 0.6, now, 1.4);
      sink.particle(
          fx::particle({x, y + 0.1, z}, {0, 0.25, 0}, now, 2.4, 0.3, 1.6, fx::color("#4a4540"), 0.7, 1));
      break;
    case Impact::Splash:
      e.column(sink, x, z, 1.3, now);
      e.burst(10, "#dfeaf2", sink, x, -0.05, z, 0.3, 1.2, now, 0.5);
      break;
    default:
      break;  // None, Quiet and unknown codes show nothing
  }
}

}  // namespace

void Effects::fly(fx::FxSink& sink, double now) {
  note_flights(*this, now);
  for (const NotedTrail& t : noted_trails) draw_trail(*this, t, sink, now);
  for (const auto& [x, z] : noted_splashes) burst(5, "#eef6ff", sink, x, -0.05, z, 0.12, 0.5, now, 0.8);
  for (const NotedImpact& i : noted_impacts) draw_impact(*this, i, sink, now);
}

void Effects::torpedo_hit(fx::FxSink& sink, double x, double z, double now) {
  column(sink, x, z, 2.4, now);
  burst(8, "#ff9a3a", sink, x, 0.2, z, 0.7, 0.6, now, 0.8);
  sink.particle(fx::particle({x, 0.3, z}, {0, 0.4, 0}, now, 4.0, 0.5, 2.0, fx::color("#2a2622"), 0.8, 1));
}

}  // namespace render::effects
