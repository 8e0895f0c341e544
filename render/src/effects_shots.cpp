#include <algorithm>
#include <cmath>
#include <numbers>

#include "data/src/util/js.hpp"
#include "render/src/effects.hpp"

namespace render::effects {

namespace js = data::util::js;
using data::data::types::ProjectileKind;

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
  const double y = p.from[1] + dy * f + p.arc * js::sin(std::numbers::pi * f);
  const double yaw = js::atan2(dx, dz);
  const double pitch =
      -js::atan2(dy + p.arc * std::numbers::pi * js::cos(std::numbers::pi * f), std::sqrt(dx * dx + dz * dz));
  return scatter::trs(x, y, z, yaw, 1, 1, 1, pitch, 0);
}

void Effects::shot(const ShotRequest& req, GroundFn ground, fx::FxSink& sink, double now,
                   double ms_per_tick) {
  if (req.kind == ProjectileKind::none) return;
  const bool fixed = req.origin_kind == 2;
  Vec3 s = req.origin;
  if (fixed) {
    s = req.fixed_origin ? Vec3{(*req.fixed_origin)[0], (*req.fixed_origin)[1] + 0.6, (*req.fixed_origin)[2]}
                         : Vec3{req.shooter_x, ground(req.shooter_x, req.shooter_z) + 1.4, req.shooter_z};
  }
  const Vec3 t = req.aim ? *req.aim : Vec3{req.target_x, ground(req.target_x, req.target_z), req.target_z};
  const double dx = t[0] - s[0], dz = t[2] - s[2];
  const double d = js::hypot(dx, dz);
  const double duration = js::max(ms_per_tick * req.flight_ticks, 60);
  const double wait = fixed ? 0 : js::min(1000 * req.delay, duration / 2);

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
  projectiles.push_back(p);

  // The muzzle effect, at once even when the launch is delayed.
  const double len = js::max(d, 1e-6);
  const double ux = dx / len, uz = dz / len;
  const bool heavy = req.origin_kind == 1;
  if (fixed || (!req.rigged && req.flash == 0)) {
    if (req.kind == ProjectileKind::bullet || req.kind == ProjectileKind::shell ||
        req.kind == ProjectileKind::missile) {
      burst(2, "#ffd27a", sink, s[0], s[1], s[2], 0.25, 0.25, now, 1.0);
    }
    return;
  }
  if (req.rigged) {
    const double px = s[0] + 0.04 * ux, pz = s[2] + 0.04 * uz;
    burst(2, "#ffe7a0", sink, px, s[1], pz, heavy ? 0.2 : 0.12, 0.12, now, 0.3);
    if (!heavy) return;
    const Rgb smoke = fx::color("#f3f2f0");
    for (int i = 0; i < 5; ++i) {
      const double u1 = random(), u2 = random(), u3 = random(), u4 = random(), u5 = random();
      const double speed = 0.08 + 0.1 * i + 0.25 * u1;
      const double w = (u2 - 0.5) * 0.9;
      sink.particle(fx::particle(s, {(ux - uz * w) * speed, 0.04 + 0.14 * u3, (uz + ux * w) * speed}, now,
                                 3.5 + 2.5 * u4, 0.2 + 0.12 * u5, 1.8, smoke, 0.5, 1));
    }
    return;
  }
  const Rgb flame = fx::color("#ffcf6e");
  for (int i = 0; i < 3; ++i) {
    const double u1 = random(), u2 = random(), u3 = random();
    const double speed = 0.6 + 1.4 * u1;
    sink.particle(fx::particle(s, {ux * speed, 0.1, uz * speed}, now, 0.09 + 0.08 * u2,
                               (0.22 + 0.15 * u3) * req.flash, 0.8, flame, 1, 3));
  }
  const std::uint32_t puffs = 3 + puff_count(js::round(3 * req.flash));
  const Rgb smoke = fx::color(heavy ? "#efede8" : "#a39d93");
  const double smoke_alpha = heavy ? 0.75 : 0.6;
  for (std::uint32_t i = 0; i < puffs; ++i) {
    const double u1 = random(), u2 = random(), u3 = random(), u4 = random(), u5 = random();
    const double speed = 0.25 + 0.35 * i + 0.4 * u1;
    const double w = (u2 - 0.5) * 0.7;
    sink.particle(fx::particle(s, {(ux - uz * w) * speed, 0.06 + 0.2 * u3, (uz + ux * w) * speed}, now,
                               2.6 + 2.4 * u4, (0.22 + 0.16 * u5) * req.flash, 1.7, smoke, smoke_alpha, 1));
  }
  if (s[1] - ground(s[0], s[2]) < 0.9) {
    const Rgb dust = fx::color("#a8977a");
    const Vec3 at{s[0] + 0.15 * ux, s[1] + 0.04, s[2] + 0.15 * uz};
    for (int i = 0; i < 4; ++i) {
      const double u1 = random(), u2 = random(), u3 = random();
      const double theta = 2 * std::numbers::pi * u1, r = 0.4 + 0.6 * u2;
      sink.particle(fx::particle(at, {r * js::cos(theta) + 0.4 * ux, 0.08, r * js::sin(theta) + 0.4 * uz},
                                 now, 1.4 + 1.2 * u3, 0.2 * req.flash, 1.5, dust, 0.5, 1));
    }
  }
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

void Effects::fly(fx::FxSink& sink, double now) {
  noted_impacts.clear();
  noted_trails.clear();
  noted_splashes.clear();
  for (Projectile& p : projectiles) {
    if (p.start > now) continue;
    const double f = (now - p.start) / p.flight;
    if (f >= 1) {
      if (p.impact != 0) {
        noted_impacts.push_back({p.impact, p.impact_value, p.to, p.to[0] - p.from[0], p.to[2] - p.from[2]});
        p.impact = 0;
      }
    } else if (f < 1) {
      if (p.kind == ProjectileKind::torpedo || p.kind == ProjectileKind::flame) {
        const Mat4 m = projectile_matrix(p, now);
        noted_trails.push_back(
            {{m[12], m[13], m[14]}, js::atan2(p.to[0] - p.from[0], p.to[2] - p.from[2]), p.kind});
      } else if (p.kind == ProjectileKind::depthCharge && f >= 0.25 && !p.splashed) {
        p.splashed = true;
        noted_splashes.push_back({p.to[0], p.to[2]});
      }
    }
  }
  const auto done = std::remove_if(projectiles.begin(), projectiles.end(), [now](const Projectile& p) {
    return now - p.start >= p.flight && p.impact == 0;
  });
  projectiles.erase(done, projectiles.end());

  for (const NotedTrail& t : noted_trails) {
    if (t.kind == ProjectileKind::torpedo) {
      if (random() < 0.7) {
        const double life = 2.2 + random();
        sink.particle(fx::particle({t.at[0], -0.09, t.at[2]}, {0, 0, 0}, now, life, 0.08, 0.22,
                                   fx::color("#f4f8fb"), 0.75, 4));
      }
      continue;
    }
    const Rgb flame = fx::color("#ff8a2a");
    for (int i = 0; i < 2; ++i) {
      const double u1 = random(), u2 = random(), u3 = random();
      const double speed = 0.3 + 0.5 * u1;
      sink.particle(fx::particle(t.at, {js::sin(t.yaw) * speed, 0.2, js::cos(t.yaw) * speed}, now,
                                 0.25 + 0.2 * u2, 0.18 + 0.12 * u3, 1.2, flame, 1, 3));
    }
    if (random() < 0.4) {
      sink.particle(fx::particle({t.at[0], t.at[1] + 0.1, t.at[2]}, {0, 0.3, 0}, now, 1.6, 0.2, 1.6,
                                 fx::color("#2a2622"), 0.6, 1));
    }
  }
  for (const auto& [x, z] : noted_splashes) burst(5, "#eef6ff", sink, x, -0.05, z, 0.12, 0.5, now, 0.8);
  for (const NotedImpact& i : noted_impacts) {
    const double x = i.at[0], y = i.at[1], z = i.at[2];
    switch (static_cast<Impact>(i.code)) {
      case Impact::Column:
        column(sink, x, z, i.value, now);
        break;
      case Impact::Splinters:
        splinters(sink, x, y, z, i.dx, i.dz, now);
        break;
      case Impact::Ground:
        burst(3, "#ffcf6e", sink, x, y, z, 0.35, 0.18, now, 0.4);
        burst(6, "#ffd27a", sink, x, y, z, 0.05, 0.6, now, 1.4);
        sink.particle(
            fx::particle({x, y + 0.1, z}, {0, 0.25, 0}, now, 2.4, 0.3, 1.6, fx::color("#4a4540"), 0.7, 1));
        break;
      case Impact::Splash:
        column(sink, x, z, 1.3, now);
        burst(10, "#dfeaf2", sink, x, -0.05, z, 0.3, 1.2, now, 0.5);
        break;
      default:
        break;  // None, Quiet and unknown codes show nothing
    }
  }
}

void Effects::torpedo_hit(fx::FxSink& sink, double x, double z, double now) {
  column(sink, x, z, 2.4, now);
  burst(8, "#ff9a3a", sink, x, 0.2, z, 0.7, 0.6, now, 0.8);
  sink.particle(fx::particle({x, 0.3, z}, {0, 0.4, 0}, now, 4.0, 0.5, 2.0, fx::color("#2a2622"), 0.8, 1));
}

}  // namespace render::effects
